/*
 * Answers terrain and water lookups for single columns, turning absolute x and z into offsets from
 * the world's lowest corner and treating anything outside as unknown, closed or empty.
 * change_along reports runs of equal solidity; rows_open and fade_alpha build on it, while
 * surface_open reads voxels directly. Rows are counted from the lowest row, except for the float
 * height given to fade_alpha, which is relative to an origin row.
 */
#include "mesh/water_terrain.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::mesh::water {

// Coordinates are widened before the subtraction, and the range checks come before the unsigned
// casts, which would turn a negative offset into a huge one.
std::optional<std::pair<std::uint64_t, world::CellState>> change_along(const world::World& world, std::int64_t x,
                                                                       i128 row, std::int64_t z) noexcept {
    const i128 rx = i128{x} - world.bounds.min[0], rz = i128{z} - world.bounds.min[2];
    if (rx < 0 || rz < 0 || row < 0) return std::nullopt;
    const auto& e = world.extents();
    if (rx >= e[0] || rz >= e[2] || row >= e[1]) return std::nullopt;
    return world.terrain.first_change_along(
        {static_cast<std::uint64_t>(rx), static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(rz)});
}

// Jumps from run to run instead of testing each row. An empty range, with from above to, counts as
// open; a row outside the world does not.
bool rows_open(const world::World& world, std::int64_t x, i128 from, i128 to, std::int64_t z) noexcept {
    for (i128 y = from; y <= to;) {
        const auto c = change_along(world, x, y, z);
        if (!c || c->second != world::CellState::Open) return false;
        y = c->first;
    }
    return true;
}

namespace {

bool known_empty(const world::World& world, std::int64_t x, i128 row, std::int64_t z) noexcept {
    const i128 rx = i128{x} - world.bounds.min[0], rz = i128{z} - world.bounds.min[2];
    const auto& e = world.extents();
    if (rx < 0 || rz < 0 || row < 0 || rx >= e[0] || rz >= e[2] || row >= e[1]) return false;
    const auto v = world.terrain.voxel_at(
        {static_cast<std::uint64_t>(rx), static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(rz)});
    return v.known && v.voxel.key() == 0;
}

}  // namespace

// Level 600 lies inside row 2 and needs that row empty. Level 512 fills row 1 to its top, so row 2
// must be empty too, unless row 1 is the world's last.
bool surface_open(const world::World& world, std::int64_t x, std::int64_t z, i128 level) noexcept {
    const i128 s = surface_row(level);
    if (!known_empty(world, x, s, z)) return false;
    if ((level & 0xFF) == 0 && s + 1 < world_height(world)) return known_empty(world, x, s + 1, z);
    return true;
}

std::uint8_t fade_alpha(const world::World& world, std::int64_t x, std::int64_t z, const world::WaterRegion& region,
                        float h, std::int64_t origin_row) noexcept {
    if (!std::isfinite(h)) return 0;
    const float f = std::floor(h);
    const float frac = h - f;
    i128 r = static_cast<i128>(static_cast<double>(f)) + (i128{origin_row} - world.bounds.min[1]);
    // A whole height is the top of the cell below: 3.25 looks at row 3, but 3.0 at row 2.
    if (frac == 0.0f) r -= 1;
    if (r < static_cast<i128>(region.bottom)) return 0;
    const auto here = change_along(world, x, r, z);
    if (!here || here->second == world::CellState::Unknown) return 0;
    float openness;
    if (here->second == world::CellState::Solid) {
        openness = 0.0f;
    } else if (frac == 0.0f) {
        openness = 1.0f;
    } else if (r == static_cast<i128>(region.bottom)) {
        openness = frac;
    } else {
        const auto below = change_along(world, x, r - 1, z);
        // Water over another open cell is deep and keeps full strength. Over anything else only
        // the filled fraction of this cell counts.
        openness = (below && below->second == world::CellState::Open) ? 1.0f : frac;
    }
    const std::uint8_t a = region.style.opacity;
    // Fully opaque water does not fade: any openness above 0 gives 255. Otherwise opacity scales,
    // so 200 at openness 0.25 becomes 50.
    if (a == 255 || openness <= 0.0f) return openness > 0.0f ? 255 : 0;
    const float v = std::round(std::min(openness, 1.0f) * static_cast<float>(a));
    return core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Takes i128 so that callers can ask for the column at x - 1 without wrapping. The span refers to
// the world's own storage.
std::span<const world::WaterRegion> column_regions(const world::World& world, i128 x, i128 z) noexcept {
    const i128 rx = x - world.bounds.min[0], rz = z - world.bounds.min[2];
    const auto& e = world.extents();
    if (rx < 0 || rz < 0 || rx >= e[0] || rz >= e[2]) return {};
    return world.water.regions_of(static_cast<std::uint64_t>(rx), static_cast<std::uint64_t>(rz));
}

}  // namespace tovek::mesh::water
