/*
 * Sends POSTs over https through a libcurl opened at run time. post() moves to a global queue,
 * where postAndWait() does the blocking transfer, and then brings the reply to the main queue for
 * the completion. postAndWait() needs the function table first, then an https address, then a
 * handle of its own for the transfer. Requests share only the table, filled once, and the path of
 * the extra certificate file, which a mutex guards. Failures travel back as text in the reply's
 * error.
 */
#include "platform/net/HttpsClient.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/SharedLibrary.h"

// Called through pointers: the type-checking macros would rename the calls.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <mutex>

namespace net {
namespace {

// libcurl is opened on the first request rather than linked: with the TLS, Kerberos and LDAP
// libraries it brings, loading it would be a large part of the program's start.
#define MORVA_CURL_FUNCTIONS(X)                                                                              \
    X(curl_global_init)                                                                                      \
    X(curl_url)                                                                                              \
    X(curl_url_set)                                                                                          \
    X(curl_url_get)                                                                                          \
    X(curl_url_cleanup)                                                                                      \
    X(curl_free)                                                                                             \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_perform)                                                                                     \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_strerror)                                                                                    \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)

// Declared from the same list that curl() resolves, so a function added to the list gets both its
// pointer and its lookup.
struct Curl {
    MORVA_CURL_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Null when the library or one of its functions is missing. Opened and initialised once.
const Curl* curl() {
    // Initialising a local static is thread-safe: threads that arrive together wait for the first
    // one. A null result is kept as well, so a failed load is not tried again while the program
    // runs.
    static const Curl* const loaded = []() -> const Curl* {
        foundation::SharedLibrary library({"libcurl.so.4"});
        // Static because its address is returned and used long after this lambda has ended.
        static Curl table;
        // Every name is resolved before the test below, whose || stops at an incomplete library,
        // so curl_global_init is not called through a null pointer.
        MORVA_CURL_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
        if (!library.complete() || table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &table;
    }();
    return loaded;
}

std::mutex g_caMutex;
std::string g_extraCertificateAuthorityFile;

std::string certificateAuthorityFile() {
    // The return value is copied under the lock, so a request keeps its own path even if another
    // thread sets a new one.
    std::lock_guard lock(g_caMutex);
    return g_extraCertificateAuthorityFile;
}

// Parsed rather than compared as text, so "HTTPS://" passes and "http://" never connects.
bool isHttpsUrl(const Curl& api, const std::string& url) {
    CURLU* handle = api.curl_url();
    bool https = false;
    // With flags 0 curl does not guess a scheme: "example.com/x" fails to parse here and so counts
    // as not https.
    if (api.curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (api.curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            https = std::string(scheme) == "https";
            // curl allocated this text, so it has to go back through curl_free.
            api.curl_free(scheme);
        }
    }
    api.curl_url_cleanup(handle);
    return https;
}

// What the write callback gathers. The flag is needed because curl reports a refused chunk merely
// as a write error.
struct ReplyBody {
    std::string text;
    bool tooLarge = false;
};

// Answering fewer bytes than given makes curl abort the transfer.
size_t appendWithinLimit(char* data, size_t size, size_t count, void* target) {
    auto& body = *static_cast<ReplyBody*>(target);
    const size_t length = size * count;
    // The text never grows past the limit, so the subtraction cannot wrap. With 1,048,000 of the
    // 1,048,576 bytes held, a chunk of 576 still fits and one of 577 is refused.
    if (length > kMaxReplyBytes - body.text.size()) {
        body.tooLarge = true;
        return 0;
    }
    body.text.append(data, length);
    return length;
}

// Frees the handle and the header list on every way out of postAndWait(). Both curl functions
// accept null, which covers a failed init and a request without headers.
struct EasyHandle {
    explicit EasyHandle(const Curl& api) : api(api), curl(api.curl_easy_init()) {}
    ~EasyHandle() {
        api.curl_slist_free_all(headers);
        api.curl_easy_cleanup(curl);
    }
    const Curl& api;
    CURL* curl;
    curl_slist* headers = nullptr;
};

} // namespace

void setExtraCertificateAuthorityFile(std::string path) {
    std::lock_guard lock(g_caMutex);
    g_extraCertificateAuthorityFile = std::move(path);
}

// When no complete answer arrives, status stays 0 and the body empty.
HttpsReply postAndWait(const HttpsRequest& request) {
    HttpsReply reply;
    const Curl* api = curl();
    if (!api) {
        reply.error = "The network library (libcurl) could not be loaded.";
        return reply;
    }
    if (!isHttpsUrl(*api, request.url)) {
        reply.error = "Only secure (https) addresses are allowed.";
        return reply;
    }
    EasyHandle easy(*api);
    if (!easy.curl) {
        reply.error = "The network library could not start a request.";
        return reply;
    }
    // Starts empty, so that the code after the transfer can tell whether curl left a message.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* curl = easy.curl;
    api->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    api->curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    api->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirect targets do not pass through isHttpsUrl(), so this option is what stops an https
    // server from sending the request on to a plain http address.
    api->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // With 2, curl also checks that the certificate names the host; VERIFYPEER alone would accept
    // a valid certificate issued for another one.
    api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must not be interrupted by the alarm signal curl would use for name lookups.
    api->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Limits the whole transfer, connecting included. curl reads 0 as no limit. The cast matters
    // because setopt is variadic and expects a long.
    api->curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
    const std::string caFile = certificateAuthorityFile();
    if (!caFile.empty()) api->curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    api->curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps this pointer and makes no copy, so the body must stay unchanged until the
    // transfer ends. The size is passed separately, which lets zero bytes through.
    api->curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    api->curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    for (const auto& [name, value] : request.headers)
        easy.headers = api->curl_slist_append(easy.headers, (name + ": " + value).c_str());
    // curl uses the list during the transfer without copying it; the EasyHandle frees it
    // afterwards.
    api->curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    ReplyBody body;
    api->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendWithinLimit);
    api->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    const CURLcode result = api->curl_easy_perform(curl);
    // Has to come before the general check, which would report curl's write error and not mention
    // the size.
    if (body.tooLarge) {
        // Shifting by 20 turns bytes into MiB: 1,048,576 >> 20 is 1.
        reply.error = "The server's reply was larger than " + std::to_string(kMaxReplyBytes >> 20) + " MiB.";
        return reply;
    }
    if (result != CURLE_OK) {
        // The buffer holds the more specific message, but curl may leave it empty; the general
        // text for the code then serves.
        reply.error = errorText[0] ? std::string(errorText) : std::string(api->curl_easy_strerror(result));
        return reply;
    }
    reply.body = std::move(body.text);
    // curl writes a long through this pointer, so status must keep that type.
    api->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The text belongs to the handle and is null when the server sent no content type, so it is
    // tested and then copied.
    const char* contentType = nullptr;
    if (api->curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        reply.contentType = contentType;
    if (reply.status < 200 || reply.status > 299)
        reply.error = "The server answered with status " + std::to_string(reply.status) + ".";
    return reply;
}

void post(HttpsRequest request, std::weak_ptr<const void> owner, HttpsCompletion completion) {
    dispatch::globalQueue(dispatch::Priority::Default)
        ->async([request = std::move(request), owner = std::move(owner),
                 completion = std::move(completion)]() mutable {
            // Saves the whole transfer when the owner went while the request was still queued.
            if (owner.expired()) return;
            HttpsReply reply = postAndWait(request);
            dispatch::mainQueue()->async(
                [reply = std::move(reply), owner = std::move(owner), completion = std::move(completion)] {
                    // Asked again, since the owner may have gone during the transfer.
                    if (owner.lock()) completion(reply);
                });
        });
}

} // namespace net
