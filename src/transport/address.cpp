/*
 * Builds, parses and classifies IP addresses. An IPv4 address fills the first four bytes and
 * leaves the other twelve zero, so the defaulted comparisons see equal addresses as equal. ipv4()
 * also reads the IPv4 address out of an IPv4-mapped IPv6 one. The unicast check and the local
 * check both ask it first, so a mapped address is judged by the IPv4 rules.
 */
#include "transport/address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "transport/errors.hpp"

namespace tovek::transport {

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept {
    IpAddress ip;
    ip.family = Family::V4;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) noexcept {
    IpAddress ip;
    ip.family = Family::V6;
    ip.bytes = bytes;
    return ip;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // inet_pton stops at a NUL; the whole text must be the address.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string s(text);
    IpAddress ip;
    if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) {
        ip.family = Family::V4;
        return ip;
    }
    // On success this writes all sixteen bytes, so nothing of the IPv4 attempt can remain in them.
    if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
        ip.family = Family::V6;
        return ip;
    }
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> IpAddress::ipv4() const noexcept {
    if (family == Family::V4) return std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
    const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                        bytes[10] == 0xff && bytes[11] == 0xff;
    if (!mapped) return std::nullopt;
    return std::array<std::uint8_t, 4>{bytes[12], bytes[13], bytes[14], bytes[15]};
}

namespace {

bool unicast_ip(const IpAddress& ip) noexcept {
    if (const auto v4 = ip.ipv4()) {
        const auto& a = *v4;
        const bool unspecified = a == std::array<std::uint8_t, 4>{0, 0, 0, 0};
        const bool broadcast = a == std::array<std::uint8_t, 4>{255, 255, 255, 255};
        const bool multicast = a[0] >= 224 && a[0] <= 239;
        return !unspecified && !broadcast && !multicast;
    }
    const bool unspecified = std::all_of(ip.bytes.begin(), ip.bytes.end(), [](std::uint8_t b) { return b == 0; });
    // IPv6 has no broadcast address, and its multicast addresses all begin with ff.
    return !unspecified && ip.bytes[0] != 0xff;
}

}  // namespace

core::Status<> require_unicast_address(const SocketAddress& address) {
    if (address.port == 0 || !unicast_ip(address.ip)) return core::fail(transport_error(TransportError::UnicastRequired));
    return core::ok_unit;
}

bool is_local_address(const IpAddress& address) noexcept {
    if (const auto v4 = address.ipv4()) {
        const auto& a = *v4;
        // The mask on the second byte admits 172.16 to 172.31: 20 & 0xf0 is 16 and matches, 32 &
        // 0xf0 is 32 and does not.
        return a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
               (a[0] == 192 && a[1] == 168);
    }
    const auto& b = address.bytes;
    const bool loopback =
        std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; }) && b[15] == 1;
    // The mask ignores the lowest bit, so a first byte of fc or fd matches.
    const bool unique_local = (b[0] & 0xfe) == 0xfc;
    // The top ten bits decide: fe80 to febf match, fec0 does not.
    const bool link_local = b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
    return loopback || unique_local || link_local;
}

}  // namespace tovek::transport
