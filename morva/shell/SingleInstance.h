#pragma once
// One Morva per user: the first instance listens on a local socket in a private folder of the
// user's runtime directory ($XDG_RUNTIME_DIR/morva, mode 0700); a later one hands its files (as
// absolute paths) to it and exits. A request is the paths, one per line, UTF-8, ended by an empty
// line; an empty request only brings the running instance forward. What the socket holds for
// others is bounded: a few connections at a time (the one waiting longest for its request gives
// way to a newer one), a time limit for a request to arrive whole, a size limit, and a bounded
// queue of requests waiting for a modal window to end (OpenRequestQueue). Main thread only.

#include "morva/shell/OpenRequestQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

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

    // The folder for the socket (made 0700 if missing); empty with a warning when it cannot be
    // made private.
    static QString socketDirectory();
    static QString socketPath();

    // True when a running instance took the paths: this process should exit. Gives up (false)
    // when none answers in time.
    static bool handOver(const QStringList& absolutePaths, const QString& path = socketPath());

    // Starts listening; false when the socket cannot be made (the program then runs alone).
    bool listen(OpenRequest onRequest, const QString& path = socketPath(), Limits limits = {});

    size_t openConnectionCount() const { return m_connections.size(); }
    size_t waitingRequestCount() const { return m_requests ? m_requests->waitingCount() : 0; }

private:
    struct Connection;
    void acceptConnections();
    void readRequest(Connection& connection);
    void drop(Connection& connection);
    void dropExpired();
    void scheduleExpiry();

    Limits m_limits;
    int m_listener = -1;
    std::string m_listeningPath;
    QSocketNotifier* m_accepting = nullptr;
    QTimer* m_expiry = nullptr;
    // Oldest first.
    std::deque<std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<OpenRequestQueue> m_requests;
};
