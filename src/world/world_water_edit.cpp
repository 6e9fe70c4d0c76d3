// Replacing one column's water while keeping the world's water indexes and
// summary exact, and the world's entry to the water scan.

#include <algorithm>

#include "core/assert.hpp"
#include "world/page_grid.hpp"
#include "world/shared_handle.hpp"
#include "world/world.hpp"

namespace tovek::world {
namespace {

using core::u128;

constexpr const char* kIndexedCount = "indexed water count";

// A map made private to the world before its first change.
template <class Map>
Map& own(std::shared_ptr<Map>& map) {
    // The map may be shared with another holder, such as a snapshot of this world, so it is copied
    // before the first write; changing it in place would alter the counts the other holder sees.
    if (!sole_holder(map)) map = std::make_shared<Map>(*map);
    return *map;
}

template <class Map, class Key>
void add_key(Map& map, const Key& key) {
    ++map[key];
}

// An entry is erased when its count reaches zero, because refresh_water_summary takes the first
// and last keys as the extremes and a key left at zero would keep a stale one alive.
template <class Map, class Key>
void remove_key(Map& map, const Key& key) {
    const auto it = map.find(key);
    TOVEK_ASSERT(it != map.end() && it->second > 0, kIndexedCount);
    if (--it->second == 0) map.erase(it);
}

// Moves one count from the old key to the new one; returns whether the map
// changed. Either key may be absent.
template <class Map, class Key>
bool move_count(std::shared_ptr<Map>& map, const std::optional<Key>& old_key, const std::optional<Key>& new_key) {
    // Equal keys, including two absent ones, return before own(), so an unchanged region never
    // causes a copy of a shared map.
    if (old_key == new_key) return false;
    Map& m = own(map);
    if (old_key) remove_key(m, *old_key);
    if (new_key) add_key(m, *new_key);
    return true;
}

// Only fully opaque regions take part in the level index; a region of lower opacity yields no key,
// so it never widens level_span.
std::optional<u128> level_key(const WaterRegion* r) noexcept {
    if (r == nullptr || r->style.opacity != 255) return std::nullopt;
    return r->top;
}

std::optional<std::uint32_t> flow_key(const WaterRegion* r) noexcept {
    if (r == nullptr) return std::nullopt;
    return water_flow_key(*r);
}

bool regions_valid(std::uint64_t x, std::uint64_t z, std::span<const WaterRegion> regions,
                   const TerrainCell& extents) noexcept {
    // Valid regions have strictly rising bottoms that all lie below the height, so a column of
    // height 4 holds at most 4 of them. Longer lists are refused before the loops.
    if (regions.size() > extents[1]) return false;
    const u128 height_levels = u128{extents[1]} * kWaterLevelSteps;
    for (const WaterRegion& r : regions) {
        if (!(r.x0 < r.x1 && r.x1 <= extents[0] && r.z0 < r.z1 && r.z1 <= extents[2])) return false;
        // The bottom is in whole cells and the top in 1/256 cells: over bottom 3 (768 steps) the
        // lowest valid top is 769.
        if (!(u128{r.bottom} * kWaterLevelSteps < r.top) || r.top > height_levels) return false;
        if (r.style.opacity == 0) return false;
        if (r.x0 != x || r.z0 != z || r.x1 != x + 1 || r.z1 != z + 1) return false;
    }
    // Regions must run upwards and may touch: after a top of 768 the next bottom may be 3, after
    // 769 it must be at least 4, so no cell holds two regions.
    for (std::size_t i = 1; i < regions.size(); ++i)
        if (u128{regions[i].bottom} * kWaterLevelSteps < regions[i - 1].top) return false;
    return true;
}

}  // namespace

bool World::replace_water_column(std::uint64_t x, std::uint64_t z, std::span<const WaterRegion> regions) {
    const TerrainCell& e = extents();
    if (x >= e[0] || z >= e[2]) return false;
    if (!regions_valid(x, z, regions, e)) return false;
    const std::span<const WaterRegion> old = water.regions_of(x, z);
    // Equal regions end the call only if the column is already known. An empty list for an unknown
    // column must still reach the store.
    if (regions_equal(old, regions) && (water.complete || water.is_column_known(x, z))) return true;

    bool changed = false;
    const std::size_t slots = std::max(old.size(), regions.size());
    for (std::size_t i = 0; i < slots; ++i) {
        const WaterRegion* before = i < old.size() ? &old[i] : nullptr;
        const WaterRegion* after = i < regions.size() ? &regions[i] : nullptr;
        // The |= operator does not short-circuit, so the flow index is updated even when the level
        // index has already changed.
        changed |= move_count(level_index, level_key(before), level_key(after));
        changed |= move_count(flow_index, flow_key(before), flow_key(after));
    }
    // The old span does not own its regions, so its size is used before the store is changed
    // below.
    region_count = region_count - old.size() + regions.size();
    water.set_column_regions(x, z, regions);
    if (changed) refresh_water_summary();
    return true;
}

void World::refresh_water_summary() noexcept {
    if (level_index->empty()) {
        level_span.reset();
    } else {
        level_span = std::pair(level_index->begin()->first, level_index->rbegin()->first);
    }
    max_flow_speed_squared = flow_index->empty() ? 0 : flow_index->rbegin()->first;
}

std::optional<WaterScan> World::water_scan(const TerrainBox& box) const {
    const TerrainCell& e = extents();
    if (e[0] == 0 || e[1] == 0 || e[2] == 0) return std::nullopt;
    if (!terrain_box_aligned(box, e)) return std::nullopt;
    // A box may end off a page boundary only where the water store itself ends.
    if (box.max[0] % kPageX != 0 && box.max[0] != water.x_extent) return std::nullopt;
    if (box.max[2] % kPageZ != 0 && box.max[2] != water.z_extent) return std::nullopt;
    return water.scan(ColumnBox{box.min[0], box.min[2], box.max[0], box.max[2]});
}

}  // namespace tovek::world
