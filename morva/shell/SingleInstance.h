#pragma once
// One Morva per user: the first instance listens on a local socket in a private folder of the
// user's runtime directory ($XDG_RUNTIME_DIR/morva, mode 0700); a later one hands its files (as
// absolute paths) to it and exits. A request is the paths, each followed by a NUL byte, and one
// more NUL byte at its end: a path holds any byte but NUL, so every path arrives byte for byte. An
// empty request only brings the running instance forward. The instance answers one byte once it
// has taken a request; one that closes the connection without it (it is quitting) leaves the files
// to the sender, which then runs on its own. What the socket holds for others is bounded: a few
// connections at a time (the one waiting longest for its request gives way to a newer one), a time
// limit for a request to arrive whole, a size limit, and a bounded queue of requests waiting for a
// modal window to end (OpenRequestQueue). Main thread only.

#include "morva/shell/OpenRequestQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// What the socket holds for others at most.
struct SingleInstanceLimits {
    size_t connections = 16;
    std::chrono::milliseconds requestTime{3000};
    size_t requestBytes = 1 << 20;
    size_t waitingRequests = 64;
};

class SingleInstance : public QObject {
public:
    using OpenRequest = std::function<void(const QStringList& paths)>;
    using Limits = SingleInstanceLimits;

    SingleInstance();
    ~SingleInstance() override;

    // The folder for the socket (made 0700 if missing, checked without following a link); empty
    // with a line on stderr when it is not a private folder of this user's.
    static QString socketDirectory();
    static QString socketPath();

    // True when a running instance took the paths, or holds them while it is busy: this process
    // should exit. False when none listens or the one listening is quitting.
    static bool handOver(const QStringList& absolutePaths, const QString& path);

    // Starts listening; false, with a line on stderr, when the socket cannot be made (the program
    // then runs alone).
    bool listen(OpenRequest onRequest, const QString& path, Limits limits = {});
    // Stops listening and removes the socket, so that a later start runs on its own; connections
    // whose request was not taken yet are closed without an answer. Also done on destruction, and
    // when a quit begins: a program that is ending can no longer open what it is handed.
    void close();
    // Listens again where listen() did, for the same handler, after a close (a quit the user
    // cancelled); false when another start has taken the socket meanwhile, or it cannot be made.
    bool listenAgain();

    size_t openConnectionCount() const { return m_connections.size(); }
    size_t waitingRequestCount() const { return m_requests ? m_requests->waitingCount() : 0; }

private:
    struct Connection;
    void acceptConnections();
    void readRequest(Connection& connection);
    void drop(Connection& connection);
    void dropExpired();
    void scheduleExpiry();
    bool startListening();

    Limits m_limits;
    QString m_path;
    int m_listener = -1;
    std::string m_listeningPath;
    // The socket's file, so that close removes the path only while it is still ours.
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QSocketNotifier* m_accepting = nullptr;
    QTimer* m_expiry = nullptr;
    // Oldest first.
    std::deque<std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<OpenRequestQueue> m_requests;
};
