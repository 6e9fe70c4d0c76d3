#include "world/terrain_cover.hpp"

#include <gtest/gtest.h>

#include "world/terrain_residency_test_support.hpp"

namespace tovek::world::terrain_cover_test {
namespace {

constexpr std::uint64_t kNode = Terrain::kInteriorBytes;

// 256 x 64 x 256 cells: 16 x 2 x 16 pages, two levels above them.
Terrain unknown_world() { return Terrain::create({256, 64, 256}, RootContent::Unknown); }

bool cover(Terrain& t, const TerrainCell& cell, std::uint32_t level, std::uint64_t& budget) {
    return t.cover(cell, level, t.extents(), budget);
}

TEST(TerrainCover, LevelZeroTargetSplitsEveryLevelAboveAndOpensOneSlot) {
    Terrain t = unknown_world();
    ASSERT_EQ(t.levels(), 2u);
    std::uint64_t budget = 100000;
    EXPECT_TRUE(cover(t, {20, 40, 36}, 0, budget));
    EXPECT_EQ(budget, 100000 - 2 * kNode);
    // The slot at (16, 32, 32) is open, its neighbours are still unknown.
    EXPECT_EQ(t.voxel_at({16, 32, 32}), (VoxelLookup{true, {}}));
    EXPECT_EQ(t.voxel_at({31, 63, 47}), (VoxelLookup{true, {}}));
    EXPECT_FALSE(t.voxel_at({15, 32, 32}).known);
    EXPECT_FALSE(t.voxel_at({32, 32, 32}).known);
    EXPECT_FALSE(t.voxel_at({16, 31, 32}).known);
    EXPECT_FALSE(t.voxel_at({16, 32, 48}).known);
    EXPECT_FALSE(t.voxel_at({200, 0, 200}).known);
    expect_counters_exact(t);
    // The root's children inside the extents: 2 x 1 x 2.
    EXPECT_EQ(t.root().as_interior()->unknown_children, 4u);
    EXPECT_EQ(t.root().as_interior()->resident_bytes, 2 * kNode);
}

TEST(TerrainCover, BudgetBelowOneNodeFailsAndChangesNothing) {
    Terrain t = unknown_world();
    const Terrain before = t;
    std::uint64_t budget = kNode - 1;
    EXPECT_FALSE(cover(t, {0, 0, 0}, 0, budget));
    EXPECT_EQ(budget, kNode - 1);
    EXPECT_TRUE(t.root().is_unknown());
    EXPECT_EQ(t, before);
}

TEST(TerrainCover, SplitsBeforeAnExhaustedBudgetStayAndDescribeTheSameContent) {
    Terrain t = unknown_world();
    std::uint64_t budget = kNode;
    EXPECT_FALSE(cover(t, {0, 0, 0}, 0, budget));
    EXPECT_EQ(budget, 0u);
    ASSERT_NE(t.root().as_interior(), nullptr);
    EXPECT_FALSE(t.voxel_at({0, 0, 0}).known);
    expect_counters_exact(t);
    // More budget finishes the job, spending only the remaining split.
    budget = kNode;
    EXPECT_TRUE(cover(t, {0, 0, 0}, 0, budget));
    EXPECT_EQ(budget, 0u);
    EXPECT_TRUE(t.voxel_at({0, 0, 0}).known);
    expect_counters_exact(t);
}

TEST(TerrainCover, CoveringEverySlotOfALevelOneNodeFoldsIt) {
    Terrain t = unknown_world();
    std::uint64_t budget = 1 << 20;
    // The level-1 node at the origin spans 128 x 256 x 128 cells; 8 x 2 x 8
    // of its slots lie inside the 64-cell-high world.
    for (std::uint64_t z = 0; z < 128; z += 16)
        for (std::uint64_t y = 0; y < 64; y += 32)
            for (std::uint64_t x = 0; x < 128; x += 16) {
                ASSERT_TRUE(cover(t, {x, y, z}, 0, budget));
                expect_counters_exact(t);
            }
    EXPECT_EQ(budget, (1 << 20) - 2 * kNode);
    const TerrainInterior* root = t.root().as_interior();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->children[0].is_empty());
    EXPECT_EQ(root->unknown_children, 3u);
    EXPECT_EQ(root->resident_bytes, kNode);
    // Covering the other three level-1 nodes whole folds the root too.
    for (const TerrainCell cell : {TerrainCell{128, 0, 0}, TerrainCell{0, 0, 128}, TerrainCell{255, 63, 255}})
        EXPECT_TRUE(cover(t, cell, 1, budget));
    EXPECT_TRUE(t.root().is_empty());
}

TEST(TerrainCover, OpenRegionsAnswerAtOnceAndKnownContentIsNeverReplaced) {
    Terrain open = Terrain::create({256, 64, 256}, RootContent::Empty);
    std::uint64_t budget = 50000;
    EXPECT_TRUE(cover(open, {100, 10, 100}, 0, budget));
    EXPECT_EQ(budget, 50000u);

    open.write_values({100, 10, 100}, std::vector<std::uint32_t>{kStone}, 0);
    // Built alike rather than copied: a copy would share the nodes, and
    // coverage pays for copying shared nodes even on its way to a refusal.
    Terrain before = Terrain::create({256, 64, 256}, RootContent::Empty);
    before.write_values({100, 10, 100}, std::vector<std::uint32_t>{kStone}, 0);
    EXPECT_FALSE(cover(open, {100, 10, 100}, 0, budget));  // a page
    EXPECT_FALSE(cover(open, {100, 10, 100}, 1, budget));  // an interior node at the target level
    EXPECT_FALSE(cover(open, {100, 10, 100}, 2, budget));
    EXPECT_EQ(budget, 50000u);
    EXPECT_EQ(open, before);
    // A shared path is copied on the way down, and the copies stay.
    const Terrain snapshot = open;
    EXPECT_FALSE(cover(open, {100, 10, 100}, 0, budget));
    EXPECT_EQ(budget, 50000u - 2 * kNode);
    EXPECT_EQ(open, snapshot);
    expect_counters_exact(open);
    budget = 50000;
    // Elsewhere under the same root the open region is found below the copy.
    EXPECT_TRUE(cover(open, {200, 10, 200}, 0, budget));
    EXPECT_EQ(budget, 50000u);
}

TEST(TerrainCover, SharedInteriorNodesAreCopiedAtTheSameCharge) {
    Terrain t = unknown_world();
    std::uint64_t budget = 1 << 20;
    ASSERT_TRUE(cover(t, {0, 0, 0}, 0, budget));
    const Terrain snapshot = t;  // shares the root
    budget = 1 << 20;
    ASSERT_TRUE(cover(t, {16, 0, 0}, 0, budget));
    EXPECT_EQ(budget, (1 << 20) - 2 * kNode);  // root and level-1 node copied
    EXPECT_FALSE(snapshot.voxel_at({16, 0, 0}).known);
    EXPECT_TRUE(t.voxel_at({16, 0, 0}).known);
    expect_counters_exact(t);
    expect_counters_exact(snapshot);
}

TEST(TerrainCover, RefusesTargetsOutsideTheTree) {
    Terrain t = unknown_world();
    std::uint64_t budget = 1 << 20;
    EXPECT_FALSE(cover(t, {256, 0, 0}, 0, budget));
    EXPECT_FALSE(cover(t, {0, 64, 0}, 0, budget));
    EXPECT_FALSE(cover(t, {0, 0, 0}, 3, budget));
    // Extents other than the terrain's own would split by the wrong world.
    const TerrainCell e = t.extents();
    EXPECT_FALSE(t.cover({0, 0, 0}, 0, {e[0] + 16, e[1], e[2]}, budget));
    EXPECT_FALSE(t.cover({0, 0, 0}, 0, {e[0], e[1], e[2] - 1}, budget));
    EXPECT_EQ(budget, 1u << 20);
    EXPECT_TRUE(t.root().is_unknown());
    // The whole tree is the level-2 target.
    EXPECT_TRUE(cover(t, {0, 0, 0}, 2, budget));
    EXPECT_TRUE(t.root().is_empty());
}

TEST(TerrainCover, TheFarCornerOfTheLargestWorld) {
    const std::uint64_t max = ~std::uint64_t{0};
    Terrain t = Terrain::create({max, max, max}, RootContent::Unknown);
    const std::uint32_t levels = t.levels();
    std::uint64_t budget = ~std::uint64_t{0};
    EXPECT_TRUE(cover(t, {max - 1, max - 1, max - 1}, 0, budget));
    EXPECT_EQ(budget, ~std::uint64_t{0} - levels * kNode);
    EXPECT_TRUE(t.voxel_at({max - 1, max - 1, max - 1}).known);
    EXPECT_FALSE(t.voxel_at({0, 0, 0}).known);
}

}  // namespace
}  // namespace tovek::world::terrain_cover_test
