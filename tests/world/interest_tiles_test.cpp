#include "world/interest_tiles.hpp"

#include <gtest/gtest.h>

#include <random>

#include "terrain_test_support.hpp"
#include "world/loading_ledger.hpp"
#include "support/memory_sources.hpp"

namespace tovek::world::interest_tiles_test {
namespace {

using tovek::test::kGiB;

WorldBounds bounds_of(const TerrainCell& size) {
    return WorldBounds{{-40, 7, 1000}, {-40 + static_cast<std::int64_t>(size[0]), 7 + static_cast<std::int64_t>(size[1]),
                                        1000 + static_cast<std::int64_t>(size[2])}};
}

World uncovered(const TerrainCell& size) {
    auto w = World::create_uncovered(bounds_of(size));
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

TerrainBox box(TerrainCell min, TerrainCell max) { return TerrainBox{min, max}; }

TEST(InterestTiles, BytesNeededAndStackBytes) {
    struct Case {
        TerrainCell world;
        TerrainBox box;
        std::optional<std::uint64_t> bytes;
        std::uint64_t stack;
    };
    const Case cases[] = {
        // One page, no levels: nothing to split.
        {{16, 32, 16}, box({0, 0, 0}, {16, 32, 16}), 0, 336},
        // One page of a 256-cube (L = W = 2): a split per level of each tree.
        {{256, 256, 256}, box({0, 0, 0}, {16, 32, 16}), 2 * 8264 + 2 * 1088, 480},
        {{256, 256, 256}, box({0, 0, 0}, {256, 256, 256}), 0, 480},
        {{512, 64, 512}, box({16, 0, 0}, {48, 64, 16}), 2 * 8264 + 2 * 1088, 480},
        // Across a level-1 boundary: two level-1 nodes are split.
        {{512, 64, 512}, box({112, 0, 0}, {144, 64, 16}), 3 * 8264 + 3 * 1088, 480},
        // Containing two level-1 nodes whole: only the root is split.
        {{512, 64, 512}, box({0, 0, 0}, {256, 64, 128}), 8264 + 1088, 480},
        // Running to the extent counts the node past it as contained.
        {{40, 32, 40}, box({16, 0, 0}, {40, 32, 16}), 8264 + 1088, 408},
        {{40, 32, 40}, box({0, 0, 0}, {40, 32, 40}), 0, 408},
        // An extent on a level-1 boundary: the node ending there is not
        // counted past it, so only the y cut splits below the root.
        {{256, 64, 16}, box({128, 0, 0}, {256, 32, 16}), 2 * 8264 + 1088, 480},
        // Not aligned: x1 neither on the grid nor the extent; y0 off the grid.
        {{40, 32, 40}, box({16, 0, 0}, {38, 32, 16}), std::nullopt, 408},
        {{64, 64, 64}, box({0, 16, 0}, {16, 64, 16}), std::nullopt, 408},
        {{64, 64, 64}, box({0, 0, 0}, {16, 96, 16}), std::nullopt, 408},
        {{64, 64, 64}, box({16, 0, 0}, {16, 32, 16}), std::nullopt, 408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world[0] << "x" << c.world[1] << "x" << c.world[2] << " box x "
                                        << c.box.min[0] << ".." << c.box.max[0]);
        EXPECT_EQ(InterestTiles::bytes_needed(bounds_of(c.world), c.box), c.bytes);
        EXPECT_EQ(InterestTiles::stack_bytes(bounds_of(c.world)), c.stack);
    }
    // Empty bounds.
    EXPECT_EQ(InterestTiles::bytes_needed(WorldBounds{{0, 0, 0}, {16, 0, 16}}, box({0, 0, 0}, {16, 1, 16})),
              std::nullopt);
    // The widest world: every level of both trees, no overflow.
    const WorldBounds widest{{INT64_MIN, INT64_MIN, INT64_MIN}, {INT64_MAX, INT64_MAX, INT64_MAX}};
    const auto corner = InterestTiles::bytes_needed(widest, box({0, 0, 0}, {16, 32, 16}));
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(*corner, 20 * 8264 + 20 * 1088);
    EXPECT_EQ(InterestTiles::stack_bytes(widest), 40 * 20 + 32 * 20 + 336);
    // A thin slab through the middle of it splits more nodes than 64 bits count.
    const std::uint64_t mid = std::uint64_t{1} << 62;
    EXPECT_EQ(InterestTiles::bytes_needed(widest, box({16, 32, 16}, {~std::uint64_t{0}, 64 + mid, mid})), std::nullopt);
}

TEST(InterestTiles, StartNeedsAnUncoveredWorldAnAlignedBoxAndTheAllowance) {
    const World w = uncovered({512, 64, 512});
    const TerrainBox b = box({16, 0, 0}, {48, 64, 16});
    const std::uint64_t total = 480 + 2 * 8264 + 2 * 1088;
    EXPECT_FALSE(InterestTiles::start(w, b, total - 1).has_value());
    EXPECT_TRUE(InterestTiles::start(w, b, total).has_value());
    EXPECT_FALSE(InterestTiles::start(w, box({16, 0, 0}, {40, 64, 16}), ~std::uint64_t{0}).has_value());

    auto known = World::create(bounds_of({512, 64, 512}));
    EXPECT_FALSE(InterestTiles::start(*known, b, ~std::uint64_t{0}).has_value());
    World dry_water = uncovered({512, 64, 512});
    dry_water.water = WaterColumns::known_dry(512, 512);
    EXPECT_FALSE(InterestTiles::start(dry_water, b, ~std::uint64_t{0}).has_value());
}

TEST(InterestTiles, OnePageWorldTakesThreeSteps) {
    World w = uncovered({16, 32, 16});
    auto job = InterestTiles::start(w, box({0, 0, 0}, {16, 32, 16}), 336);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->step(w, 0), (InterestStep{true, 0}));
    EXPECT_TRUE(w.terrain.root().is_empty());
    EXPECT_TRUE(w.water.root.is_unknown());
    EXPECT_EQ(job->step(w, 0), (InterestStep{true, 0}));
    EXPECT_TRUE(w.water.root.is_empty());
    EXPECT_TRUE(w.water.complete);
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(job->step(w, 0), (InterestStep{true, 0}));
    EXPECT_TRUE(job->finished());
}

// Runs a job the way a loader does: the budget is what its reservation still
// allows, and the reservation grows to the running total after each step.
struct LoaderRun {
    std::uint64_t steps = 0;
    std::uint64_t spent = 0;
    std::uint64_t largest_step = 0;
    bool terrain_done_before_water = true;
};

LoaderRun run_like_a_loader(World& w, const TerrainBox& b, LoadingReservation& reservation) {
    LoaderRun run;
    const std::uint64_t stack = InterestTiles::stack_bytes(w.bounds);
    auto job = InterestTiles::start(w, b, reservation.allowance());
    EXPECT_TRUE(job.has_value());
    if (!job) return run;
    EXPECT_TRUE(reservation.grow_to(stack).ok());
    std::uint64_t total = stack;
    bool water_changed = false;
    while (!job->finished()) {
        const InterestStep s = job->step(w, reservation.allowance() - total);
        EXPECT_TRUE(s.ok);
        if (!s.ok) break;
        total += s.spent;
        run.spent += s.spent;
        run.largest_step = std::max(run.largest_step, s.spent);
        EXPECT_TRUE(reservation.grow_to(total).ok());
        ++run.steps;
        if (!water_changed && !w.water.root.is_unknown()) {
            water_changed = true;
            run.terrain_done_before_water = w.terrain.is_known(b);
        }
    }
    return run;
}

TEST(InterestTiles, CoveringABoxMakesExactlyItsTilesKnown) {
    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{8 * kGiB, 9 * kGiB, 32 * kGiB}); });
    ASSERT_TRUE(ledger.refresh().ok());
    std::mt19937_64 rng(5);
    const TerrainCell sizes[] = {{300, 70, 260}, {2100, 96, 40}, {48, 1100, 48}, {512, 64, 512}};
    for (const TerrainCell& size : sizes) {
        for (int round = 0; round < 4; ++round) {
            // A random aligned box.
            TerrainBox b;
            const std::uint64_t page[3] = {16, 32, 16};
            for (int a = 0; a < 3; ++a) {
                const std::uint64_t pages = (size[a] + page[a] - 1) / page[a];
                const std::uint64_t p0 = rng() % pages;
                const std::uint64_t p1 = p0 + 1 + rng() % std::min<std::uint64_t>(pages - p0, 9);
                b.min[a] = p0 * page[a];
                b.max[a] = std::min(p1 * page[a], size[a]);
            }
            SCOPED_TRACE(testing::Message() << "world " << size[0] << "x" << size[1] << "x" << size[2] << " box "
                                            << b.min[0] << "," << b.min[1] << "," << b.min[2] << " .. " << b.max[0]
                                            << "," << b.max[1] << "," << b.max[2]);
            World w = uncovered(size);
            const auto needed = InterestTiles::bytes_needed(w.bounds, b);
            ASSERT_TRUE(needed.has_value());
            const std::uint64_t reserved_before = ledger.state().reserved;
            {
                LoadingReservation reservation(ledger, InterestTiles::stack_bytes(w.bounds) + *needed);
                const LoaderRun run = run_like_a_loader(w, b, reservation);
                // Every node the box splits is charged once, so the bound is
                // exact for a world that shares nothing.
                EXPECT_EQ(run.spent, *needed);
                EXPECT_EQ(reservation.reserved(), InterestTiles::stack_bytes(w.bounds) + *needed);
                EXPECT_LE(run.largest_step, std::uint64_t{w.terrain.levels()} * 8264 + w.water.levels * 1088);
                EXPECT_TRUE(run.terrain_done_before_water);
            }
            EXPECT_EQ(ledger.state().reserved, reserved_before);

            // Known exactly inside the box, by page slot and by column.
            for (std::uint64_t z = 0; z < size[2]; z += 16) {
                for (std::uint64_t x = 0; x < size[0]; x += 16) {
                    const bool in_xz = x >= b.min[0] && x < b.max[0] && z >= b.min[2] && z < b.max[2];
                    for (std::uint64_t y = 0; y < size[1]; y += 32) {
                        const bool in = in_xz && y >= b.min[1] && y < b.max[1];
                        const TerrainBox slot{{x, y, z},
                                              {std::min(x + 16, size[0]), std::min(y + 32, size[1]), std::min(z + 16, size[2])}};
                        ASSERT_EQ(w.terrain.is_known(slot), in) << x << "," << y << "," << z;
                        ASSERT_EQ(w.terrain.voxel_at({x, y, z}).known, in);
                    }
                    ASSERT_EQ(w.water.is_column_known(x, z), in_xz) << x << "," << z;
                    ASSERT_EQ(w.water.is_column_known(std::min(x + 15, size[0] - 1), std::min(z + 15, size[2] - 1)), in_xz);
                }
            }
            expect_counters_exact(w.terrain);
        }
    }
}

TEST(InterestTiles, FailedStepsStayFailed) {
    World w = uncovered({256, 256, 256});
    const TerrainBox b = box({0, 0, 0}, {16, 32, 16});
    auto job = InterestTiles::start(w, b, ~std::uint64_t{0});
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->step(w, 0), (InterestStep{true, 0}));  // split the root
    EXPECT_EQ(job->step(w, 0), (InterestStep{true, 0}));  // split the level-1 node
    // The page's cover needs two new nodes; the budget pays for one, and
    // that one stays (it describes the same unknown content).
    EXPECT_EQ(job->step(w, 8264 + 8263), (InterestStep{false, 8264}));
    EXPECT_TRUE(job->failed());
    EXPECT_EQ(job->step(w, ~std::uint64_t{0}), (InterestStep{false, 0}));
    EXPECT_FALSE(w.terrain.is_known(b));
    expect_counters_exact(w.terrain);
}

TEST(InterestTiles, AnotherWorldIsRefused) {
    World w = uncovered({64, 64, 64});
    World other = uncovered({64, 64, 80});
    auto job = InterestTiles::start(w, box({0, 0, 0}, {64, 64, 64}), ~std::uint64_t{0});
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->step(other, ~std::uint64_t{0}), (InterestStep{false, 0}));
    EXPECT_TRUE(other.terrain.root().is_unknown());
    EXPECT_FALSE(job->failed());
    // The job still belongs to its own world, whose root is the one tile.
    EXPECT_EQ(job->step(w, ~std::uint64_t{0}), (InterestStep{true, 0}));
    EXPECT_TRUE(w.terrain.root().is_empty());
}

}  // namespace
}  // namespace tovek::world::interest_tiles_test
