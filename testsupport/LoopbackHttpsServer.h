// An HTTPS server on 127.0.0.1 for tests of code that talks to web services: it answers every
// request with a scripted status, body and delay, and records what arrived. Its certificate is
// self-signed for 127.0.0.1, made with the openssl tool when the server starts; clients trust it
// through certificateFile(). Tests never reach beyond the loopback address.
#pragma once

#include "testsupport/TempDir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), else "".
    std::string header(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    std::vector<std::pair<std::string, std::string>> headers{}; // added to the usual ones
};

// Owned by one test. Serves each connection on a thread of its own, so a delayed answer holds up no
// other request; the test thread may script and read at any time.
class LoopbackHttpsServer {
public:
    LoopbackHttpsServer();
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    // Empty when the server runs; otherwise why it could not start.
    const std::string& startError() const { return m_startError; }
    uint16_t port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path = "/") const;
    // The server's certificate (PEM), to be trusted by the client under test.
    std::string certificateFile() const { return m_dir / "cert.pem"; }

    // The answer to every request from now on.
    void setReply(ScriptedReply reply);
    std::vector<RecordedRequest> requests() const;
    // TCP connections accepted so far, handshake or not.
    size_t connectionCount() const { return m_connections; }

private:
    bool makeCertificate();
    bool listenOnLoopback();
    void serve();
    void answer(int socket);
    bool waitOrStop(std::chrono::milliseconds delay);

    TempDir m_dir;
    std::string m_startError;
    uint16_t m_port = 0;
    int m_listener = -1;
    void* m_context = nullptr; // SSL_CTX, kept out of this header
    std::atomic<size_t> m_connections{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    ScriptedReply m_reply;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
    std::vector<std::thread> m_connectionThreads; // touched by m_thread only, until it has ended
};

} // namespace testsupport
