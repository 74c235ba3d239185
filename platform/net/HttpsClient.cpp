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
struct Curl {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_url) url;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_free) free;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// Null when the library or one of its functions is missing. Opened and initialised once.
const Curl* curl() {
    static const Curl* const loaded = []() -> const Curl* {
        foundation::SharedLibrary library({"libcurl.so.4"});
        static Curl api;
        library.resolve("curl_global_init", api.globalInit);
        library.resolve("curl_url", api.url);
        library.resolve("curl_url_set", api.urlSet);
        library.resolve("curl_url_get", api.urlGet);
        library.resolve("curl_url_cleanup", api.urlCleanup);
        library.resolve("curl_free", api.free);
        library.resolve("curl_easy_init", api.easyInit);
        library.resolve("curl_easy_setopt", api.easySetopt);
        library.resolve("curl_easy_perform", api.easyPerform);
        library.resolve("curl_easy_getinfo", api.easyGetinfo);
        library.resolve("curl_easy_strerror", api.easyStrerror);
        library.resolve("curl_easy_cleanup", api.easyCleanup);
        library.resolve("curl_slist_append", api.slistAppend);
        library.resolve("curl_slist_free_all", api.slistFreeAll);
        if (!library.complete() || api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &api;
    }();
    return loaded;
}

std::mutex g_caMutex;
std::string g_extraCertificateAuthorityFile;

std::string certificateAuthorityFile() {
    std::lock_guard lock(g_caMutex);
    return g_extraCertificateAuthorityFile;
}

// Parsed rather than compared as text, so "HTTPS://" passes and "http://" never connects.
bool isHttpsUrl(const Curl& api, const std::string& url) {
    CURLU* handle = api.url();
    bool https = false;
    if (api.urlSet(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (api.urlGet(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            https = std::string(scheme) == "https";
            api.free(scheme);
        }
    }
    api.urlCleanup(handle);
    return https;
}

size_t appendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct EasyHandle {
    explicit EasyHandle(const Curl& api) : api(api), curl(api.easyInit()) {}
    ~EasyHandle() {
        api.slistFreeAll(headers);
        api.easyCleanup(curl);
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
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* curl = easy.curl;
    api->easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    api->easySetopt(curl, CURLOPT_URL, request.url.c_str());
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must not be interrupted by the alarm signal curl would use for name lookups.
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
    const std::string caFile = certificateAuthorityFile();
    if (!caFile.empty()) api->easySetopt(curl, CURLOPT_CAINFO, caFile.c_str());
    api->easySetopt(curl, CURLOPT_POST, 1L);
    api->easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    api->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    for (const auto& [name, value] : request.headers)
        easy.headers = api->slistAppend(easy.headers, (name + ": " + value).c_str());
    api->easySetopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
    api->easySetopt(curl, CURLOPT_WRITEDATA, &reply.body);

    const CURLcode result = api->easyPerform(curl);
    if (result != CURLE_OK) {
        reply.error = errorText[0] ? std::string(errorText) : std::string(api->easyStrerror(result));
        reply.body.clear();
        return reply;
    }
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* contentType = nullptr;
    if (api->easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        reply.contentType = contentType;
    if (reply.status < 200 || reply.status > 299)
        reply.error = "The server answered with status " + std::to_string(reply.status) + ".";
    return reply;
}

void post(HttpsRequest request, std::weak_ptr<const void> owner, HttpsCompletion completion) {
    dispatch::globalQueue(dispatch::Priority::Default)
        ->async([request = std::move(request), owner = std::move(owner),
                 completion = std::move(completion)]() mutable {
            if (owner.expired()) return;
            HttpsReply reply = postAndWait(request);
            dispatch::mainQueue()->async(
                [reply = std::move(reply), owner = std::move(owner), completion = std::move(completion)] {
                    if (owner.lock()) completion(reply);
                });
        });
}

} // namespace net
