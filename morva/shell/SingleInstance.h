#pragma once
// One Morva per user: the first instance listens on a local socket in a private folder of the
// user's runtime directory ($XDG_RUNTIME_DIR/morva, mode 0700); a later one hands its files (as
// absolute paths) to it and exits. A request is the paths, one per line, UTF-8, ended by an empty
// line; an empty request only brings the running instance forward. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

class SingleInstance : public QObject {
public:
    using OpenRequest = std::function<void(const QStringList& paths)>;

    SingleInstance();
    ~SingleInstance() override;

    // The folder for the socket (made 0700 if missing); empty with a warning when it cannot be
    // made private.
    static QString socketDirectory();
    static QString socketPath();

    // True when a running instance took the paths: this process should exit. Gives up (false)
    // when none answers in time.
    static bool handOver(const QStringList& absolutePaths, const QString& path = socketPath());

    // Starts listening; false when the socket cannot be made (the program then runs alone).
    bool listen(OpenRequest onRequest, const QString& path = socketPath());

private:
    struct Connection;
    void acceptConnections();
    void readRequest(Connection& connection);
    void drop(Connection& connection);

    int m_listener = -1;
    std::string m_listeningPath;
    QSocketNotifier* m_accepting = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    OpenRequest m_onRequest;
};
