// View readiness, coverage distance, the readiness report, the water
// preparation in rotation (columns, optics, probes, wetness) and the small
// statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chunk_test_support.hpp"
#include "core/reserve.hpp"

namespace tovek::render::chunk_readiness_test {
namespace {

using test::at;
using test::ChunkRig;
using test::make_world;
using test::ms;
using test::put;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A terrain chunk whose mesh is not on the GPU: a gap where the eye stands.
std::size_t unmeshed(ChunkRenderer& c, const world::Cell3& origin) {
    // An origin already in the store keeps its record as it stands: apart from water_only nothing
    // is reset, so calling this on a finished chunk does not turn it back into a gap.
    const std::size_t i = c.store.get_or_insert(origin);
    c.store.records[i].water_only = false;
    return i;
}

// Builds on unmeshed and then sets what meshing would have left behind. A terrain serial together
// with a count of 0 means the chunk was meshed and came out empty, so it counts as covered
// although it holds no buffers.
std::size_t finished(ChunkRenderer& c, const world::Cell3& origin) {
    const std::size_t i = unmeshed(c, origin);
    ChunkRecord& r = c.store.records[i];
    r.dirty = false;
    r.water_dirty = false;
    r.resident = true;
    r.terrain_serial = 1;
    r.terrain_count = 0;
    return i;
}

// Each step adds one more limit to the same renderer, so the order matters: the later numbers hold
// only with the earlier records still in the store.
TEST(ChunkReadiness, CoverageRadius) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const world::World w = make_world({0, 0, 0}, {256, 64, 256});
    c.view = ChunkView{at(8, 16, 8), 0.05f, 160.0f};
    // No records: c(r) = r, and the distance is min(r, cap, water scope).
    EXPECT_EQ(c.coverage_radius(c.view.eye, 50.0f), 50.0f);
    // min(50, 160, 30) = 30, where 160 is the view's own radius. The fallback of -1 can't be a
    // distance, so an error result fails the comparison instead of passing for a value.
    EXPECT_EQ(c.coverage_distance(w, c.view.eye, 50.0f, 30.0f).value_or(-1), 30.0f);
    // A NaN water scope sets no limit, and it must not leak into the result either.
    EXPECT_EQ(c.coverage_distance(w, c.view.eye, 50.0f, std::nanf("")).value_or(-1), 50.0f);
    EXPECT_EQ(c.frame_coverage_distance(nullptr, c.view.eye, 50.0f, kInf), 50.0f);
    finished(c, {0, 0, 0});
    // One finished record in a world of many pages is enough: places without a record are not
    // gaps.
    EXPECT_TRUE(c.view_ready(w, 300.0f, 0.05f));
    // An unmeshed chunk 40.5 cells off limits the radius.
    unmeshed(c, {48, 0, 0});
    // The eye's default offset puts it at x 8.5, and the chunk's near face is at x 48: 48 − 8.5 =
    // 39.5, less than the 100 asked for.
    EXPECT_EQ(c.coverage_radius(c.view.eye, 100.0f), 39.5f);
    // The frame's smoothed distance caps it further.
    c.visible_distance = 20.0f;
    // min(39.5, 20) = 20: the smoothed distance wins over the gap.
    EXPECT_EQ(c.coverage_distance(w, c.view.eye, 100.0f, kInf).value_or(-1), 20.0f);
    // A gap at the eye: 0 for every radius, and the view is not ready.
    unmeshed(c, {0, 0, 0});
    // Record 0 is the finished chunk from above, which the call before left as it was. Clearing
    // resident is what opens the gap, even though its terrain serial is still set.
    c.store.records[0].resident = false;
    EXPECT_EQ(c.coverage_radius(c.view.eye, 1000.0f), 0.0f);
    EXPECT_EQ(c.coverage_distance(w, c.view.eye, 100.0f, kInf).value_or(-1), 0.0f);
    EXPECT_FALSE(c.view_ready(w, 300.0f, 0.05f));
}

// Starts from a view that is ready and then breaks one condition at a time, so each false result
// has a single cause.
TEST(ChunkReadiness, ViewReady) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const world::World w = make_world({0, 0, 0}, {64, 64, 64});
    c.view = ChunkView{at(8, 16, 8), 0.05f, 160.0f};
    finished(c, {0, 0, 0});
    EXPECT_TRUE(c.view_ready(w, 300.0f, 0.05f));
    // The camera's near distance must be inside the covered distance.
    unmeshed(c, {0, 32, 0});  // 15.5 above the eye
    // The gap starts at 32 − 16.5 = 15.5, and a near distance equal to the covered distance is not
    // inside it.
    EXPECT_FALSE(c.view_ready(w, 300.0f, 15.5f));
    // With a radius of 15 the chunk at 15.5 is out of reach, so its missing mesh no longer counts.
    EXPECT_TRUE(c.view_ready(w, 15.0f, 0.05f));
    c.frame_suspended = true;
    EXPECT_FALSE(c.view_ready(w, 15.0f, 0.05f));
    c.frame_suspended = false;
    // Committed water whose page the optics do not cover yet.
    ChunkRecord& r = c.store.records[0];
    // Rows 2 to 6 are both present and committed, and they lie within the scope of 0 to 32. The
    // mesh side is therefore complete, and the optics alone hold the view back.
    r.water_extent = RowRange{2, 6};
    r.water_committed_extent = RowRange{2, 6};
    r.water_scope = RowRange{0, 32};
    EXPECT_FALSE(c.view_ready(w, 15.0f, 0.05f));
    // The list of water columns cannot grow.
    ChunkRig other;
    // A fresh renderer with the same view and records: its column list has not been filled yet, so
    // it has to grow. The copies are made before the cap takes effect, which lasts to the end of
    // the test.
    other->view = c.view;
    other->store = c.store;
    const core::ScopedReservationCap cap(0);
    EXPECT_FALSE(other->view_ready(w, 15.0f, 0.05f));
    EXPECT_EQ(other->graphics_failure, std::optional<std::string>(kWaterColumnsMemoryText));
    // The same failure by the other route: view_ready returns a bool and leaves the text in
    // graphics_failure, while coverage_distance hands it back as the error of its result.
    auto d = other->coverage_distance(w, c.view.eye, 15.0f, kInf);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), kWaterColumnsMemoryText);
}

TEST(ChunkReadiness, Report) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const world::World w = make_world({0, 0, 0}, {256, 64, 256});
    c.view = ChunkView{at(24, 16, 24), 0.05f, 160.0f};
    finished(c, {16, 0, 16});
    // Two unmeshed chunks at the same distance (7.5 along x or along z):
    // the one with the smaller z is named.
    unmeshed(c, {32, 0, 16});
    unmeshed(c, {16, 0, 32});
    unmeshed(c, {240, 0, 240});  // beyond the draw radius
    const ChunkReadiness report = c.chunk_readiness(w, 300.0f);
    // The view's 160 is below the 300 asked for. The chunk at x and z 240 is 215.5 away along each
    // axis, so the count below is 3 and not 4.
    EXPECT_EQ(report.cpu_far, 160.0f);
    EXPECT_EQ(report.geometry_far, 7.5f);
    EXPECT_EQ(report.chunks, 3u);
    EXPECT_EQ(report.optically_ready_chunks, 1u);
    EXPECT_FALSE(report.meshes_ready);
    // Meshes and optics are judged apart: no record here has water, so the optics are ready out to
    // infinity while two meshes are still missing.
    EXPECT_TRUE(report.optical_ready);
    EXPECT_EQ(report.optical_far, kInf);
    ASSERT_TRUE(report.nearest_gap.has_value());
    EXPECT_EQ(c.store.records[report.nearest_gap->record].origin, (world::Cell3{32, 0, 16}));
    EXPECT_STREQ(report.nearest_gap->support, "terrain");
    // 7.5 and its square 56.25 are exact in binary, so the test can ask for equality. The summary
    // below prints the plain distance, not the square.
    EXPECT_EQ(report.nearest_gap->distance_sq, 7.5 * 7.5);
    EXPECT_EQ(report.nearest_gap->bottom, 0);
    EXPECT_EQ(report.nearest_gap->top, 32);
    // The trace lines name it with its chunk.
    const std::string summary = readiness_summary(report);
    const std::string tail =
        " nearest_gap=CoverageGap { distance: 7.5, support: terrain, vertical: 0..32, origin: [32, 0, 16], "
        "water_only: false, resident: false, terrain_serial: None, terrain_count: 0, gpu_count: None, "
        "water_extent: None, water_committed_extent: None, water_scope: None, water_frame: [32, 0, 16], "
        "water_target: None, water_target_frame: None, dirty: true, water_dirty: true }";
    // Without this check a summary shorter than the tail would wrap the unsigned subtraction, and
    // substr would throw instead of the test failing with a message.
    ASSERT_GE(summary.size(), tail.size());
    EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail) << summary;
    // Nothing within the radius: none.
    EXPECT_EQ(readiness_summary(c.chunk_readiness(w, 7.0f)).rfind(" nearest_gap=None"),
              readiness_summary(c.chunk_readiness(w, 7.0f)).size() - 17);
}

// Water optics operations that record what they were asked.
struct RecordingOptics final : WaterOpticsOps {
    int bands = 0;
    int builds = 0;
    RowRange last_band;
    core::Status<> add_band(WaterOpticsTables& t, const world::World& w, std::span<const ColumnPageKey> columns,
                            const RowRange& band, const world::Position&) override {
        // Replaces the requested set instead of widening it, so last_band and requested describe
        // the latest call alone.
        bands += 1;
        last_band = band;
        t.requested = ColumnSet{{columns.begin(), columns.end()}, band, w.bounds};
        return core::ok_unit;
    }
    core::Status<> build(WaterOpticsTables& t, const world::World&, sim::Duration) override {
        builds += 1;
        // Completes in one call whatever the allowance. Making the requested set active is what
        // lets a later prepare_water_optics find its radius covered and skip the build.
        t.active = t.requested;
        return core::ok_unit;
    }
    core::Result<WaterOpticsUploadStatus> upload(WaterOpticsTables&, RetirementTally&) override {
        return WaterOpticsUploadStatus{true, false};
    }
    void rebuild_groups(WaterOpticsTables&, bool) override {}
};

// Follows one water column from collection through band and build to upload. An optional error
// that is empty means success for the first two calls, hence ASSERT_FALSE, while
// prepare_frame_water_optics returns a result that is true on success.
TEST(ChunkWater, VisibleColumnsAndOptics) {
    ChunkRig rig;
    RecordingOptics optics;
    ChunkRenderer& c = *rig;
    c.set_water_optics(optics);
    const world::World w = make_world({0, 0, 0}, {64, 96, 64});
    for (std::int64_t y : {0, 32}) {
        ChunkRecord& r = c.store.records[c.store.get_or_insert({16, y, 0})];
        // Gives rows 2 to 6 and 34 to 38, both in the column at (16, 0). The committed extent
        // stays unset, which is why the collection limited to committed water finds nothing.
        r.water_extent = RowRange{y + 2, y + 6};
    }
    const world::Position eye = at(20, 40, 4);
    ASSERT_FALSE(c.collect_visible_water_columns(eye, 100.0f, false));
    EXPECT_EQ(c.visible_water_columns, (std::vector<ColumnPageKey>{{16, 0}}));  // one page for both heights
    ASSERT_FALSE(c.collect_visible_water_columns(eye, 100.0f, true));
    EXPECT_TRUE(c.visible_water_columns.empty());  // nothing committed
    for (float radius : {0.0f, -1.0f, std::nanf(""), kInf}) {
        // Zero, negative, NaN and infinite radii are no error, but they reach neither add_band nor
        // build, even with the last argument false, which forces a build further down.
        EXPECT_FALSE(c.prepare_water_optics(w, eye, radius, ms(1), false));
        EXPECT_EQ(optics.bands, 0);
    }
    ASSERT_FALSE(c.prepare_water_optics(w, eye, 10.0f, ms(1), true));
    EXPECT_EQ(optics.bands, 1);
    EXPECT_EQ(optics.builds, 1);
    EXPECT_EQ(optics.last_band, (RowRange{28, 52}));  // 40 ± (10 + 2)
    // Covered out to beyond the radius: no rebuild.
    ASSERT_FALSE(c.prepare_water_optics(w, eye, 10.0f, ms(1), true));
    EXPECT_EQ(optics.builds, 1);
    ASSERT_FALSE(c.prepare_water_optics(w, eye, 10.0f, ms(1), false));
    // Same eye and radius as the skipped call: the last argument set to false is enough to build
    // again over covered water.
    EXPECT_EQ(optics.builds, 2);
    auto status = c.prepare_frame_water_optics(&w, eye, 10.0f, true, ms(1));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->uploaded);
    status = c.prepare_frame_water_optics(&w, eye, 10.0f, false, ms(1));
    ASSERT_TRUE(status);
    // The recording upload reports true on every call, so this false comes from the renderer,
    // which does not pass an upload on when the flag is off.
    EXPECT_FALSE(status->uploaded);
}

// The label is shared by every buffer made here, and writes_to searches by label, so two such
// buffers on one rig would have their writes mixed in one list.
gpu::Buffer buffer(ChunkRig& rig, std::uint64_t size) {
    gpu::BufferDescriptor d;
    d.label = "test buffer";
    d.size = size;
    d.usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst;
    return rig.gpu->device.create_buffer(d);
}

// Reads the fake device's whole event log in order. Events of other kinds make get_if return null
// and are skipped, and what remains is the offset and size of each write.
std::vector<std::pair<std::uint64_t, std::size_t>> writes_to(ChunkRig& rig, const std::string& label) {
    std::vector<std::pair<std::uint64_t, std::size_t>> out;
    for (const auto& e : rig.gpu->device.fake_events())
        if (const auto* w = std::get_if<gpu::fake::BufferWrite>(&e); w && w->label == label)
            out.emplace_back(w->offset, w->bytes.size());
    return out;
}

TEST(ChunkWater, WetnessInBatches) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const world::World w = make_world({0, 0, 0}, {16, 32, 16});
    c.set_chunk_shading(std::array<float, 3>{1.0f, 1.0f, 1.0f}, 0);
    ChunkRecord& r = c.store.records[c.store.get_or_insert({0, 0, 0})];
    r.water_only = false;
    r.dirty = false;
    // 640 bytes for 40 faces is 16 bytes a face. The first batch of 512 bytes therefore covers 32
    // faces, and the second call resumes at byte 512 with the last 8, or 128 bytes.
    r.wet_buffer = SizedBuffer{buffer(rig, 640), 640};
    r.wetness.faces.resize(40);
    r.wetness.values.assign(40, 0.25f);
    const defs::Weather settings;
    const sim::WeatherSample weather;
    c.update_wetness(w, settings, weather, {});  // a tight allowance: one batch
    c.update_wetness(w, settings, weather, {});
    EXPECT_EQ(writes_to(rig, "test buffer"),
              (std::vector<std::pair<std::uint64_t, std::size_t>>{{0, 512}, {512, 128}}));
    EXPECT_EQ(c.faces_updated, 40u);
    EXPECT_EQ(r.wetness.tick, 60);
    const WetnessStats stats = c.wetness_stats();
    EXPECT_EQ(stats.faces, 40u);
    // Forty times 0.25 sums to exactly 10, so the mean has no rounding error and can be compared
    // for equality.
    EXPECT_EQ(stats.mean, 0.25f);
    EXPECT_EQ(stats.max, 0.25f);
}

TEST(ChunkWater, ProbesDueEverySixtyTicks) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const world::World w = make_world({0, 0, 0}, {16, 32, 16});
    c.set_chunk_shading(std::nullopt, 100);
    ChunkRecord& r = c.store.records[c.store.get_or_insert({0, 0, 0})];
    r.water_scope = RowRange{0, 32};
    r.water_attributes = AttributeBuffer{{buffer(rig, 44), 44}, false};
    r.local_water.vertices.resize(20);  // twenty corners to probe
    // Due at the very tick that is current: a probe runs when the tick reaches its due tick, not
    // one later. The next is set 60 on, at 160, so 159 does nothing and 160 runs all twenty again.
    r.local_water.probe_due_tick = 100;
    c.refresh_water_probes(w, sim::WeatherSample{}, ms(10));
    EXPECT_EQ(c.probes_updated, 20u);
    EXPECT_EQ(r.local_water.probe_due_tick, 160u);
    // The refresh changes the attributes on the CPU side and marks them; the buffer was created
    // with the mark off.
    EXPECT_TRUE(r.water_attributes->upload_marked);
    c.set_chunk_shading(std::nullopt, 159);
    c.refresh_water_probes(w, sim::WeatherSample{}, ms(10));
    EXPECT_EQ(c.probes_updated, 20u);  // not due yet
    c.set_chunk_shading(std::nullopt, 160);
    c.refresh_water_probes(w, sim::WeatherSample{}, ms(10));
    EXPECT_EQ(c.probes_updated, 40u);
}

TEST(ChunkStats, EmptyAndPending) {
    ChunkRig rig;
    ChunkRenderer& c = *rig;
    const WetnessStats none = c.wetness_stats();
    EXPECT_EQ(none.faces, 0u);
    // With no faces the mean has to be 0, not the NaN of 0 / 0, which would fail this comparison.
    EXPECT_EQ(none.mean, 0.0f);
    EXPECT_EQ(none.max, 0.0f);
    EXPECT_EQ(c.water_surface_stats().vertices, 0u);
    EXPECT_EQ(c.water_surface_stats().mean, (std::array<float, 2>{0.0f, 0.0f}));
    c.view = ChunkView{at(8, 16, 8), 0.05f, 40.0f};
    unmeshed(c, {32, 0, 0});  // 23.5 away
    auto& attributes = c.store.records[0].local_water.attributes;
    attributes.resize(4);
    for (int i = 0; i < 4; ++i) attributes[i].surface = {0.25f * static_cast<float>(i), 1.0f, 0.0f, 0.0f};
    const WaterSurfaceStats surface = c.water_surface_stats();
    EXPECT_EQ(surface.vertices, 4u);
    // The first components are 0, 0.25, 0.5 and 0.75: 1.5 / 4 = 0.375. The second is 1 throughout.
    EXPECT_EQ(surface.mean, (std::array<float, 2>{0.375f, 1.0f}));
    unmeshed(c, {64, 0, 0});  // 55.5: just outside
    EXPECT_EQ(c.pending_chunks_in_range(), 1u);
    // A record kept only for its water has no terrain to mesh: its fresh
    // `dirty` never clears, and only its water work counts.
    const std::size_t pool = c.store.get_or_insert({0, 0, 16});
    ChunkRecord& water = c.store.records[pool];
    // The rest relies on how a new record starts out, so the test stops here if those defaults
    // change.
    ASSERT_TRUE(water.water_only && water.dirty);
    // The chunk is 16 − 8.5 = 7.5 away along z, well within 40. The extent gives its fresh
    // water_dirty something to mesh, which raises the count to 2.
    water.water_extent = RowRange{4, 6};
    EXPECT_EQ(c.pending_chunks_in_range(), 2u);
    water.water_dirty = false;
    EXPECT_EQ(c.pending_chunks_in_range(), 1u);
}

}  // namespace
}  // namespace tovek::render::chunk_readiness_test
