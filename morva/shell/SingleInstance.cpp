#include "morva/shell/SingleInstance.h"

#include "platform/foundation/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace localsocket = foundation::localsocket;

namespace {

constexpr int kTimeoutMs = 2000;
// Nothing a real request needs comes near this; a larger one is refused.
constexpr size_t kMaxRequestBytes = 1 << 20;

} // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::string request;
    QSocketNotifier* readable = nullptr;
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

bool SingleInstance::listen(OpenRequest onRequest, const QString& path) {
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
    m_onRequest = std::move(onRequest);
    m_accepting = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (int fd; (fd = localsocket::acceptFrom(m_listener)) >= 0;) {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Connection* taken = connection.get();
        connect(connection->readable, &QSocketNotifier::activated, this,
                [this, taken] { readRequest(*taken); });
        m_connections.push_back(std::move(connection));
    }
}

void SingleInstance::readRequest(Connection& connection) {
    const bool open = localsocket::readAvailable(connection.fd, connection.request);
    if (connection.request.size() > kMaxRequestBytes) return drop(connection);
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
    if (m_onRequest) m_onRequest(paths);
}

void SingleInstance::drop(Connection& connection) {
    connection.readable->setEnabled(false);
    connection.readable->deleteLater();
    ::close(connection.fd);
    std::erase_if(m_connections, [&](const auto& kept) { return kept.get() == &connection; });
}
