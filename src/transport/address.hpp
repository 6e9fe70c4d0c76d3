#pragma once
// IP and socket addresses as plain values, and the two address rules the
// transport and its callers share.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace tovek::transport {

struct IpAddress {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four

    static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept;
    static IpAddress v6(const std::array<std::uint8_t, 16>& bytes) noexcept;
    // Dotted IPv4 or textual IPv6 ("::ffff:1.2.3.4" stays IPv6).
    static std::optional<IpAddress> parse(std::string_view text);

    // a.b.c.d of an IPv4 address, or of an IPv6 address of the form
    // ::ffff:a.b.c.d; nothing otherwise.
    std::optional<std::array<std::uint8_t, 4>> ipv4() const noexcept;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
    friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
};

struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;
    std::uint32_t flow_info = 0;  // IPv6 only
    std::uint32_t scope_id = 0;   // IPv6 only

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
    // An order for keyed tables; it means nothing beyond that.
    friend auto operator<=>(const SocketAddress&, const SocketAddress&) = default;
};

// Nothing, or InvalidInput "unicast address and port required" when the port
// is 0 or the IP is unspecified, broadcast or multicast.
core::Status<> require_unicast_address(const SocketAddress& address);

// True for addresses reachable only on this host or the local network.
bool is_local_address(const IpAddress& address) noexcept;

}  // namespace tovek::transport
