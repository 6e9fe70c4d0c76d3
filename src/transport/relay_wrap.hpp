#pragma once
// The relay wrapping between a client and a relay: the tag TR1, the route's
// 16-byte relay id, then the inner transport datagram (at most 1200 bytes).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovek::transport {

inline constexpr std::array<std::uint8_t, 3> relay_tag = {'T', 'R', '1'};
inline constexpr std::size_t relay_id_size = 16;
inline constexpr std::size_t relay_header_size = relay_tag.size() + relay_id_size;  // 19
inline constexpr std::size_t max_relay_datagram_size = relay_header_size + 1200;     // 1219

using RelayId = std::array<std::uint8_t, relay_id_size>;

struct RelayWrapped {
    RelayId relay_id{};
    std::span<const std::uint8_t> inner;
};

// A wrapped datagram: 19 to 1219 bytes starting with the tag.
std::optional<RelayWrapped> read_relay_wrap(std::span<const std::uint8_t> datagram) noexcept;

// Wraps inner (at most 1200 bytes) into out (at least inner + 19 bytes);
// returns the wrapped length.
std::size_t write_relay_wrap(std::span<std::uint8_t> out, const RelayId& relay_id,
                             std::span<const std::uint8_t> inner) noexcept;

}  // namespace tovek::transport
