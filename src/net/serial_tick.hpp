#pragma once
// Server ticks wrap around 32 bits; ordering them is serial-number
// arithmetic, so a tick just after the wrap still counts as newer.

#include <cstdint>

namespace tovek::net {

// Whether a comes after b: their difference, read as signed 32 bits, is
// positive.
constexpr bool tick_newer(std::uint32_t a, std::uint32_t b) noexcept {
    return static_cast<std::int32_t>(a - b) > 0;
}

}  // namespace tovek::net
