// The storm clouds' update on the recording backend: how many cells a frame
// builds from its budget, the extra cap and the learned cost; what a detail
// stream short of memory leaves drawn; and how the count falls back to the
// envelope for one frame and grows again.
#include "render/storm_clouds.hpp"

#include <gtest/gtest.h>

#include "chunk_test_support.hpp"
#include "render/instance_batches.hpp"
#include "render/weather/weather_visuals.hpp"
#include "weather_test_support.hpp"

namespace tovek::render::storm_clouds_test {
namespace {

using gpu::testing::GpuDevice;
using weather_test::at;

// n = 5: 25 grid cells, 4 of them coarse, and two top puffs per tornado.
defs::TornadoProfile wide_profile() {
    defs::TornadoProfile p;
    p.core_radius = 2.0f;
    p.ceiling = 60.0f;
    p.top_radius = 10.0f;
    p.supercell_radius = 100.0f;
    p.supercell_height = 20.0f;
    p.cloud_darkness = 0.6f;
    p.particle_size = 7.5f;
    return p;
}

sim::TornadoSample funnel(const world::Position& base, std::uint16_t profile) {
    sim::TornadoSample t;
    t.base = base;
    t.strength = 1.0f;
    t.core_radius = 2.0f;
    t.top_radius = 10.0f;
    t.height = 40.0f;
    t.taper = 1.0f;
    t.seed = 77;
    t.age_seconds = 12.0f;
    t.profile = profile;
    return t;
}

constexpr std::uint64_t kEnvelope = 4 + 2;  // per tornado
constexpr std::uint64_t kFull = 25 + 2;

struct StormRig : ::testing::Test {
    std::unique_ptr<GpuDevice> gpu = GpuDevice::open(gpu::BackendKind::Fake);
    os::ManualClock clock = weather_test::standing_clock();
    RetirementTally tally;
    std::vector<std::string> lines;
    ReportSink sink = [this](std::string_view l) { lines.emplace_back(l); };
    WeatherVisuals visuals;
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    // Model 5 for profile "a", model 6 for profile "b".
    std::vector<mesh::ChunkMesh> models = std::vector<mesh::ChunkMesh>(7, build_unit_cube());
    StormClouds storms;

    // A fresh device holding at most `budget` bytes, and fresh storms.
    void reopen(std::uint64_t budget) {
        gpu = GpuDevice::open(gpu::BackendKind::Fake, budget);
        ASSERT_TRUE(gpu);
        storms = StormClouds{};
    }

    void SetUp() override {
        ASSERT_TRUE(gpu);
        sample.clouds = 0.5f;
        defs::Weather w;
        w.seed = 4242;
        w.tornadoes["a"] = wide_profile();
        w.tornadoes["b"] = wide_profile();
        WeatherPresentation p = WeatherPresentation::of(w);
        p.tornado_models = {{0, 1, 5}, {0, 1, 6}};
        visuals.reset(std::move(p));
        visuals.world_bounds = world::WorldBounds{{-256, 0, -256}, {256, 32, 256}};
        visuals.tornadoes = {funnel(at({0, 4, 0}), 0), funnel(at({100, 4, 100}), 1)};
    }

    PrepareReport update(sim::Duration budget, std::uint64_t extra_cap) {
        StormFrame frame;
        frame.visuals = &visuals;
        frame.sample = &sample;
        frame.budget = budget;
        frame.buffer_limit = gpu->device.limits().max_buffer_size;
        frame.models = models;
        storms.extra_cap = extra_cap;
        auto r = storms.update(gpu->device, gpu->queue, frame, tally, clock, sink);
        EXPECT_TRUE(r) << r.error().text();
        return r ? *r : PrepareReport{};
    }

    const StormCloudSlots* slot(std::uint64_t model) const {
        for (const StormCloudSlots& s : storms.slots())
            if (s.model == model) return &s;
        return nullptr;
    }
    std::uint64_t detail_rows() const {
        std::uint64_t n = 0;
        for (const StormCloudSlots& s : storms.slots()) n += s.detail_rows;
        return n;
    }
};

TEST_F(StormRig, TheCellCountFollowsTheCostTheBudgetAndTheExtraCap) {
    const sim::Duration plenty = sim::Duration::from_seconds(1.0);
    ASSERT_EQ(storm_cell_count(visuals, 0.0), 2 * kEnvelope);
    ASSERT_EQ(storm_cell_count(visuals, 1.0), 2 * kFull);

    // No cost learned yet: the envelope alone, and a sample of it.
    const PrepareReport first = update(plenty, 1000);
    EXPECT_TRUE(first.ready);
    EXPECT_FALSE(first.out_of_memory);
    EXPECT_EQ(storms.last_built(), 2 * kEnvelope);
    EXPECT_TRUE(storms.cell_cost().present);
    EXPECT_EQ(detail_rows(), 0u);
    ASSERT_EQ(storms.slots().size(), 2u);
    EXPECT_GT(slot(5)->envelope_rows, 0u);

    // The standing clock teaches a cost of 1 ns a cell: the budget or the
    // cap, whichever is smaller, gives the cells beyond the envelope, and
    // the detail level's steps never exceed them.
    struct Case {
        sim::Duration budget;
        std::uint64_t cap;
        std::uint64_t built;
    };
    // 21 more cells are half the 42 fine ones: 10 of each grid's 21.
    for (const Case& c : {Case{plenty, 1000, 2 * kFull}, Case{plenty, 0, 2 * kEnvelope},
                          Case{sim::Duration::from_nanos(21), 1000, 2 * (kEnvelope + 10)},
                          Case{sim::Duration::from_nanos(1000), 21, 2 * (kEnvelope + 10)},
                          Case{sim::Duration{}, 1000, 2 * kEnvelope}}) {
        SCOPED_TRACE(std::to_string(std::uint64_t(c.budget.total_nanos())) + " ns, cap " + std::to_string(c.cap));
        const PrepareReport r = update(c.budget, c.cap);
        EXPECT_TRUE(r.ready);
        EXPECT_EQ(storms.last_built(), c.built);
        EXPECT_EQ(c.built > 2 * kEnvelope, detail_rows() > 0);
        EXPECT_EQ(slot(5)->detail_rows + slot(6)->detail_rows, detail_rows());
    }

    // No weather: nothing is built and nothing sampled.
    StormFrame none;
    none.buffer_limit = gpu->device.limits().max_buffer_size;
    none.models = models;
    ASSERT_TRUE(storms.update(gpu->device, gpu->queue, none, tally, clock, sink));
    EXPECT_EQ(storms.last_built(), 2 * kEnvelope);
    EXPECT_EQ(slot(5)->envelope_rows + slot(6)->envelope_rows + detail_rows(), 0u);
}

TEST_F(StormRig, ADetailStreamShortOfMemoryLeavesTheRestDrawnAndTheCountGrowsBackAfterOneFrame) {
    const sim::Duration plenty = sim::Duration::from_seconds(1.0);
    update(plenty, 1000);
    update(plenty, 1000);
    // One byte short of everything: the last buffer made, model 6's detail
    // stream, does not fit.
    const std::uint64_t everything = storms.gpu_bytes();
    const std::uint64_t detail_6 = slot(6)->detail.capacity();
    ASSERT_GT(detail_6, 0u);
    reopen(everything - 1);
    update(plenty, 1000);  // the envelope: models and envelope streams exist
    ASSERT_EQ(storms.last_built(), 2 * kEnvelope);

    const PrepareReport short_of_memory = update(plenty, 1000);
    EXPECT_TRUE(short_of_memory.out_of_memory);
    EXPECT_TRUE(short_of_memory.oversized);  // more than the envelope was asked for
    EXPECT_TRUE(short_of_memory.ready);      // the models and envelopes are drawn
    EXPECT_EQ(slot(6)->detail_rows, 0u);
    EXPECT_GT(slot(6)->envelope_rows, 0u);
    // Model 5's detail was uploaded and is drawn this frame.
    EXPECT_GT(slot(5)->detail_rows, 0u);
    EXPECT_TRUE(slot(5)->detail.has_buffer());
    // The cells were built and timed all the same.
    EXPECT_EQ(storms.last_built(), 2 * kFull);

    // The next frame starts from the envelope ...
    const PrepareReport after = update(plenty, 1000);
    EXPECT_FALSE(after.out_of_memory);
    EXPECT_EQ(storms.last_built(), 2 * kEnvelope);
    EXPECT_EQ(detail_rows(), 0u);
    // ... and the one after that, with no shortage between, grows through
    // the extra cap again (half the detail fits model 6's room).
    const PrepareReport grown = update(plenty, 21);
    EXPECT_FALSE(grown.out_of_memory);
    EXPECT_EQ(storms.last_built(), 2 * (kEnvelope + 10));
    EXPECT_GT(slot(5)->detail_rows, 0u);
    EXPECT_GT(slot(6)->detail_rows, 0u);
    EXPECT_LT(slot(6)->detail.capacity(), detail_6);
}

TEST_F(StormRig, AShortageGivesBackOnlyTheModelsLeftWithoutRows) {
    const sim::Duration plenty = sim::Duration::from_seconds(1.0);
    update(plenty, 1000);
    // No room beyond the envelope of both models.
    reopen(storms.gpu_bytes());
    update(plenty, 1000);
    ASSERT_EQ(storms.slots().size(), 2u);
    const std::uint64_t before = storms.gpu_bytes();
    const std::uint64_t model_5 = slot(5)->mesh.vertex_capacity() + slot(5)->mesh.index_capacity() +
                                  slot(5)->envelope.capacity() + slot(5)->detail.capacity();
    ASSERT_GT(model_5, 0u);

    // Only the tornado of model 6 is left, and its detail stream runs short.
    visuals.tornadoes = {funnel(at({100, 4, 100}), 1)};
    const std::uint64_t retiring = tally.retiring();
    const PrepareReport r = update(plenty, 1000);
    EXPECT_TRUE(r.out_of_memory);
    ASSERT_EQ(storms.slots().size(), 1u);
    EXPECT_EQ(storms.slots()[0].model, 6u);
    EXPECT_GT(storms.slots()[0].envelope_rows, 0u);
    EXPECT_EQ(r.freed, model_5);
    EXPECT_EQ(tally.retiring() - retiring, model_5);
    EXPECT_EQ(storms.gpu_bytes(), before - model_5);
    EXPECT_EQ(storms.rows().entries.size(), 1u);
}

TEST_F(StormRig, ABudgetOfWholeCellsAtTheLearnedCostAffordsEveryOneOfThem) {
    // One tornado: 6 envelope cells and 21 fine ones. A clock that moves at
    // every reading teaches a cost that is no round number of nanoseconds;
    // 21 cells' worth of it buys all 21, not 20 by a rounding in seconds.
    visuals.tornadoes = {funnel(at({0, 4, 0}), 0)};
    weather_test::SteppingClock stepping{std::chrono::microseconds(2)};
    StormFrame frame;
    frame.visuals = &visuals;
    frame.sample = &sample;
    frame.budget = sim::Duration::from_seconds(1.0);
    frame.buffer_limit = gpu->device.limits().max_buffer_size;
    frame.models = models;
    ASSERT_TRUE(storms.update(gpu->device, gpu->queue, frame, tally, stepping, sink));
    ASSERT_EQ(storms.last_built(), kEnvelope);
    const core::u128 cell = sim::seconds_to_duration_min1(storms.cell_cost()).total_nanos();
    ASSERT_GT(cell, 1u);
    frame.budget = sim::Duration::from_nanos(21 * cell);
    ASSERT_TRUE(storms.update(gpu->device, gpu->queue, frame, tally, stepping, sink));
    EXPECT_EQ(storms.last_built(), kFull);
}

}  // namespace
}  // namespace tovek::render::storm_clouds_test
