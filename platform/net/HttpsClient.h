// HTTPS requests for the application's few web services (mailing list, feedback). Each request runs
// on a global queue and answers on the main queue, unless its owner is gone by then. Only https is
// spoken, redirects included, with the peer's certificate checked; bodies are never logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

struct HttpsRequest {
    std::string url{};
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds timeLimit{10000};
};

// The services answer a few bytes; a larger reply fails the request rather than fill memory.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

struct HttpsReply {
    // Set when nothing usable came back: a refused address, a connection or certificate failure,
    // the time limit, a reply beyond kMaxReplyBytes, or a status outside 2xx (the status and body
    // are kept then).
    std::optional<std::string> error{};
    long status = 0;
    std::string body{};
    std::string contentType{};

    bool succeeded() const { return !error; }
};

using HttpsCompletion = std::function<void(const HttpsReply&)>;

// Sends a POST. The completion runs on the main queue while `owner` lives; a request whose owner
// has gone finishes quietly. Any thread may call.
void post(HttpsRequest request, std::weak_ptr<const void> owner, HttpsCompletion completion);

// The reply of a POST, on the calling thread (blocking).
HttpsReply postAndWait(const HttpsRequest& request);

// Tests only: verify peers against the certificate authorities in this PEM file (empty: the
// system's).
void setExtraCertificateAuthorityFile(std::string path);

} // namespace net
