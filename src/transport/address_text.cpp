#include "transport/address_text.hpp"

#include <cstdint>
#include <cstdio>

namespace tovek::transport {

namespace {

// Decimal digits only, at least one, value within max.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string format_ip_address(const IpAddress& ip) {
    char buf[64];
    if (ip.family == IpAddress::Family::V4) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]);
        return buf;
    }
    if (const auto v4 = ip.ipv4()) {
        std::snprintf(buf, sizeof buf, "::ffff:%u.%u.%u.%u", (*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
        return buf;
    }
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<std::uint16_t>(ip.bytes[2 * i] << 8 | ip.bytes[2 * i + 1]);
    int best_start = -1;
    int best_len = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    if (best_len < 2) best_start = -1;
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            i += best_len - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(buf, sizeof buf, "%x", groups[i]);
        out += buf;
    }
    return out;
}

std::string format_socket_address(const SocketAddress& address) {
    std::string out;
    if (address.ip.family == IpAddress::Family::V4) {
        out = format_ip_address(address.ip);
    } else {
        out = "[" + format_ip_address(address.ip);
        if (address.scope_id != 0) out += "%" + std::to_string(address.scope_id);
        out += "]";
    }
    out += ":" + std::to_string(address.port);
    return out;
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
            const auto scope = parse_decimal(inside.substr(percent + 1), UINT32_MAX);
            if (!scope) return std::nullopt;
            address.scope_id = *scope;
            inside = inside.substr(0, percent);
        }
        const auto ip = IpAddress::parse(inside);
        if (!ip || ip->family != IpAddress::Family::V6) return std::nullopt;
        address.ip = *ip;
        rest = text.substr(close + 1);
    } else {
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
