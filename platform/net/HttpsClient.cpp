#include "platform/net/HttpsClient.h"

#include "platform/dispatch/Dispatch.h"

#include <curl/curl.h>

#include <mutex>

namespace net {
namespace {

std::mutex g_caMutex;
std::string g_extraCertificateAuthorityFile;

std::string certificateAuthorityFile() {
    std::lock_guard lock(g_caMutex);
    return g_extraCertificateAuthorityFile;
}

void initialiseCurlOnce() {
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Parsed rather than compared as text, so "HTTPS://" passes and "http://" never connects.
bool isHttpsUrl(const std::string& url) {
    CURLU* handle = curl_url();
    bool https = false;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            https = std::string(scheme) == "https";
            curl_free(scheme);
        }
    }
    curl_url_cleanup(handle);
    return https;
}

size_t appendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
};

} // namespace

void setExtraCertificateAuthorityFile(std::string path) {
    std::lock_guard lock(g_caMutex);
    g_extraCertificateAuthorityFile = std::move(path);
}

HttpsReply postAndWait(const HttpsRequest& request) {
    HttpsReply reply;
    if (!isHttpsUrl(request.url)) {
        reply.error = "Only secure (https) addresses are allowed.";
        return reply;
    }
    initialiseCurlOnce();
    EasyHandle easy;
    if (!easy.curl) {
        reply.error = "The network library could not start a request.";
        return reply;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* curl = easy.curl;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must not be interrupted by the alarm signal curl would use for name lookups.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
    const std::string caFile = certificateAuthorityFile();
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    for (const auto& [name, value] : request.headers)
        easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        reply.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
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
