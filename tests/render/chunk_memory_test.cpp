// Chunk GPU memory: sizing plans, admission against the byte limit, and the
// reaction to running out of memory.
#include "render/chunk_buffers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "chunk_test_support.hpp"

namespace tovek::render {
namespace {

using test::at;
using test::ChunkRig;
using test::make_world;
using test::put;

constexpr std::uint64_t kMax = 1000000;

TEST(ChunkBufferPlan, Table) {
    struct Case {
        const char* name;
        BufferTriple current, need;
        bool exact;
        ChunkBufferPlan want;
    };
    const Case cases[] = {
        // Doubling: 1,000 → 2,000 for a need of 1,200; the index buffer fits.
        {"grows by doubling", {1000, 400, 0}, {1200, 300, 0}, false, {true, 2000, 400, false, 0, 7, 2400, 1400}},
        {"exact under a limit", {1000, 400, 0}, {1200, 300, 0}, true, {true, 1200, 400, false, 0, 7, 1600, 1400}},
        {"reused", {1000, 400, 64}, {900, 300, 64}, false, {false, 0, 0, false, 64, 1471, 0, 0}},
        {"doubling capped", {800000, 8, 0}, {900000, 8, 0}, false, {true, 1000000, 8, false, 0, 7, 1000008, 800008}},
        {"no indices drop the pair", {1000, 400, 64}, {0, 0, 0}, false, {false, 0, 0, false, 0, 7, 0, 1464}},
        {"third grows", {100, 100, 16}, {100, 100, 48}, false, {false, 0, 0, true, 48, 207, 48, 16}},
        {"first upload", {0, 0, 0}, {96, 144, 32}, false, {true, 96, 144, true, 32, 7, 272, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_chunk_buffers(c.current, c.need, 7, kMax, c.exact), c.want);
    }
}

constexpr std::uint64_t MB = 1000000;

// A record that holds `bytes` of terrain buffers (capacities only).
std::size_t holder(ChunkRenderer& c, const world::Cell3& origin, std::uint64_t bytes) {
    const std::size_t i = c.store.get_or_insert(origin);
    ChunkRecord& r = c.store.records[i];
    r.water_only = false;
    r.dirty = false;
    r.water_dirty = false;
    r.terrain_buffers = TerrainBuffers{{{}, bytes}, {{}, 0}, 6};
    c.live_chunk_bytes += bytes;
    return i;
}

// A pending upload stays only while it still matches what the renderer
// holds for its origin: the record, the renderer's mesh serial, and the
// revision of its own kind. Dropped, its new bytes retire and its mesh
// lists come back as the scratch.
TEST(ChunkUpload, DropIfStaleKeepsOnlyAnUploadThatStillMatches) {
    const world::Cell3 origin{16, 0, 32};
    ChunkRecord record = ChunkRecord::fresh(origin);
    record.terrain_revision = 4;
    record.water_revision = 9;
    struct Row {
        const char* what;
        bool with_record;
        ChunkMeshKind kind;
        world::Cell3 origin;
        std::uint64_t revision;
        std::uint64_t serial;
        bool dropped;
    };
    const Row rows[] = {
        {"terrain, all matching", true, ChunkMeshKind::Terrain, origin, 4, 3, false},
        {"water, all matching", true, ChunkMeshKind::Water, origin, 9, 3, false},
        {"no record for its origin", false, ChunkMeshKind::Terrain, origin, 4, 3, true},
        {"another mesh serial", true, ChunkMeshKind::Terrain, origin, 4, 2, true},
        {"another origin", true, ChunkMeshKind::Terrain, {16, 0, 48}, 4, 3, true},
        {"an older terrain revision", true, ChunkMeshKind::Terrain, origin, 3, 3, true},
        {"water with the terrain's revision", true, ChunkMeshKind::Water, origin, 4, 3, true},
    };
    const std::uint64_t renderer_serial = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<ChunkUpload> slot{ChunkUpload{}};
        slot->origin = row.origin;
        slot->kind = row.kind;
        slot->revision = row.revision;
        slot->mesh_serial = row.serial;
        slot->new_bytes = 4096;
        slot->scratch.serial = 77;
        MeshScratch scratch;
        scratch.serial = 5;
        RetirementTally tally;
        const bool dropped =
            ChunkUpload::drop_if_stale(slot, scratch, tally, renderer_serial, row.with_record ? &record : nullptr);
        EXPECT_EQ(dropped, row.dropped);
        EXPECT_EQ(slot.has_value(), !row.dropped);
        EXPECT_EQ(tally.pending(), row.dropped ? 4096u : 0u);
        EXPECT_EQ(scratch.serial, row.dropped ? 77u : 5u);
    }
    // An empty slot has nothing to drop.
    std::optional<ChunkUpload> none;
    MeshScratch scratch;
    RetirementTally tally;
    EXPECT_FALSE(ChunkUpload::drop_if_stale(none, scratch, tally, renderer_serial, &record));
    EXPECT_EQ(tally.pending(), 0u);
}

TEST(ChunkAdmission, OwnBuffersThenRetiringThenAdmitted) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    c.view = ChunkView{at(8, 16, 8), 4.0f, 200.0f};
    const std::size_t self = holder(c, {0, 0, 0}, 1500000);
    holder(c, {16, 0, 0}, 7500000);
    c.upload_budget.limit = 10 * MB;
    // 9 MB live + 2 MB new > 10 MB, but fits once its own 1.5 MB are gone.
    EXPECT_FALSE(c.admit_chunk_upload(self, c.view, 2 * MB, 1500000));
    EXPECT_TRUE(c.upload_refused);
    EXPECT_FALSE(c.store.records[self].terrain_buffers.has_value());
    EXPECT_EQ(c.live_chunk_bytes, 7500000u);
    EXPECT_EQ(c.general_tally.retiring(), 1500000u);
    // Fits once the 1.5 MB have come back.
    EXPECT_FALSE(c.admit_chunk_upload(self, c.view, 2 * MB, 0));
    rig.finish_gpu();
    EXPECT_EQ(c.general_tally.retiring(), 0u);
    EXPECT_TRUE(c.admit_chunk_upload(self, c.view, 2 * MB, 0));
}

TEST(ChunkAdmission, NearChunksGoOverTheLimit) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    c.view = ChunkView{at(8, 16, 8), 4.0f, 200.0f};
    holder(c, {0, 32, 0}, MB);  // within the near radius: not evictable
    c.store.records[0].origin = {0, 0, 0};
    c.store.rebuild_index();
    const std::size_t eye_chunk = 0;
    const std::size_t away = c.store.get_or_insert({64, 0, 0});  // 48.5 cells off
    c.store.records[away].water_only = false;
    c.upload_budget.limit = MB;
    EXPECT_TRUE(c.admit_chunk_upload(eye_chunk, c.view, 2 * MB, 0));
    EXPECT_FALSE(c.admit_chunk_upload(away, c.view, 2 * MB, 0));
    EXPECT_TRUE(c.upload_refused);
    // A paid-for probe lets one upload beyond the limit.
    c.upload_budget.work.ready = true;
    EXPECT_TRUE(c.admit_chunk_upload(away, c.view, 2 * MB, 0));
    EXPECT_FALSE(c.upload_budget.work.ready);
}

TEST(ChunkAdmission, ShortEvictsTheFarthest) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    c.view = ChunkView{at(8, 16, 8), 4.0f, 500.0f};
    const std::size_t want = c.store.get_or_insert({16, 0, 0});
    c.store.records[want].water_only = false;
    holder(c, {64, 0, 0}, MB);
    const std::size_t far = holder(c, {128, 0, 0}, MB);
    holder(c, {256 - 16, 0, 0}, 0);  // holds nothing
    c.upload_budget.limit = 2 * MB;
    EXPECT_FALSE(c.admit_chunk_upload(want, c.view, 2 * MB, 0));
    EXPECT_FALSE(c.store.records[far].terrain_buffers.has_value());
    EXPECT_EQ(c.live_chunk_bytes, MB);
}

// An eye-chunk mesh that can never fit: after two out-of-memory outcomes
// with nothing to shed, retire or evict, the nearby world cannot be served.
TEST(ChunkMemory, TwoOutOfMemoryOutcomesNearTheEye) {
    ChunkRig rig(64);  // a 64-byte device
    world::World w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {3, 3, 3});
    rig->reset_world(w, 1);
    rig->mesh_chunks(w, at(3, 4, 3), 2.0f, 50.0f, {});
    EXPECT_EQ(rig->upload_budget.out_of_memory_count, 1u);
    EXPECT_EQ(rig->upload_budget.limit, std::optional<std::uint64_t>(0));
    EXPECT_TRUE(rig->memory_pressure);
    EXPECT_FALSE(rig->graphics_failure);
    EXPECT_TRUE(rig.record({0, 0, 0}).dirty);
    rig.finish_gpu();
    rig->mesh_chunks(w, at(3, 4, 3), 2.0f, 50.0f, {});
    EXPECT_EQ(rig->upload_budget.out_of_memory_count, 2u);
    EXPECT_EQ(rig->graphics_failure, std::optional<std::string>(kNearbyWorldMemoryText));
    // Each failed allocation reported its line.
    ASSERT_FALSE(rig.lines.empty());
    EXPECT_NE(rig.lines.front().find("world buffer"), std::string::npos) << rig.lines.front();
}

// A chunk whose last solid voxel is removed, with wetness on, meshes to
// nothing: the plan releases its wet buffer along with the pair, so the
// record holds nothing afterwards and leaves the store.
TEST(ChunkMemory, TerrainMeshedToNothingGivesUpItsWetBuffer) {
    ChunkRig rig;
    world::World w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {3, 3, 3});
    rig->reset_world(w, 1);
    rig->set_chunk_shading(std::array<float, 3>{1.0f, 1.0f, 1.0f}, 0);
    rig->mesh_chunks(w, at(3, 8, 3), 2.0f, 50.0f, test::ms(100));
    ASSERT_TRUE(rig.has({0, 0, 0}));
    ASSERT_TRUE(rig.record({0, 0, 0}).wet_buffer.has_value());
    const std::uint64_t held = rig.record({0, 0, 0}).gpu_bytes();
    ASSERT_GT(held, 0u);
    EXPECT_EQ(rig->live_chunk_bytes, held);
    const std::uint64_t retiring = rig->general_tally.retiring();

    test::clear_cell(w, {3, 3, 3});
    rig->update_chunk_residency(w, {3, 3, 3});
    rig->mesh_chunks(w, at(3, 8, 3), 2.0f, 50.0f, test::ms(100));
    EXPECT_FALSE(rig.has({0, 0, 0}));
    EXPECT_EQ(rig->live_chunk_bytes, 0u);
    // What was released is what the record held, counted once.
    EXPECT_EQ(rig->general_tally.retiring(), retiring + held);
}

}  // namespace
}  // namespace tovek::render

namespace tovek::render {
namespace {

TEST(SmokeTarget, AdmissionFreesCachesThenEvictsThenFails) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    c.view = ChunkView{test::at(8, 16, 8), 4.0f, 500.0f};
    std::uint64_t smoke_bytes = 80;
    const auto drop_smoke = [&] { return std::exchange(smoke_bytes, 0); };
    const SmokeUploadReport wants{true, true, 0};
    // First: the smoke state goes, pressure starts; nothing else happens.
    SmokeTargetOutcome o = c.prepare_smoke_target(wants, drop_smoke);
    EXPECT_FALSE(o.message);
    EXPECT_TRUE(o.ready);
    EXPECT_TRUE(c.memory_pressure);
    EXPECT_EQ(c.admission_events, 1u);
    // Again with nothing freed: the farthest chunk is asked for.
    holder(c, {128, 0, 0}, MB);
    o = c.prepare_smoke_target(wants, drop_smoke);
    EXPECT_FALSE(o.message);
    EXPECT_TRUE(c.eviction_requested);
    // Nothing left to evict and no scene targets to shrink.
    c.release_chunk_gpu(0);
    rig.finish_gpu();
    c.eviction_requested = false;
    o = c.prepare_smoke_target(wants, drop_smoke);
    EXPECT_EQ(o.message, std::optional<std::string>(kSmokeMemoryText));
    // An upload that is not ready holds the frame back.
    o = c.prepare_smoke_target({false, false, 0}, drop_smoke);
    EXPECT_FALSE(o.ready);
    EXPECT_TRUE(c.frame_suspended);
}

}  // namespace
}  // namespace tovek::render
