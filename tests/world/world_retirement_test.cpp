/*
 * Checks that a world can be taken apart in small counted steps. A test sizes a retirement with
 * stack_bytes and with_capacity, moves a world into start, and calls step until idle reports true.
 * start returns the world when it refuses it and an empty optional when it accepts. The helpers
 * fill worlds from a seed, count the objects a world owns and watch them through weak pointers, so
 * step counts and releases can be compared with what existed before the move. Later tests add
 * snapshots sharing nodes, a reading thread and a waiting water load.
 */
#include "world/world_retirement.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "water_load_test_support.hpp"
#include "water_test_support.hpp"
#include "world/loading_ledger.hpp"
#include "support/memory_sources.hpp"

// Under AddressSanitizer the live heap is counted exactly, so a retirement
// can be checked to leave nothing of a world behind.
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
// Without this macro live_heap_bytes returns 0 before and after, so the heap comparison holds
// trivially and the weak pointers alone show what was released.
#define TOVEK_EXACT_HEAP 1
#endif

namespace tovek::world::world_retirement_test {
namespace {

using tovek::test::kGiB;

constexpr std::uint32_t kSolid = 0x01336699u;

// The lower corner is off the origin on purpose of coordinates: a size of {16, 32, 16} spans {-5,
// 3, 7} to {11, 35, 23}. Cells counted from zero therefore have to pass through absolute() before
// set_voxel sees them.
World make_world(const TerrainCell& size) {
    auto w = World::create(WorldBounds{{-5, 3, 7}, {-5 + static_cast<std::int64_t>(size[0]),
                                                    3 + static_cast<std::int64_t>(size[1]),
                                                    7 + static_cast<std::int64_t>(size[2])}});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

// Scattered solid cells, water in some columns and a few materials: every
// kind of thing a retirement frees.
void populate(World& w, std::uint32_t seed, int cells, int columns, int materials) {
    // The function returns void because the ASSERT macros need it. A failed ASSERT leaves only
    // this function, and the calling test carries on with a partly filled world.
    std::vector<Material> list;
    for (int i = 0; i < materials; ++i) list.push_back(Material{.id = "material.number." + std::to_string(i)});
    ASSERT_TRUE(w.set_materials(std::move(list)));
    std::mt19937_64 rng(seed);
    const TerrainCell e = w.extents();
    for (int i = 0; i < cells; ++i) {
        // Braces fix the order of the three draws from left to right. The same cell may be drawn
        // twice, so the number of solid cells can end up below the number asked for.
        const TerrainCell r{rng() % e[0], rng() % e[1], rng() % e[2]};
        ASSERT_TRUE(w.set_voxel(w.absolute(r), kSolid));
    }
    for (int i = 0; i < columns; ++i) {
        const std::uint64_t x = rng() % e[0], z = rng() % e[2];
        // The height must be at least 2, or the modulus would be zero. With a height of 16 the
        // bottom is 0 to 14, so bottom + 1 is at most 15 and still lies inside the world.
        const std::uint64_t bottom = rng() % (e[1] - 1);
        const WaterRegion r = water_test::region(x, z, bottom, core::u128{bottom + 1} * 256,
                                                 static_cast<std::uint8_t>(1 + rng() % 255),
                                                 static_cast<std::int16_t>(rng() % 300), 0);
        ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
    }
}

// A page is a leaf and counts one; a node that is neither page nor interior owns no object and
// counts zero. An interior with two pages below it gives 3. A subtree reachable by two paths would
// be counted twice.
std::uint64_t terrain_objects(const TerrainNode& node) {
    if (node.as_page()) return 1;
    const TerrainInterior* in = node.as_interior();
    if (!in) return 0;
    std::uint64_t n = 1;
    for (const TerrainNode& c : in->children) n += terrain_objects(c);
    return n;
}

std::uint64_t water_objects(const WaterNode& node) {
    if (node.page()) return 1;
    const WaterInterior* in = node.interior();
    if (!in) return 0;
    std::uint64_t n = 1;
    for (const WaterNode& c : in->children) n += water_objects(c);
    return n;
}

// Steps a retirement of a world that shares nothing takes: one per tree
// object (or one for a root without any), one per index entry and material
// (or one for an empty list).
std::uint64_t expected_steps(const World& w) {
    // Raises zero to one, since an empty part still costs a step. A world with no content gives 1
    // + 1 + 1 + 1 + 1 = 5. The count reads the trees and lists, so it has to be taken before the
    // world is moved into start.
    const auto at_least_one = [](std::uint64_t n) { return n == 0 ? 1 : n; };
    return at_least_one(terrain_objects(w.terrain.root())) + at_least_one(water_objects(w.water.root)) +
           at_least_one(w.level_index->size()) + at_least_one(w.flow_index->size()) +
           at_least_one(w.materials->size());
}

// Records weak handles, parent before children, so watching the objects does not keep them alive.
// A strong copy here would make the world share its nodes and spoil the release checks. Pointing
// at const void lets one vector hold pages, interiors, indexes and material lists.
void collect_weak(const TerrainNode& node, std::vector<std::weak_ptr<const void>>& out) {
    if (const auto* page = node.page_handle()) out.emplace_back(*page);
    if (const auto* in = node.interior_handle()) {
        out.emplace_back(*in);
        for (const TerrainNode& c : (*in)->children) collect_weak(c, out);
    }
}

// Asks for a single step until a call reports zero, which means nothing was left to do. That last
// call is not counted, so the result can be compared directly with expected_steps.
std::uint64_t run_one_at_a_time(WorldRetirement& r) {
    std::uint64_t steps = 0;
    while (true) {
        const std::uint64_t done = r.step(1);
        EXPECT_LE(done, 1u);
        if (done == 0) break;
        ++steps;
    }
    return steps;
}

// Keeps a value computed by a reader thread from being optimised away.
void consume(std::uint64_t value) {
    // Relaxed order is enough because the sum is not used to order other memory accesses between
    // threads.
    static std::atomic<std::uint64_t> sink{0};
    sink.fetch_add(value, std::memory_order_relaxed);
}

std::uint64_t live_heap_bytes() {
#ifdef TOVEK_EXACT_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

TEST(WorldRetirement, StackBytesFollowTheLevelCounts) {
    struct Case {
        std::uint32_t terrain_levels, water_levels;
        std::uint64_t bytes;
    };
    // Each terrain level adds 8176 bytes and each water level 1008 to a fixed 32. For two levels
    // of both that is 16352 + 2016 + 32 = 18400.
    for (const Case& c : {Case{0, 0, 32}, Case{1, 0, 8208}, Case{0, 1, 1040}, Case{2, 2, 18400},
                          Case{3, 3, 27584}, Case{20, 20, 183712}}) {
        EXPECT_EQ(WorldRetirement::stack_bytes(c.terrain_levels, c.water_levels), c.bytes)
            << c.terrain_levels << "/" << c.water_levels;
    }
    struct WorldCase {
        TerrainCell size;
        std::uint64_t bytes;
    };
    // Terrain pages are 16 by 32 by 16 cells, and a world of one page has no levels. One more cell
    // in x adds a level to both trees, but one more in y adds a terrain level only, because the
    // water tree is laid out over x and z.
    for (const WorldCase& c : {WorldCase{{16, 32, 16}, 32}, WorldCase{{17, 32, 16}, 8176 + 1008 + 32},
                               WorldCase{{16, 33, 16}, 8176 + 32}, WorldCase{{512, 64, 512}, 2 * 8176 + 2 * 1008 + 32}}) {
        EXPECT_EQ(WorldRetirement::stack_bytes(make_world(c.size)), c.bytes) << c.size[0] << "x" << c.size[1];
    }
}

TEST(WorldRetirement, CapacityNeedsTheWholeAllowance) {
    const World w = make_world({512, 64, 512});
    const std::uint64_t need = WorldRetirement::stack_bytes(w);
    // The bound is exact: this shape needs 18400 bytes, so 18399 is refused and 18400 is accepted.
    EXPECT_FALSE(WorldRetirement::with_capacity(w, need - 1).has_value());
    EXPECT_FALSE(WorldRetirement::with_capacity(w, 0).has_value());
    auto r = WorldRetirement::with_capacity(w, need);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->idle());
    // A retirement that was given no world is idle, and stepping it is allowed and does nothing.
    EXPECT_EQ(r->step(5), 0u);
}

TEST(WorldRetirement, EmptyWorldRetiresInAFewSteps) {
    World w = make_world({16, 32, 16});
    // 32 bytes is the whole need of a world without levels, so this is the smallest retirement
    // that can take it.
    auto r = WorldRetirement::with_capacity(w, 32);
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->start(std::move(w)).has_value());
    EXPECT_FALSE(r->idle());
    // Doing fewer steps than asked for is how a caller learns that the work has run out.
    const std::uint64_t done = r->step(10);
    EXPECT_LT(done, 10u);
    EXPECT_EQ(done, 5u);  // root, water root, both indexes, the material list
    EXPECT_TRUE(r->idle());
}

TEST(WorldRetirement, RefusesLevelsBeyondItsStacks) {
    struct Case {
        TerrainCell prepared, offered;
    };
    // L = 2 against L = 3; then a tall world (L = 3, W = 0) against a wide
    // one (L = 3, W = 3), refused for its water alone.
    for (const Case& c : {Case{{256, 64, 256}, {2048, 64, 2048}}, Case{{16, 8192, 16}, {2048, 64, 2048}}}) {
        const World shape = make_world(c.prepared);
        auto r = WorldRetirement::with_capacity(shape, WorldRetirement::stack_bytes(shape));
        ASSERT_TRUE(r.has_value());
        World big = make_world(c.offered);
        populate(big, 2, 30, 10, 1);
        // Copies are taken before the move, since big must not be read afterwards. The terrain is
        // compared by value, while the level index is compared as a pointer, so the very same
        // index object has to come back.
        const Terrain terrain_before = big.terrain;
        const auto level_index = big.level_index;
        auto back = r->start(std::move(big));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->terrain == terrain_before);
        EXPECT_EQ(back->level_index, level_index);
        EXPECT_TRUE(r->idle());
    }
}

TEST(WorldRetirement, BusyRetirementHandsTheSecondWorldBack) {
    World first = make_world({256, 64, 256});
    populate(first, 1, 50, 20, 2);
    auto r = WorldRetirement::with_capacity(first, WorldRetirement::stack_bytes(first));
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->start(std::move(first)).has_value());
    // One step leaves most of the first world in place, so the retirement is certainly busy when
    // the second world arrives. That world has the same shape and would fit, which leaves busyness
    // as the reason for the refusal.
    ASSERT_GT(r->step(1), 0u);
    World second = make_world({256, 64, 256});
    populate(second, 3, 40, 10, 1);
    const Terrain terrain_before = second.terrain;
    const WaterColumns water_before = second.water;
    auto back = r->start(std::move(second));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->terrain == terrain_before);
    EXPECT_TRUE(back->water == water_before);
    EXPECT_EQ(back->materials->size(), 1u);

    // Once idle again, the same retirement takes it.
    r->step(~std::uint64_t{0});
    EXPECT_TRUE(r->idle());
    EXPECT_FALSE(r->start(std::move(*back)).has_value());
    // The largest possible count lets one call run to the end.
    r->step(~std::uint64_t{0});
    EXPECT_TRUE(r->idle());
}

TEST(WorldRetirement, StepByStepReleasesEverything) {
    // The memory figures are fixed by this function, so the reservation does not depend on the
    // machine running the test.
    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{8 * kGiB, 9 * kGiB, 32 * kGiB}); });
    ASSERT_TRUE(ledger.refresh().ok());
    const std::uint64_t reserved_at_start = ledger.state().reserved;
    const World shape = make_world({300, 100, 280});
    {
        // Declared before the retirement, so it is destroyed after it: the stacks are freed first
        // and the bytes go back to the ledger second. The check behind this scope sees the
        // reservation gone.
        LoadingReservation reservation(ledger);
        ASSERT_TRUE(reservation.grow_to(WorldRetirement::stack_bytes(shape)).ok());
        auto r = WorldRetirement::with_capacity(shape, reservation.reserved());
        ASSERT_TRUE(r.has_value());
        // Measured once the retirement exists, so its stacks belong to the baseline and only what
        // a world leaves behind can change the figure.
        const std::uint64_t heap_before = live_heap_bytes();

        // The same retirement serves one world after another.
        for (std::uint32_t seed : {7u, 8u}) {
            {
                World w = make_world({300, 100, 280});
                populate(w, seed, 3000, 2000, 40);
                // An index with no entries and one with a single entry both cost one step.
                // Requiring more than one entry makes the step count depend on the real size.
                ASSERT_GT(w.level_index->size(), 1u);
                ASSERT_GT(w.flow_index->size(), 1u);
                std::vector<std::weak_ptr<const void>> objects;
                collect_weak(w.terrain.root(), objects);
                objects.emplace_back(w.level_index);
                objects.emplace_back(w.flow_index);
                objects.emplace_back(w.materials);
                // Holds only while w is the sole owner of its parts, which is why the observers
                // above are weak.
                const std::uint64_t steps = expected_steps(w);

                ASSERT_FALSE(r->start(std::move(w)).has_value());
                EXPECT_EQ(run_one_at_a_time(*r), steps);
                EXPECT_TRUE(r->idle());
                for (const auto& o : objects) EXPECT_TRUE(o.expired());
            }
            // Objects made together with their counts stay until the last
            // observer above went; now nothing of the world is left.
            EXPECT_EQ(live_heap_bytes(), heap_before);
        }
    }
    EXPECT_EQ(ledger.state().reserved, reserved_at_start);
}

TEST(WorldRetirement, StepCountsAreBoundedPerCall) {
    World w = make_world({200, 64, 200});
    populate(w, 11, 800, 300, 3);
    const std::uint64_t steps = expected_steps(w);
    auto r = WorldRetirement::with_capacity(w, WorldRetirement::stack_bytes(w));
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->start(std::move(w)).has_value());
    std::uint64_t total = 0;
    // The request runs 1, 2, up to 7 and then 1 again, as 7 % 7 + 1 = 1. If the work ends exactly
    // on a full request, the next call returns 0, which is below n, so the loop still stops.
    for (std::uint64_t n = 1;; n = n % 7 + 1) {
        const std::uint64_t done = r->step(n);
        EXPECT_LE(done, n);
        total += done;
        if (done < n) break;
    }
    EXPECT_EQ(total, steps);
    EXPECT_TRUE(r->idle());
}

TEST(WorldRetirement, SharedSnapshotSurvives) {
    World w = make_world({256, 96, 256});
    populate(w, 21, 2000, 500, 5);
    const TerrainSnapshot snapshot = w.terrain.snapshot(w.bounds);
    const WaterColumns water_copy = w.water;
    const auto level_index = w.level_index;
    const auto materials = w.materials;
    const Terrain terrain_before = w.terrain;  // a second holder, compared by value below

    // Edits after the snapshot make part of the tree private to the world.
    const TerrainCell e = w.extents();
    // Seven edits, at x = 0, 37 and so on to 222. The nodes are shared with the snapshot by now,
    // so each edit has to give the world its own copies instead of changing what the snapshot
    // reads.
    for (std::uint64_t x = 0; x < e[0]; x += 37) ASSERT_TRUE(w.set_voxel(w.absolute({x, 5, x % e[2]}), kSolid));
    const auto water_region = water_test::region(3, 4, 1, 600);
    ASSERT_TRUE(w.replace_water_column(3, 4, std::span(&water_region, 1)));

    // Collected after the edits, so the list mixes nodes private to the world with nodes it
    // shares. Some must expire below, and the shared ones must not.
    std::vector<std::weak_ptr<const void>> world_objects;
    collect_weak(w.terrain.root(), world_objects);

    auto r = WorldRetirement::with_capacity(w, WorldRetirement::stack_bytes(w));
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->start(std::move(w)).has_value());
    run_one_at_a_time(*r);
    EXPECT_TRUE(r->idle());

    // Whatever the snapshot shares is still alive and reads as before;
    // whatever only the world held is gone.
    std::vector<std::weak_ptr<const void>> kept;
    collect_weak(snapshot.terrain.root(), kept);
    for (const auto& o : kept) EXPECT_FALSE(o.expired());
    std::uint64_t freed = 0;
    for (const auto& o : world_objects) freed += o.expired() ? 1 : 0;
    EXPECT_GT(freed, 0u);
    EXPECT_TRUE(snapshot.terrain == terrain_before);
    EXPECT_EQ(terrain_objects(snapshot.terrain.root()), terrain_objects(terrain_before.root()));
    for (std::uint64_t x = 0; x < 256; x += 5)
        for (std::uint64_t z = 0; z < 256; z += 7)
            for (std::uint64_t y = 0; y < 96; y += 3)
                EXPECT_EQ(snapshot.terrain.voxel_at({x, y, z}), terrain_before.voxel_at({x, y, z}));
    // The water copy gets a check of its tree structure, and reading its columns afterwards shows
    // that their regions can still be reached.
    water_test::check_node(water_copy.root, water_copy.levels, 0, 0, water_copy.x_extent, water_copy.z_extent);
    std::uint64_t regions = 0;
    for (std::uint64_t x = 0; x < 256; ++x)
        for (std::uint64_t z = 0; z < 256; ++z) regions += water_copy.regions_of(x, z).size();
    EXPECT_GT(regions, 0u);
    EXPECT_GT(level_index->size(), 0u);
    EXPECT_EQ(materials->size(), 5u);
    EXPECT_EQ((*materials)[4].id, "material.number.4");
}

TEST(WorldRetirement, SnapshotReadOnAnotherThreadDuringRetirement) {
    World w = make_world({128, 64, 128});
    populate(w, 41, 1500, 400, 1);
    // A separate holder of the same terrain gives the reader something to compare its snapshot
    // with after w has been moved away.
    const Terrain expected = w.terrain;
    const TerrainCell e = w.extents();
    std::atomic<bool> retired{false};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> passes{0};
    // The worker owns its snapshot and reads it until the world is gone.
    std::thread reader([snapshot = w.terrain.snapshot(w.bounds), water = w.water, &expected, &retired, &mismatches,
                        &passes, e] {
        do {
            for (std::uint64_t x = 0; x < e[0]; x += 3)
                for (std::uint64_t z = 0; z < e[2]; z += 5) {
                    for (std::uint64_t y = 0; y < e[1]; y += 7)
                        if (!(snapshot.terrain.voxel_at({x, y, z}) == expected.voxel_at({x, y, z}))) ++mismatches;
                    // Reading the columns touches water nodes that the retiring world shares, so
                    // both trees are used while steps run.
                    consume(water.regions_of(x, z).size());
                }
            // Counted at the end of a pass whose flag is tested afterwards, so at least one pass
            // completes even if the world is gone before the thread starts.
            ++passes;
        } while (!retired.load());
    });
    auto r = WorldRetirement::with_capacity(w, WorldRetirement::stack_bytes(w));
    ASSERT_TRUE(r.has_value());
    // A call that does fewer than three steps ends the loop below; yielding between calls gives
    // the reader a chance to run in the middle of the retirement.
    ASSERT_FALSE(r->start(std::move(w)).has_value());
    while (r->step(3) == 3) std::this_thread::yield();
    // Must come before join, because the reader loops until it sees the flag. The counters are
    // read after join, when no more passes can be added.
    retired = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_GT(passes.load(), 0u);
}

TEST(WorldRetirement, AbandonedWaterLoadWaitsForTheWorld) {
    World source = water_load_test::random_water_world(31, {0, 0, 0}, {64, 16, 48});
    const auto records = water_load_test::export_all(source.water, 8);
    WaterLoad job = water_load_test::job_for(water_load_test::extents_of(source), records);
    water_load_test::run_to_done(job, 4);
    ASSERT_EQ(job.state(), WaterLoad::State::Done);
    // A second holder of the finished tree, used to show that the job's tree stays unchanged while
    // the world goes.
    const WaterColumns built = job.tree();

    World w = make_world({64, 16, 48});
    populate(w, 32, 200, 40, 2);
    const std::uint64_t world_steps = expected_steps(w);
    auto r = WorldRetirement::with_capacity(w, WorldRetirement::stack_bytes(w));
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->start(std::move(w)).has_value());

    // While the world is still going, the job is only marked.
    for (std::uint64_t i = 0; i < world_steps; ++i) {
        // Each call spends its step on the world, so exactly world_steps calls return neither
        // finished nor refused, and the retirement is idle right after the last of them.
        EXPECT_EQ(water_load_step(job, *r), (WaterLoad::RetireStep{false, false}));
        EXPECT_EQ(job.state(), WaterLoad::State::Done);
        EXPECT_TRUE(job.tree() == built);
    }
    EXPECT_TRUE(r->idle());

    // Then the job's own parts go, a step per call, until it is finished.
    std::uint64_t calls = 0;
    for (;;) {
        const auto step = water_load_step(job, *r);
        ASSERT_FALSE(step.refused);
        ++calls;
        if (step.finished) break;
        // A cap that turns a job which never finishes into a failed test instead of an endless
        // loop.
        ASSERT_LT(calls, 100000u);
    }
    EXPECT_EQ(job.state(), WaterLoad::State::Retiring);
    // The job lets go of its tree although built still holds one, so finishing does not depend on
    // being the last owner.
    EXPECT_TRUE(job.tree().root.is_empty());
    EXPECT_TRUE(r->idle());
}

}  // namespace
}  // namespace tovek::world::world_retirement_test
