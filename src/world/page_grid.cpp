/*
 * Turns signed world coordinates into page-aligned boxes of unsigned cells, and measures how far a
 * position lies from the part of a world that is not present. page_box_around and
 * distance_to_slabs take their axis lengths from world_extent, which counts a reversed axis as
 * zero cells, where world_extents refuses the whole world. page_box_around gets a clamped cell
 * range per axis from cells_within and widens it to page edges. No state is kept between calls.
 */
#include "world/page_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace tovek::world {
namespace {

using core::i128;

constexpr std::array<std::uint64_t, 3> kPageSize{kPageX, kPageY, kPageZ};

// max - min of the world's bounds on one axis; 0 for a reversed axis.
std::uint64_t world_extent(const WorldBounds& world, int axis) noexcept {
    // The span of two signed 64-bit bounds can reach 2^64 - 1, too large for std::int64_t but not
    // for the unsigned result, so the subtraction runs in 128 bits.
    const i128 e = static_cast<i128>(world.max[axis]) - static_cast<i128>(world.min[axis]);
    return e > 0 ? static_cast<std::uint64_t>(e) : 0;
}

// The clamped cell range [lo, hi] on one axis around a point; the point
// outside the world counts from the nearest edge.
struct AxisRange {
    std::uint64_t lo;
    std::uint64_t hi;
};
// Both ends are inclusive cells. Cell 20 with offset 0.5 and radius 5 gives floor(-4.5) = -5 and
// floor(5.5) = 5, so the range is 15 to 25.
AxisRange cells_within(std::int64_t world_min, std::uint64_t extent, std::int64_t cell, float offset,
                       double radius) noexcept {
    const i128 r = static_cast<i128>(cell) - static_cast<i128>(world_min);
    i128 c = r;
    double o = offset;
    if (r < 0) {
        c = 0;
        o = 0.0;
    } else if (r >= static_cast<i128>(extent)) {
        c = static_cast<i128>(extent) - 1;
        // Offset 1.0 in the last cell is the world's far edge; the clamp below brings the cell one
        // past it back to the last one.
        o = 1.0;
    }
    const i128 last = static_cast<i128>(extent) - 1;
    const auto clamp = [&](double whole) {
        // A float radius can exceed the 128-bit range, so both the conversion and the sum saturate
        // before clamping.
        const i128 v = core::saturating_add(c, core::saturating_cast<i128>(whole));
        return static_cast<std::uint64_t>(v < 0 ? 0 : (v > last ? last : v));
    };
    return {clamp(std::floor(o - radius)), clamp(std::floor(o + radius))};
}

// The gap from p to the range [start, end] (0 inside it).
double gap(double p, std::uint64_t start, std::uint64_t end) noexcept {
    const double s = static_cast<double>(start);
    const double e = static_cast<double>(end);
    if (p < s) return s - p;
    if (p > e) return p - e;
    return 0.0;
}

}  // namespace

std::optional<TerrainCell> world_extents(const WorldBounds& bounds) noexcept {
    TerrainCell e{};
    for (int a = 0; a < 3; ++a) {
        if (bounds.max[a] <= bounds.min[a]) return std::nullopt;
        // Unsigned subtraction wraps to the exact span even across zero: min -5 and max 3 give 8.
        e[a] = static_cast<std::uint64_t>(bounds.max[a]) - static_cast<std::uint64_t>(bounds.min[a]);
    }
    return e;
}

bool terrain_box_aligned(const TerrainBox& box, const TerrainCell& extents) noexcept {
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t p = kPageSize[i];
        if (extents[i] == 0) return false;
        if (box.min[i] % p != 0 || box.min[i] >= box.max[i] || box.max[i] > extents[i]) return false;
        // A partial page is accepted just at the world's edge: with extent 40 and page size 16, a
        // max of 32 or 40 passes and 39 does not.
        if (box.max[i] % p != 0 && box.max[i] != extents[i]) return false;
    }
    return true;
}

std::optional<std::uint64_t> page_count(const TerrainBox& box) noexcept {
    std::uint64_t count = 1;
    for (int i = 0; i < 3; ++i) {
        if (box.max[i] < box.min[i]) return std::nullopt;
        const std::uint64_t span = box.max[i] - box.min[i];
        // Rounds up through the remainder, because span + page - 1 could overflow. A span of 40 on
        // a 16-cell axis gives 3 pages.
        const std::uint64_t pages = span / kPageSize[i] + (span % kPageSize[i] != 0 ? 1 : 0);
        const auto product = core::checked_mul(count, pages);
        if (!product) return std::nullopt;
        count = *product;
    }
    return count;
}

std::optional<TerrainBox> page_box_around(const WorldBounds& world, const Position& position, float radius) noexcept {
    if (!(std::isfinite(radius) && radius >= 0.0f)) return std::nullopt;
    TerrainBox box;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t extent = world_extent(world, i);
        // A world without cells on an axis has no pages there.
        if (extent == 0) continue;
        const std::uint64_t p = kPageSize[i];
        const AxisRange range = cells_within(world.min[i], extent, position.cell[i], position.offset[i], radius);
        box.min[i] = range.lo - range.lo % p;
        // range.hi is a cell inside the box, so the exclusive maximum is the start of the page
        // after it: 25 becomes 32 with 16-cell pages, or the extent if that is smaller.
        box.max[i] = std::min(core::saturating_add(range.hi - range.hi % p, p), extent);
    }
    return box;
}

float distance_to_slabs(const TerrainCell& lower_cuts, const TerrainCell& upper_cuts, const WorldBounds& world,
                        const Position& position) noexcept {
    const Vec3d p = position.relative_to(world.min);
    std::array<std::uint64_t, 3> extent{};
    for (int i = 0; i < 3; ++i) extent[i] = world_extent(world, i);

    double best = std::numeric_limits<double>::infinity();
    // The slab on axis `axis` spanning [start, end], the whole world on the
    // other axes.
    const auto consider = [&](int axis, std::uint64_t start, std::uint64_t end) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            // A position outside the world also adds its gap on the other axes, so the result is a
            // straight-line distance.
            const double g = i == axis ? gap(p[i], start, end) : gap(p[i], 0, extent[i]);
            sum += g * g;
        }
        best = std::min(best, sum);
    };
    for (int i = 0; i < 3; ++i) {
        if (lower_cuts[i] != 0) consider(i, 0, std::min(extent[i], lower_cuts[i]));
        if (upper_cuts[i] < extent[i]) consider(i, upper_cuts[i], extent[i]);
    }
    const double exact = std::sqrt(best);
    float out = static_cast<float>(exact);
    // The conversion to float may round up; one step down keeps the result a lower bound of the
    // computed double.
    if (static_cast<double>(out) > exact) out = std::nextafter(out, -std::numeric_limits<float>::infinity());
    return out;
}

}  // namespace tovek::world
