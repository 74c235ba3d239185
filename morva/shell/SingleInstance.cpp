#include "morva/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 2000;
// Nothing a real request needs comes near this; a larger one is refused.
constexpr qint64 kMaxRequestBytes = 1 << 20;

} // namespace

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
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(absolutePaths.join('\n').toUtf8());
    socket.write("\n\n");
    if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    // The running instance closes the connection once it has taken the request.
    socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool SingleInstance::listen(OpenRequest onRequest, const QString& path) {
    if (path.isEmpty()) return false;
    m_onRequest = std::move(onRequest);
    // Asked first: with access options set, listening renames its socket over whatever the path
    // holds, so it would take a running instance's socket away.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) return false;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
        // A socket left by an instance that crashed answers no one: take its place.
        QLocalServer::removeServer(path);
        if (!m_server.listen(path)) return false;
    }
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    QByteArray request = socket->peek(socket->bytesAvailable());
    if (!request.endsWith("\n\n")) return; // not all of it yet
    socket->readAll();
    socket->disconnectFromServer();
    QStringList paths;
    for (const QString& line : QString::fromUtf8(request).split('\n', Qt::SkipEmptyParts))
        if (QFileInfo(line).isAbsolute()) paths << line;
    if (m_onRequest) m_onRequest(paths);
}
