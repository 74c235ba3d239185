#include "morva/shell/SingleInstance.h"

#include "platform/foundation/File.h"
#include "platform/foundation/LocalSocket.h"
#include "platform/ui/FileNameText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localsocket = foundation::localsocket;

namespace {

constexpr int kTimeoutMs = 2000;
// The instance's answer to a request it has taken.
constexpr char kTaken = '\x06';

void refuse(const QByteArray& path, const char* why) {
    qWarning("Morva: %s %s; running without a single instance", path.constData(), why);
}

// Makes the folder (0700) when it is missing and checks what is there without following a link: it
// must be a folder of this user's, which is then made private through the opened folder itself.
bool makePrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        refuse(path, std::strerror(errno));
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const foundation::EntryKind kind = foundation::entryKind(path.toStdString());
        const std::string what = kind == foundation::EntryKind::Directory
                                     ? std::string(std::strerror(errno))
                                     : std::string("is ") + foundation::describe(kind) + ", not a folder";
        refuse(path, what.c_str());
        return false;
    }
    struct stat info {};
    bool private_ = ::fstat(fd, &info) == 0 && info.st_uid == getuid();
    if (!private_)
        refuse(path, "belongs to another user");
    else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        refuse(path, "cannot be made private");
        private_ = false;
    }
    ::close(fd);
    return private_;
}

} // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::string request;
    QSocketNotifier* readable = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    close();
}

QString SingleInstance::socketDirectory() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        // A folder of this name in the shared temporary folder may be anyone's: it is checked
        // as our own is.
        runtime = QDir::tempPath() + QStringLiteral("/morva-") + QString::number(getuid());
        if (!makePrivateFolder(QFile::encodeName(runtime))) return {};
    }
    const QString directory = runtime + QStringLiteral("/morva");
    // Only the user may reach the socket, so no one else can hand us files.
    return makePrivateFolder(QFile::encodeName(directory)) ? directory : QString();
}

QString SingleInstance::socketPath() {
    const QString directory = socketDirectory();
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/instance");
}

bool SingleInstance::handOver(const QStringList& absolutePaths, const QString& path) {
    if (path.isEmpty()) return false;
    const int fd = localsocket::connectTo(QFile::encodeName(path).toStdString());
    if (fd < 0) return false;
    QByteArray request;
    for (const QString& each : absolutePaths)
        request += QByteArray::fromStdString(uip::fileNameBytes(each)) + '\0';
    request += '\0';
    bool taken = localsocket::writeAll(fd, {request.constData(), size_t(request.size())}, kTimeoutMs);
    if (taken) {
        char answer = 0;
        switch (localsocket::readByte(fd, answer, kTimeoutMs)) {
        case localsocket::Answer::Byte:
            taken = answer == kTaken;
            break;
        case localsocket::Answer::Closed:
            taken = false;
            break;
        case localsocket::Answer::TimedOut:
            // A busy instance holds the whole request and takes it once its loop turns.
            break;
        }
    }
    ::close(fd);
    return taken;
}

bool SingleInstance::listen(OpenRequest onRequest, const QString& path, Limits limits) {
    if (path.isEmpty() || m_listener >= 0) return false;
    m_path = path;
    m_limits = limits;
    m_requests = std::make_unique<OpenRequestQueue>(std::move(onRequest), limits.waitingRequests);
    m_expiry = new QTimer(this);
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, [this] { dropExpired(); });
    return startListening();
}

bool SingleInstance::listenAgain() {
    if (m_path.isEmpty() || m_listener >= 0) return false;
    return startListening();
}

bool SingleInstance::startListening() {
    const std::string native = QFile::encodeName(m_path).toStdString();
    // Asked first: listening replaces whatever the path holds, so it would take a running
    // instance's socket away. A socket left by an instance that crashed answers no one.
    if (const int running = localsocket::connectTo(native); running >= 0) {
        ::close(running);
        return false;
    }
    m_listener = localsocket::listenAt(native);
    if (m_listener < 0) {
        const foundation::EntryKind kind = foundation::entryKind(native);
        const std::string why =
            kind == foundation::EntryKind::Directory
                ? std::string("is a folder, not the instance's socket")
                : std::string("cannot take the instance's socket: ") + std::strerror(errno);
        refuse(QByteArray::fromStdString(native), why.c_str());
        return false;
    }
    struct stat info {};
    if (::lstat(native.c_str(), &info) == 0) {
        m_socketDevice = info.st_dev;
        m_socketInode = info.st_ino;
    }
    m_listeningPath = native;
    m_accepting = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (int fd; (fd = localsocket::acceptFrom(m_listener)) >= 0;) {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->deadline = std::chrono::steady_clock::now() + m_limits.requestTime;
        connection->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Connection* taken = connection.get();
        connect(connection->readable, &QSocketNotifier::activated, this,
                [this, taken] { readRequest(*taken); });
        m_connections.push_back(std::move(connection));
        // A sender writes its request as soon as it has connected; most are whole already.
        readRequest(*taken);
        // The one that has waited longest without sending a whole request gives way, so that
        // idle connections cannot keep a real hand-over out.
        if (m_connections.size() > m_limits.connections) drop(*m_connections.front());
    }
    scheduleExpiry();
}

void SingleInstance::close() {
    // The name goes first, so that no one connects while the rest closes; and only while it is
    // ours, as a later instance may have taken the path since.
    if (!m_listeningPath.empty()) {
        struct stat info {};
        if (::lstat(m_listeningPath.c_str(), &info) == 0 && info.st_dev == m_socketDevice &&
            info.st_ino == m_socketInode)
            ::unlink(m_listeningPath.c_str());
        m_listeningPath.clear();
    }
    if (m_accepting) {
        m_accepting->setEnabled(false);
        m_accepting->deleteLater();
        m_accepting = nullptr;
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    while (!m_connections.empty())
        drop(*m_connections.front());
    if (m_expiry) m_expiry->stop();
}

void SingleInstance::readRequest(Connection& connection) {
    const bool open = localsocket::readAvailable(connection.fd, connection.request);
    if (connection.request.size() > m_limits.requestBytes) return drop(connection);
    // Whole at the NUL after the last path's NUL, or at a first NUL (no paths). Paths are never
    // empty, so no other pair of NULs can end one.
    const std::string& bytes = connection.request;
    const bool whole = bytes == std::string_view("\0", 1) ||
                       (bytes.size() > 1 && bytes.ends_with(std::string_view("\0\0", 2)));
    if (!whole) {
        // Closed before it was all there: nothing to take.
        if (!open) drop(connection);
        return;
    }
    QStringList paths;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\0', start);
        if (end > start) {
            const QString path = uip::fileNameText(std::string_view(bytes).substr(start, end - start));
            if (QFileInfo(path).isAbsolute()) paths << path;
        }
        start = end + 1;
    }
    // The answer tells the sender the request was taken; a sender that has gone is no matter.
    (void)::send(connection.fd, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(connection);
    m_requests->add(paths);
}

void SingleInstance::drop(Connection& connection) {
    connection.readable->setEnabled(false);
    connection.readable->deleteLater();
    ::close(connection.fd);
    std::erase_if(m_connections, [&](const auto& kept) { return kept.get() == &connection; });
}

void SingleInstance::dropExpired() {
    const auto now = std::chrono::steady_clock::now();
    while (!m_connections.empty() && m_connections.front()->deadline <= now)
        drop(*m_connections.front());
    scheduleExpiry();
}

void SingleInstance::scheduleExpiry() {
    if (m_connections.empty()) return m_expiry->stop();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_connections.front()->deadline -
                                                                   std::chrono::steady_clock::now());
    m_expiry->start(std::max(left, std::chrono::milliseconds(0)));
}
