// Water queries of the world: volume and flow in a box, building blocks,
// submersion, column knowledge and the exact surface under a segment.

#include "world/world_water_query.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "world/world_water_walk.hpp"

namespace tovek::world {
namespace {

using core::i128;
using core::u128;

constexpr double kLevelStep = 1.0 / kWaterLevelSteps;

// Splits a height in 1/256 cells into its fraction and, in whole_of, its whole cells: 900 gives
// 132/256 = 0.515625 and 3. The remainder is below 256, so the narrowing cast loses nothing and
// the double is exact.
double fraction_of(u128 top) noexcept { return static_cast<double>(static_cast<std::uint32_t>(top % kWaterLevelSteps)) * kLevelStep; }
i128 whole_of(u128 top) noexcept { return static_cast<i128>(top / kWaterLevelSteps); }

// A column's regions, or none when the world holds no region, has no height,
// or the column is outside the bounds.
std::span<const WaterRegion> regions_at(const World& world, std::int64_t x, std::int64_t z) noexcept {
    if (world.region_count == 0 || world.bounds.max[1] <= world.bounds.min[1]) return {};
    if (x < world.bounds.min[0] || x >= world.bounds.max[0] || z < world.bounds.min[2] || z >= world.bounds.max[2])
        return {};
    // Both values are converted to unsigned before subtracting, so bounds that span more than the
    // signed range cannot overflow: x = 3 with a minimum of -5 wraps round to 8.
    return world.water.regions_of(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(world.bounds.min[0]),
                                  static_cast<std::uint64_t>(z) - static_cast<std::uint64_t>(world.bounds.min[2]));
}

// How far the water reaches into the box per axis, measured from the low
// cell of the box's range.
struct BoxSpan {
    std::int64_t low = 0;   // first cell of the range
    std::int64_t high = 0;  // end of the range, exclusive
    // Both ends are distances from low in cells. The upper one is not cut at the world's edge, so
    // it can exceed high - low; the loops stop at high and overlap() cuts it per cell.
    double lo = 0.0;
    double hi = 0.0;
};

bool box_span(const World& w, int a, const Position& pa, const Position& pb, BoxSpan& s) noexcept {
    s.low = std::max(w.bounds.min[a], pa.cell[a]);
    // A positive offset means the box reaches into its last cell, so that cell is included: cell 4
    // with offset 0.25 ends the range at 5, with offset 0 at 4. The addition saturates at the
    // largest coordinate.
    const std::int64_t end = pb.offset[a] > 0.0f ? core::saturating_add<std::int64_t>(pb.cell[a], 1) : pb.cell[a];
    s.high = std::min(w.bounds.max[a], end);
    if (s.low >= s.high) return false;
    // Measuring from low keeps the numbers small far from the origin, where doubles would lose the
    // offsets. A box from cell 2 offset 0.5 to cell 4 offset 0.25 gives 0.5 and 2.25; one that
    // starts before the world is clamped to 0.
    s.lo = std::max(core::i128_to_double(i128{pa.cell[a]} - s.low) + pa.offset[a], 0.0);
    s.hi = core::i128_to_double(i128{pb.cell[a]} - s.low) + pb.offset[a];
    // The cell range can be non-empty while the span is not, as when both corners share a cell and
    // the upper offset is not the larger one.
    return s.hi > s.lo;
}

// The overlap of the box's span with the unit cell starting at c (relative).
double overlap(const BoxSpan& s, double c) noexcept { return std::min(s.hi, c + 1.0) - std::max(s.lo, c); }

}  // namespace

double water_surface_above(const World& world, const WaterRegion& region, std::int64_t cell_y,
                           float offset_y) noexcept {
    // The whole cells are combined in 128 bits before any rounding. With a world bottom of -10,
    // top 900, cell -8 and offset 0.25 the whole part is 1 and the result 1.265625. It is negative
    // when the reference point is above the surface.
    const i128 whole = i128{world.bounds.min[1]} + whole_of(region.top) - cell_y;
    return core::i128_to_double(whole) + fraction_of(region.top) - static_cast<double>(offset_y);
}

std::optional<WaterRegion> water_region_at(const World& world, const Cell3& cell) noexcept {
    if (world.region_count == 0) return std::nullopt;
    const auto r = world.relative(cell);
    // Regions are stored without regard to terrain, so a cell inside a region's height range can
    // still be solid; the closed test keeps such cells dry.
    if (!r || world.closed_cell(cell)) return std::nullopt;
    const WaterPage* page = world.water.slot_of((*r)[0], (*r)[2]).page();
    if (page == nullptr) return std::nullopt;
    return region_containing(WaterColumns::page_regions(*page, (*r)[0], (*r)[2]), (*r)[1]);
}

std::span<const WaterRegion> water_column_regions(const World& world, std::int64_t x, std::int64_t z) noexcept {
    return regions_at(world, x, z);
}

// Sums the water cell by cell, because terrain inside a region displaces it. The flow returned is
// the mean weighted by volume, while the top speed is the squared maximum over the wet cells,
// however little of a cell the box covers.
WaterSample World::water_in_box(const Position& a, const Position& b) const noexcept {
    if (region_count == 0) return {};
    BoxSpan sx, sy, sz;
    if (!box_span(*this, 0, a, b, sx) || !box_span(*this, 1, a, b, sy) || !box_span(*this, 2, a, b, sz)) return {};
    TerrainCursor cursor(terrain);
    float volume = 0.0f, sum_x = 0.0f, sum_z = 0.0f, max_speed = 0.0f;
    const i128 min_y = bounds.min[1];
    for (std::int64_t z = sz.low; z < sz.high; ++z) {
        const double oz = overlap(sz, core::i128_to_double(i128{z} - sz.low));
        for (std::int64_t x = sx.low; x < sx.high; ++x) {
            const double area = overlap(sx, core::i128_to_double(i128{x} - sx.low)) * oz;
            const std::span<const WaterRegion> column = regions_at(*this, x, z);
            for (const WaterRegion& region : column) {
                const i128 bottom_cell = min_y + i128(region.bottom);
                const double bottom = core::i128_to_double(bottom_cell - sy.low);
                const double top = core::i128_to_double(min_y + whole_of(region.top) - sy.low) + fraction_of(region.top);
                const double span_lo = std::max(sy.lo, bottom);
                const double span_hi = std::min(sy.hi, top);
                if (!(span_hi > span_lo)) continue;
                // Rounds the surface up to whole cells so that a partly filled top cell is visited
                // too: 900 gives 4, that is cells 0 to 3 above the world's bottom.
                const u128 top_cells = (region.top + (kWaterLevelSteps - 1)) / kWaterLevelSteps;
                const i128 y_end = std::min<i128>(sy.high, min_y + static_cast<i128>(top_cells));
                // Flow components are stored in 1/256 units, so 128 becomes 0.5.
                const float fx = static_cast<float>(region.flow[0]) / 256.0f;
                const float fz = static_cast<float>(region.flow[1]) / 256.0f;
                // The wide counter holds any sum of bottom and region height; the bounds of the
                // loop keep it within the box's 64-bit range, so the narrowing cast below is
                // exact.
                for (i128 y = std::max<i128>(sy.low, bottom_cell); y < y_end; ++y) {
                    const TerrainCell r{static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(bounds.min[0]),
                                        static_cast<std::uint64_t>(static_cast<std::int64_t>(y)) -
                                            static_cast<std::uint64_t>(bounds.min[1]),
                                        static_cast<std::uint64_t>(z) - static_cast<std::uint64_t>(bounds.min[2])};
                    // Any voxel, solid or not, displaces the water; unknown
                    // terrain holds none.
                    const TerrainPage* page = cursor.page_at(r);
                    // known() takes no cell and so is asked only after page_at(r). Known terrain
                    // without a page counts as empty and wet.
                    const bool wet = page ? page->voxel(page->index_of(r[0], r[1], r[2])) == Voxel{} : cursor.known();
                    if (!wet) continue;
                    const double c = core::i128_to_double(y - sy.low);
                    // The first and last cells count only in part: for a span from 0.25 to
                    // 3.515625, cell 0 gives 0.75 and cell 3 gives 0.515625.
                    const double oy = std::min(span_hi, c + 1.0) - std::max(span_lo, c);
                    if (!(oy > 0.0)) continue;
                    const float v = static_cast<float>(oy * area);
                    volume += v;
                    sum_x += v * fx;
                    sum_z += v * fz;
                    max_speed = std::max(max_speed, fx * fx + fz * fz);
                }
            }
        }
    }
    WaterSample sample;
    sample.volume = volume;
    sample.max_speed_squared = max_speed;
    // With no volume the flow keeps its default, which avoids dividing zero by zero.
    if (volume > 0.0f) sample.flow = {sum_x / volume, 0.0f, sum_z / volume};
    return sample;
}

bool World::water_blocks_cell(const Cell3& cell) const noexcept {
    const auto r = relative(cell);
    if (!r) return false;
    // This comes before the region count test, since a world without regions can still have
    // unknown columns, and those block building.
    if (water_column_unknown((*r)[0], (*r)[2])) return true;
    if (region_count == 0) return false;
    const WaterPage* page = water.slot_of((*r)[0], (*r)[2]).page();
    if (page == nullptr) return false;
    const u128 h = (*r)[1];
    for (const WaterRegion& region : WaterColumns::page_regions(*page, (*r)[0], (*r)[2])) {
        if (region.style.allow_building) continue;
        // A partly filled cell blocks as well: with top 900, cell 3 starts at 768 and is blocked,
        // cell 4 starts at 1024 and is free.
        if (region.bottom <= (*r)[1] && h * kWaterLevelSteps < region.top) return true;
    }
    return false;
}

std::optional<WaterRegion> World::submerging_region(const Position& position) const noexcept {
    auto region = water_region_at(*this, position.cell);
    if (!region) return std::nullopt;
    // Passing offset 0 gives the surface height within the position's own cell, directly
    // comparable with its offset. A position exactly at the surface is not submerged.
    if (water_surface_above(*this, *region, position.cell[1], 0.0f) > position.offset[1]) return region;
    return std::nullopt;
}

float submerged_fraction(const World& world, const Position& feet) noexcept {
    const auto region = world.submerging_region(feet);
    if (!region) return 0.0f;
    // Depth is rounded down to whole steps and then capped at one cell: 0.517 gives 132 steps and
    // 0.515625, while a depth of 1.27 gives 1.
    const double steps = std::floor(water_surface_above(world, *region, feet.cell[1], feet.offset[1]) *
                                    static_cast<double>(kWaterLevelSteps));
    const double whole = static_cast<double>(kWaterLevelSteps);
    return static_cast<float>(std::clamp(steps, 0.0, whole) / whole);
}

bool World::column_water_known(std::int64_t x, std::int64_t z) const noexcept {
    // Outside the bounds the answer is false, just as for an unknown column, so a caller that must
    // tell them apart has to check the bounds itself.
    if (x < bounds.min[0] || x >= bounds.max[0] || z < bounds.min[2] || z >= bounds.max[2]) return false;
    if (bounds.max[1] <= bounds.min[1]) return false;
    return water.is_column_known(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(bounds.min[0]),
                                 static_cast<std::uint64_t>(z) - static_cast<std::uint64_t>(bounds.min[2]));
}

float World::water_depth_below(const Position& position) const noexcept {
    // The region is looked up 0.001 cell above the position, so a position
    // within that distance of the surface counts as out of the water.
    const auto moved = position.translate({0.0, static_cast<double>(0.001f), 0.0});
    if (!moved) return 0.0f;
    const auto region = water_region_at(*this, moved->cell);
    if (!region) return 0.0f;
    if (!(water_surface_above(*this, *region, moved->cell[1], 0.0f) > moved->offset[1])) return 0.0f;
    // The depth is measured from the original position, not the raised one, which may already lie
    // in the next cell up. Unlike submerged_fraction it is not limited to one cell.
    const double depth = water_surface_above(*this, *region, position.cell[1], position.offset[1]);
    return static_cast<float>(std::max(depth, 0.0));
}

std::optional<WaterSurfaceHit> canonical_water_surface(const World& world, const Position& start,
                                                       const Position& end) noexcept {
    const Vec3d d = end.difference(start);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN height difference is refused too.
    if (!(d[1] < 0.0) || world.region_count == 0) return std::nullopt;
    auto along = world.water_regions_along(start, end);
    if (!along.ok() || !along->has_value()) return std::nullopt;
    WaterRegionWalk& walk = **along;
    while (const auto segment = walk.next()) {
        const WaterRegion& region = segment->region;
        const double h = water_surface_above(world, region, start.cell[1], start.offset[1]);
        // The surface must lie at or below the start and strictly above the end's height. With a
        // drop of 4 and h = -1 the fraction is 0.25, so a segment of length 5 is hit at distance
        // 1.25.
        if (!(d[1] < h && h <= 0.0)) continue;
        const double f = h / d[1];
        const double distance = length * f;
        // The walk's distances are floats, so the entry gets a small tolerance; without it
        // rounding could put the hit just before the segment that begins at the surface and lose
        // it.
        if (!(segment->enter <= static_cast<float>(distance + 0.0001) && static_cast<float>(distance) < segment->leave))
            continue;
        const auto p = start.translate({d[0] * f, d[1] * f, d[2] * f});
        if (!p) return std::nullopt;
        // The height comes from the region instead of the interpolated point, so rounding along
        // the segment cannot shift it; only x and z are taken from that point.
        const i128 cell_y = i128{world.bounds.min[1]} + whole_of(region.top);
        const auto cy = core::checked_cast<std::int64_t>(cell_y);
        TOVEK_ASSERT(cy.has_value(), "canonical water surface");
        const auto hit = Position::create({p->cell[0], *cy, p->cell[2]},
                                          {p->offset[0], static_cast<float>(fraction_of(region.top)), p->offset[2]});
        TOVEK_ASSERT(hit.has_value(), "canonical water surface");
        return WaterSurfaceHit{*hit, f};
    }
    return std::nullopt;
}

core::Result<std::optional<WaterRegionWalk>> World::water_regions_along(const Position& start,
                                                                        const Position& end) const {
    // An empty optional here is a success that means no water, distinct from the error below;
    // canonical_water_surface treats both as no hit.
    if (region_count == 0) return std::optional<WaterRegionWalk>();
    const Vec3d d = end.difference(start);
    const std::array<float, 3> direction{static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    // Squaring very large components can exceed the float range and give infinity, so the length
    // is tested instead of each component.
    if (!std::isfinite(length)) return core::fail(core::invalid_input("water segment direction is not finite"));
    return std::optional<WaterRegionWalk>(
        WaterRegionWalk(*this, VoxelRay::create(start, direction, length, bounds.min, bounds.max)));
}

}  // namespace tovek::world
