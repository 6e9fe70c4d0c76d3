// Chunk records: the store's map and order, plane ownership between
// neighbours, the distance tests, and residency: records made at world
// install and by terrain and water changes, and retired once empty.
#include "render/chunk_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chunk_test_support.hpp"
#include "render/chunk_distance.hpp"

namespace tovek::render::chunk_records_test {
namespace {

using test::at;
using test::ChunkRig;
using test::make_world;
using test::put;
using world::Cell3;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ChunkStore, SwapRemoveRepairsTheMap) {
    ChunkStore store;
    for (std::int64_t i = 0; i < 5; ++i) store.get_or_insert({16 * i, 0, 0});
    EXPECT_EQ(store.get_or_insert({32, 0, 0}), 2u);  // present: no new record
    store.remove(1);
    ASSERT_EQ(store.size(), 4u);
    // The last record (origin x 64) moved into slot 1.
    EXPECT_EQ(store.records[1].origin, (Cell3{64, 0, 0}));
    EXPECT_EQ(store.find({64, 0, 0}), std::optional<std::size_t>(1));
    EXPECT_FALSE(store.find({16, 0, 0}));
    for (std::size_t i = 0; i < store.size(); ++i) EXPECT_EQ(store.find(store.records[i].origin), i);
}

TEST(ChunkStore, OrderAndColumnRanges) {
    ChunkStore store;
    const Cell3 origins[] = {{16, 32, 0}, {0, 0, 16}, {16, 0, 0}, {0, 32, 0}, {0, 0, 0}, {16, 64, 0}};
    for (const Cell3& o : origins) store.get_or_insert(o);
    std::vector<Cell3> sorted;
    for (std::size_t i : store.order()) sorted.push_back(store.records[i].origin);
    // z, then y, then x.
    EXPECT_EQ(sorted, (std::vector<Cell3>{{0, 0, 0}, {16, 0, 0}, {0, 32, 0}, {16, 32, 0}, {16, 64, 0}, {0, 0, 16}}));
    std::vector<std::int64_t> heights;
    store.for_each_in_column(16, 0, [&](std::size_t i) { heights.push_back(store.records[i].origin[1]); });
    EXPECT_EQ(heights, (std::vector<std::int64_t>{0, 32, 64}));
}

TEST(ChunkStore, EqualSerialsGiveThePlaneToTheSmallerOrigin) {
    ChunkStore store;
    const std::size_t a = store.get_or_insert({0, 0, 0});
    const std::size_t b = store.get_or_insert({16, 0, 0});
    for (std::size_t i : {a, b}) {
        ChunkRecord& r = store.records[i];
        r.terrain_serial = 7;
        r.terrain_count = 6;
        r.terrain_buffers = TerrainBuffers{{}, {}, 6};
        r.terrain_draw_slot = 0;
    }
    EXPECT_EQ(store.boundary_ownership(a), 0x3F);        // keeps its +x plane
    EXPECT_EQ(store.boundary_ownership(b), 0x3F & ~0x2);  // gives up its -x plane
    // Re-meshed later: the larger origin takes the plane over once its new
    // mesh is drawn.
    store.records[b].terrain_serial = 8;
    EXPECT_EQ(store.boundary_ownership(a), 0x3F & ~0x1);
    EXPECT_EQ(store.boundary_ownership(b), 0x3F);
    // A neighbour not drawn this frame leaves the plane to this chunk.
    store.records[b].terrain_draw_slot.reset();
    EXPECT_EQ(store.boundary_ownership(a), 0x3F);
}

TEST(ChunkDistance, Table) {
    ChunkRecord terrain = ChunkRecord::fresh({0, 0, 0});
    terrain.water_only = false;
    ChunkRecord bare = ChunkRecord::fresh({0, 0, 0});  // water_only, no water
    ChunkRecord water_gpu = ChunkRecord::fresh({0, 0, 0});
    water_gpu.water_only = false;
    water_gpu.water_buffers = WaterBuffers{};
    water_gpu.water_scope = RowRange{40, 50};
    ChunkRecord far_cells = ChunkRecord::fresh({std::numeric_limits<std::int64_t>::max() - 15, 0, 0});
    far_cells.water_only = false;

    struct Case {
        const char* name;
        const ChunkRecord* record;
        world::Position eye;
        float distance;
        float mesh_distance;
    };
    const Case cases[] = {
        {"inside", &terrain, at(3, 7, 9), 0.0f, kInf},
        {"on a face", &terrain, at(16, 4, 4, 0.0f, 0.5f, 0.5f), 0.0f, kInf},
        // 4 beyond x = 16, 3 below y = 0: 16 + 9.
        {"beside and below", &terrain, at(20, -3, 8, 0.0f, 0.0f, 0.5f), 25.0f, kInf},
        // z is measured like x: 3.5 beyond z = 16.
        {"beyond on z", &terrain, at(8, 8, 19, 0.0f, 0.0f, 0.5f), 12.25f, kInf},
        {"empty without water", &bare, at(8, 8, 8), kInf, kInf},
        // Only water geometry on the GPU: measured to its rows (10 above 50).
        {"water on the GPU", &water_gpu, at(8, 60, 8, 0.5f, 0.0f, 0.5f), 784.0f, 100.0f},
        // The eye's offset counts above the water: 60.75 is 10.75 above 50.
        {"above the water with an offset", &water_gpu, at(8, 60, 8, 0.5f, 0.75f, 0.5f), 826.5625f, 115.5625f},
        // Cell differences are exact before they become floats.
        {"far from the origin", &far_cells,
         at(std::numeric_limits<std::int64_t>::max() - 25, 0, 8, 0.0f, 0.5f, 0.5f), 100.0f, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chunk_distance_squared(*c.record, c.eye), c.distance);
        EXPECT_EQ(chunk_mesh_distance_squared(*c.record, c.eye), c.mesh_distance);
    }
}

TEST(ChunkDistance, RangeWork) {
    // A water-dirty chunk whose terrain is done, 10 cells beyond x = 16.
    ChunkRecord r = ChunkRecord::fresh({0, 0, 0});
    r.water_only = false;
    r.dirty = false;
    r.water_extent = RowRange{4, 8};
    const world::Position eye = at(26, 6, 8, 0.0f, 0.0f, 0.5f);
    struct Case {
        const char* name;
        bool dirty, resident, strict;
        float radius;
        bool want;
    };
    const Case cases[] = {
        {"within, not resident", false, false, false, 20.0f, true},
        {"within, resident, no gap", false, true, false, 20.0f, false},
        {"within, resident, strict", false, true, true, 20.0f, true},
        {"beyond the radius", false, false, false, 9.0f, false},
        {"terrain first", true, false, false, 20.0f, false},
        {"terrain beyond the radius", true, false, true, 9.0f, false},
        // Pending terrain exactly on the radius is inside it: terrain first.
        {"terrain on the radius", true, false, true, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.dirty = c.dirty;
        r.resident = c.resident;
        if (c.resident) {
            r.water_scope = RowRange{0, 32};
            r.water_frame = {0, 0, 0};
        } else {
            r.water_scope.reset();
        }
        EXPECT_EQ(chunk_needs_range_work(eye, c.radius, r, c.strict), c.want);
    }
    // A resident chunk with water above its committed band shows a gap.
    r.dirty = false;
    r.resident = true;
    r.water_extent = RowRange{4, 40};
    r.water_scope = RowRange{0, 32};
    EXPECT_TRUE(chunk_needs_range_work(eye, 40.0f, r, false));
}

TEST(ChunkDistance, NextFarChunk) {
    std::vector<ChunkRecord> records;
    for (std::int64_t x : {0, 64, 128, 256}) {
        ChunkRecord r = ChunkRecord::fresh({x, 0, 0});
        r.water_only = false;
        if (x != 128) r.terrain_buffers = TerrainBuffers{{{}, 100}, {{}, 100}, 6};
        records.push_back(r);
    }
    std::size_t cursor = 0;
    const world::Position eye = at(8, 16, 8);
    EXPECT_EQ(next_far_chunk(records, cursor, eye, 50.0f), std::optional<std::size_t>(1));
    EXPECT_EQ(next_far_chunk(records, cursor, eye, 50.0f), std::optional<std::size_t>(3));  // 2 holds nothing
    EXPECT_EQ(next_far_chunk(records, cursor, eye, 50.0f), std::nullopt);
}

TEST(ChunkWaterVisible, PrecisionAndClipping) {
    ChunkRecord r = ChunkRecord::fresh({0, 0, 0});
    r.water_extent = RowRange{0, 10};
    r.water_scope = RowRange{0, 10};
    r.water_frame = {0, 0, 0};
    glm::mat4 small(0.00001f);
    small[3] = glm::vec4(0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_TRUE(chunk_water_visible(small, at(8, 100, 8), r));
    // 20,000 rows above the frame floats are 1/512 apart: the water would
    // shimmer, so it is not drawn.
    EXPECT_FALSE(chunk_water_visible(small, at(8, 20000, 8, 0.5f, 0.0f, 0.5f), r));
    EXPECT_TRUE(chunk_water_visible(small, at(8, 10000, 8, 0.5f, 0.0f, 0.5f), r));
    // Behind the far plane (z < 0 for every corner).
    glm::mat4 behind = small;
    behind[3] = glm::vec4(0.0f, 0.0f, -0.5f, 1.0f);
    EXPECT_FALSE(chunk_water_visible(behind, at(8, 100, 8), r));
    r.water_scope.reset();
    EXPECT_FALSE(chunk_water_visible(small, at(8, 100, 8), r));
}

// --- residency ---

// One solid voxel in each of the eight chunks around the corner (16, 32,
// 16), and one in a chunk far from it.
world::World corner_world() {
    world::World w = make_world({0, 0, 0}, {64, 96, 64});
    for (std::int64_t x : {15, 16})
        for (std::int64_t y : {31, 32})
            for (std::int64_t z : {15, 16}) put(w, {x, y, z});
    put(w, {50, 70, 50});
    return w;
}

TEST(ChunkResidency, WorldInstallMakesOneRecordPerPage) {
    ChunkRig rig;
    world::World w = corner_world();
    rig->reset_world(w, 1);
    EXPECT_EQ(rig->store.size(), 9u);
    for (const ChunkRecord& r : rig->store.records) {
        EXPECT_FALSE(r.water_only);
        EXPECT_TRUE(r.dirty);
    }
    EXPECT_TRUE(rig.has({48, 64, 48}));
}

TEST(ChunkResidency, ChangedCellsMarkTheirChunks) {
    ChunkRig rig;
    world::World w = corner_world();
    rig->reset_world(w, 1);
    const auto revisions = [&] {
        std::vector<std::uint64_t> v;
        for (const ChunkRecord& r : rig->store.records) v.push_back(r.terrain_revision);
        return v;
    };
    const auto marked_after = [&](const Cell3& cell) {
        const auto before = revisions();
        rig->update_chunk_residency(w, cell);
        const auto after = revisions();
        std::size_t n = 0;
        for (std::size_t i = 0; i < before.size(); ++i) n += after[i] != before[i];
        return n;
    };
    EXPECT_EQ(marked_after({20, 40, 20}), 1u);   // mid-chunk
    EXPECT_EQ(marked_after({16, 32, 16}), 8u);   // corner
    EXPECT_EQ(marked_after({16, 40, 20}), 2u);   // on one plane
    // Outside the world: no chunk, but the time is still stamped.
    rig.clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(marked_after({-5, 0, 0}), 0u);
    EXPECT_EQ(rig->water_motion.change_time, 3.0) << "the water's motion starts at the change";
    EXPECT_EQ(rig->store.size(), 9u);
}

TEST(ChunkResidency, EmptyAreasMakeNoRecords) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {64, 64, 64});
    rig->reset_world(w, 1);
    EXPECT_EQ(rig->store.size(), 0u);
    rig->update_chunk_residency(w, {40, 40, 40});
    EXPECT_EQ(rig->store.size(), 0u);
    // A voxel placed there makes its record.
    put(w, {40, 40, 40});
    rig->update_chunk_residency(w, {40, 40, 40});
    ASSERT_TRUE(rig.has({32, 32, 32}));
    EXPECT_FALSE(rig.record({32, 32, 32}).water_only);
    // Removing it again: the record stays marked until it is re-meshed.
    test::clear_cell(w, {40, 40, 40});
    rig->update_chunk_residency(w, {40, 40, 40});
    EXPECT_TRUE(rig.record({32, 32, 32}).dirty);
}

TEST(ChunkResidency, ChangedWaterColumnsMarkChunkColumns) {
    ChunkRig rig;
    world::World w = make_world({-100, 0, 0}, {-52, 64, 16});  // chunk columns at x -100, -84, -68
    for (std::int64_t x : {-100, -84, -68})
        for (std::int64_t y : {0, 32}) put(w, {x, y, 3});
    rig->reset_world(w, 1);
    ASSERT_EQ(rig->store.size(), 6u);
    const auto water_marks = [&](std::vector<std::array<std::int64_t, 2>> columns) {
        std::vector<std::uint64_t> before;
        for (const ChunkRecord& r : rig->store.records) before.push_back(r.water_revision);
        rig->invalidate_changed_columns(w, std::move(columns));
        std::vector<std::int64_t> xs;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const ChunkRecord& r = rig->store.records[i];
            EXPECT_LE(r.water_revision, before[i] + 1);  // once per call however many columns
            if (r.water_revision != before[i]) xs.push_back(r.origin[0]);
        }
        std::sort(xs.begin(), xs.end());
        return xs;
    };
    EXPECT_EQ(water_marks({{15, 3}}), (std::vector<std::int64_t>{-100, -100, -84, -84}));
    EXPECT_EQ(water_marks({{17, 3}}), (std::vector<std::int64_t>{-84, -84}));
    EXPECT_EQ(water_marks({{16, 3}, {17, 4}}), (std::vector<std::int64_t>{-100, -100, -84, -84}));
    EXPECT_EQ(water_marks({{0, 3}}), (std::vector<std::int64_t>{-100, -100}));
    EXPECT_EQ(water_marks({{47, 15}}), (std::vector<std::int64_t>{-68, -68}));
    EXPECT_TRUE(water_marks({{48, 3}, {-1, 3}, {3, 16}}).empty());  // outside the world
    // An empty list changes nothing, not even the stamp.
    ChunkRig fresh;
    fresh->reset_world(w, 1);
    fresh->retire_chunk_records(fresh.clock.now_monotonic());
    const double stamp = fresh->water_motion.change_time;
    fresh.clock.advance(std::chrono::seconds(1));
    fresh->invalidate_changed_columns(w, {});
    EXPECT_EQ(fresh->water_motion.change_time, stamp);
    // Terrain flags are left alone.
    for (const ChunkRecord& r : rig->store.records) EXPECT_TRUE(r.dirty);
}

TEST(ChunkResidency, WaterRegionsMarkTheChunkOfTheirTop) {
    ChunkRig rig;
    world::World w = make_world({0, -64, 0}, {32, 64, 32});
    rig->reset_world(w, 1);
    // Top exactly at 32 cells above the lowest row: its top cell is row 31,
    // in the chunk below that boundary.
    test::water(w, 3, 4, 20, 32 * 256);
    test::water(w, 19, 4, 20, 32 * 256 + 1);
    rig->invalidate_changed_columns(w, {{3, 4}, {19, 4}});
    ASSERT_TRUE(rig.has({0, -64, 0}));
    ASSERT_TRUE(rig.has({16, -32, 0}));
    EXPECT_EQ(rig.record({0, -64, 0}).water_extent, (RowRange{-44, -32}));
    EXPECT_EQ(rig.record({16, -32, 0}).water_extent, (RowRange{-44, -31}));
    EXPECT_TRUE(rig.record({0, -64, 0}).water_only);
    // A world install finds the same water.
    ChunkRig again;
    again->reset_world(w, 2);
    EXPECT_EQ(again.record({16, -32, 0}).water_extent, (RowRange{-44, -31}));
}

TEST(ChunkResidency, ResetAndShading) {
    ChunkRig rig;
    world::World w = corner_world();
    rig->reset_world(w, 1);
    rig->store.records[0].dirty = false;
    rig->reset_world(w, 1);  // the same instance: nothing happens
    EXPECT_FALSE(rig->store.records[0].dirty);
    const std::uint64_t revision = rig->store.records[0].terrain_revision;
    rig->reset_world(w, 2);  // same bounds: kept, all re-meshed
    EXPECT_EQ(rig->store.size(), 9u);
    EXPECT_TRUE(rig->store.records[0].dirty);
    EXPECT_EQ(rig->store.records[0].terrain_revision, revision + 1);
    // GPU data carried over is not credited back; dropped data is.
    rig->store.records[0].terrain_buffers = TerrainBuffers{{{}, 400}, {{}, 200}, 6};
    rig->live_chunk_bytes = 600;
    rig->reset_world(w, 4);
    EXPECT_EQ(rig->live_chunk_bytes, 600u);
    EXPECT_EQ(rig->general_tally.retiring(), 0u);
    world::World other = make_world({0, 0, 0}, {32, 32, 32});
    put(other, {1, 1, 1});
    rig->reset_world(other, 3);  // other bounds: a new store
    EXPECT_EQ(rig->store.size(), 1u);
    EXPECT_EQ(rig->live_chunk_bytes, 0u);
    EXPECT_EQ(rig->general_tally.retiring(), 600u);

    for (ChunkRecord& r : rig->store.records) r.dirty = false;
    rig->set_chunk_shading(std::array<float, 3>{0.5f, 0.25f, 1.0f}, 10);
    EXPECT_TRUE(rig->store.records[0].dirty);
    EXPECT_TRUE(rig->wetness_enabled());
    rig->store.records[0].dirty = false;
    rig->set_chunk_shading(std::array<float, 3>{0.5f, 0.25f, 1.0f}, 11);  // same shading
    EXPECT_FALSE(rig->store.records[0].dirty);
    EXPECT_EQ(rig->shading_tick(), 11u);
    rig->set_chunk_shading(std::nullopt, 12);
    EXPECT_TRUE(rig->store.records[0].dirty);
}

// A new world releases the old one's instance rows and binds the water
// groups without its tables; the same world again does neither.
TEST(ChunkResidency, ANewWorldReleasesTheBatchesAndRebindsTheWater) {
    struct Batches final : DynamicGpuResources {
        int released = 0;
        std::uint64_t shed() override { return 0; }
        std::uint64_t release_instance_batches() override {
            released += 1;
            return 0;
        }
        std::uint64_t gpu_bytes() const override { return 0; }
        std::uint64_t pending_bytes() const override { return 0; }
    };
    // The coverage-only operations, but counting the rebinds.
    struct Groups final : WaterOpticsOps {
        CoverageOnlyWaterOptics coverage;
        std::vector<bool> rebinds;  // with tables or not, per rebind
        core::Status<> add_band(WaterOpticsTables& t, const world::World& w, std::span<const ColumnPageKey> columns,
                                const RowRange& band, const world::Position& eye) override {
            return coverage.add_band(t, w, columns, band, eye);
        }
        core::Status<> build(WaterOpticsTables& t, const world::World& w, sim::Duration allowance) override {
            return coverage.build(t, w, allowance);
        }
        core::Result<WaterOpticsUploadStatus> upload(WaterOpticsTables& t, RetirementTally& tally) override {
            return coverage.upload(t, tally);
        }
        void rebuild_groups(WaterOpticsTables&, bool with_tables) override { rebinds.push_back(with_tables); }
    };
    ChunkRig rig;
    Batches batches;
    Groups groups;
    rig->set_dynamic_resources(&batches);
    rig->set_water_optics(groups);
    world::World w = corner_world();
    rig->reset_world(w, 1);
    EXPECT_EQ(batches.released, 1);
    EXPECT_EQ(groups.rebinds, std::vector<bool>{false});
    rig->reset_world(w, 1);
    EXPECT_EQ(batches.released, 1);
    EXPECT_EQ(groups.rebinds.size(), 1u);
    rig->reset_world(w, 2);
    EXPECT_EQ(batches.released, 2);
    EXPECT_EQ(groups.rebinds, (std::vector<bool>{false, false}));
}

TEST(ChunkResidency, EmptyRecordsRetire) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {64, 64, 64});
    rig->reset_world(w, 1);
    ChunkStore& s = rig->store;
    const std::size_t a = s.get_or_insert({0, 0, 0});
    const std::size_t b = s.get_or_insert({16, 0, 0});
    const std::size_t c = s.get_or_insert({32, 0, 0});
    for (std::size_t i : {a, b, c}) {
        s.records[i].water_only = false;
        s.records[i].dirty = false;
        s.records[i].water_dirty = false;
    }
    // a: meshed to nothing, newer than b, whose +x plane still carries
    // quads: a stays so that b's stale quads keep being suppressed.
    s.records[a].terrain_serial = 5;
    s.records[b].terrain_serial = 3;
    s.records[b].terrain_count = 12;
    s.records[b].boundary_faces = 0x2;  // its -x plane
    // b is not removable (it has terrain... but no GPU bytes and no work):
    s.records[b].terrain_buffers = TerrainBuffers{{{}, 64}, {{}, 48}, 12};
    // c: done and empty.
    rig->retire_chunk_records(rig.clock.now_monotonic());
    EXPECT_TRUE(rig.has({0, 0, 0}));
    EXPECT_TRUE(rig.has({16, 0, 0}));
    EXPECT_FALSE(rig.has({32, 0, 0}));
    // Once b is re-meshed with a newer serial, a can go.
    rig->store.records[*rig->store.find({16, 0, 0})].terrain_serial = 9;
    rig->retire_chunk_records(rig.clock.now_monotonic());
    EXPECT_FALSE(rig.has({0, 0, 0}));
}

}  // namespace
}  // namespace tovek::render::chunk_records_test
