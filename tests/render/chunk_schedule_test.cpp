// The meshing schedule: nearest first, the near radius served whatever the
// time, learned costs paid from saved credit, water before farther terrain,
// water target bands, far eviction and evictions while a frame waits.
#include <gtest/gtest.h>

#include "chunk_test_support.hpp"
#include "render/water_target.hpp"

namespace tovek::render::chunk_schedule_test {
namespace {

using test::at;
using test::ChunkRig;
using test::make_world;
using test::ms;
using test::put;
using world::Cell3;

// Two chunks with a voxel each: (0, 0, 0) and (16, 0, 0).
world::World two_chunks() {
    world::World w = make_world({0, 0, 0}, {32, 32, 16});
    put(w, {3, 3, 3});
    put(w, {20, 3, 3});
    return w;
}

TEST(ChunkSchedule, ZeroAllowanceStillMeshesTheEyesChunk) {
    ChunkRig rig;
    world::World w = two_chunks();
    rig->reset_world(w, 1);
    // The eye 5 cells from the second chunk's box.
    rig->mesh_chunks(w, at(11, 4, 3, 0.0f, 0.5f, 0.5f), 1.0f, 100.0f, {});
    EXPECT_FALSE(rig.record({0, 0, 0}).dirty);
    EXPECT_EQ(rig.record({0, 0, 0}).terrain_count, 36u);
    EXPECT_TRUE(rig.record({16, 0, 0}).dirty);
    EXPECT_EQ(rig->terrain_commits, 1u);
}

TEST(ChunkSchedule, CreditPaysForAnExpensiveMesh) {
    ChunkRig rig;
    world::World w = two_chunks();
    rig->reset_world(w, 1);
    rig->terrain_mesh_cost.observe(0.010);  // 10 ms a chunk
    // Beyond the near radius of both chunks; 4 ms a call: 4, 8, then 12 ≥ 10.
    const world::Position eye = at(-20, 4, 3);
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(4));
        EXPECT_EQ(rig->terrain_commits, call == 3 ? 1u : 0u);
    }
    EXPECT_FALSE(rig.record({0, 0, 0}).dirty);  // the nearer one
    EXPECT_TRUE(rig.record({16, 0, 0}).dirty);
}

TEST(ChunkSchedule, NearerWaterGoesFirst) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {80, 32, 16});
    test::water(w, 3, 3, 2, 6 * 256);  // water-only chunk at x 0
    put(w, {70, 3, 3});                // terrain at x 64
    rig->reset_world(w, 1);
    const world::Position eye = at(-10, 4, 3, 0.0f, 0.5f, 0.5f);  // water 10 away, terrain 74
    ASSERT_FALSE(rig->prepare_water_optics(w, eye, 100.0f, ms(100), false));
    rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(100));
    const ChunkRecord& water = rig.record({0, 0, 0});
    EXPECT_TRUE(water.resident);
    EXPECT_FALSE(water.water_dirty);
    EXPECT_TRUE(water.water_buffers.has_value());
    EXPECT_EQ(water.water_scope, water.water_target);
    EXPECT_TRUE(rig.record({64, 0, 0}).dirty);
    // The next call reaches the terrain.
    rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(100));
    EXPECT_FALSE(rig.record({64, 0, 0}).dirty);
}

TEST(ChunkSchedule, FirstWaterWaitsForOpticsCoverage) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {16, 32, 16});
    test::water(w, 3, 3, 2, 6 * 256);
    rig->reset_world(w, 1);
    rig->mesh_chunks(w, at(3, 4, 3), 1.0f, 100.0f, ms(100));
    EXPECT_TRUE(rig.record({0, 0, 0}).water_dirty);  // tables do not cover its page yet
    ASSERT_FALSE(rig->prepare_water_optics(w, at(3, 4, 3), 100.0f, ms(100), false));
    rig->mesh_chunks(w, at(3, 4, 3), 1.0f, 100.0f, ms(100));
    EXPECT_FALSE(rig.record({0, 0, 0}).water_dirty);
}

TEST(ChunkSchedule, AWaterChangeAnimatesItsCornersFromTheChangeTime) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {16, 32, 16});
    test::water(w, 3, 3, 2, 6 * 256);
    w.refresh_water_summary();
    rig->reset_world(w, 1);
    const world::Position eye = at(3, 4, 3);
    rig.clock.advance(std::chrono::seconds(1));
    ASSERT_FALSE(rig->prepare_water_optics(w, eye, 100.0f, ms(100), false));
    rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(100));
    ASSERT_FALSE(rig.record({0, 0, 0}).water_dirty);
    const std::vector<WaterSurfaceAttributes> first = rig.record({0, 0, 0}).local_water.attributes;
    ASSERT_FALSE(first.empty());
    for (const WaterSurfaceAttributes& a : first) EXPECT_EQ(a.previous[3], 0.0f) << "first surfaces stand at once";
    // Caught up and more than 0.12 s after the install: the memo is off.
    rig.clock.advance(std::chrono::milliseconds(500));
    rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(100));
    EXPECT_FALSE(rig->water_motion.enabled);

    // The level rises by half a cell at 2.5 s: every surface corner eases
    // from 6 to 6.5 over 0.12 s starting then.
    rig.clock.advance(std::chrono::milliseconds(1000));
    test::water(w, 3, 3, 2, 6 * 256 + 128);
    w.refresh_water_summary();
    rig->invalidate_changed_columns(w, {{3, 3}});
    EXPECT_TRUE(rig->water_motion.enabled);
    rig->mesh_chunks(w, eye, 1.0f, 100.0f, ms(100));
    const ChunkRecord& r = rig.record({0, 0, 0});
    ASSERT_FALSE(r.water_dirty);
    int surface = 0;
    for (const WaterSurfaceAttributes& a : r.local_water.attributes) {
        if (a.started[2] != 6.5f) continue;
        surface += 1;
        EXPECT_EQ(a.previous[0], 6.0f);
        EXPECT_NEAR(a.previous[3], 0.12f, 1e-7f);
        EXPECT_EQ(a.started[0], 0.0f);
        EXPECT_NEAR(a.started[1], 2.5f, 1e-6f);
    }
    EXPECT_EQ(surface, 4 + 4 * 2) << "the surface's corners and the upper corners of its four sides";
}

TEST(WaterTarget, KeepRules) {
    const world::WorldBounds bounds{{0, -64, 0}, {16, 256, 16}};
    const RowRange old{0, 128};
    struct Case {
        core::i128 lo, hi;
        bool keep;
    };
    const Case cases[] = {{40, 90, true}, {32, 96, true}, {40, 97, false}, {31, 90, false}};
    for (const Case& c : cases) EXPECT_EQ(keep_water_target(old, c.lo, c.hi, bounds), c.keep);
    // Ends at the world's limits never force a new band.
    EXPECT_TRUE(keep_water_target({-64, 256}, -64, 256, bounds));
    EXPECT_TRUE(keep_water_frame(64, 96));
    EXPECT_FALSE(keep_water_frame(64, 97));
    EXPECT_TRUE(keep_water_frame(64, 32));
    EXPECT_FALSE(keep_water_frame(64, 31));
}

TEST(WaterTarget, Choice) {
    const world::WorldBounds bounds{{0, -64, 0}, {16, 256, 16}};
    // Eye at row 40 (104 above the lowest), radius 10: rows 29..52.
    const WaterTargetChoice t = choose_water_target(bounds, 40, 10.0f);
    EXPECT_EQ(t.lo, 29);
    EXPECT_EQ(t.hi, 52);
    // Whole chunk rows plus one below and above: -64 + 32·(2 - 1) .. -64 + 128 + 32.
    EXPECT_EQ(t.band, (RowRange{-32, 96}));
    EXPECT_EQ(t.frame_row, 32);
    // Rows 64..85 from the lowest: chunk rows 2 and 3, widened to 1..4.
    const WaterTargetChoice mid = choose_water_target(bounds, 10, 9.0f);
    EXPECT_EQ(mid.lo, 0);
    EXPECT_EQ(mid.hi, 21);
    EXPECT_EQ(mid.band, (RowRange{-32, 64}));
    EXPECT_EQ(mid.frame_row, 0);
    // An eye below the world: the frame row still rounds down.
    const WaterTargetChoice below = choose_water_target(bounds, -100, 5.0f);
    EXPECT_EQ(below.frame_row, -128);
    EXPECT_EQ(below.lo, -64);
    EXPECT_EQ(below.hi, -64);
    // Clipped to the world, and a NaN radius reaches nothing.
    EXPECT_EQ(choose_water_target(bounds, 250, 1000.0f).band, (RowRange{-64, 256}));
    EXPECT_EQ(choose_water_target(bounds, 40, std::nanf("")).lo, 39);
}

TEST(ChunkSchedule, NewWaterTargetsMarkWaterDirty) {
    ChunkRig rig;
    world::World w = make_world({0, -64, 0}, {16, 256, 16});
    put(w, {3, 40, 3});
    rig->reset_world(w, 1);
    rig->mesh_chunks(w, at(3, 40, 3), 1.0f, 10.0f, ms(100));
    rig->mesh_chunks(w, at(3, 40, 3), 1.0f, 10.0f, ms(100));
    const ChunkRecord& r = rig.record({0, 32, 0});
    ASSERT_FALSE(r.water_dirty);
    const std::uint64_t revision = r.water_revision;
    // Band [-32, 96] and frame row 32: rows 39..62 from row 50 keep both.
    rig->mesh_chunks(w, at(3, 50, 3), 1.0f, 10.0f, {});
    EXPECT_EQ(r.water_revision, revision);
    rig->mesh_chunks(w, at(3, 65, 3), 1.0f, 10.0f, {});  // 33 rows from the frame
    EXPECT_EQ(r.water_revision, revision + 1);
    EXPECT_TRUE(r.water_dirty);
    EXPECT_EQ(r.water_target_frame, std::optional<std::int64_t>(64));
}

TEST(ChunkSchedule, FarGpuDataIsDropped) {
    for (const auto& [eye_x, kept] : {std::pair<std::int64_t, bool>{0, false}, {5, true}}) {
        SCOPED_TRACE(eye_x);
        ChunkRig rig;
        world::World w = make_world({8, 0, 0}, {232, 32, 16});
        rig->reset_world(w, 1);
        ChunkRenderer& c = *rig;
        const std::size_t i = c.store.get_or_insert({200, 0, 0});  // 200 or 195 cells from the eye
        ChunkRecord& r = c.store.records[i];
        r.water_only = false;
        r.dirty = false;
        r.water_dirty = false;
        r.terrain_serial = 1;
        r.terrain_count = 6;
        r.terrain_buffers = TerrainBuffers{{{}, 48}, {{}, 24}, 6};
        c.live_chunk_bytes = 72;
        c.mesh_chunks(w, at(eye_x, 16, 8, 0.0f, 0.5f, 0.5f), 1.0f, 160.0f, {});
        EXPECT_EQ(rig.record({200, 0, 0}).terrain_buffers.has_value(), kept);
        EXPECT_EQ(c.live_chunk_bytes, kept ? 72u : 0u);
        EXPECT_EQ(c.general_tally.retiring(), kept ? 0u : 72u);
    }
}

TEST(ChunkSchedule, SuspendedFrameEvictsOneChunk) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {128, 32, 16});
    put(w, {3, 3, 3});
    rig->reset_world(w, 1);
    ChunkRenderer& c = *rig;
    for (std::int64_t x : {32, 64, 96}) {
        const std::size_t i = c.store.get_or_insert({x, 0, 0});
        ChunkRecord& r = c.store.records[i];
        r.water_only = false;
        r.dirty = false;
        r.water_dirty = false;
        r.terrain_buffers = TerrainBuffers{{{}, 100}, {{}, 0}, 6};
        c.live_chunk_bytes += 100;
    }
    c.frame_suspended = true;
    c.eviction_requested = true;
    c.mesh_chunks(w, at(3, 4, 3), 2.0f, 200.0f, {});  // no allowance: the request waits
    EXPECT_TRUE(c.eviction_requested);
    EXPECT_EQ(c.live_chunk_bytes, 300u);
    c.mesh_chunks(w, at(3, 4, 3), 2.0f, 200.0f, ms(10));
    EXPECT_FALSE(c.eviction_requested);
    EXPECT_EQ(c.live_chunk_bytes, 200u);
    EXPECT_FALSE(rig.record({96, 0, 0}).terrain_buffers.has_value());  // the farthest
    EXPECT_EQ(c.upload_budget.limit, std::optional<std::uint64_t>(200));
    EXPECT_TRUE(rig.record({0, 0, 0}).dirty);  // nothing meshed
    EXPECT_EQ(c.terrain_commits, 0u);
}

TEST(ChunkSchedule, StaleUploadRetiresItsBytes) {
    ChunkRig rig;
    rig.gpu->device.test_hooks().scope_pending_polls = 5;  // allocations stay pending
    world::World w = two_chunks();
    rig->reset_world(w, 1);
    rig->mesh_chunks(w, at(3, 4, 3), 30.0f, 100.0f, ms(100));
    ASSERT_TRUE(rig->pending_upload().has_value());
    const std::uint64_t bytes = rig->pending_upload()->new_bytes;
    EXPECT_GT(bytes, 0u);
    // The chunk changes again before the allocation completes.
    put(w, {4, 3, 3});
    rig->update_chunk_residency(w, {4, 3, 3});
    for (int i = 0; i < 40 && rig->pending_upload(); ++i) rig->mesh_chunks(w, at(3, 4, 3), 30.0f, 100.0f, ms(100));
    EXPECT_GE(rig->general_tally.retiring(), bytes);
    EXPECT_GE(rig->terrain_commits, 1u);
}

}  // namespace
}  // namespace tovek::render::chunk_schedule_test
