#include "world/interest_tiles.hpp"

#include <algorithm>
#include <new>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/page_grid.hpp"
#include "world/terrain_layout.hpp"
#include "world/water_columns.hpp"
#include "world/water_cover.hpp"

namespace tovek::world {
namespace {

using core::u128;

constexpr std::uint64_t kTerrainEntryBytes = 40;
constexpr std::uint64_t kWaterTileEntryBytes = 32;
constexpr std::uint64_t kJobBytes = 336;
constexpr std::uint32_t kFanout = 8;

// A water node at level k spans 16 * 8^k columns per side.
u128 water_node_size(std::uint32_t level) noexcept { return u128{1} << (4 + 3 * level); }

// Along one axis, the nodes of size s that the range [lo, hi) touches and
// those it contains. A node reaching past the extent counts as contained
// when the range runs to the extent: its part beyond does not exist.
struct AxisCount {
    u128 touched = 0;
    u128 contained = 0;
};

// The range is never empty (lo < hi) for an aligned box.
AxisCount count_axis(std::uint64_t lo, std::uint64_t hi, std::uint64_t extent, u128 s) noexcept {
    AxisCount c;
    c.touched = u128{hi - 1} / s - u128{lo} / s + 1;
    const u128 hi_rounded = hi == extent ? (u128{hi} + s - 1) / s * s : u128{hi};
    const u128 first = (u128{lo} + s - 1) / s;
    const u128 end = hi_rounded / s;
    c.contained = end > first ? end - first : 0;
    return c;
}

// touched_x * touched_y * ... - contained_x * contained_y * ..., as a sum of
// non-negative terms (touched - contained on one axis, times the touched
// counts after it and the contained counts before it), so that a product
// that is large only because the box is large does not count as overflow
// when the difference is small.
template <std::size_t N>
std::optional<u128> fringe_nodes(const AxisCount (&axes)[N]) noexcept {
    u128 total = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // A node a range contains it also touches, so the difference is never
        // negative; guarded all the same.
        const AxisCount& a = axes[i];
        std::optional<u128> term = a.touched > a.contained ? a.touched - a.contained : 0;
        for (std::size_t j = 0; j < N && term; ++j) {
            if (j == i) continue;
            term = core::checked_mul(*term, j < i ? axes[j].contained : axes[j].touched);
        }
        if (!term) return std::nullopt;
        const auto sum = core::checked_add(total, *term);
        if (!sum) return std::nullopt;
        total = *sum;
    }
    return total;
}

// The sum over levels 1 to `levels` of the nodes each level splits.
template <class LevelSplits>
std::optional<u128> sum_over_levels(std::uint32_t levels, LevelSplits&& level_splits) noexcept {
    u128 total = 0;
    for (std::uint32_t k = 1; k <= levels; ++k) {
        const std::optional<u128> level = level_splits(k);
        if (!level) return std::nullopt;
        const auto sum = core::checked_add(total, *level);
        if (!sum) return std::nullopt;
        total = *sum;
    }
    return total;
}

std::optional<u128> terrain_splits(const TerrainBox& box, const TerrainCell& extents) noexcept {
    return sum_over_levels(Terrain::levels_for(extents), [&](std::uint32_t k) {
        AxisCount axes[3];
        for (int a = 0; a < 3; ++a) axes[a] = count_axis(box.min[a], box.max[a], extents[a], layout::node_size(a, k));
        return fringe_nodes(axes);
    });
}

std::optional<u128> water_splits(const TerrainBox& box, const TerrainCell& extents) noexcept {
    return sum_over_levels(water_levels(extents[0], extents[2]), [&](std::uint32_t k) {
        const AxisCount axes[2] = {count_axis(box.min[0], box.max[0], extents[0], water_node_size(k)),
                                   count_axis(box.min[2], box.max[2], extents[2], water_node_size(k))};
        return fringe_nodes(axes);
    });
}

std::optional<std::uint64_t> charge(u128 nodes, std::uint64_t node_bytes) noexcept {
    const auto bytes = core::checked_mul(nodes, u128{node_bytes});
    if (!bytes) return std::nullopt;
    return core::checked_cast<std::uint64_t>(*bytes);
}

// Whether the node [o, o + s) clipped to the extent lies inside [lo, hi).
bool node_inside(std::uint64_t o, u128 s, std::uint64_t extent, std::uint64_t lo, std::uint64_t hi) noexcept {
    return o >= lo && std::min(u128{o} + s, u128{extent}) <= hi;
}

// The children of a node at o with child size s' that overlap [lo, hi):
// indexes [first, end) along the axis.
struct ChildRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

ChildRange overlapping_children(std::uint64_t o, u128 child_size, std::uint64_t lo, std::uint64_t hi) noexcept {
    if (hi <= o) return {};
    const u128 from = lo > o ? u128{lo - o} / child_size : 0;
    const u128 to = std::min<u128>((u128{hi - o} + child_size - 1) / child_size, kFanout);
    if (to <= from) return {};
    return {static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to - from)};
}

}  // namespace

std::optional<std::uint64_t> InterestTiles::bytes_needed(const WorldBounds& bounds, const TerrainBox& box) noexcept {
    const auto extents = world_extents(bounds);
    if (!extents || !terrain_box_aligned(box, *extents)) return std::nullopt;
    const auto terrain_nodes = terrain_splits(box, *extents);
    const auto water_nodes = water_splits(box, *extents);
    if (!terrain_nodes || !water_nodes) return std::nullopt;
    const auto terrain_bytes = charge(*terrain_nodes, Terrain::kInteriorBytes);
    const auto water_bytes = charge(*water_nodes, kWaterInteriorBytes);
    if (!terrain_bytes || !water_bytes) return std::nullopt;
    return core::checked_add(*terrain_bytes, *water_bytes);
}

// The charge covers what the job really holds.
static_assert(sizeof(InterestTiles) <= kJobBytes);

std::uint64_t InterestTiles::stack_bytes(const WorldBounds& bounds) noexcept {
    const TerrainCell e = world_extents(bounds).value_or(TerrainCell{});
    return kTerrainEntryBytes * Terrain::levels_for(e) + kWaterTileEntryBytes * water_levels(e[0], e[2]) + kJobBytes;
}

std::optional<InterestTiles> InterestTiles::start(const World& world, const TerrainBox& box,
                                                  std::uint64_t allowance) {
    const auto bytes = bytes_needed(world.bounds, box);
    if (!bytes) return std::nullopt;
    const auto total = core::checked_add(stack_bytes(world.bounds), *bytes);
    if (!total) return std::nullopt;
    if (!world.terrain.root().is_unknown() || !world.water.root.is_unknown()) return std::nullopt;
    if (*total > allowance) return std::nullopt;

    const std::uint32_t terrain_levels = world.terrain.levels();
    const std::uint32_t water_levels = world.water.levels;
    InterestTiles job;
    try {
        job.terrain_.reserve(std::size_t{terrain_levels} + 1);
        job.water_.reserve(std::size_t{water_levels} + 1);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    job.terrain_.push_back(TerrainEntry{{0, 0, 0}, 0, terrain_levels});
    job.water_.push_back(WaterEntry{0, 0, 0, water_levels});
    job.box_ = box;
    job.extents_ = world.extents();
    job.bounds_ = world.bounds;
    return job;
}

InterestStep InterestTiles::step(World& world, std::uint64_t budget) {
    if (failed_ || world.bounds != bounds_) return {false, 0};
    failed_ = true;
    if (!terrain_.empty()) return step_terrain(world, budget);
    if (!water_.empty()) return step_water(world, budget);
    failed_ = false;
    return {true, 0};
}

InterestStep InterestTiles::step_terrain(World& world, std::uint64_t budget) {
    const TerrainEntry entry = terrain_.back();
    terrain_.pop_back();
    const std::uint32_t k = entry.level;

    bool inside = true;
    for (int a = 0; a < 3; ++a)
        inside = inside && node_inside(entry.origin[a], layout::node_size(a, k), extents_[a], box_.min[a], box_.max[a]);
    if (inside) {
        std::uint64_t left = budget;
        const bool covered = world.terrain.cover(entry.origin, k, extents_, left);
        const std::uint64_t spent = budget - left;
        if (!covered) return {false, spent};
        failed_ = false;
        return {true, spent};
    }
    // A page that is not inside cannot happen for an aligned box; refuse it
    // rather than split below the pages.
    if (k == 0) return {false, 0};

    ChildRange range[3];
    std::uint64_t n = 1;
    for (int a = 0; a < 3; ++a) {
        range[a] = overlapping_children(entry.origin[a], layout::node_size(a, k - 1), box_.min[a], box_.max[a]);
        n *= range[a].count;
    }
    if (n == 0) return {false, 0};
    const std::uint64_t c = entry.counter;
    const std::uint64_t index[3] = {range[0].first + c % range[0].count,
                                    range[1].first + (c / range[0].count) % range[1].count,
                                    range[2].first + (c / (range[0].count * range[1].count)) % range[2].count};
    TerrainEntry child{{}, 0, k - 1};
    for (int a = 0; a < 3; ++a)
        child.origin[a] = static_cast<std::uint64_t>(u128{entry.origin[a]} + index[a] * layout::node_size(a, k - 1));

    // Popping before pushing keeps the stack within one entry per level.
    if (c + 1 < n) terrain_.push_back(TerrainEntry{entry.origin, c + 1, k});
    TOVEK_ASSERT(terrain_.size() < terrain_.capacity(), "interest tiles: terrain stack overflow");
    terrain_.push_back(child);
    failed_ = false;
    return {true, 0};
}

InterestStep InterestTiles::step_water(World& world, std::uint64_t budget) {
    const WaterEntry entry = water_.back();
    water_.pop_back();
    const std::uint32_t k = entry.level;
    const u128 s = water_node_size(k);

    if (node_inside(entry.x, s, extents_[0], box_.min[0], box_.max[0]) &&
        node_inside(entry.z, s, extents_[2], box_.min[2], box_.max[2])) {
        const WaterCover result = cover(world.water, entry.x, entry.z, k, budget);
        if (!result.covered) return {false, result.spent};
        failed_ = false;
        return {true, result.spent};
    }
    if (k == 0) return {false, 0};

    const u128 child_size = water_node_size(k - 1);
    const ChildRange rx = overlapping_children(entry.x, child_size, box_.min[0], box_.max[0]);
    const ChildRange rz = overlapping_children(entry.z, child_size, box_.min[2], box_.max[2]);
    const std::uint64_t n = rx.count * rz.count;
    if (n == 0) return {false, 0};
    const std::uint64_t c = entry.counter;
    const std::uint64_t ix = rx.first + c % rx.count;
    const std::uint64_t iz = rz.first + (c / rx.count) % rz.count;
    const WaterEntry child{static_cast<std::uint64_t>(u128{entry.x} + ix * child_size),
                           static_cast<std::uint64_t>(u128{entry.z} + iz * child_size), 0, k - 1};

    if (c + 1 < n) water_.push_back(WaterEntry{entry.x, entry.z, c + 1, k});
    TOVEK_ASSERT(water_.size() < water_.capacity(), "interest tiles: water stack overflow");
    water_.push_back(child);
    failed_ = false;
    return {true, 0};
}

}  // namespace tovek::world
