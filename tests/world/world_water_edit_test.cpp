/*
 * Exercises replacing single water columns of a World and checks everything that must change with
 * them: region count, level and flow indexes, level span, largest flow speed and page identity.
 * Columns are addressed relative to the world's minimum corner, bottoms are whole cells and
 * surfaces are in 1/256 of a cell. Small cases have hand-worked indexes, while the random test
 * rebuilds the expected ones from a plain map. Copies of a world taken between edits must keep
 * their old contents, so an edit may not alter what a copy still sees.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "world/world.hpp"
#include "world_test_support.hpp"

namespace tovek::world {
namespace {

using namespace world_test;
using water_test::region;

// Takes a vector so that a test can pass a braced list, with {} for a column without water.
bool replace(World& w, std::uint64_t x, std::uint64_t z, std::vector<WaterRegion> regions) {
    return w.replace_water_column(x, z, regions);
}

TEST(WorldWaterEdit, RefusesInvalidColumns) {
    World w = make({0, 0, 0}, {40, 20, 30});
    struct Case {
        const char* name;
        std::uint64_t x, z;
        std::vector<WaterRegion> regions;
    };
    WaterRegion wide = region(3, 4, 1, 512);
    wide.x1 = 5;
    WaterRegion clear = region(3, 4, 1, 512);
    clear.style.opacity = 0;
    WaterRegion elsewhere = region(3, 5, 1, 512);
    // The world is 20 cells high: a surface at 20 * 256 = 5120 fits and 5121 does not, and a list
    // of 21 has more regions than cells. In the overlapping case the first surface, 5 * 256 =
    // 1280, lies above the second bottom, 4 * 256 = 1024.
    const std::vector<Case> cases = {
        {"x outside", 40, 4, {}},
        {"z outside", 3, 30, {}},
        {"overlapping", 3, 4, {region(3, 4, 1, 5 * 256), region(3, 4, 4, 8 * 256)}},
        {"out of order", 3, 4, {region(3, 4, 6, 8 * 256), region(3, 4, 1, 3 * 256)}},
        {"two columns wide", 3, 4, {wide}},
        {"another column", 3, 4, {elsewhere}},
        {"opacity 0", 3, 4, {clear}},
        {"surface at the bottom", 3, 4, {region(3, 4, 2, 2 * 256)}},
        {"above the world", 3, 4, {region(3, 4, 2, 20 * 256 + 1)}},
        {"more regions than cells", 3, 4, std::vector<WaterRegion>(21, region(3, 4, 0, 1))},
    };
    for (const Case& c : cases) {
        // The same world serves all cases, so a refused edit must leave no trace in the count or
        // the index.
        EXPECT_FALSE(replace(w, c.x, c.z, c.regions)) << c.name;
        EXPECT_EQ(w.region_count, 0u) << c.name;
        EXPECT_TRUE(w.level_index->empty()) << c.name;
    }
    // The surface at 5 * 256 meets the next bottom at cell 5 without overlap, and 20 * 256 is
    // exactly the world's top, so both limits are inclusive.
    EXPECT_TRUE(replace(w, 3, 4, {region(3, 4, 1, 5 * 256), region(3, 4, 5, 20 * 256)}));  // touching
    EXPECT_EQ(w.region_count, 2u);
}

TEST(WorldWaterEdit, SameRegionsKeepThePage) {
    World w = make({0, 0, 0}, {40, 20, 30});
    ASSERT_TRUE(replace(w, 3, 4, {region(3, 4, 1, 700, 255, 3, 4)}));
    const WaterNode& slot = w.water.slot_of(3, 4);
    ASSERT_NE(slot.page(), nullptr);
    // Copied out as a number, because the edits below may replace the page.
    const std::uint64_t before = slot.page()->identity;
    EXPECT_TRUE(replace(w, 3, 4, {region(3, 4, 1, 700, 255, 3, 4)}));
    EXPECT_EQ(w.water.slot_of(3, 4).page()->identity, before);
    EXPECT_TRUE(replace(w, 3, 4, {region(3, 4, 1, 700, 255, 3, 5)}));
    EXPECT_NE(w.water.slot_of(3, 4).page()->identity, before);
}

TEST(WorldWaterEdit, IndexesFollowTheColumns) {
    World w = make({-8, -8, -8}, {40, 20, 30});
    ASSERT_TRUE(replace(w, 1, 1, {region(1, 1, 2, 2560)}));
    // The lowest int16 in both directions gives 2 * 32768 * 32768 = 2147483648, one more than a
    // signed 32-bit integer can hold.
    ASSERT_TRUE(replace(w, 2, 1, {region(2, 1, 2, 3000, 255, -32768, -32768)}));
    ASSERT_TRUE(replace(w, 3, 1, {region(3, 1, 2, 1000, 128)}));  // not opaque: not level-indexed
    EXPECT_EQ(w.region_count, 3u);
    EXPECT_EQ(*w.level_index, (World::LevelIndex{{2560, 1}, {3000, 1}}));
    // The flow index counts regions of any opacity: the two still ones share key 0, although one
    // of them is absent from the level index.
    EXPECT_EQ(*w.flow_index, (World::FlowIndex{{0, 2}, {2147483648u, 1}}));
    EXPECT_EQ(w.max_flow_speed_squared, 2147483648u);
    ASSERT_TRUE(w.level_span.has_value());
    EXPECT_EQ(w.level_span->first, 2560u);
    EXPECT_EQ(w.level_span->second, 3000u);
    // Removing the only region at 2,560 removes its key and narrows the span.
    const World snapshot = w;
    ASSERT_TRUE(replace(w, 1, 1, {}));
    EXPECT_EQ(*w.level_index, (World::LevelIndex{{3000, 1}}));
    EXPECT_EQ(w.level_span->first, 3000u);
    EXPECT_EQ(w.region_count, 2u);
    ASSERT_TRUE(replace(w, 2, 1, {}));
    ASSERT_TRUE(replace(w, 3, 1, {}));
    EXPECT_FALSE(w.level_span.has_value());
    EXPECT_EQ(w.max_flow_speed_squared, 0u);
    EXPECT_EQ(w.region_count, 0u);
    EXPECT_EQ(w.byte_size(), 0u);
    // The snapshot kept its own indexes.
    EXPECT_EQ(snapshot.level_index->size(), 2u);
    EXPECT_EQ(snapshot.region_count, 3u);
    EXPECT_EQ(snapshot.water.regions_of(1, 1).size(), 1u);
}

// Random column replacements against a plain map of columns: counts,
// indexes and summaries must always equal a recount, and the tree must stay
// well formed.
TEST(WorldWaterEdit, RandomReplacementsKeepIndexesExact) {
    World w = make({-1000, 50, 300}, {-960, 60, 340});
    make_water_unknown(w);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>> model;
    std::mt19937_64 rng(3);
    std::vector<World> snapshots;
    for (int step = 0; step < 3000; ++step) {
        const std::uint64_t x = rng() % 40, z = rng() % 40;
        std::vector<WaterRegion> regions;
        std::uint64_t floor = rng() % 3;
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n && floor < 10; ++i) {
            const std::uint64_t bottom = floor;
            // Keeps the surface above the bottom, at most 3 cells up and never past the world's
            // 10. A bottom of 9 leaves one cell, so the surface lies in 2305 to 2560.
            const core::u128 top = bottom * 256 + 1 + rng() % (std::min<std::uint64_t>(3, 10 - bottom) * 256);
            const std::uint8_t opacity = rng() % 2 ? 255 : static_cast<std::uint8_t>(1 + rng() % 254);
            regions.push_back(region(x, z, bottom, top, opacity, static_cast<std::int16_t>(rng() % 5 * 100 - 200),
                                     static_cast<std::int16_t>(rng() % 3 - 1)));
            // Rounds the surface up to a whole cell, so that the next region cannot overlap: 513
            // gives 3, while 512 gives 2. The random 0 or 1 mixes touching regions with gaps.
            floor = static_cast<std::uint64_t>((top + 255) / 256) + rng() % 2;
        }
        ASSERT_TRUE(w.replace_water_column(x, z, regions));
        // An empty list is stored too, since setting a column to no water still makes it known,
        // and the completeness check below counts known columns among 40 * 40 = 1600.
        model[{x, z}] = regions;
        if (step % 500 == 0) snapshots.push_back(w);
    }
    World::LevelIndex levels;
    World::FlowIndex flows;
    std::uint64_t count = 0;
    for (const auto& [key, regions] : model) {
        ASSERT_TRUE(regions_equal(w.water.regions_of(key.first, key.second), regions));
        for (const WaterRegion& r : regions) {
            ++count;
            if (r.style.opacity == 255) ++levels[r.top];
            ++flows[water_flow_key(r)];
        }
    }
    EXPECT_EQ(w.region_count, count);
    EXPECT_EQ(*w.level_index, levels);
    EXPECT_EQ(*w.flow_index, flows);
    EXPECT_EQ(w.max_flow_speed_squared, flows.empty() ? 0u : flows.rbegin()->first);
    if (levels.empty()) {
        EXPECT_FALSE(w.level_span.has_value());
    } else {
        EXPECT_EQ(w.level_span, std::pair(levels.begin()->first, levels.rbegin()->first));
    }
    EXPECT_EQ(w.water.complete, model.size() == 1600);
    water_test::check_tree(w.water);
    // Each snapshot still counts its own regions.
    for (const World& s : snapshots) {
        std::uint64_t n = 0;
        WaterRegionIter it(s.water.root);
        while (auto column = it.next()) n += column->size();
        EXPECT_EQ(s.region_count, n);
        std::uint64_t indexed = 0;
        for (const auto& [k, c] : *s.flow_index) indexed += c;
        // Each region adds one to the flow index whatever its opacity, so the index's counts must
        // sum to the number of regions in the snapshot's own tree.
        EXPECT_EQ(indexed, n);
    }
}

TEST(WorldWaterEdit, ScanOfAlignedBoxes) {
    World w = make({0, 0, 0}, {40, 64, 40});
    ASSERT_TRUE(replace(w, 3, 4, {region(3, 4, 1, 700)}));
    ASSERT_TRUE(replace(w, 35, 36, {region(35, 36, 1, 700), region(35, 36, 5, 1400)}));
    EXPECT_FALSE(w.water_scan({{8, 0, 0}, {16, 32, 16}}).has_value());
    EXPECT_FALSE(w.water_scan({{0, 0, 0}, {20, 32, 16}}).has_value());
    EXPECT_FALSE(w.water_scan({{0, 0, 0}, {16, 20, 16}}).has_value());
    auto scan = w.water_scan({{0, 0, 0}, {40, 64, 40}});
    ASSERT_TRUE(scan.has_value());
    int regions = 0;
    // A call may yield no region before the scan has finished, so finished() ends the loop; guard
    // stops a scan that never finishes.
    for (int guard = 0; guard < 10000 && !scan->finished(); ++guard)
        if (scan->next_region()) ++regions;
    EXPECT_EQ(regions, 3);
    EXPECT_TRUE(scan->clean());
    // The box starts at height 32, yet both regions of column (35, 36) end below cell 6 and are
    // still expected: the box selects columns, not heights.
    auto part = w.water_scan({{32, 32, 32}, {40, 64, 40}});
    ASSERT_TRUE(part.has_value());
    regions = 0;
    for (int guard = 0; guard < 10000 && !part->finished(); ++guard)
        if (part->next_region()) ++regions;
    EXPECT_EQ(regions, 2);
}

}  // namespace
}  // namespace tovek::world
