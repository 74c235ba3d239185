#include "morva/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 2000;
// How long a socket file answers before it counts as left by an instance that crashed.
constexpr int kProbeTimeoutMs = 200;
// Nothing a real request needs comes near this; a larger one is refused.
constexpr qsizetype kMaxRequestBytes = 1 << 20;
constexpr char kEndOfRequest[] = "\n\n";

// The address of the socket file, or false when the path does not fit one.
bool socketAddress(const QByteArray& file, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (file.isEmpty() || size_t(file.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the time left runs out.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd request{fd, events, 0};
        const int ready = ::poll(&request, 1, int(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// A connected, non-blocking socket to the listener at `file`, or -1.
int connectTo(const QByteArray& file, int timeoutMs) {
    sockaddr_un address;
    if (!socketAddress(file, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        // A listener whose queue is full takes the connection once it has made room.
        if ((errno != EAGAIN && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes, std::chrono::steady_clock::time_point deadline) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t sent =
            ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (sent > 0) {
            written += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

SingleInstance::~SingleInstance() {
    while (!m_connections.empty())
        closeConnection(m_connections.begin()->first);
    if (m_listener < 0) return;
    ::close(m_listener);
    ::unlink(m_socketFile.constData());
}

QString SingleInstance::socketDirectory() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QDir::tempPath() + QStringLiteral("/morva-") + QString::number(getuid());
    const QString directory = runtime + QStringLiteral("/morva");
    QDir().mkpath(directory);
    // Only the user may reach the socket, so no one else can hand us files.
    struct stat info {};
    const QByteArray native = QFile::encodeName(directory);
    if (::chmod(native.constData(), 0700) != 0 || ::lstat(native.constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        qWarning("Morva: %s is not a private folder; running without a single instance", native.constData());
        return {};
    }
    return directory;
}

QString SingleInstance::socketPath() {
    const QString directory = socketDirectory();
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/instance");
}

bool SingleInstance::handOver(const QStringList& absolutePaths, const QString& path) {
    if (path.isEmpty()) return false;
    const int fd = connectTo(QFile::encodeName(path), kTimeoutMs);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    const bool sent = writeAll(fd, absolutePaths.join('\n').toUtf8() + kEndOfRequest, deadline);
    // The running instance closes the connection once it has taken the request.
    char ignored[64];
    while (sent && waitFor(fd, POLLIN, deadline) && ::read(fd, ignored, sizeof ignored) > 0) {
    }
    ::close(fd);
    return sent;
}

bool SingleInstance::listen(OpenRequest onRequest, const QString& path) {
    if (path.isEmpty() || m_listener >= 0) return false;
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address;
    if (!socketAddress(file, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto bindAndListen = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd, SOMAXCONN) == 0;
    };
    bool listening = bindAndListen();
    if (!listening && errno == EADDRINUSE) {
        // A socket left by an instance that crashed answers no one: take its place.
        const int probe = connectTo(file, kProbeTimeoutMs);
        if (probe >= 0)
            ::close(probe);
        else
            listening = ::unlink(file.constData()) == 0 && bindAndListen();
    }
    if (!listening) {
        ::close(fd);
        return false;
    }
    // Only the user, like its folder.
    (void)::chmod(file.constData(), S_IRWXU);
    m_listener = fd;
    m_socketFile = file;
    m_onRequest = std::move(onRequest);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_connections[fd] = {notifier, {}};
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
    }
}

void SingleInstance::readFrom(int fd) {
    Connection& connection = m_connections.at(fd);
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        connection.received.append(buffer, count);
    const bool ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
    if (connection.received.size() > kMaxRequestBytes) {
        closeConnection(fd);
        return;
    }
    if (!connection.received.endsWith(kEndOfRequest)) {
        if (ended) closeConnection(fd);
        return; // not all of it yet
    }
    const QByteArray request = connection.received;
    closeConnection(fd);
    QStringList paths;
    for (const QString& line : QString::fromUtf8(request).split('\n', Qt::SkipEmptyParts))
        if (QFileInfo(line).isAbsolute()) paths << line;
    if (m_onRequest) m_onRequest(paths);
}

void SingleInstance::closeConnection(int fd) {
    // The notifier may be the one whose signal is being handled.
    QSocketNotifier* notifier = m_connections.at(fd).notifier;
    notifier->setEnabled(false);
    notifier->deleteLater();
    m_connections.erase(fd);
    ::close(fd);
}
