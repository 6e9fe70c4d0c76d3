/*
 * Runs terrain region snapshots through the loader and checks the staged world, the error texts
 * and the memory reserved in the shared ledger. A snapshot is built in memory, handed to the
 * loader with a world description and possibly a retained source world, and stepped until the
 * loader reports completion or an error. The regions can be taken after completion; a loader given
 * up earlier is turned into a retirement that is itself stepped to its end. The same bytes have to
 * be passed again on each step.
 */
#include "map/region_loader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/le_bytes.hpp"
#include "snapshot_builder.hpp"
#include "support/memory_sources.hpp"

namespace tovek::map::region_loader_test {
namespace {

using tovek::test::test_ledger;

using test::page_payload;
using test::SnapshotBuilder;

constexpr std::uint64_t kAllowance = std::uint64_t{1} << 30;
// The low corner is (-8, 0, 100), so snapshot cells, which count from that corner, differ from
// world coordinates. Snapshot cell (16, 0, 0) is world cell (8, 0, 100).
const world::WorldBounds kBounds{{-8, 0, 100}, {40, 64, 132}};  // 48 x 64 x 32

// An uncovered world has no known voxels until pages or open regions are staged. The retained
// source below is created covered, and its materials must match these.
world::World description() {
    auto w = world::World::create_uncovered(kBounds);
    EXPECT_TRUE(w->set_materials({{"stone"}}));
    return std::move(*w);
}
world::World retained_source() {
    auto w = world::World::create(kBounds);
    EXPECT_TRUE(w->set_materials({{"stone"}}));
    return std::move(*w);
}

// The colour is the cell's own index, so a voxel that lands in the wrong place shows up as a wrong
// value. A full page has 8,192 cells, so the index fits well inside the 24 colour bits.
world::Voxel marked(std::uint64_t i) { return i % 37 == 0 ? world::Voxel{0x03000000u | static_cast<std::uint32_t>(i), 0} : world::Voxel{}; }

struct Run {
    std::string error;
    std::optional<MapRegionLoader> loader;
    int steps = 0;
};

// Returns the error text, empty on success, together with the loader, so that tests can take the
// regions or read the progress. The step limit turns a loader that never completes into a failed
// test instead of a hang.
Run load(const std::vector<std::uint8_t>& bytes, std::optional<world::World> retained = std::nullopt) {
    Run r;
    auto loader = decode_terrain_regions(bytes, description(), std::move(retained), kAllowance, &test_ledger());
    if (!loader) {
        r.error = loader.error().text;
        return r;
    }
    r.loader.emplace(std::move(*loader));
    for (;;) {
        ++r.steps;
        auto s = load_map_regions(*r.loader, bytes);
        if (!s) {
            r.error = s.error().text;
            // Once a step has failed the loader stays failed: a further step gives the general
            // error, whatever the first error was.
            EXPECT_EQ(load_map_regions(*r.loader, {}).error().text, "invalid terrain region snapshot");
            return r;
        }
        if (*s) return r;
        if (r.steps > 100000) {
            r.error = "runaway";
            return r;
        }
    }
}

TEST(RegionLoader, EmptySnapshotFinishes) {
    SnapshotBuilder b;
    const auto bytes = b.build();
    auto r = load(bytes);
    ASSERT_EQ(r.error, "");
    const auto p = r.loader->progress();
    EXPECT_EQ(p.done, p.total);
    auto regions = std::move(*r.loader).take_terrain_regions();
    ASSERT_TRUE(regions);
    EXPECT_EQ(regions->world.voxel_at({-8, 0, 100}), world::Voxel{});  // known and open
}

TEST(RegionLoader, PagesLandInTheStagedWorld) {
    SnapshotBuilder b;
    b.interest = {{16, 0, 0}, {48, 64, 32}};
    b.add_page({16, 0, 0}, page_payload(16, 32, 16, marked, false));
    b.add_page({32, 32, 16}, page_payload(16, 32, 16, marked, false));
    const auto bytes = b.build();
    const auto before = test_ledger().state().reserved;
    auto r = load(bytes);
    ASSERT_EQ(r.error, "");
    auto regions = std::move(*r.loader).take_terrain_regions();
    ASSERT_TRUE(regions);
    // Taking the regions gives the reservation back at once, although the loader object and the
    // regions are both still alive.
    EXPECT_EQ(test_ledger().state().reserved, before);
    const world::World& w = regions->world;
    for (std::uint64_t i = 0; i < 16 * 32 * 16; ++i) {
        // Voxels run along x first, then y, then z. Index 555 is x 11, y 2, z 1, since 11 + 2 x 16
        // + 512 = 555.
        const std::int64_t x = i % 16, y = i / 16 % 32, z = i / 512;
        EXPECT_EQ(w.voxel_at({-8 + 16 + x, y, 100 + z}), marked(i));
        EXPECT_EQ(w.voxel_at({-8 + 32 + x, 32 + y, 100 + 16 + z}), marked(i));
    }
    EXPECT_EQ(w.voxel_at({-8 + 16, 32, 100}), world::Voxel{});  // inside the box, no page
    EXPECT_FALSE(w.voxel_at({-8, 0, 100}));                    // outside the box: unknown
}

TEST(RegionLoader, Refusals) {
    auto page = [] { return page_payload(16, 32, 16, marked, false); };
    struct Case {
        const char* what;
        std::function<void(SnapshotBuilder&)> make;
        const char* message;
    };
    // The page faults share one general message, while the bad water bytes have a message of their
    // own. The lambdas hold page by reference, so it must outlive this table.
    const std::vector<Case> cases = {
        {"retained page without retention", [&](SnapshotBuilder& b) { b.add_page({0, 0, 0}, {}, 2, 0, 0); },
         "invalid terrain region snapshot"},
        {"pages out of order",
         [&](SnapshotBuilder& b) {
             // Page (0, 0, 1) before (1, 0, 0) breaks the order, because z decides over x here.
             b.add_page({0, 0, 16}, page());
             b.add_page({16, 0, 0}, page());
         },
         "invalid terrain region snapshot"},
        {"page outside the interest box",
         [&](SnapshotBuilder& b) {
             b.interest = {{16, 0, 0}, {48, 64, 32}};
             b.add_page({0, 0, 0}, page());
         },
         "invalid terrain region snapshot"},
        {"empty page",
         [&](SnapshotBuilder& b) { b.add_page({0, 0, 0}, page_payload(16, 32, 16, [](std::uint64_t) { return world::Voxel{}; }, false)); },
         "invalid terrain region snapshot"},
        {"water counts",
         [&](SnapshotBuilder& b) { b.water = std::vector<std::uint8_t>(25, 0); },
         "invalid water counts"},
    };
    for (const Case& c : cases) {
        SnapshotBuilder b;
        c.make(b);
        EXPECT_EQ(load(b.build()).error, c.message) << c.what;
    }
}

TEST(RegionLoader, RetainedPagesAndTiles) {
    world::World source = retained_source();
    for (std::int64_t x = 0; x < 16; ++x) ASSERT_TRUE(source.set_voxel({-8 + x, 3, 100}, 0x03000009));
    world::WaterRegion r;
    r.bottom = 10, r.top = 12 * 256;
    for (std::uint64_t x : {16u, 32u}) {
        r.x0 = x, r.x1 = x + 1, r.z0 = 0, r.z1 = 1;
        ASSERT_TRUE(source.replace_water_column(x, 0, std::span(&r, 1)));
    }
    // A tile is 16 bytes, the x and then the z of its low corner. The two water columns set above
    // are the first columns of tiles (16, 0) and (32, 0).
    auto tile = [](std::uint64_t x, std::uint64_t z) {
        std::vector<std::uint8_t> t(16);
        store_u64(t.data(), x);
        store_u64(t.data() + 8, z);
        return t;
    };
    SnapshotBuilder b;
    b.retained = 1;
    b.retained_box = {{0, 0, 0}, {48, 64, 32}};
    // Codec 2 marks a retained page: it carries no payload, and its voxels come from the source
    // world.
    b.add_page({0, 0, 0}, {}, 2, 0, 0);
    for (auto& t : {tile(16, 0), tile(32, 0)}) b.tiles.insert(b.tiles.end(), t.begin(), t.end());
    auto bytes = b.build();
    auto run = load(bytes, source);
    ASSERT_EQ(run.error, "");
    auto regions = std::move(*run.loader).take_terrain_regions();
    ASSERT_TRUE(regions);
    EXPECT_EQ(regions->world.voxel_at({-8 + 5, 3, 100}), (world::Voxel{0x03000009, 0}));
    EXPECT_EQ(regions->world.water.regions_of(32, 0).size(), 1u);
    EXPECT_EQ(regions->world.water.regions_of(16, 0).size(), 1u);

    // The same two tiles in descending x must be refused. The source was copied into the first
    // load, so it can be used again here.
    SnapshotBuilder backwards = b;
    backwards.tiles.clear();
    for (auto& t : {tile(32, 0), tile(16, 0)}) backwards.tiles.insert(backwards.tiles.end(), t.begin(), t.end());
    EXPECT_EQ(load(backwards.build(), source).error, "invalid terrain region snapshot");
}

TEST(RegionLoader, SnapshotWaterIsCopiedIntoTheInterestBox) {
    auto water_world = world::World::create(kBounds);
    world::WaterRegion r;
    r.bottom = 2, r.top = 5 * 256 + 1;
    r.style.opacity = 255;
    for (std::uint64_t x = 16; x < 20; ++x)
        for (std::uint64_t z = 0; z < 3; ++z) {
            r.x0 = x, r.x1 = x + 1, r.z0 = z, r.z1 = z + 1;
            ASSERT_TRUE(water_world->replace_water_column(x, z, std::span(&r, 1)));
        }
    auto writer = WaterWriter::for_world(*water_world);
    // The writer has to be stepped to completion before its chunks are joined into the water part
    // of the snapshot.
    while (!*writer->step()) {
    }
    SnapshotBuilder b;
    b.interest = {{16, 0, 0}, {32, 64, 16}};
    for (const auto& c : writer->chunks()) b.water.insert(b.water.end(), c.begin(), c.end());
    const auto bytes = b.build();
    auto run = load(bytes);
    ASSERT_EQ(run.error, "");
    const auto p = run.loader->progress();
    EXPECT_EQ(p.done, p.total);
    auto regions = std::move(*run.loader).take_terrain_regions();
    ASSERT_TRUE(regions);
    // The range covers the whole interest box, so columns without water are compared as well.
    for (std::uint64_t x = 16; x < 32; ++x)
        for (std::uint64_t z = 0; z < 16; ++z)
            EXPECT_TRUE(world::regions_equal(regions->world.water.regions_of(x, z), water_world->water.regions_of(x, z)));
    // Four columns in x times three in z, with one region in each, make 12.
    EXPECT_EQ(regions->world.region_count, 12u);

    SnapshotBuilder outside = b;
    // The water records still name columns 16 to 19, which now lie outside the box that starts at
    // 32.
    outside.interest = {{32, 0, 0}, {48, 64, 16}};
    EXPECT_EQ(load(outside.build()).error, "water record outside admitted region coverage");
}

TEST(RegionLoader, TakingEarlyAndRetiring) {
    SnapshotBuilder b;
    b.add_page({0, 0, 0}, page_payload(16, 32, 16, marked, false));
    const auto bytes = b.build();
    const auto before = test_ledger().state().reserved;
    {
        auto loader = decode_terrain_regions(bytes, description(), std::nullopt, kAllowance, &test_ledger());
        ASSERT_TRUE(loader);
        // This checks that the step did not fail, not that loading is complete; the boolean inside
        // the result tells that.
        ASSERT_TRUE(load_map_regions(*loader, bytes));
        EXPECT_EQ(std::move(*loader).take_terrain_regions().error().text, "incomplete terrain regions");
        // A refused take gives up the reservation too, even with the loader still in scope.
        EXPECT_EQ(test_ledger().state().reserved, before);
    }
    {
        auto loader = decode_terrain_regions(bytes, description(), std::nullopt, kAllowance, &test_ledger());
        ASSERT_TRUE(loader);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(load_map_regions(*loader, bytes));
        auto retirement = std::move(*loader).finish();
        // Turning the loader into a retirement does not free its memory at once. The reservation
        // is back to its old level after the retirement has been stepped to its end, and stepping
        // it again still reports completion.
        EXPECT_GT(test_ledger().state().reserved, before);
        int units = 0;
        while (!retirement.step()) ASSERT_LT(++units, 100000);
        EXPECT_TRUE(retirement.step());
    }
    EXPECT_EQ(test_ledger().state().reserved, before);
}

TEST(RegionLoader, ZeroBudgetRunsOneStep) {
    SnapshotBuilder b;
    b.add_page({0, 0, 0}, page_payload(16, 32, 16, marked, false));
    const auto bytes = b.build();
    auto loader = decode_terrain_regions(bytes, description(), std::nullopt, kAllowance, &test_ledger());
    ASSERT_TRUE(loader);
    std::int64_t now = 0;
    int calls = 0;
    const MonotonicClock clock = [&] {
        ++calls;
        return std::chrono::nanoseconds(now += 7);
    };
    EXPECT_FALSE(*load_map_regions_with_budget(*loader, bytes, std::chrono::nanoseconds(0), clock));
    // One reading at the start and two around the single step make three. The step spans one 7 ns
    // tick, which becomes the estimate.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(loader->estimate, std::chrono::nanoseconds(7));
}

TEST(RegionLoader, StartingMemoryMustFit) {
    SnapshotBuilder b;
    const auto bytes = b.build();
    // The refusal comes from creating the loader, before any step has run.
    EXPECT_EQ(decode_terrain_regions(bytes, description(), std::nullopt, 1000, &test_ledger()).error().text,
              "not enough memory for terrain regions");
}

}  // namespace
}  // namespace tovek::map::region_loader_test
