#pragma once
// One HTTPS GET: certificates checked, https only, redirects answered as
// they are (never followed), one time-out over the whole exchange, and a
// cap on the body enforced while it arrives. Blocks; callers run it on a
// worker thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tovek::https {

struct Request {
    std::string url;  // https://host[:port]/path
    std::vector<std::pair<std::string, std::string>> headers;
    std::string user_agent;
    std::chrono::milliseconds timeout{5000};  // from name resolution to the last body byte
    std::size_t max_body = 16 * 1024;         // a longer body fails the request
    // Trust these certificate authorities instead of the system's.
    std::optional<std::filesystem::path> ca_file;
};

struct Response {
    long status = 0;
    std::string body;
};

// A transport, TLS, time-out or size failure is an error; any HTTP status
// (a redirect included) is a response.
core::Result<Response> get(const Request& request);

}  // namespace tovek::https
