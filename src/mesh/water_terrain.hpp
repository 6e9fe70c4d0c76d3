#pragma once
// The terrain questions the water meshers ask of one column: whether rows
// are open, where the solidity changes, whether a surface is open to the
// air, and how much of a corner's water stands over open cells.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/numeric.hpp"
#include "world/world.hpp"

namespace tovek::mesh::water {

using core::i128;

inline constexpr i128 kSteps = 256;

// A terrain answer along a column: the next row where solidity changes and
// the state; none outside the terrain.
std::optional<std::pair<std::uint64_t, world::CellState>> change_along(const world::World& world, std::int64_t x,
                                                                       i128 row, std::int64_t z) noexcept;

// Every row in [from, to] of the absolute column is an open cell (not solid,
// not unknown, inside).
bool rows_open(const world::World& world, std::int64_t x, i128 from, i128 to, std::int64_t z) noexcept;

// The world's height in rows.
inline i128 world_height(const world::World& world) noexcept {
    return i128{world.bounds.max[1]} - world.bounds.min[1];
}

// The row (from the lowest) that holds a surface level.
inline i128 surface_row(i128 level) noexcept { return (level - 1) >> 8; }

// A level as cells above an absolute origin row.
inline double level_cells(const world::World& world, i128 level, std::int64_t origin_row) noexcept {
    return core::i128_to_double((level >> 8) + world.bounds.min[1] - origin_row) +
           static_cast<double>(static_cast<std::uint32_t>(level & 0xFF)) / 256.0;
}

// The surface of a region of the absolute column is open to the air: the
// cell holding it is known empty, and so is the cell above when the level is
// a whole number of cells.
bool surface_open(const world::World& world, std::int64_t x, std::int64_t z, i128 level) noexcept;

// Fade of a surface vertex at height h (cells above the origin row) of a
// region in its own column, given its colour's alpha byte.
std::uint8_t fade_alpha(const world::World& world, std::int64_t x, std::int64_t z, const world::WaterRegion& region,
                        float h, std::int64_t origin_row) noexcept;

// The regions of an absolute column, empty outside the world.
std::span<const world::WaterRegion> column_regions(const world::World& world, i128 x, i128 z) noexcept;

}  // namespace tovek::mesh::water
