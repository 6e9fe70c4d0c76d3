/*
 * Keeps track of which column pages the water optics tables cover and how far the eye is from the
 * nearest part they do not. Pages are 16 by 16 columns on a grid that starts at the world's
 * minimum corner. add_band records what is wanted in requested; covers and covered_distance judge
 * by active, the set in force, and trust it only while its bounds equal the world's. Page lookups
 * are binary searches, so the key lists have to be sorted.
 */
#include "render/water_optics_tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "render/chunk_distance.hpp"

namespace tovek::render {

namespace {

using core::i128;

// Rounds down to the page grid, also left of the origin, where plain division would round towards
// it. With origin 0, 17 gives 16, -1 gives -16 and -16 stays -16. Nothing is returned when the
// start leaves the 64-bit range.
std::optional<std::int64_t> page_start(std::int64_t c, std::int64_t o) noexcept {
    const i128 d = i128{c} - o;
    const i128 floored = d >= 0 ? d / 16 * 16 : -((-d + 15) / 16 * 16);
    return core::checked_cast<std::int64_t>(i128{o} + floored);
}

// The keys must be in ascending order, or the search can miss one that is present.
bool sorted_holds(std::span<const ColumnPageKey> keys, const ColumnPageKey& key) noexcept {
    return std::binary_search(keys.begin(), keys.end(), key);
}

// Per-axis distance from e (cell plus offset) to [lo, hi]: the larger of the
// two differences (a NaN one yields the other), at least 0.
double axis_gap(std::int64_t lo, std::int64_t hi, std::int64_t cell, float offset) noexcept {
    // At most one of the two is positive for an ordered range. For the range 10 to 20 and a
    // position of 7.5, below is 2.5 and above is -12.5, so the gap is 2.5; inside the range it is
    // 0. If both are NaN, the last test gives 0.
    const double below = cell_difference(lo, cell) - offset;
    const double above = cell_difference(cell, hi) + offset;
    double d = std::isnan(below) ? above : (std::isnan(above) ? below : std::max(below, above));
    return d > 0.0 ? d : 0.0;
}

// Keeps the smallest squared distance over the boxes given to it; infinity means no box was given.
struct Nearest {
    double m = std::numeric_limits<double>::infinity();
    void box(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, std::int64_t z0, std::int64_t z1,
             const world::Position& e) {
        const double x = axis_gap(x0, x1, e.cell[0], e.offset[0]);
        const double y = axis_gap(y0, y1, e.cell[1], e.offset[1]);
        const double z = axis_gap(z0, z1, e.cell[2], e.offset[2]);
        const double d = x * x + y * y + z * z;
        if (d < m) m = d;
    }
};

}  // namespace

// Names a page by its lowest x and z. With both origins at 5, column 4 lies in the page that
// starts at -11 and column 21 in the one that starts at 21.
std::optional<ColumnPageKey> column_page_key(std::int64_t cx, std::int64_t cz, std::int64_t ox, std::int64_t oz) noexcept {
    const auto x = page_start(cx, ox);
    const auto z = page_start(cz, oz);
    if (!x || !z) return std::nullopt;
    return ColumnPageKey{*x, *z};
}

bool ColumnSet::holds(const ColumnPageKey& key) const noexcept { return sorted_holds(keys, key); }

// Marks the 3 by 3 columns around the cell, so a change at a page's edge also reaches the next
// page: with origin 0, a change at x 16 marks column 15 too. Columns outside the requested pages
// or past the 64-bit range are skipped.
void WaterOpticsTables::note_changed_cell(const world::Cell3& cell) {
    if (!requested) return;
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
            const auto x = core::checked_add<std::int64_t>(cell[0], dx);
            const auto z = core::checked_add<std::int64_t>(cell[2], dz);
            if (!x || !z) continue;
            if (requested->keys.empty()) continue;
            const auto key = column_page_key(*x, *z, requested->bounds.min[0], requested->bounds.min[2]);
            if (key && requested->holds(*key)) changed_columns.insert({*x, *z});
        }
    }
}

// An empty key list is covered even with no active set. Otherwise the active rows must contain the
// requested ones and each key must be held. Uncovered spans play no part here; covered_distance
// counts them.
bool WaterOpticsTables::covers(const world::World& world, std::span<const ColumnPageKey> keys) const {
    if (keys.empty()) return true;
    if (!active || active->bounds != world.bounds) return false;
    if (!requested || requested->bounds != world.bounds) return false;
    if (!(active->rows.low <= requested->rows.low && active->rows.high >= requested->rows.high)) return false;
    if (active->keys.empty()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](const ColumnPageKey& k) { return active->holds(k); });
}

// Measures from the eye to the nearest box without coverage and returns the distance as a float
// rounded down and as a double. Both are infinite when no box is left.
std::pair<float, double> WaterOpticsTables::covered_distance(const world::World& world,
                                                             std::span<const ColumnPageKey> keys,
                                                             const world::Position& eye) const {
    const auto& b = world.bounds;
    const bool counts = active && active->bounds == b;
    Nearest n;
    for (const ColumnPageKey& key : keys) {
        // A page is widened by one column on each side: key 32 spans 31 to 49. The sums use 128
        // bits, so keys near the 64-bit limits do not overflow before the clamp to the world.
        const std::int64_t x0 = std::max<i128>(i128{key[0]} - 1, b.min[0]);
        const std::int64_t x1 = std::min<i128>(i128{key[0]} + 17, b.max[0]);
        const std::int64_t z0 = std::max<i128>(i128{key[1]} - 1, b.min[2]);
        const std::int64_t z1 = std::min<i128>(i128{key[1]} + 17, b.max[2]);
        if (x0 > x1 || z0 > z1) continue;
        // A held page lacks only the rows below and above the active band; a page not held counts
        // over the world's full height.
        if (counts && active->holds(key)) {
            if (b.min[1] < active->rows.low) n.box(x0, x1, b.min[1], active->rows.low, z0, z1, eye);
            if (active->rows.high < b.max[1]) n.box(x0, x1, active->rows.high, b.max[1], z0, z1, eye);
        } else if (b.min[1] < b.max[1]) {
            n.box(x0, x1, b.min[1], b.max[1], z0, z1, eye);
        }
    }
    if (counts && !keys.empty()) {
        // Gaps inside held pages. Each is one column widened by one on each side, so x 10 spans 9
        // to 12.
        for (const UncoveredSpan& s : uncovered) {
            const auto world_key = column_page_key(s.x, s.z, b.min[0], b.min[2]);
            const auto active_key = column_page_key(s.x, s.z, active->bounds.min[0], active->bounds.min[2]);
            if (!world_key || !active_key) continue;
            if (!sorted_holds(keys, *world_key) || !active->holds(*active_key)) continue;
            const std::int64_t x0 = std::max<i128>(i128{s.x} - 1, b.min[0]);
            const std::int64_t x1 = std::min<i128>(i128{s.x} + 2, b.max[0]);
            const std::int64_t z0 = std::max<i128>(i128{s.z} - 1, b.min[2]);
            const std::int64_t z1 = std::min<i128>(i128{s.z} + 2, b.max[2]);
            if (x0 > x1 || z0 > z1 || s.low > s.high) continue;
            n.box(x0, x1, s.low, s.high, z0, z1, eye);
        }
    }
    const double r = std::sqrt(n.m);
    float f = static_cast<float>(r);
    // The conversion may round up, so one step down keeps the float below the true distance.
    // Anything above 2^-150 converts to at least the smallest positive float, so the step cannot
    // make the result negative.
    if (r > 0x1p-150 && std::isfinite(f)) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return {f, r};
}

// Drops the coverage state along with the textures, so covers cannot vouch for released atlases.
std::uint64_t WaterOpticsTables::clear(RetirementTally& tally) {
    std::uint64_t bytes = 0;
    for (WaterOpticsAtlasPair& pair : atlases) {
        bytes += pair.columns.release(tally);
        bytes += pair.intervals.release(tally);
    }
    requested.reset();
    building.reset();
    active.reset();
    uncovered.clear();
    changed_columns.clear();
    build.reset();
    pending_upload.reset();
    upload_counter = 0;
    return bytes;
}

// Candidates count as well as admitted textures, so this can be true before anything is admitted.
bool WaterOpticsTables::holds_field_textures() const noexcept {
    for (const WaterOpticsAtlasPair& pair : atlases)
        if (pair.columns.has_admitted() || pair.intervals.has_admitted() || pair.columns.has_candidate() ||
            pair.intervals.has_candidate())
            return true;
    return false;
}

std::optional<WaterAtlasViews> WaterOpticsTables::admitted_atlas_views() const {
    const WaterOpticsAtlasPair& bound = atlases[0];
    if (!bound.columns.has_admitted() && !bound.intervals.has_admitted()) return std::nullopt;
    return WaterAtlasViews{&bound.columns.view(), &bound.intervals.view()};
}

// Replaces the requested set and leaves active alone, so the call by itself adds no coverage. The
// keys are copied in the order given and have to arrive sorted for holds to find them.
core::Status<> CoverageOnlyWaterOptics::add_band(WaterOpticsTables& tables, const world::World& world,
                                                std::span<const ColumnPageKey> columns, const RowRange& band,
                                                const world::Position&) {
    ColumnSet set;
    set.keys.assign(columns.begin(), columns.end());
    set.rows = band;
    set.bounds = world.bounds;
    tables.requested = std::move(set);
    return core::ok_unit;
}

}  // namespace tovek::render
