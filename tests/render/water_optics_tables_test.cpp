// The coverage queries of the water optics tables: which columns a terrain
// change marks, whether the active tables cover a page list, how far from the
// eye they can be trusted, and releasing everything.
#include "render/water_optics_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chunk_test_support.hpp"

namespace tovek::render::water_optics_tables_test {
namespace {

using test::at;
using test::make_world;

constexpr double kInf = std::numeric_limits<double>::infinity();

ColumnSet set_of(const world::World& w, std::vector<ColumnPageKey> keys, RowRange rows) {
    return ColumnSet{std::move(keys), rows, w.bounds};
}

TEST(WaterOpticsCoverage, CoversNeedsMatchingSets) {
    const world::World w = make_world({0, 0, 0}, {64, 64, 64});
    const world::World other = make_world({0, 0, 0}, {64, 64, 80});
    WaterOpticsTables t;
    const std::vector<ColumnPageKey> keys{{16, 0}};
    EXPECT_TRUE(t.covers(w, {}));  // nothing to cover, even without tables
    EXPECT_FALSE(t.covers(w, keys));
    t.requested = set_of(w, {{16, 0}}, {0, 40});
    t.active = set_of(w, {{0, 0}, {16, 0}}, {0, 64});
    EXPECT_TRUE(t.covers(w, keys));
    EXPECT_FALSE(t.covers(w, std::vector<ColumnPageKey>{{32, 0}}));
    EXPECT_FALSE(t.covers(other, keys));  // made for other bounds
    t.requested->rows = {0, 65};          // wants rows the active set lacks
    EXPECT_FALSE(t.covers(w, keys));
}

TEST(WaterOpticsCoverage, CoveredDistance) {
    const world::World w = make_world({0, 0, 0}, {64, 64, 64});
    WaterOpticsTables t;
    const std::vector<ColumnPageKey> page{{16, 16}};
    // No tables: the page's column box widened by one, x in [15, 33],
    // over the world's whole height; the eye 7.5 beyond x = 33.
    auto d = t.covered_distance(w, page, at(40, 10, 20));
    EXPECT_EQ(d.second, 7.5);
    EXPECT_EQ(d.first, std::nextafter(7.5f, 0.0f));  // never above the exact distance
    d = t.covered_distance(w, {}, at(40, 10, 20));
    EXPECT_EQ(d.second, kInf);
    EXPECT_EQ(d.first, std::numeric_limits<float>::infinity());
    // Active over the whole height: nothing uncovered.
    t.active = set_of(w, {{16, 16}}, {0, 64});
    EXPECT_EQ(t.covered_distance(w, page, at(40, 10, 20)).second, kInf);
    // The world reaches 10 rows below the active rows: standing in the page
    // at the active low row is 0 away.
    t.active->rows = {10, 64};
    d = t.covered_distance(w, page, at(20, 10, 20, 0.5f, 0.0f, 0.5f));
    EXPECT_EQ(d.second, 0.0);
    EXPECT_EQ(d.first, 0.0f);
    // Exactly 1 away: the largest float below 1.
    d = t.covered_distance(w, page, at(20, 11, 20, 0.5f, 0.0f, 0.5f));
    EXPECT_EQ(d.second, 1.0);
    EXPECT_EQ(d.first, 0.99999994f);
    // An uncovered span of an active page counts, boxed one column around it.
    t.active->rows = {0, 64};
    t.uncovered.push_back({20, 20, 30, 40});
    d = t.covered_distance(w, page, at(20, 45, 20, 0.5f, 0.0f, 0.5f));
    EXPECT_EQ(d.second, 5.0);
}

TEST(WaterOpticsCoverage, ChangedCellsMarkRequestedColumns) {
    const world::World w = make_world({0, 0, 0}, {64, 64, 64});
    WaterOpticsTables t;
    t.note_changed_cell({15, 3, 15});
    EXPECT_TRUE(t.changed_columns.empty());  // nothing requested
    t.requested = set_of(w, {{0, 0}, {16, 0}}, {0, 64});
    // The corner of four pages: only the columns of the two requested pages.
    t.note_changed_cell({15, 3, 15});
    const std::set<std::pair<std::int64_t, std::int64_t>> want{{14, 14}, {15, 14}, {16, 14},
                                                               {14, 15}, {15, 15}, {16, 15}};
    EXPECT_EQ(t.changed_columns, want);
}

TEST(WaterOpticsCoverage, ClearReleasesTextures) {
    auto gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    const world::World w = make_world({0, 0, 0}, {64, 64, 64});
    WaterOpticsTables t;
    RetirementTally tally;
    auto ready = t.atlases[0].columns.prepare(gpu->device, {4, 2}, tally, os::system_clock());
    ASSERT_TRUE(ready && ready->ready);
    t.requested = set_of(w, {{0, 0}}, {0, 64});
    t.active = t.requested;
    t.changed_columns.insert({1, 1});
    t.upload_counter = 3;
    EXPECT_TRUE(t.holds_field_textures());
    EXPECT_EQ(t.clear(tally), 4u * 2u * 16u);
    EXPECT_EQ(tally.retiring(), 128u);
    EXPECT_FALSE(t.holds_field_textures());
    EXPECT_FALSE(t.requested || t.active);
    EXPECT_TRUE(t.changed_columns.empty());
    EXPECT_EQ(t.upload_counter, 0u);
    EXPECT_FALSE(t.covers(w, std::vector<ColumnPageKey>{{0, 0}}));
}

}  // namespace
}  // namespace tovek::render::water_optics_tables_test

#include "render/cloud_shadow.hpp"

namespace tovek::render::water_optics_tables_test {
namespace {

TEST(CloudShadow, ReleaseGivesTheMaskBack) {
    auto gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    CloudShadowState s;
    FieldTexture texture{"cloud shadow mask", gpu::TextureFormat::R8Unorm, 1};
    RetirementTally tally;
    EXPECT_EQ(s.release(texture, tally), 0u);
    EXPECT_FALSE(s.camera_group_dirty);  // nothing was ready
    auto ready = texture.prepare(gpu->device, {8, 4}, tally, os::system_clock());
    ASSERT_TRUE(ready && ready->ready);
    s.ready = true;
    CloudShadowMapping mapping;
    mapping.far = {8, 8};
    mapping.strength = 0.5f;
    s.published = mapping;
    EXPECT_NE(update_view(s, {1, 1, 1}, true, {})[0], (std::array<float, 4>{}));
    s.cpu_ms = 2.5;
    EXPECT_EQ(s.release(texture, tally), 32u);
    EXPECT_EQ(tally.retiring(), 32u);
    EXPECT_TRUE(s.camera_group_dirty);
    EXPECT_FALSE(s.ready);
    EXPECT_FALSE(s.published.has_value());
    EXPECT_EQ(update_view(s, {1, 1, 1}, true, {})[0], (std::array<float, 4>{}));
    EXPECT_EQ(s.cpu_ms, 0.0);
    EXPECT_FALSE(texture.has_admitted());
}

}  // namespace
}  // namespace tovek::render::water_optics_tables_test
