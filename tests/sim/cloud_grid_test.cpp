/*
 * Checks a cloud layer laid out as a jittered horizontal grid. cloud_grid_sample takes a deck, an
 * offset, a seed, a window and a puff budget, and either refuses them or yields a walk that
 * cloud_grid_cover steps through until it returns nothing. The tests share one small world, and
 * those that look at single puffs drain the walk through all_puffs first. They pin down the
 * refusals, the stride under a tight budget, the window and fade limits, the hash arithmetic and
 * the drift by offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "sim/cloud_grid.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim::cloud_grid_test {
namespace {

using core::i128;
using weather_test::at;

const world::WorldBounds kBounds{{0, 0, 0}, {64, 32, 64}};
// Spacing 4, span 8, height 20. Half the span widens the world by 4 cells on each side, so puffs
// range over -4 to 68 in x and z, which is 18 grid cells per axis.
const CloudDeck kDeck{4.0f, 8.0f, 20.0f};

// Takes the walk by value because stepping it uses it up; the caller's copy stays at the start and
// can be drained again.
std::vector<CloudPuff> all_puffs(CloudGridWalk walk) {
    std::vector<CloudPuff> out;
    while (auto p = cloud_grid_cover(walk)) out.push_back(*p);
    return out;
}

TEST(CloudGrid, RefusedConfigurationsAndWindows) {
    const std::array<i128, 2> zero{};
    const auto lo = at({0, 0, 0}), hi = at({64, 0, 64});
    // The accepted baseline: each refusal below departs from it in one respect, so that respect
    // alone explains the result.
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {4.0f, 0.0f, 20.0f}, zero, 1, lo, hi, 100));
    // A span above zero can still be too small to accept.
    EXPECT_FALSE(cloud_grid_sample(kBounds, {4.0f, 1e-12f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {0.0f, 8.0f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, {INFINITY, 8.0f, 20.0f}, zero, 1, lo, hi, 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, lo, hi, 0));
    // Offsets count in 2^-32 of a cell, and the limit is exclusive: 2^97 is refused, 2^97 - 1
    // passes.
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, {i128{1} << 97, 0}, 1, lo, hi, 100));
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, {(i128{1} << 97) - 1, 0}, 1, lo, hi, 100));
    // Entirely outside the world widened by half the span (4 cells).
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({-20, 0, 0}), at({-4, 0, 10}), 100));
    EXPECT_FALSE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({10, 0, 68}), at({20, 0, 90}), 100));
    // One cell further than the refused window ending at -4, so it overlaps the widened world,
    // which starts at -4.
    EXPECT_TRUE(cloud_grid_sample(kBounds, kDeck, zero, 1, at({-20, 0, 0}), at({-3, 0, 10}), 100));
}

TEST(CloudGrid, BudgetDoublesTheStride) {
    const CloudDeck unit{1.0f, 8.0f, 20.0f};
    const auto lo = at({10, 0, 10}), hi = at({20, 0, 20});
    const auto one = cloud_grid_sample(kBounds, unit, {}, 9, lo, hi, 1);
    ASSERT_TRUE(one);
    // Cells 10 to 19 on each axis give 100, 25 and 4 visits at strides 1, 2 and 4; stride 8 leaves
    // only cell 16, which fits a budget of one.
    EXPECT_LE(one->total, 1u);
    EXPECT_GE(one->stride, 8);
    const auto hundred = cloud_grid_sample(kBounds, unit, {}, 9, at({0, 0, 0}), at({64, 0, 64}), 100);
    ASSERT_TRUE(hundred);
    EXPECT_LE(hundred->total, 100u);
    // 64 cells a side give 4096, 1024 and 256 visits at strides 1, 2 and 4, all over 100; stride 8
    // gives 64.
    EXPECT_EQ(hundred->stride, 8);
    EXPECT_LE(all_puffs(*hundred).size(), 100u);

    // A window of cells 10 to 60 with room for 40: strides 1, 2 and 4 visit
    // 2500, 625 and 144 cells; stride 8 starts at the first multiple of 8 in
    // the window, 16, and visits 16, 24, ..., 56 on each axis: 36 puffs.
    const auto strided = cloud_grid_sample(kBounds, unit, {}, 9, at({10, 0, 10}), at({60, 0, 60}), 40);
    ASSERT_TRUE(strided);
    EXPECT_EQ(strided->stride, 8);
    const auto puffs = all_puffs(*strided);
    EXPECT_EQ(puffs.size(), 36u);
    for (const CloudPuff& p : puffs) {
        // With spacing 1 and no offset the jitter stays below one cell, so a puff's cell is its
        // grid index and must be a multiple of the stride.
        for (const std::int64_t cell : {p.position.cell[0], p.position.cell[2]}) {
            EXPECT_EQ(cell % 8, 0) << cell;
            EXPECT_GE(cell, 16);
            EXPECT_LE(cell, 56);
        }
    }
}

TEST(CloudGrid, PuffsLieInTheWindowOnTheDeck) {
    // The offsets are 0.75 and -3.5 cells, so the grid does not line up with the world's edges,
    // and the window reaches past the widened world on every side to show the clipping.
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
    // Without this, a fade stuck at zero would pass the range checks above.
    EXPECT_TRUE(some_full);
    // The same walk again gives the same puffs.
    EXPECT_EQ(all_puffs(*walk), puffs);
}

TEST(CloudGrid, EachPuffSitsWhereItsCellHashPutsIt) {
    // The cell hash and both jitters evaluated by hand for every puff of a
    // walk over the whole widened world (grid indices -1 to 16, spacing 4).
    auto mix_in = [](std::uint32_t h, std::uint32_t w, std::uint32_t* before_last_multiply) {
        std::uint32_t x = h ^ w;
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        // The x jitter branches off from this half-finished state, not from the finished hash.
        if (before_last_multiply) *before_last_multiply = x;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
    };
    const std::uint32_t seed = 4242;
    const auto walk = cloud_grid_sample(kBounds, kDeck, {}, seed, at({-10, 0, -10}), at({70, 0, 70}), 10000);
    ASSERT_TRUE(walk);
    const auto puffs = all_puffs(*walk);
    ASSERT_GT(puffs.size(), 250u);
    std::size_t negative = 0;
    for (const CloudPuff& puff : puffs) {
        // Floor, not integer division: cell -3 belongs to index -1, while -3 / 4 would truncate to
        // 0. This recovers the index because the offset is zero and the jitter stays within one
        // spacing.
        const auto i = static_cast<std::int64_t>(std::floor(puff.position.cell[0] / 4.0));
        const auto k = static_cast<std::int64_t>(std::floor(puff.position.cell[2] / 4.0));
        negative += i < 0 || k < 0;
        // Eight words: i then k, each as four 32-bit words, lowest first.
        std::uint32_t h = seed, p = 0;
        for (const std::int64_t index : {i, k}) {
            // Sign extension to 128 bits: index -1 becomes four words of all ones.
            const std::uint32_t fill = index < 0 ? 0xFFFFFFFFu : 0u;
            const std::uint32_t words[4] = {static_cast<std::uint32_t>(index), fill, fill, fill};
            // p is overwritten at each word, so after both indices it holds the state from the
            // eighth.
            for (std::uint32_t w : words) h = mix_in(h, w, &p);
        }
        EXPECT_EQ(puff.hash, h);
        std::uint32_t j = p * 0x9C2D0D6Fu;
        j ^= j >> 15;
        j *= 0x846CA68Bu;
        // Same as j ^ (j >> 16) shifted right by 8, which keeps the top 24 bits.
        const std::uint32_t ux = ((j >> 8) ^ (j >> 24)) & 0xFFFFFFu;
        const std::uint32_t uz = mix_in(0, h + 1, nullptr) >> 8;
        // Each jitter spreads its 24 bits over the 4-cell spacing.
        const double x = 4.0 * static_cast<double>(i) + 4.0 * ux / 16777216.0;
        const double z = 4.0 * static_cast<double>(k) + 4.0 * uz / 16777216.0;
        EXPECT_NEAR(static_cast<double>(puff.position.cell[0]) + puff.position.offset[0], x, 1e-6) << i << " " << k;
        EXPECT_NEAR(static_cast<double>(puff.position.cell[2]) + puff.position.offset[2], z, 1e-6) << i << " " << k;
        // Puffs fade out over the 4-cell margin around the 64-cell world:
        // smoothstep of the distance to the nearest outer edge over 4.
        const double edge = std::min({x + 4.0, 68.0 - x, z + 4.0, 68.0 - z});
        // At x = -2, away from the other edges, the distance is 2, b is 0.5 and the fade is (3 -
        // 1) * 0.25 = 0.5.
        const double b = std::clamp(edge / 4.0, 0.0, 1.0);
        EXPECT_NEAR(puff.fade, (3.0 - 2.0 * b) * b * b, 1e-5) << i << " " << k;
    }
    // Proves that the sign-extended words were exercised.
    EXPECT_GT(negative, 0u);
}

TEST(CloudGrid, ShiftingTheOffsetBySpacingMovesEveryPuffOneCellOfTheGrid) {
    for (i128 base : {i128{0}, i128{12345}, -(i128{1000} << 32) + 77, (i128{1} << 90) + 5}) {
        const auto lo = at({-8, 0, -8}), hi = at({72, 0, 72});
        const auto a = cloud_grid_sample(kBounds, kDeck, {base, base}, 99, lo, hi, 100000);
        // One spacing, 4 cells, added on x only, so z must not change at all.
        const auto b = cloud_grid_sample(kBounds, kDeck, {base + (i128{4} << 32), base}, 99, lo, hi, 100000);
        ASSERT_TRUE(a && b);
        std::map<std::uint32_t, world::Position> first;
        for (const CloudPuff& p : all_puffs(*a)) first[p.hash] = p.position;
        std::size_t matched = 0;
        for (const CloudPuff& p : all_puffs(*b)) {
            const auto it = first.find(p.hash);
            // The hash depends on the seed and grid indices, not the offset, so it identifies the
            // same puff in both walks. Puffs near the edge that enter or leave the window have no
            // partner.
            if (it == first.end()) continue;
            ++matched;
            EXPECT_EQ(p.position.cell[0], it->second.cell[0] + 4);
            // Exact equality, even at a base of 2^58 cells: a drift by whole cells must not
            // disturb the fraction through rounding.
            EXPECT_EQ(p.position.offset[0], it->second.offset[0]);
            EXPECT_EQ(p.position.cell[2], it->second.cell[2]);
            EXPECT_EQ(p.position.offset[2], it->second.offset[2]);
        }
        EXPECT_GT(matched, 200u);
    }
}

}  // namespace
}  // namespace tovek::sim::cloud_grid_test
