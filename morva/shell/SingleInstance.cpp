#include "morva/shell/SingleInstance.h"

#include "platform/foundation/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace localsocket = foundation::localsocket;

namespace {

constexpr int kTimeoutMs = 2000;

} // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::string request;
    QSocketNotifier* readable = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    for (auto& connection : m_connections)
        ::close(connection->fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_listeningPath.c_str());
    }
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
    const int fd = localsocket::connectTo(QFile::encodeName(path).toStdString());
    if (fd < 0) return false;
    const QByteArray request = absolutePaths.join('\n').toUtf8() + "\n\n";
    const bool written = localsocket::writeAll(fd, {request.constData(), size_t(request.size())}, kTimeoutMs);
    // The running instance closes the connection once it has taken the request.
    if (written) localsocket::waitForClose(fd, kTimeoutMs);
    ::close(fd);
    return written;
}

bool SingleInstance::listen(OpenRequest onRequest, const QString& path, Limits limits) {
    if (path.isEmpty() || m_listener >= 0) return false;
    const std::string native = QFile::encodeName(path).toStdString();
    // Asked first: listening replaces whatever the path holds, so it would take a running
    // instance's socket away. A socket left by an instance that crashed answers no one.
    if (const int running = localsocket::connectTo(native); running >= 0) {
        ::close(running);
        return false;
    }
    m_listener = localsocket::listenAt(native);
    if (m_listener < 0) return false;
    m_listeningPath = native;
    m_limits = limits;
    m_requests = std::make_unique<OpenRequestQueue>(std::move(onRequest), limits.waitingRequests);
    m_accepting = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    m_expiry = new QTimer(this);
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, [this] { dropExpired(); });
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

void SingleInstance::readRequest(Connection& connection) {
    const bool open = localsocket::readAvailable(connection.fd, connection.request);
    if (connection.request.size() > m_limits.requestBytes) return drop(connection);
    if (!connection.request.ends_with("\n\n")) {
        // Closed before it was all there: nothing to take.
        if (!open) drop(connection);
        return;
    }
    const QString request =
        QString::fromUtf8(connection.request.data(), qsizetype(connection.request.size()));
    drop(connection); // closing tells the sender the request was taken
    QStringList paths;
    for (const QString& line : request.split('\n', Qt::SkipEmptyParts))
        if (QFileInfo(line).isAbsolute()) paths << line;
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
