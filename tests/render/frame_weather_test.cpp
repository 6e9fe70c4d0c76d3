// The frame's weather phases on the recording backend: rain rows inside the
// window's budget, none once the deadline has passed, lightning and the sun
// whatever the budget; the learned costs and the trace line's keys.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "render/frame.hpp"
#include "render/frame_state.hpp"
#include "render/frame_weather.hpp"
#include "startup_fixture.hpp"
#include "weather_test_support.hpp"

namespace tovek::render {
namespace {

using weather_test::at;

struct WeatherPhasesFixture : ::testing::Test {
    testing::Started started = testing::start(gpu::BackendKind::Fake, 64, 48);
    WeatherVisuals visuals;
    sim::WeatherSample sample = weather_test::rain_sample(1.0f);
    std::vector<mesh::ChunkMesh> models{build_unit_cube(), build_unit_cube(), build_unit_cube(),
                                        build_unit_cube()};
    FrameRequest request;
    const FrameFlags shown{true, true, false, false};
    os::ManualClock clock = weather_test::standing_clock();

    void SetUp() override {
        ASSERT_TRUE(started.renderer) << started.error;
        started.renderer->clock = &clock;
        WeatherPresentation p = weather_test::rainy_presentation();
        defs::Storm storm;
        storm.height = 30.0f;
        storm.bolt_width = 0.2f;
        storm.flash = 1.0f;
        p.weather.storm = storm;
        defs::Daylight daylight;
        daylight.sun_degrees = 5.0f;
        daylight.moon_degrees = 5.0f;
        p.weather.daylight = daylight;
        p.drop = WeatherModel{0, {}, 1.0f};
        p.splash = WeatherModel{1, {}, 1.0f};
        p.lightning = WeatherModel{2, {}, 1.0f};
        p.celestial = std::pair{WeatherModel{3, {}, 1.0f}, WeatherModel{3, {}, 1.0f}};
        visuals.reset(std::move(p));
        visuals.world_bounds = world::WorldBounds{{-64, 0, -64}, {64, 64, 64}};
        for (int i = 0; i < 50; ++i) {
            RainDrop d;
            d.position = d.previous = at({i % 10 - 5, 10, 5 + i / 10});
            d.velocity = {0.0f, -12.0f, 0.0f};
            visuals.drops.push_back(d);
        }
        visuals.strike = LightningStrike{at({3, 4, 20}), 1, 17, 1.0f, StrikeKind::Ground, 0.0f};
        sample.daylight_present = true;
        sample.daylight.sun = {0.0f, 0.6f, 0.8f};
        sample.daylight.sun_fade = 1.0f;
        request.eye = at({0, 8, 0});
        request.weather_visuals = &visuals;
        request.weather_sample = &sample;
        request.weather_offered = sim::Duration::from_seconds(0.02);
    }

    WeatherPhaseReport run(os::MonotonicTime deadline) {
        Renderer& r = *started.renderer;
        FrameState& f = *r.frame;
        for (TintedBatches* b : {&f.celestial, &f.lightning}) b->begin_frame();
        f.rain.begin_frame();
        request.weather_deadline = deadline;
        // Frames 0.6 s apart: the planning may rise every second frame.
        clock.advance(std::chrono::milliseconds(600));
        // The frame's world preparation plans the weather before the frame.
        if (request.weather_visuals) plan_local_storms(r, *request.weather_visuals, models, request.weather_offered);
        auto report = run_weather_phases(r, request, shown, ViewFrustum{}.planes /* zero planes hold every point */, models, false);
        EXPECT_TRUE(report) << report.error().text();
        return report ? *report : WeatherPhaseReport{};
    }
};

TEST_F(WeatherPhasesFixture, RainGrowsWithinTheWindowAndStopsPastTheDeadline) {
    Renderer& r = *started.renderer;
    FrameState& f = *r.frame;
    run(r.clock->now_monotonic() + std::chrono::seconds(5));
    // The first frame knows no cost per drop: one drop, to learn it.
    EXPECT_EQ(f.rain.row_count(), 1u);
    EXPECT_EQ(f.lightning.row_count(), 40u);
    EXPECT_EQ(f.celestial.row_count(), 1u);  // the moon is below the horizon's zero intensity
    EXPECT_TRUE(f.required_cost.present);
    for (int i = 0; i < 8; ++i) run(r.clock->now_monotonic() + std::chrono::seconds(5));
    EXPECT_GT(f.rain.row_count(), 1u);
    EXPECT_LE(f.rain.row_count(), 50u);
    EXPECT_EQ(f.weather.record.rain_visible, f.weather.record.rain_visited);

    // A deadline already past: a zero window, no rain; bolt and sun still drawn.
    run(r.clock->now_monotonic());
    EXPECT_EQ(f.weather.record.window, sim::Duration{});
    EXPECT_EQ(f.weather.record.optional, sim::Duration{});
    EXPECT_EQ(f.rain.row_count(), 0u);
    EXPECT_EQ(f.lightning.row_count(), 40u);
    EXPECT_EQ(f.celestial.row_count(), 1u);

    // Without weather shown nothing is drawn.
    request.weather_visuals = nullptr;
    run(r.clock->now_monotonic() + std::chrono::seconds(5));
    EXPECT_EQ(f.rain.row_count() + f.lightning.row_count() + f.celestial.row_count(), 0u);
}

TEST_F(WeatherPhasesFixture, RainIsDrawnWhenTheFramesTailOutrunsTheDeadline) {
    // A renderer whose drawing after the weather takes longer than the time
    // left to the deadline (a software rasteriser): the frame is late
    // whatever the weather does, and the rain still gets the time the frame
    // offers it, learns its cost and grows.
    Renderer& r = *started.renderer;
    FrameState& f = *r.frame;
    request.weather_offered = sim::Duration::from_nanos(2'000'000);
    std::uint64_t most = 0;
    for (int i = 0; i < 12; ++i) {
        f.frame_tail_cost = {};
        f.frame_tail_cost.observe(0.020);
        // 12 ms to the deadline once `run` has moved the clock on.
        run(r.clock->now_monotonic() + std::chrono::milliseconds(600 + 12));
        EXPECT_GT(f.weather.record.window, sim::Duration{});
        most = std::max<std::uint64_t>(most, f.rain.row_count());
    }
    EXPECT_TRUE(f.weather.rain.drop_cost.present);
    EXPECT_GT(most, 1u);
    EXPECT_GT(f.rain.row_count(), 0u);
}

TEST_F(WeatherPhasesFixture, TheDropCostIsLearnedFromTheDropsNotFromTheirUpload) {
    // A clock that moves on at every reading: the upload's readings take
    // time whatever the drop count, the drops' own a step each. The cost
    // per drop is what the drops take; counted with the upload, one drop
    // would cost as much as many and a thin rain would stay thin.
    Renderer& r = *started.renderer;
    FrameState& f = *r.frame;
    weather_test::SteppingClock stepping(std::chrono::microseconds(1));
    r.clock = &stepping;
    visuals.drops.resize(4);
    for (int i = 0; i < 20; ++i) {
        for (TintedBatches* b : {&f.celestial, &f.lightning}) b->begin_frame();
        f.rain.begin_frame();
        stepping.advance(std::chrono::milliseconds(600));
        request.weather_deadline = stepping.now_monotonic() + std::chrono::seconds(5);
        plan_local_storms(r, visuals, models, request.weather_offered);
        ASSERT_TRUE(run_weather_phases(r, request, shown, ViewFrustum{}.planes, models, false));
    }
    ASSERT_TRUE(f.weather.rain.drop_cost.present);
    EXPECT_EQ(f.rain.row_count(), 4u);
    // The rain's used time counts its upload; what the drop cost learned
    // from is the drops' own time, a step or so a drop.
    EXPECT_LT(f.weather.rain.last_build_time, f.rain_used);
    const double per_drop = f.weather.rain.drop_cost.mean;
    EXPECT_LE(per_drop, 2e-6) << "learned " << per_drop * 1e6 << " us a drop";
}

TEST_F(WeatherPhasesFixture, CameraLightComesFromTheVisuals) {
    // A fresh strike of energy 1 with storm flash 1, the eye in the open:
    // flash 1; with clouds the glow sits in the cloud layer, amount 3.
    defs::Clouds clouds;
    clouds.height = 80.0f;
    clouds.span = 64.0f;
    clouds.size = {8.0f, 3.0f, 8.0f};
    visuals.presentation->weather.clouds = clouds;
    request.weather = FrameWeather{};
    place_weather_light(request);
    EXPECT_FLOAT_EQ(request.weather->flash, 1.0f);
    EXPECT_FLOAT_EQ(request.weather->cloud_glow_origin[3], 3.0f);
    EXPECT_GT(request.weather->cloud_glow_radius[0], 0.0f);
    EXPECT_FLOAT_EQ(request.weather->haze_height, (80.0f - 64.0f) * 0.5f);
    visuals.strike.reset();
    place_weather_light(request);
    EXPECT_EQ(request.weather->flash, 0.0f);
    EXPECT_EQ(request.weather->cloud_glow_origin, (Vec4{}));
}

// A tornado's storm cloud over frames 0.6 s apart on a clock that moves at
// every reading: the first frames draw the envelope and learn its cost per
// cell; once two one-second windows have passed the plan affords detail,
// the cells built are the envelope plus exactly what the plan counted, and
// the trace line reports them.
TEST_F(WeatherPhasesFixture, TheStormCloudGetsItsDetailOnceThePlanHasLearnedItsCost) {
    weather_test::SteppingClock stepping(std::chrono::microseconds(20));
    Renderer& r = *started.renderer;
    r.clock = &stepping;
    FrameState& f = *r.frame;
    defs::Weather weather;
    weather.seed = 4242;
    defs::TornadoProfile profile;
    profile.core_radius = 2.0f;
    profile.ceiling = 60.0f;
    profile.top_radius = 10.0f;
    profile.supercell_radius = 100.0f;  // a 5 × 5 grid: 6 envelope cells, 27 in all
    profile.supercell_height = 20.0f;
    profile.cloud_darkness = 0.6f;
    profile.particle_size = 7.5f;
    weather.tornadoes["a"] = profile;
    WeatherPresentation p = WeatherPresentation::of(weather);
    p.tornado_models = {{0, 0, 3}};
    WeatherVisuals storm;
    storm.reset(std::move(p));
    storm.world_bounds = world::WorldBounds{{-256, 0, -256}, {256, 64, 256}};
    sim::TornadoSample funnel;
    funnel.base = at({20, 4, 20});
    funnel.strength = 1.0f;
    funnel.core_radius = 2.0f;
    funnel.top_radius = 10.0f;
    funnel.height = 40.0f;
    funnel.taper = 1.0f;
    funnel.seed = 77;
    storm.tornadoes = {funnel};
    sample.clouds = 0.5f;
    request.weather_visuals = &storm;
    request.weather_offered = sim::Duration::from_seconds(0.05);
    const std::uint64_t base = storm_cell_count(storm, 0.0);
    ASSERT_EQ(base, 6u);
    ASSERT_EQ(storm_cell_count(storm, 1.0), 27u);

    const StormClouds& clouds = f.weather.storms;
    const WeatherPlan& plan = f.weather.plan;
    auto frame = [&] {
        stepping.advance(std::chrono::milliseconds(600));
        f.rain.begin_frame();
        for (TintedBatches* b : {&f.celestial, &f.lightning}) b->begin_frame();
        request.weather_deadline = stepping.now_monotonic() + std::chrono::seconds(1);
        plan_local_storms(r, storm, models, request.weather_offered);
        auto report = run_weather_phases(r, request, shown, ViewFrustum{}.planes, models, false);
        ASSERT_TRUE(report) << report.error().text();
    };
    frame();
    EXPECT_EQ(clouds.last_built(), base);
    EXPECT_TRUE(clouds.cell_cost().present);
    // Within the first two windows the plan holds the envelope.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(plan.cloud_planned, 0u);
        EXPECT_EQ(clouds.last_built(), base);
    }
    EXPECT_TRUE(plan.cloud_cost.present);
    EXPECT_GT(plan.cloud_raw, 0u);
    std::uint64_t most = 0;
    for (int i = 0; i < 6; ++i) {
        frame();
        SCOPED_TRACE(i);
        EXPECT_EQ(clouds.last_built(), base + plan.cloud_planned);
        EXPECT_EQ(clouds.extra_cap, plan.cloud_planned);
        most = std::max(most, plan.cloud_planned);
    }
    EXPECT_GT(most, 0u);
    EXPECT_GT(plan.cloud_planned, 0u);
    EXPECT_GT(plan.cloud_reserved, sim::Duration{});
    ASSERT_EQ(clouds.slots().size(), 1u);
    EXPECT_GT(clouds.slots()[0].detail_rows, 0u);

    const std::string line = renderer_trace_line(f.weather, {f.cloud_used, f.tornado_used, f.rain_used}, 0, 0,
                                                 request.weather_offered, {});
    auto value = [&](const std::string& key) {
        const auto at = line.find(" " + key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? 0ull : std::stoull(line.substr(at + key.size() + 2));
    };
    EXPECT_EQ(value("cloud_planned"), plan.cloud_planned);
    EXPECT_GT(value("cloud_raw"), 0u);
    EXPECT_GT(value("cloud_reserved_us"), 0u);
}

TEST(RendererTrace, KeysInOrder) {
    FrameWeatherState w;
    w.record.window = sim::Duration::from_nanos(2'500'999);
    w.record.tornado_density = 0.25;
    w.record.rain_visited = 7;
    w.record.rain_visible = 5;
    w.plan.rain_planned = 9;
    const auto t0 = os::MonotonicTime{std::chrono::seconds(1)};
    w.mark(FrameMark::Start, t0);
    w.mark(FrameMark::AcquireStart, t0 + std::chrono::microseconds(1500));
    w.mark(FrameMark::AcquireEnd, t0 + std::chrono::microseconds(1400));  // before its start: 0
    w.mark(FrameMark::Encoded, t0 + std::chrono::microseconds(2000));
    w.mark(FrameMark::Submitted, t0 + std::chrono::microseconds(2100));
    w.mark(FrameMark::Presented, t0 + std::chrono::microseconds(4100));
    const std::string line =
        renderer_trace_line(w, {sim::Duration{}, sim::Duration::from_nanos(3000), sim::Duration::from_nanos(1999)}, 1234,
                            11, sim::Duration::from_nanos(4'000'000), sim::Duration::from_nanos(999));
    EXPECT_EQ(line,
              "renderer_trace prepare_us=1500 acquire_us=0 encode_us=600 submit_us=100 present_us=2000 "
              "triangles=1234 tornado_density=0.250 rain_instances=11 weather_offered_us=0 weather_reserved_us=0 "
              "weather_budget_us=4000 weather_window_us=2500 weather_optional_funded_us=0 "
              "weather_required_estimate_us=0 weather_required_used_us=0 weather_tail_estimate_us=0 "
              "weather_tail_used_us=0 weather_used_us=4 cloud_offered_us=0 cloud_raw=0 cloud_planned=0 "
              "cloud_reserved_us=0 cloud_used_us=0 tornado_offered_us=0 tornado_raw=0.000 tornado_planned=0.000 "
              "tornado_reserved_us=0 tornado_used_us=3 rain_offered_us=0 rain_raw=0 rain_planned=9 "
              "rain_reserved_us=0 rain_used_us=1 rain_visited=7 rain_visible=5\n");
}

}  // namespace
}  // namespace tovek::render

namespace tovek::render {
namespace {

TEST(CoverageDrop, LineNamesDemandSupportAndReadiness) {
    ChunkReadiness r;
    r.chunks = 12;
    r.optically_ready_chunks = 9;
    r.budget_limited = true;
    r.cpu_far = 96.5f;
    r.geometry_far = 64.0f;
    r.optical_far = 0.1f;
    r.meshes_ready = true;
    const world::Position eye{{3, 40, -2}, {0.5f, 0.0f, 0.25f}};
    EXPECT_EQ(coverage_drop_line(480.0f, 63.5f, true, eye, r),
              "coverage_drop demand=480.0 supported=63.5 world_visible=true eye=Position { cell: [3, 40, -2], "
              "offset: [0.5, 0.0, 0.25] } chunks=[12, 9] dynamic_wait=false budget_limited=true cpu_far=96.5 "
              "geometry_far=64.0 optical_far=0.1 optical_ready=false meshes_ready=true nearest_gap=None\n");
}

}  // namespace
}  // namespace tovek::render
