/*
 * Turns host text into socket addresses in two independent steps: split_host_port parses the text
 * without a lookup, and resolve_host_port hands a host and port to getaddrinfo and copies its
 * result list into SocketAddress values.
 */
#include "transport/host_lookup.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <string>

namespace tovek::transport {

core::Result<std::vector<SocketAddress>> resolve_host_port(std::string_view host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With no socket type given, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // getaddrinfo needs zero-terminated strings, which a string_view does not promise.
    const std::string host_text(host);
    const std::string port_text = std::to_string(port);
    const int rc = ::getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found);
    if (rc != 0) return core::fail(core::other_error(::gai_strerror(rc)));
    std::vector<SocketAddress> out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        SocketAddress s;
        if (a->ai_family == AF_INET) {
            sockaddr_in in{};
            std::memcpy(&in, a->ai_addr, sizeof in);
            // The address is stored in network order, so b[0] is the first number of the dotted
            // form on any host.
            const auto* b = reinterpret_cast<const std::uint8_t*>(&in.sin_addr);
            s.ip = IpAddress::v4(b[0], b[1], b[2], b[3]);
            s.port = ntohs(in.sin_port);
        } else if (a->ai_family == AF_INET6) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, a->ai_addr, sizeof in6);
            std::array<std::uint8_t, 16> bytes{};
            std::memcpy(bytes.data(), &in6.sin6_addr, 16);
            s.ip = IpAddress::v6(bytes);
            s.port = ntohs(in6.sin6_port);
            s.flow_info = ntohl(in6.sin6_flowinfo);
            s.scope_id = in6.sin6_scope_id;
        } else {
            continue;
        }
        out.push_back(s);
    }
    ::freeaddrinfo(found);
    return out;
}

std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text) {
    // The last colon is the separator, since a bracketed IPv6 host has colons of its own.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // "65536" fails through ec as out of range; "80x" parses as 80 but stops before the end, so
    // the second test refuses it. Port 0 passes.
    if (ec != std::errc{} || end != port_text.data() + port_text.size()) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Catches ":80" and also "[]:80", whose host is empty only once the brackets are off.
    if (host.empty()) return std::nullopt;
    return std::pair{std::string(host), port};
}

}  // namespace tovek::transport
