#pragma once
// The values a run of terrain may be written with (World::valid_run_value),
// inline for map loading, which checks every voxel of a map with it.

#include <cstdint>

namespace tovek::world {

// 0, flags 0x03, or flags at most 0xFB with the two low flag bits 01.
constexpr bool accepted_run_value(std::uint32_t value) noexcept {
    const std::uint32_t flags = value >> 24;
    return (value == 0) | (flags == 0x03) | ((flags <= 0xFB) & ((flags & 3) == 1));
}

}  // namespace tovek::world
