/*
 * Converts socket addresses to text and back. The parser picks the bracketed IPv6 or the bare IPv4
 * form by the first character; either branch leaves in rest what follows the address, which must
 * be a colon and the port. flow_info is neither printed nor read, so it comes back as 0.
 */
#include "transport/address_text.hpp"

#include <cstdint>
#include <span>

#include "core/printed_form.hpp"

namespace tovek::transport {

namespace {

// Decimal digits only, at least one, value within max.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps value within max before the next multiplication, so it
        // cannot overflow 64 bits however long the text is. Leading zeros pass.
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string format_socket_address(const SocketAddress& address) {
    if (address.ip.family == IpAddress::Family::V4) {
        return core::printed_socket_address(std::span(address.ip.bytes).first(4), address.port);
    }
    return core::printed_socket_address(address.ip.bytes, address.port, address.scope_id);
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    SocketAddress address;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view inside = text.substr(1, close - 1);
        const auto percent = inside.find('%');
        if (percent != std::string_view::npos) {
            // The scope must be a number: "%3" gives 3, while a bare "%" or an interface name
            // refuses the whole text.
            const auto scope = parse_decimal(inside.substr(percent + 1), UINT32_MAX);
            if (!scope) return std::nullopt;
            address.scope_id = *scope;
            inside = inside.substr(0, percent);
        }
        const auto ip = IpAddress::parse(inside);
        // IpAddress::parse takes either family, so this is what refuses an IPv4 address in
        // brackets.
        if (!ip || ip->family != IpAddress::Family::V6) return std::nullopt;
        address.ip = *ip;
        rest = text.substr(close + 1);
    } else {
        // The first colon ends the address, so IPv6 without brackets fails: "::1:80" leaves empty
        // text to parse.
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto ip = IpAddress::parse(text.substr(0, colon));
        if (!ip || ip->family != IpAddress::Family::V4) return std::nullopt;
        address.ip = *ip;
        rest = text.substr(colon);
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    const auto port = parse_decimal(rest.substr(1), 65535);
    if (!port) return std::nullopt;
    address.port = static_cast<std::uint16_t>(*port);
    return address;
}

}  // namespace tovek::transport
