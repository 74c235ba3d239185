/*
 * Answers HTTPS requests on a free loopback port with a scripted reply and records the requests it
 * could read. The constructor makes a certificate, then listens, and starts the serving thread
 * only when both worked; otherwise m_startError says why. The serving thread gives each connection
 * its own thread, which reads one request, copies the current reply, waits for its delay and
 * writes it. One mutex guards the reply, the recorded requests and the stop flag, and stopping
 * cuts short the delays so that the threads can be joined.
 */
#include "testsupport/LoopbackHttpsServer.h"

#include "testsupport/ExternalTool.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {
namespace {

// The accepting loop looks at the stop flag between polls, so this bounds how long it takes to
// notice a stop.
constexpr std::chrono::milliseconds kPollInterval{50};
// A silent client fails a read after this time, which keeps its thread from holding up the
// destructor's join for ever.
constexpr int kReadTimeoutSeconds = 5;

SSL_CTX* context(void* pointer) {
    return static_cast<SSL_CTX*>(pointer);
}

// Reads until the header block and the body that Content-Length announces have arrived.
bool readRequest(SSL* ssl, RecordedRequest& request) {
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // One read may bring part of the headers or reach into the body, so the search runs over
        // all data so far.
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) return false;
        data.append(buffer, static_cast<size_t>(count));
    }
    size_t lineStart = data.find("\r\n") + 2;
    const std::string requestLine = data.substr(0, lineStart - 2);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    // For "POST /a HTTP/1.1" the spaces are at 4 and 7, which gives the method "POST" and the
    // target "/a".
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    while (lineStart < headerEnd) {
        const size_t lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const size_t valueStart = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos
                                                                    ? std::string()
                                                                    : line.substr(valueStart));
        }
        // After the last header this lands two past headerEnd, which ends the loop.
        lineStart = lineEnd + 2;
    }
    const std::string lengthText = request.header("Content-Length");
    const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    // Body bytes that came along with the headers are kept; the 4 skips the blank line.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) return false;
        request.body.append(buffer, static_cast<size_t>(count));
    }
    return true;
}

std::string reasonPhrase(int status) {
    return status >= 200 && status < 300 ? "OK" : "Scripted";
}

} // namespace

std::string RecordedRequest::header(const std::string& name) const {
    // Header names compare without regard to case and the first match wins. A missing header and
    // an empty one both give an empty string.
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

LoopbackHttpsServer::LoopbackHttpsServer() {
    // A client that gives up (the time-limit tests) must not kill the test program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (!makeCertificate() || !listenOnLoopback()) return;
    // The thread starts last, as it reads the context and the listener set up just before.
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    {
        // Changing the flag under the mutex keeps a waiter from missing the signal between its
        // check and its sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    // The serving thread joins the connection threads before it ends, so after this nothing uses
    // the listener or the context. If the start failed there is no thread to join.
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
    SSL_CTX_free(context(m_context));
}

std::string LoopbackHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpsServer::setReply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    // Requests already recorded keep the copy they took; later ones get this reply.
    m_reply = std::move(reply);
}

std::vector<RecordedRequest> LoopbackHttpsServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LoopbackHttpsServer::makeCertificate() {
    const ToolRun run = runTool("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                                " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                                " -keyout '" +
                                (m_dir / "key.pem") + "' -out '" + certificateFile() + "'");
    if (run.exitCode != 0) {
        m_startError = "openssl could not make the certificate: " + run.output;
        return false;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // This is stored before the checks so that the destructor frees it after a failed load too.
    m_context = ctx;
    if (!ctx || SSL_CTX_use_certificate_file(ctx, certificateFile().c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (m_dir / "key.pem").c_str(), SSL_FILETYPE_PEM) != 1) {
        m_startError = "the certificate could not be loaded";
        return false;
    }
    return true;
}

bool LoopbackHttpsServer::listenOnLoopback() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, which lets the system pick a free one; getsockname then tells which.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_startError = "no loopback port to listen on";
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

bool LoopbackHttpsServer::waitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_mutex);
    // True means the delay passed and false that the server is stopping. A delay of 0 just checks
    // the flag.
    return !m_stopSignal.wait_for(lock, delay, [this] { return m_stopping; });
}

void LoopbackHttpsServer::serve() {
    while (waitOrStop(std::chrono::milliseconds(0))) {
        pollfd listener{m_listener, POLLIN, 0};
        if (::poll(&listener, 1, static_cast<int>(kPollInterval.count())) <= 0) continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // This comes before the handshake, so a connection that fails it is counted as well.
        ++m_connections;
        m_connectionThreads.emplace_back([this, socket] {
            answer(socket);
            ::close(socket);
        });
    }
    for (std::thread& connection : m_connectionThreads)
        connection.join();
}

void LoopbackHttpsServer::answer(int socket) {
    timeval timeout{kReadTimeoutSeconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(context(m_context));
    SSL_set_fd(ssl, socket);
    RecordedRequest request;
    if (SSL_accept(ssl) == 1 && readRequest(ssl, request)) {
        ScriptedReply reply;
        {
            // Recording and copying share one lock, which is released before waitOrStop takes the
            // same mutex.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            reply = m_reply;
        }
        // When the server stops during the delay, the client gets no reply and just sees the
        // connection close.
        if (waitOrStop(reply.delay)) {
            std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                                   reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                                   "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                   "\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                response += name + ": " + value + "\r\n";
            response += "\r\n" + reply.body;
            SSL_write(ssl, response.data(), static_cast<int>(response.size()));
            SSL_shutdown(ssl);
        }
    }
    ERR_clear_error();
    // SSL_set_fd does not hand over the socket, so the calling thread closes it after this
    // returns.
    SSL_free(ssl);
}

} // namespace testsupport
