#pragma once
// One cell of terrain: a 32-bit value (red, green, blue in bits 0-23, flags
// in 24-31 with bit 24 = solid; 0 = air) and a 16-bit material (0 = none,
// else a 1-based index into the world's material list).

#include <compare>
#include <cstdint>

namespace tovek::world {

inline constexpr std::uint32_t kSolidBit = std::uint32_t{1} << 24;

struct Voxel {
    std::uint32_t value = 0;
    std::uint16_t material = 0;

    // The 48-bit key by which voxels are compared and sorted.
    constexpr std::uint64_t key() const noexcept { return value | (std::uint64_t{material} << 32); }
    static constexpr Voxel from_key(std::uint64_t key) noexcept {
        return {static_cast<std::uint32_t>(key), static_cast<std::uint16_t>(key >> 32)};
    }
    constexpr bool solid() const noexcept { return (value & kSolidBit) != 0; }

    friend constexpr bool operator==(const Voxel&, const Voxel&) = default;
    friend constexpr auto operator<=>(const Voxel& a, const Voxel& b) noexcept { return a.key() <=> b.key(); }
};

}  // namespace tovek::world
