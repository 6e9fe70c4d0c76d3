/*
 * Looks up the highest cell of a single column that is solid or still unknown, in worlds with
 * known and unknown terrain or water and at the ends of the cell range. Each test builds a World,
 * sets voxels or replaces its terrain, and then asks surface_height_at for an absolute x and z.
 * The answer carries the cell and its kind, or is empty when the column is known to be open or
 * lies outside the bounds.
 */
#include "world/surface_search_height.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace tovek::world::surface_search_height_test {
namespace {

constexpr std::uint32_t kStone = kSolidBit | 0x808080u;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

using Kind = SurfaceHeight::Kind;

TEST(SurfaceHeightAt, KnownWorlds) {
    auto w = World::create({{-100, -50, -100}, {100, 14, 100}});
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->set_voxel({7, -3, -9}, kStone));
    ASSERT_TRUE(w->set_voxel({7, -40, -9}, kStone));
    // Both stones share the column, and the upper one, at -3, is the answer.
    EXPECT_EQ(surface_height_at(*w, 7, -9), (SurfaceHeight{{7, -3, -9}, Kind::Solid}));
    // No solid cell and known water: nothing.
    EXPECT_EQ(surface_height_at(*w, 8, -9), std::nullopt);
    // Outside the bounds on x or z.
    for (const auto& [x, z] :
         {std::pair<std::int64_t, std::int64_t>{-101, 0}, {100, 0}, {0, -101}, {0, 100}, {kMin, kMin}, {kMax, kMax}})
        EXPECT_EQ(surface_height_at(*w, x, z), std::nullopt) << x << "," << z;
    // Terrain not received yet, water known: the top of the unknown node.
    w->terrain = Terrain::create(w->extents(), RootContent::Unknown);
    // The world's max on y is 14 and exclusive, so its top cell is 13; the stones went with the
    // replaced terrain.
    EXPECT_EQ(surface_height_at(*w, 7, -9), (SurfaceHeight{{7, 13, -9}, Kind::Unknown}));
}

TEST(SurfaceHeightAt, UnknownWaterHidesTheTerrain) {
    auto w = World::create_uncovered({{0, 0, 0}, {64, 64, 64}});
    ASSERT_TRUE(w);
    w->terrain = Terrain::create(w->extents(), RootContent::Empty);
    // Shows that the terrain is known here, so the Unknown answer below can only come from the
    // water.
    ASSERT_TRUE(w->terrain.voxel_at({3, 3, 3}).known);
    EXPECT_EQ(surface_height_at(*w, 3, 3), (SurfaceHeight{{3, 63, 3}, Kind::Unknown}));
}

TEST(SurfaceHeightAt, TheCornersOfTheCellRange) {
    auto low = World::create({{kMin, kMin, kMin}, {kMin + 16, kMin + 32, kMin + 16}});
    ASSERT_TRUE(low);
    ASSERT_TRUE(low->set_voxel({kMin, kMin + 5, kMin}, kStone));
    EXPECT_EQ(surface_height_at(*low, kMin, kMin), (SurfaceHeight{{kMin, kMin + 5, kMin}, Kind::Solid}));
    // kMin + 16 is the exclusive max on x and already outside.
    EXPECT_EQ(surface_height_at(*low, kMin + 16, kMin), std::nullopt);

    auto high = World::create({{kMax - 16, kMax - 32, kMax - 16}, {kMax, kMax, kMax}});
    ASSERT_TRUE(high);
    // As max is exclusive, kMax - 1 is the highest cell a world can contain.
    ASSERT_TRUE(high->set_voxel({kMax - 1, kMax - 1, kMax - 1}, kStone));
    EXPECT_EQ(surface_height_at(*high, kMax - 1, kMax - 1),
              (SurfaceHeight{{kMax - 1, kMax - 1, kMax - 1}, Kind::Solid}));

    // x and z each span 2^64 - 1 cells, so a column's distance from the minimum does not fit a
    // signed 64-bit integer.
    auto wide = World::create_uncovered({{kMin, 0, kMin}, {kMax, 1, kMax}});
    ASSERT_TRUE(wide);
    EXPECT_EQ(surface_height_at(*wide, kMax - 1, kMin), (SurfaceHeight{{kMax - 1, 0, kMin}, Kind::Unknown}));
}

}  // namespace
}  // namespace tovek::world::surface_search_height_test
