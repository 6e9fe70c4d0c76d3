#pragma once
// The system's name resolution for one host and port. It blocks, so only
// worker threads call it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "transport/address.hpp"

namespace tovek::transport {

// Every address the system gives for the host, in its order, with the port
// applied (IPv6 with flow information and scope id); the system's error
// text as kind Other when the lookup fails.
core::Result<std::vector<SocketAddress>> resolve_host_port(std::string_view host, std::uint16_t port);

// "host:port" or "[v6]:port" split into the host (brackets removed) and the
// port; nothing without a host or a decimal port.
std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text);

}  // namespace tovek::transport
