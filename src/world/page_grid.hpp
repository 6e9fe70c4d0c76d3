#pragma once
// The page grid that every exchange of world regions works on: terrain pages
// are 16 x 32 x 16 cells and water pages 16 x 16 columns on the same x and z
// grid. Boxes here are relative to the world's minimum corner (unsigned
// cells, maximum exclusive).

#include <array>
#include <cstdint>
#include <optional>

#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::world {

// Cells along each axis of a world's bounds (max - min); none when the
// bounds are empty or reversed on an axis.
std::optional<TerrainCell> world_extents(const WorldBounds& bounds) noexcept;

// True when every extent is non-zero and, on each axis, min is on the grid,
// min < max <= extent, and max is on the grid unless it equals the extent.
bool terrain_box_aligned(const TerrainBox& box, const TerrainCell& extents) noexcept;

// Pages touched by a box (partial pages count whole); none when max < min on
// an axis or the count does not fit in 64 bits.
std::optional<std::uint64_t> page_count(const TerrainBox& box) noexcept;

// The page-aligned box of cells within radius of the position, clipped to
// the world. A position outside the world counts from the nearest edge.
// None unless the radius is finite and not negative.
std::optional<TerrainBox> page_box_around(const WorldBounds& world, const Position& position, float radius) noexcept;

// With [lower, upper) per axis marking the part of the world that is
// present, the distance from the position to the nearest slab of the world
// that is not; infinity when the whole world is present. Rounded down to a
// float so that it never exceeds the exact distance.
float distance_to_slabs(const TerrainCell& lower_cuts, const TerrainCell& upper_cuts, const WorldBounds& world,
                        const Position& position) noexcept;

}  // namespace tovek::world
