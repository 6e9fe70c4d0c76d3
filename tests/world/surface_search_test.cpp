/*
 * Runs TerrainSurfaceSearch over rectangles of columns and checks both the hit it finds and, for
 * fixed cases, the exact number of steps. The search is started against a memory reservation, then
 * stepped until finished, and only then asked for its best hit. The highest cell wins; at equal
 * height unknown beats solid, then the smaller z, then the smaller x. Worlds are built page by
 * page from a column height function, and random ones are compared with a plain scan of each
 * column. Other tests cover refused starts, terrain that changes during a search, and the largest
 * world.
 */
#include "world/surface_search.hpp"

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "world/terrain_residency_test_support.hpp"

namespace tovek::world::surface_search_test {
namespace {

using Kind = SurfaceHit::Kind;

struct SearchRun {
    std::optional<SurfaceHit> best;
    int steps = 0;
};

// Drives one search to its end and counts the steps. The rectangle is x0 to x1 by z0 to z1, upper
// ends exclusive.
SearchRun run(const Terrain& t, std::uint64_t x0, std::uint64_t z0, std::uint64_t x1, std::uint64_t z1) {
    SearchRun r;
    // A fixed memory status keeps the result independent of the machine the test runs on.
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1 << 30, 1 << 30, 1 << 30};
    });
    EXPECT_TRUE(ledger.refresh());
    // Declared after the ledger it refers to and before the search charged to it, so they are
    // destroyed in the reverse order.
    LoadingReservation charged(ledger);
    auto search = TerrainSurfaceSearch::start(t, x0, z0, x1, z1, charged);
    EXPECT_TRUE(search.has_value());
    if (!search) return r;
    // The whole stack is charged at the start, and its size depends on the depth of the tree, not
    // on the rectangle.
    EXPECT_EQ(charged.reserved(), TerrainSurfaceSearch::stack_bytes(t.levels()));
    while (!search->finished()) {
        search->step();
        ++r.steps;
        // Turns a search that never finishes into a failed comparison instead of a hang.
        if (r.steps > 1000000) break;
    }
    r.best = search->best();
    return r;
}

// A column function: the top solid cell of each column, or none.
using Heights = std::function<std::optional<std::uint64_t>(std::uint64_t, std::uint64_t)>;

// Fills every page slot of a tree: slots listed as unknown stay Unknown, the
// others get stone up to the column heights.
Terrain world_of(const TerrainCell& extents, const Heights& heights, std::vector<TerrainCell> unknown_slots = {}) {
    Terrain t = Terrain::create(extents, RootContent::Unknown);
    for (std::uint64_t z = 0; z < extents[2]; z += 16)
        for (std::uint64_t y = 0; y < extents[1]; y += 32)
            for (std::uint64_t x = 0; x < extents[0]; x += 16) {
                if (std::find(unknown_slots.begin(), unknown_slots.end(), TerrainCell{x, y, z}) != unknown_slots.end())
                    continue;
                const TerrainRegion region =
                    region_from(t, {x, y, z}, [&](std::uint64_t cx, std::uint64_t cy, std::uint64_t cz) {
                        const auto top = heights(cx, cz);
                        // The value carries the cell's y, so a hit shows which voxel it was read
                        // from; solid() below builds its expected value the same way.
                        return Voxel{top && cy <= *top ? kStone + static_cast<std::uint32_t>(cy) : 0u, 0};
                    });
                EXPECT_TRUE(install(t, region, 0));
            }
    return t;
}

// Gives pages that are installed and known but hold no solid voxel, unlike slots left Unknown.
std::optional<std::uint64_t> none(std::uint64_t, std::uint64_t) { return std::nullopt; }

struct Case {
    const char* name;
    // A function, so that each terrain is built inside its own case's trace and a failed install
    // is reported under that name.
    std::function<Terrain()> world;
    std::uint64_t x0, z0, x1, z1;
    std::optional<SurfaceHit> expected;
    // The exact count, so a search that finds the right hit but visits more than it needs still
    // fails.
    int steps;
};

SurfaceHit solid(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return {Kind::Solid, kStone + static_cast<std::uint32_t>(y), 0, x, y, z};
}
// Unknown hits carry zero for value and material, as there is no voxel to read.
SurfaceHit unknown(std::uint64_t x, std::uint64_t y, std::uint64_t z) { return {Kind::Unknown, 0, 0, x, y, z}; }

TEST(TerrainSurfaceSearch, FindsTheHighestSurfaceInBoundedSteps) {
    // Two columns share the top height 10, at (3, 5) and (1, 7), above ground at height 4, so only
    // the tie rule can choose between them.
    const auto two_tens = [](std::uint64_t x, std::uint64_t z) -> std::optional<std::uint64_t> {
        if ((x == 3 && z == 5) || (x == 1 && z == 7)) return 10;
        if (x < 8 && z < 8) return 4;
        return std::nullopt;
    };
    // A page with solid cells costs one step per column inside the rectangle: 16 * 16 = 256 for a
    // full page, and 9 for x 1 to 3 by z 5 to 7. Smaller counts show what was skipped: the 7 steps
    // of "higher unknown" leave no room for scanning a page, and the single step of "open pages"
    // means its columns were not walked.
    const Case cases[] = {
        // One step for the open root.
        {"all open",
         [] {
             return Terrain::create({64, 64, 64}, RootContent::Empty);
         },
         0, 0, 64, 64, std::nullopt, 1},
        // One step for the Unknown root, at the top row and the rectangle's corner.
        {"unknown root",
         [] {
             return Terrain::create({32, 64, 32}, RootContent::Unknown);
         },
         3, 5, 10, 12, unknown(3, 63, 5), 1},
        // One page, one step per column; (3, 5) beats (1, 7) by its smaller z.
        {"smaller z wins",
         [&] {
             return world_of({16, 32, 16}, two_tens);
         },
         0, 0, 16, 16, solid(3, 10, 5), 256},
        {"smaller rectangle",
         [&] {
             return world_of({16, 32, 16}, two_tens);
         },
         1, 5, 4, 8, solid(3, 10, 5), 9},
        // Same height and row: the smaller x.
        {"smaller x wins",
         [] {
             return world_of({16, 32, 16}, [](std::uint64_t x, std::uint64_t z) -> std::optional<std::uint64_t> {
                 return z == 2 && (x == 9 || x == 12) ? std::optional<std::uint64_t>(20) : std::nullopt;
             });
         },
         0, 0, 16, 16, solid(9, 20, 2), 256},
        // A column reaching the top of the world ties with the Unknown slot
        // beside it: the Unknown one wins though its x is larger. The root
        // takes 2 steps, the page 256, the Unknown slot 1.
        {"unknown wins ties",
         [] {
             return world_of({32, 32, 16},
                             [](std::uint64_t x, std::uint64_t z) -> std::optional<std::uint64_t> {
                                 return x == 2 && z == 0 ? std::optional<std::uint64_t>(31) : std::nullopt;
                             },
                             {{16, 0, 0}});
         },
         0, 0, 32, 16, unknown(16, 31, 0), 259},
        // Higher unknown content elsewhere beats the solid ground.
        {"higher unknown",
         [] {
             return world_of({32, 64, 16},
                             [](std::uint64_t, std::uint64_t) -> std::optional<std::uint64_t> { return 5; },
                             {{16, 32, 0}});
         },
         0, 0, 32, 16, unknown(16, 63, 0), 7},
        // Top layer first: after the upper page, the lower one is dropped
        // unseen (1 + 256 + 1 + 1 steps).
        {"lower pages pruned",
         [] {
             return world_of({16, 64, 16}, [](std::uint64_t x, std::uint64_t z) -> std::optional<std::uint64_t> {
                 return x == 0 && z == 0 ? 40 : 20;
             });
         },
         0, 0, 16, 16, solid(0, 40, 0), 259},
        // Columns without solid voxels give nothing.
        {"open pages",
         [] {
             return world_of({16, 32, 16}, none);
         },
         0, 0, 16, 16, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept alive in a local, as the search runs on a reference to it.
        const Terrain t = c.world();
        const SearchRun r = run(t, c.x0, c.z0, c.x1, c.z1);
        EXPECT_EQ(r.best, c.expected);
        EXPECT_EQ(r.steps, c.steps);
    }
}

// The same answer by brute force: each column's topmost cell that is solid
// or unknown, then the highest, unknown before solid, then smaller (z, x).
std::optional<SurfaceHit> brute_force(const Terrain& t, std::uint64_t x0, std::uint64_t z0, std::uint64_t x1,
                                      std::uint64_t z1) {
    std::optional<SurfaceHit> best;
    // Orders hits so that the larger tuple is better. Inverting the bits reverses the order of
    // unsigned numbers, so a smaller z or x ranks higher: ~5 > ~7.
    auto rank = [](const SurfaceHit& h) {
        return std::tuple(h.y, h.kind == Kind::Unknown, ~h.z, ~h.x);
    };
    for (std::uint64_t z = z0; z < z1; ++z)
        for (std::uint64_t x = x0; x < x1; ++x)
            for (std::uint64_t y = t.extents()[1]; y-- > 0;) {
                const VoxelLookup v = t.voxel_at({x, y, z});
                // Only cells known to be open are passed over; an unknown cell ends the column
                // just as a solid one does.
                if (v.known && !v.voxel.solid()) continue;
                const SurfaceHit hit = v.known ? SurfaceHit{Kind::Solid, v.voxel.value, v.voxel.material, x, y, z}
                                               : unknown(x, y, z);
                // No two hits rank equal, since each column gives at most one and columns differ
                // in z or x. The order of the scan therefore does not matter.
                if (!best || rank(hit) > rank(*best)) best = hit;
                break;
            }
    return best;
}

TEST(TerrainSurfaceSearch, AgreesWithABruteForceScan) {
    std::mt19937_64 rng(4242);
    // The last is taller than a level-1 node, so interior nodes start above y 0.
    const TerrainCell shapes[] = {{16, 32, 16}, {48, 96, 40}, {150, 40, 130}, {40, 600, 40}};
    for (const TerrainCell& extents : shapes) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message() << extents[0] << "x" << extents[1] << "x" << extents[2] << " #" << round);
            // Drawn once per round, so that slots stacked on the same column agree on its height.
            const std::uint64_t seed = rng();
            // Rolling ground, with some slots still unknown and some open.
            Terrain t = Terrain::create(extents, RootContent::Unknown);
            for (std::uint64_t z = 0; z < extents[2]; z += 16)
                for (std::uint64_t y = 0; y < extents[1]; y += 32)
                    for (std::uint64_t x = 0; x < extents[0]; x += 16) {
                        // Of ten values, 0 and 1 leave the slot Unknown, 2 installs it as open and
                        // the other seven give it ground.
                        const std::uint64_t pick = rng() % 10;
                        if (pick < 2) continue;
                        if (pick == 2) {
                            ASSERT_TRUE(install(t, TerrainRegion{nullptr, {x, y, z}, t.slot_dims({x, y, z})}, 0));
                            continue;
                        }
                        ASSERT_TRUE(install(t,
                                            region_from(t, {x, y, z},
                                                        [&](std::uint64_t cx, std::uint64_t cy, std::uint64_t cz) {
                                                            // Heights run from 0 to 44, so the surface falls in
                                                            // both the first and the second layer of slots,
                                                            // while slots from y 64 up get no stone.
                                                            const std::uint64_t h = (cx * 7 + cz * 13 + seed) % 45;
                                                            return Voxel{cy <= h ? kStone + static_cast<std::uint32_t>(cx % 4) : 0u, 0};
                                                        }),
                                            0));
                    }
            for (int r = 0; r < 5; ++r) {
                const std::uint64_t xa = rng() % extents[0], xb = rng() % extents[0];
                const std::uint64_t za = rng() % extents[2], zb = rng() % extents[2];
                // Adding 1 after sorting makes the upper end exclusive and the rectangle at least
                // one column wide, even when both draws are equal. The largest draw, extent - 1,
                // gives exactly the extent.
                const std::uint64_t x0 = std::min(xa, xb), x1 = std::max(xa, xb) + 1;
                const std::uint64_t z0 = std::min(za, zb), z1 = std::max(za, zb) + 1;
                EXPECT_EQ(run(t, x0, z0, x1, z1).best, brute_force(t, x0, z0, x1, z1))
                    << x0 << ".." << x1 << " x " << z0 << ".." << z1;
            }
        }
    }
}

TEST(TerrainSurfaceSearch, StartRefusesEmptyOrOutsideRectanglesAndUnaffordableStacks) {
    const Terrain t = Terrain::create({64, 64, 64}, RootContent::Unknown);
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1 << 20, 1 << 20, 1 << 20};
    });
    ASSERT_TRUE(ledger.refresh());
    LoadingReservation reservation(ledger);
    // The arguments are x0, z0, x1, z1. This one is empty on x, the next is reversed on z, and the
    // last two reach one cell past the extent of 64.
    EXPECT_FALSE(TerrainSurfaceSearch::start(t, 5, 0, 5, 64, reservation));
    EXPECT_FALSE(TerrainSurfaceSearch::start(t, 0, 7, 64, 6, reservation));
    EXPECT_FALSE(TerrainSurfaceSearch::start(t, 0, 0, 65, 64, reservation));
    EXPECT_FALSE(TerrainSurfaceSearch::start(t, 0, 0, 64, 65, reservation));
    // A refused start must leave nothing charged.
    EXPECT_EQ(reservation.reserved(), 0u);
    // One byte less than the stack needs, so the rectangle is valid and only the memory is
    // lacking.
    LoadingReservation small(ledger, TerrainSurfaceSearch::stack_bytes(t.levels()) - 1);
    EXPECT_FALSE(TerrainSurfaceSearch::start(t, 0, 0, 64, 64, small));
    EXPECT_EQ(small.reserved(), 0u);
    // The single column at the far corner is accepted, with the same reservation the refusals left
    // untouched.
    EXPECT_TRUE(TerrainSurfaceSearch::start(t, 63, 63, 64, 64, reservation));
}

TEST(TerrainSurfaceSearch, KeepsItsOwnViewWhileTheTerrainChanges) {
    Terrain t = Terrain::create({64, 64, 64}, RootContent::Empty);
    t.write_values({10, 30, 10}, std::vector<std::uint32_t>{kStone}, 0);
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1 << 20, 1 << 20, 1 << 20};
    });
    ASSERT_TRUE(ledger.refresh());
    LoadingReservation charged(ledger);
    auto search = TerrainSurfaceSearch::start(t, 0, 0, 64, 64, charged);
    ASSERT_TRUE(search);
    // One step puts the search under way before the terrain is edited.
    search->step();
    // Removes the stone the search should find and adds a higher one, at y 50, that it must not
    // see.
    t.write_values({10, 30, 10}, std::vector<std::uint32_t>{0}, 0);
    t.write_values({20, 50, 20}, std::vector<std::uint32_t>{kStone}, 0);
    while (!search->finished()) search->step();
    // Still the stone from before the edits. The hit is written out because this voxel holds plain
    // kStone, while solid() would expect kStone + 30.
    EXPECT_EQ(search->best(), (SurfaceHit{Kind::Solid, kStone, 0, 10, 30, 10}));
}

TEST(TerrainSurfaceSearch, TheFarCornerOfTheLargestWorld) {
    // The largest 64-bit value serves as the extent and as the rectangle's exclusive ends, so
    // adding 1 to an end would wrap to 0.
    const std::uint64_t max = ~std::uint64_t{0};
    const Terrain t = Terrain::create({max, max, max}, RootContent::Unknown);
    const SearchRun r = run(t, max - 3, max - 2, max, max);
    // The top cell is max - 1, and x and z are the rectangle's lower corner, the best place by the
    // tie rule.
    EXPECT_EQ(r.best, unknown(max - 3, max - 1, max - 2));
    EXPECT_EQ(r.steps, 1);
}

}  // namespace
}  // namespace tovek::world::surface_search_test
