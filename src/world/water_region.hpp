#pragma once
// One vertical interval of water in one column: from a whole cell at the
// bottom up to a surface measured in 1/256 cell, relative to the bottom of
// the world.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/numeric.hpp"
#include "world/water_style.hpp"

namespace tovek::world {

// Water surfaces are stored in steps of 1/256 cell.
inline constexpr std::uint32_t kWaterLevelSteps = 256;

struct WaterRegion {
    // Footprint, max exclusive; inside a page it is the column itself.
    std::uint64_t x0 = 0;
    std::uint64_t z0 = 0;
    std::uint64_t x1 = 0;
    std::uint64_t z1 = 0;
    std::uint64_t bottom = 0;  // lowest cell of the water
    core::u128 top = 0;        // surface, in 1/256 cell
    WaterStyle style{};
    std::array<std::int16_t, 2> flow{};  // x and z, in 1/256 cell per unit

    friend bool operator==(const WaterRegion&, const WaterRegion&) = default;
};

// The flow speed squared by which regions are indexed. Computed unsigned:
// a flow of (-32768, -32768) gives 2^31, which fits 32 unsigned bits but
// not 32 signed ones.
constexpr std::uint32_t water_flow_key(const WaterRegion& region) noexcept {
    const auto fx = static_cast<std::uint32_t>(static_cast<std::int32_t>(region.flow[0]));
    const auto fz = static_cast<std::uint32_t>(static_cast<std::int32_t>(region.flow[1]));
    return fx * fx + fz * fz;
}

// Element-by-element comparison of two region lists, every field.
bool regions_equal(std::span<const WaterRegion> a, std::span<const WaterRegion> b) noexcept;

// The region of a column (sorted by bottom, not overlapping) that holds the
// cell at relative height h: the last region whose bottom is at most h,
// provided h lies below its surface. The surface itself belongs to the air.
std::optional<WaterRegion> region_containing(std::span<const WaterRegion> column,
                                             std::uint64_t h) noexcept;

}  // namespace tovek::world
