#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sim/cloud_grid.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using core::i128;
using weather_test::at;

const world::WorldBounds kBounds{{0, 0, 0}, {64, 32, 64}};
const CloudDeck kDeck{4.0f, 8.0f, 20.0f};

std::vector<CloudPuff> all_puffs(CloudGridWalk walk) {
    std::vector<CloudPuff> out;
    while (auto p = cloud_grid_cover(walk)) out.push_back(*p);
    return out;
}

TEST(CloudGrid, RefusedConfigurationsAndWindows) {
    const std::array<i128, 2> zero{};
    const auto lo = at({0, 0, 0}), hi = at({64, 0, 64});
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {4.0f, 0.0f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {4.0f, 1e-12f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {0.0f, 8.0f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {INFINITY, 8.0f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, lo, hi, 0));
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, {i128{1} << 97, 0}, 1, lo, hi, 100));
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, {(i128{1} << 97) - 1, 0}, 1, lo, hi, 100));
    // Entirely outside the world widened by half the span (4 cells).
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({-20, 0, 0}), at({-4, 0, 10}), 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({10, 0, 68}), at({20, 0, 90}), 100));
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({-20, 0, 0}), at({-3, 0, 10}), 100));
}

TEST(CloudGrid, BudgetDoublesTheStride) {
    const CloudDeck unit{1.0f, 8.0f, 20.0f};
    const auto lo = at({10, 0, 10}), hi = at({20, 0, 20});
    const auto one = cloud_grid_sample(kBounds, unit, {}, 9, lo, hi, 1);
    ASSERT_TRUE(one);
    EXPECT_LE(one->total, 1u);
    EXPECT_GE(one->stride, 8);
    const auto hundred = cloud_grid_sample(kBounds, unit, {}, 9, at({0, 0, 0}), at({64, 0, 64}), 100);
    ASSERT_TRUE(hundred);
    EXPECT_LE(hundred->total, 100u);
    EXPECT_EQ(hundred->stride, 8);
    EXPECT_LE(all_puffs(*hundred).size(), 100u);
}

TEST(CloudGrid, PuffsLieInTheWindowOnTheDeck) {
    const auto walk = cloud_grid_sample(kBounds, kDeck, {i128{3} << 30, -(i128{7} << 31)}, 4242, at({-10, 0, -10}),
                                        at({70, 0, 70}), 10000);
    ASSERT_TRUE(walk);
    const auto puffs = all_puffs(*walk);
    EXPECT_GT(puffs.size(), 200u);
    bool some_full = false;
    for (const CloudPuff& p : puffs) {
        EXPECT_EQ(p.position.cell[1], 20);
        EXPECT_GE(p.position.cell[0], -4);
        EXPECT_LT(p.position.cell[0], 68);
        EXPECT_GE(p.position.cell[2], -4);
        EXPECT_LT(p.position.cell[2], 68);
        EXPECT_GE(p.fade, 0.0f);
        EXPECT_LE(p.fade, 1.0f);
        some_full |= p.fade == 1.0f;
    }
    EXPECT_TRUE(some_full);
    // The same walk again gives the same puffs.
    EXPECT_EQ(all_puffs(*walk), puffs);
}

TEST(CloudGrid, ShiftingTheOffsetBySpacingMovesEveryPuffOneCellOfTheGrid) {
    for (i128 base : {i128{0}, i128{12345}, -(i128{1000} << 32) + 77, (i128{1} << 90) + 5}) {
        const auto lo = at({-8, 0, -8}), hi = at({72, 0, 72});
        const auto a = cloud_grid_sample(kBounds, kDeck, {base, base}, 99, lo, hi, 100000);
        const auto b = cloud_grid_sample(kBounds, kDeck, {base + (i128{4} << 32), base}, 99, lo, hi, 100000);
        ASSERT_TRUE(a && b);
        std::map<std::uint32_t, world::Position> first;
        for (const CloudPuff& p : all_puffs(*a)) first[p.hash] = p.position;
        std::size_t matched = 0;
        for (const CloudPuff& p : all_puffs(*b)) {
            const auto it = first.find(p.hash);
            if (it == first.end()) continue;
            ++matched;
            EXPECT_EQ(p.position.cell[0], it->second.cell[0] + 4);
            EXPECT_EQ(p.position.offset[0], it->second.offset[0]);
            EXPECT_EQ(p.position.cell[2], it->second.cell[2]);
            EXPECT_EQ(p.position.offset[2], it->second.offset[2]);
        }
        EXPECT_GT(matched, 200u);
    }
}

}  // namespace
}  // namespace tovek::sim
