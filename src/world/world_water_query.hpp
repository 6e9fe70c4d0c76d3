#pragma once
// The world's water queries that need both the water store and the rest of
// the world (bounds, terrain, region count). Heights convert between the
// store's units (whole cells and 1/256 cells above the world's bottom) and
// world cells with exact integer arithmetic; only final differences become
// floating point.

#include <optional>
#include <span>

#include "world/world.hpp"

namespace tovek::world {

// The region of the column holding the cell: none when the world holds no
// region, the cell is outside or closed (solid or unknown terrain, unknown
// water), or no region contains it.
std::optional<WaterRegion> water_region_at(const World& world, const Cell3& cell) noexcept;

// The regions of an absolute column; empty outside the bounds, for a world
// without regions, and for unknown or dry columns.
std::span<const WaterRegion> water_column_regions(const World& world, std::int64_t x, std::int64_t z) noexcept;

// Where a downward segment first reaches a water surface, with the height
// taken exactly from the region; none for a segment that is not downward,
// meets no surface, or whose direction is not finite.
std::optional<WaterSurfaceHit> canonical_water_surface(const World& world, const Position& start,
                                                       const Position& end) noexcept;

// The absolute height of a region's surface above a reference point (cell y
// and offset y), exact in its integer part.
double water_surface_above(const World& world, const WaterRegion& region, std::int64_t cell_y,
                           float offset_y) noexcept;

// How much of the cell above a body's feet lies under its water: the depth
// of the surface over the feet in whole 1/256-cell steps, at most one cell,
// as a fraction in [0, 1]; 0 when dry.
float submerged_fraction(const World& world, const Position& feet) noexcept;

}  // namespace tovek::world
