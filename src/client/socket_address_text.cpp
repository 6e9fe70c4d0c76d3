/*
 * Splits numeric text into host and port and returns nullopt unless both parse completely, with
 * brackets required around an IPv6 host and refused around IPv4.
 */
#include "client/socket_address_text.hpp"

#include <charconv>

namespace tovek::client {

std::optional<transport::SocketAddress> parse_numeric_socket_address(std::string_view text) {
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // The first colon must also be the last, which turns away an IPv6 host without brackets.
        if (colon == std::string_view::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const auto ip = transport::IpAddress::parse(host);
    if (!ip || port.empty()) return std::nullopt;
    const bool bracketed = text.front() == '[';
    if (bracketed != (ip->family == transport::IpAddress::Family::V6)) return std::nullopt;
    std::uint16_t number = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), number);
    // The error code catches overflow, as with 65536; the end pointer catches trailing characters,
    // as in "80x". Port 0 is accepted.
    if (r.ec != std::errc{} || r.ptr != port.data() + port.size()) return std::nullopt;
    return transport::SocketAddress{*ip, number};
}

}  // namespace tovek::client
