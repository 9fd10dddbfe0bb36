// HTTP through libcurl; its own time-out covers the whole exchange.
#include <curl/curl.h>
#include <unistd.h>

#include <mutex>

#include "analysis/http_post.h"

namespace suiheng::analysis {

namespace {

// Appends each chunk to the string passed as WRITEDATA. Returning the full size tells curl the
// data was taken, and any other value aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void curl_once() {
    static std::once_flag once;
    // curl_global_init runs once per process even when several threads post at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult http_post_json(const std::string& url, const std::string& body, std::chrono::milliseconds timeout) {
    HttpResult result;
    curl_once();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        result.error = "curl_easy_init failed";
        return result;
    }
    // Zeroed so that an empty buffer after a failure means curl wrote no detail.
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only web addresses: the base URL can come from the environment.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // called on bridge threads
    // Covers the whole exchange, connect included; the milliseconds count is narrowed to long.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The body is not copied, so it must outlive curl_easy_perform, and here it does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    // Read even after a failure; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        // The detailed buffer is preferred, and the generic text for the code is the fallback.
        result.error = error[0] != '\0' ? error : curl_easy_strerror(rc);
        return result;
    }
    result.done = true;
    return result;
}

std::string os_machine_id() {
    char host[256] = {};
    // Passing size − 1 into a zeroed buffer keeps a terminating zero. The "host:" prefix marks the
    // source, and any failure gives an empty string.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        return std::string("host:") + host;
    }
    return {};
}

}  // namespace suiheng::analysis
