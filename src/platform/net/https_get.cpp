/*
 * Fetches one https URL with libcurl on the calling thread and returns its status and body, or an
 * error. get() makes sure libcurl is set up, builds a fresh handle for the request and blocks in
 * curl_easy_perform, which calls write_body as data arrives. write_body gathers the body in a
 * local Sink and stops the transfer when the cap would be passed, which get() recognises by the
 * over flag.
 */
#include "platform/net/https_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tovek::https {
namespace {

// libcurl is set up once and never torn down: a request still running on a
// detached worker when the program ends must not find it cleaned up.
bool curl_ready() {
    // Threads may race here: one runs the setup while the others wait for its result. A failed
    // setup is remembered and not tried again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct Sink {
    std::string body;
    std::size_t cap = 0;
    bool over = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // The body never grows past cap, so the subtraction cannot wrap. With a cap of 16384 and 16000
    // bytes held, 384 more fit and 385 are refused.
    if (n > sink->cap - sink->body.size()) {
        sink->over = true;
        return 0;  // anything but n aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

struct EasyDeleter {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

}  // namespace

core::Result<Response> get(const Request& request) {
    if (request.url.rfind("https://", 0) != 0) return core::fail(core::invalid_input("only https URLs are fetched"));
    if (!curl_ready()) return core::fail(core::other_error("the HTTP client could not be started"));
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return core::fail(core::other_error("the HTTP client could not be started"));

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // On failure the old list is untouched and headers still frees it. On success the returned
        // head already includes the old nodes, so ownership is released before reset, which would
        // otherwise free the list just extended.
        curl_slist* next = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (next == nullptr) return core::fail(core::other_error("out of memory for request headers"));
        (void)headers.release();
        headers.reset(next);
    }
    Sink sink;
    sink.cap = request.max_body;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    const long timeout_ms = static_cast<long>(request.timeout.count());
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads: no signals (the program ignores SIGPIPE itself).
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const std::string ca = request.ca_file ? request.ca_file->string() : std::string();
    if (request.ca_file) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        // Without this, a default certificate directory of libcurl could still add authorities
        // besides those in ca_file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode rc = curl_easy_perform(c);
    // Tested before rc, because a refused piece also ends the transfer with a write error that
    // would hide the real reason.
    if (sink.over) return core::fail(core::invalid_data("response body over " + std::to_string(sink.cap) + " bytes"));
    if (rc != CURLE_OK) {
        const core::ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? core::ErrorKind::TimedOut : core::ErrorKind::Other;
        // The buffer starts zeroed, so an empty one means libcurl left no detail and the general
        // text for the code is used.
        return core::fail(core::Error(kind, error_text[0] != '\0' ? error_text : curl_easy_strerror(rc)));
    }
    Response response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace tovek::https
