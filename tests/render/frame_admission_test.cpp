// Whole frames on the recording backend whose weather-time uploads run out
// of GPU memory: a water ribbon, rain or sun-and-moon upload that is refused
// raises memory pressure before the particles are made, the frame counts one
// admission and gives its dynamic buffers back; a refusal before the funnel
// is built halves the funnel's detail for the frames that follow. Funnels
// and storm cells behind the eye are not built, and a horde of them is
// built only up to the frame's bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "chunk_test_support.hpp"
#include "platform/gpu/device.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame.hpp"
#include "render/frame_weather.hpp"
#include "render/frame_state.hpp"
#include "render/particle_effects.hpp"
#include "render/weather/funnel_selection.hpp"
#include "render/weather/storm_selection.hpp"
#include "render/weather/tornado_geometry.hpp"
#include "render/weather/weather_visuals.hpp"
#include "startup_fixture.hpp"
#include "weather_test_support.hpp"

namespace tovek::render::frame_admission_test {
namespace {

using test::at;

// A presentation's model table of white cubes with nothing to place: the
// weather's keys and the particles index it.
struct CubeTable final : FrameModels {
    std::vector<mesh::ChunkMesh> table{build_unit_cube(), build_unit_cube(), build_unit_cube(), build_unit_cube()};
    std::span<const mesh::ChunkMesh> models() const override { return table; }
    void build_model_instances(ModelLists, const ApplicationAtlas&, const FrustumPlanes&,
                               const world::Position&) override {}
};

constexpr std::uint32_t kTick = 1280;
// The floating particle's tint, which no weather row carries.
constexpr std::array<float, 4> kChipTint{0.25f, 0.5f, 0.75f, 0.0f};

// Whether a "model placements" write after event `from` holds the
// particle's row: its tint and its place 3.5 cells ahead of the eye's cell
// centre.
bool particle_uploaded(const gpu::Device& device, std::size_t from) {
    const auto& events = device.fake_events();
    for (std::size_t i = from; i < events.size(); ++i) {
        const auto* w = std::get_if<gpu::fake::BufferWrite>(&events[i]);
        if (!w || w->label != "model placements" || w->bytes.size() % sizeof(TintedModelInstance) != 0) continue;
        for (std::size_t at = 0; at < w->bytes.size(); at += sizeof(TintedModelInstance)) {
            TintedModelInstance row;
            std::memcpy(&row, w->bytes.data() + at, sizeof row);
            if (row.tint == kChipTint && row.model.row_x[3] == 0.5f && row.model.row_y[3] == 0.5f &&
                row.model.row_z[3] == -3.5f)
                return true;
        }
    }
    return false;
}

// How many instance batches the frames submitted after event `from` drew:
// the "model placements" buffers their passes bound.
std::size_t batches_drawn(const gpu::Device& device, std::size_t from) {
    std::size_t n = 0;
    const auto& events = device.fake_events();
    for (std::size_t i = from; i < events.size(); ++i) {
        const auto* s = std::get_if<gpu::fake::Submission>(&events[i]);
        if (!s || s->label != "Tovek frame") continue;
        for (const auto& c : s->commands) {
            const auto* v = std::get_if<gpu::cmd::SetVertexBuffer>(&c);
            n += v && v->buffer.label() == "model placements" ? 1 : 0;
        }
    }
    return n;
}

// A 32-cell world with a floor below y = 4 and a pool on it, seen from
// (16, 8, 30) looking along -z: a water ribbon falls in front of the eye,
// the sun stands ahead, one particle floats before the eye, and, when asked
// for, rain falls around the ribbon, a bolt strikes and a funnel turns
// behind it.
struct WeatherFrame {
    testing::Started started = testing::start(gpu::BackendKind::Fake, 64, 48);
    os::ManualClock clock = weather_test::standing_clock();
    world::World world = test::make_world({0, 0, 0}, {32, 32, 32});
    WeatherVisuals visuals;
    sim::WeatherSample sample = weather_test::rain_sample(1.0f);
    CubeTable models;
    ParticleEffects particles{clock};
    std::vector<protocol::WaterFlow> flows;
    FrameRequest request;
    std::chrono::milliseconds step{16};  // between frames

    WeatherFrame(bool with_rain, bool with_bolt, bool with_funnel) {
        EXPECT_TRUE(started.renderer) << started.error;
        if (!started.renderer) return;
        Renderer& r = *started.renderer;
        r.clock = &clock;
        replace_application_atlas(r, std::vector<ModelExtent>(models.table.size()), models.table);
        for (std::int64_t x = 0; x < 32; ++x)
            for (std::int64_t z = 0; z < 32; ++z)
                for (std::int64_t y = 0; y < 4; ++y) test::put(world, {x, y, z});
        // A pool ahead of the eye, whose columns the water optics cover.
        for (std::uint64_t x = 14; x < 18; ++x)
            for (std::uint64_t z = 20; z < 24; ++z) test::water(world, x, z, 4, 6 * 256);
        world.refresh_water_summary();
        r.chunks->reset_world(world, 1);
        for (int i = 0; i < 200; ++i) {
            // Water is meshed over pages whose optics tables are uploaded.
            EXPECT_TRUE(r.chunks->prepare_frame_water_optics(&world, at(16, 8, 30), 64.0f, true, sim::Duration::max()));
            r.chunks->mesh_chunks(world, at(16, 8, 30), 1.0f, 64.0f, sim::Duration::max());
            if (r.chunks->pending_chunks_in_range() == 0) break;
        }
        EXPECT_EQ(r.chunks->pending_chunks_in_range(), 0u);

        defs::Weather weather;
        weather.seed = 99;
        weather.rain = weather_test::rain_settings();
        defs::Storm storm;
        storm.height = 30.0f;
        storm.bolt_width = 0.2f;
        storm.flash = 1.0f;
        weather.storm = storm;
        defs::Daylight daylight;
        daylight.sun_degrees = 5.0f;
        daylight.moon_degrees = 5.0f;
        weather.daylight = daylight;
        defs::TornadoProfile profile;
        profile.core_radius = 2.0f;
        profile.ceiling = 30.0f;
        profile.top_radius = 6.0f;
        profile.cloud_darkness = 0.0f;
        profile.particle_size = 3.0f;
        weather.tornadoes["a"] = profile;
        WeatherPresentation p = WeatherPresentation::of(weather);
        p.drop = WeatherModel{0, {}, 1.0f};
        p.splash = WeatherModel{1, {}, 1.0f};
        p.lightning = WeatherModel{2, {}, 1.0f};
        p.celestial = std::pair{WeatherModel{3, {}, 1.0f}, WeatherModel{3, {}, 1.0f}};
        p.tornado_models = {{0, 0, 0}};
        visuals.reset(std::move(p));
        visuals.world_bounds = world.bounds;
        if (with_rain) {
            for (int i = 0; i < 50; ++i) {
                RainDrop d;
                d.position = d.previous = at(11 + i % 10, 14, 20 + i / 10);
                d.velocity = {0.0f, -12.0f, 0.0f};
                visuals.drops.push_back(d);
            }
        }
        if (with_bolt) visuals.strike = LightningStrike{at(20, 4, 10), 1, 17, 1.0f, StrikeKind::Ground, 0.0f};
        if (with_funnel) {
            sim::TornadoSample funnel;
            funnel.base = at(16, 4, 8);
            funnel.strength = 1.0f;
            funnel.core_radius = 2.0f;
            funnel.top_radius = 6.0f;
            funnel.height = 20.0f;
            funnel.taper = 1.0f;
            funnel.seed = 77;
            visuals.tornadoes = {funnel};
            visuals.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}};
        }
        sample.daylight_present = true;
        sample.daylight.sun = {0.0f, 0.6f, -0.8f};
        sample.daylight.sun_fade = 1.0f;

        protocol::WaterFlow f;
        f.source = world::Position{{16, 20, 16}, {0.0f, 0.0f, 0.5f}};
        f.landing = world::Position{{16, 4, 16}, {0.5f, 0.0f, 0.5f}};
        f.start_tick = kTick - 10;
        f.flow = 1.0f;
        f.gravity = 32.0f;
        f.direction = 0;
        f.color = {200, 40, 30};
        f.opacity = 255;
        flows = {f};

        EffectParticle chip;
        chip.position = chip.previous_position = at(16, 8, 26);
        chip.size = 0.3f;
        chip.lifetime = 1000.0f;
        chip.tint = {kChipTint[0], kChipTint[1], kChipTint[2]};
        particles.view_radius = 50.0f;
        particles.particles = {chip};

        request.eye = at(16, 8, 30);
        request.forward = {0.0f, 0.0f, -1.0f};
        request.fov_degrees = 60.0f;
        request.draw_distance = 64.0f;
        request.world = &world;
        request.presentation = true;
        request.environment = FrameEnvironment{};
        request.weather = FrameWeather{};
        request.weather_visuals = &visuals;
        request.weather_sample = &sample;
        request.weather_offered = sim::Duration::from_seconds(1.0);
        request.chunk_allowance = sim::Duration::max();
        request.particles = &particles;
        request.water_flows = flows;
        request.tick = kTick;
    }

    Renderer& r() { return *started.renderer; }
    FrameState& f() { return *started.renderer->frame; }

    // One frame, `step` after the last: presented or not.
    bool frame() {
        clock.advance(step);
        request.weather_deadline = clock.now_monotonic() + std::chrono::seconds(1);
        draw2d::InterfaceGeometry interface;
        interface.vertices.resize(6);
        // The frame's world preparation plans the weather before the frame.
        if (request.weather_visuals)
            plan_local_storms(r(), *request.weather_visuals, r().atlas.pixels, request.weather_offered);
        auto result = render_frame(r(), request, &models, interface);
        EXPECT_TRUE(result) << result.error().text();
        return result && *result;
    }

    // Frames until everything is on the GPU and a frame was presented.
    void settle() {
        bool presented = false;
        for (int i = 0; i < 8; ++i) presented = frame();
        ASSERT_TRUE(presented);
        ASSERT_FALSE(r().chunks->memory_pressure);
    }
};

// One refused upload in the weather phases, by the upload it hits: the
// frame raises memory pressure before the particles (so the one live
// particle is not drawn), counts one admission, gives every dynamic buffer
// back and is still presented, since nothing it waits for is missing. The
// next frame draws no rain, sun or particle while the pressure lasts.
TEST(FrameAdmission, ARefusedWeatherTimeUploadAdmitsMemoryBeforeTheParticles) {
    struct Row {
        const char* name;
        // Rain and a bolt, or neither: the refused "model placements" must
        // be the first buffer of that label the frame writes or creates.
        bool rain_and_bolt;
        std::function<void(WeatherFrame&)> refuse;
    };
    const Row rows[] = {
        {"water transport", true,
         [](WeatherFrame& w) {
             (void)w.f().water_transport.release(w.r().chunks->dynamic_tally);
             w.r().device.test_hooks().errors_by_label["completed water transport"] = {gpu::ErrorFilter::OutOfMemory};
         }},
        // The rain's batches are the first instance batches the frame
        // uploads, so the rain's new buffer meets the refusal first.
        {"rain", true,
         [](WeatherFrame& w) {
             (void)w.f().rain.release(w.r().chunks->dynamic_tally);
             w.r().device.test_hooks().errors_by_label["model placements"] = {gpu::ErrorFilter::OutOfMemory};
         }},
        // No rain and no bolt: the sun's new buffer is the frame's first
        // "model placements".
        {"sun and moon", false,
         [](WeatherFrame& w) {
             (void)w.f().celestial.release(w.r().chunks->dynamic_tally);
             w.r().device.test_hooks().errors_by_label["model placements"] = {gpu::ErrorFilter::OutOfMemory};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WeatherFrame w(row.rain_and_bolt, row.rain_and_bolt, false);
        ASSERT_TRUE(w.started.renderer);
        w.settle();
        FrameState& f = w.f();
        ChunkRenderer& c = *w.r().chunks;
        // Everything the frame draws is there before the refusal.
        ASSERT_GT(f.water_transport.gpu_bytes(), 0u);
        ASSERT_EQ(f.particles.row_count(), 1u);
        ASSERT_TRUE(particle_uploaded(w.r().device, 0));
        ASSERT_GT(batches_drawn(w.r().device, 0), 0u);
        ASSERT_EQ(f.celestial.row_count(), 1u);
        if (row.rain_and_bolt) {
            ASSERT_GT(f.rain.row_count(), 0u);
            ASSERT_GT(f.lightning.gpu_bytes(), 0u);
        }
        const std::uint64_t events = c.admission_events;
        const std::size_t seen = w.r().device.fake_events().size();

        row.refuse(w);
        EXPECT_TRUE(w.frame()) << "the frame waits for none of these uploads";
        EXPECT_TRUE(w.r().device.test_hooks().errors_by_label.empty()) << "the refusal was raised";
        EXPECT_TRUE(c.memory_pressure);
        EXPECT_EQ(c.admission_events, events + 1);
        EXPECT_FALSE(particle_uploaded(w.r().device, seen)) << "no particles once the pressure is up";
        EXPECT_EQ(batches_drawn(w.r().device, seen), 0u) << "the batches uploaded before the admission went back";
        EXPECT_EQ(f.gpu_bytes(), 0u) << "the dynamic buffers are given back";

        // Under the pressure: no rain, sun or particle; the bolt still.
        EXPECT_TRUE(w.frame());
        EXPECT_TRUE(c.memory_pressure);
        EXPECT_EQ(f.rain.row_count(), 0u);
        EXPECT_EQ(f.celestial.row_count(), 0u);
        EXPECT_EQ(f.particles.row_count(), 0u);
        EXPECT_EQ(f.lightning.row_count() > 0, row.rain_and_bolt);
    }
}

// The same admission when the surface then gives no texture: the frame is
// not presented and still gives its dynamic buffers back; the next frame
// uploads them again and is presented.
TEST(FrameAdmission, AnAdmittedFrameWithoutASurfaceStillGivesTheBuffersBack) {
    WeatherFrame w(true, true, false);
    ASSERT_TRUE(w.started.renderer);
    w.settle();
    ChunkRenderer& c = *w.r().chunks;
    const std::uint64_t events = c.admission_events;
    (void)w.f().rain.release(c.dynamic_tally);
    gpu::TestHooks& hooks = w.r().device.test_hooks();
    hooks.errors_by_label["model placements"] = {gpu::ErrorFilter::OutOfMemory};
    hooks.acquire_outcomes.push_back({gpu::AcquireStatus::Timeout});
    EXPECT_FALSE(w.frame());
    EXPECT_TRUE(hooks.errors_by_label.empty() && hooks.acquire_outcomes.empty());
    EXPECT_TRUE(c.memory_pressure);
    EXPECT_EQ(c.admission_events, events + 1);
    EXPECT_EQ(w.f().gpu_bytes(), 0u);
    EXPECT_TRUE(w.frame());
    EXPECT_GT(w.f().gpu_bytes(), 0u);
}

// A refused water ribbon upload comes before the funnel is built: the
// funnel built in that frame above its smallest detail is given back, its
// detail capped at half the density it was built at, and the frame, which
// waits for the funnel, is not presented. The next frames draw it at no
// more than that cap: fewer triangles than it had at the refused frame.
TEST(FrameAdmission, AnEarlierRefusedUploadHalvesTheFunnelsDetail) {
    struct Row {
        const char* name;
        std::function<void(WeatherFrame&)> refuse;
    };
    const Row rows[] = {
        {"water transport",
         [](WeatherFrame& w) {
             (void)w.f().water_transport.release(w.r().chunks->dynamic_tally);
             w.r().device.test_hooks().errors_by_label["completed water transport"] = {gpu::ErrorFilter::OutOfMemory};
         }},
        // A pool column rises: the water optics tables are built again into
        // the second atlas pair, whose column atlas is made anew.
        {"coverage",
         [](WeatherFrame& w) {
             ChunkRenderer& c = *w.r().chunks;
             (void)c.water_optics.atlases[1].columns.release(c.dynamic_tally);
             test::water(w.world, 15, 21, 4, 7 * 256);
             w.world.refresh_water_summary();
             c.invalidate_changed_columns(w.world, {{15, 21}});
             w.r().device.test_hooks().errors_by_label["water optical column atlas"] = {gpu::ErrorFilter::OutOfMemory};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WeatherFrame w(false, false, true);
        ASSERT_TRUE(w.started.renderer);
        // Frames 0.6 s apart: the funnel's planned detail, held at the least
        // of the last second, may rise every second frame.
        w.step = std::chrono::milliseconds(600);
        w.settle();
        FrameWeatherState& weather = w.f().weather;
        ASSERT_GT(weather.record.tornado_density, 0.0) << "the funnel is built above its smallest detail";
        ASSERT_GT(weather.tornado_model.index_count(), 0u);
        ASSERT_FALSE(weather.plan.tornado_cap.has_value());

        row.refuse(w);
        EXPECT_FALSE(w.frame()) << "the funnel's model went back: the frame waits for it";
        EXPECT_TRUE(w.r().device.test_hooks().errors_by_label.empty()) << "the refusal was raised";
        const double built = weather.record.tornado_density;
        ASSERT_GT(built, 0.0);
        ASSERT_TRUE(weather.plan.tornado_cap.has_value());
        EXPECT_DOUBLE_EQ(*weather.plan.tornado_cap, 0.5 * built);
        EXPECT_FALSE(weather.tornado_model.ready());
        EXPECT_EQ(weather.tornado.vertices.capacity(), 0u) << "the geometry's storage went back";
        EXPECT_EQ(weather.tornado.indices.capacity(), 0u);

        bool presented = false;
        for (int i = 0; i < 6 && !presented; ++i) presented = w.frame();
        ASSERT_TRUE(presented);
        EXPECT_LE(weather.record.tornado_density, 0.5 * built);
        const auto size_at = [&](double d) { return tornado_geometry_size(w.visuals, w.models.table, d).indices; };
        EXPECT_GT(weather.tornado_model.index_count(), 0u);
        EXPECT_LE(weather.tornado_model.index_count(), size_at(0.5 * built));
        EXPECT_LT(weather.tornado_model.index_count(), size_at(built));
    }
}

// The funnel moved behind the eye uploads nothing; far ahead, beyond the
// far plane, and in front again it is drawn. Then 20,000 funnels ahead: the tornado model the frame uploads
// holds the nearest whose smallest geometry fits the bound, not the horde.
TEST(FrameFunnels, OnlyTheSeenAndNearestFunnelsReachTheTornadoModel) {
    WeatherFrame w(false, false, true);
    ASSERT_TRUE(w.started.renderer);
    w.settle();
    FrameWeatherState& weather = w.f().weather;
    const sim::TornadoSample ahead = w.visuals.tornadoes[0];
    const std::uint64_t one = weather.tornado_model.index_count();
    ASSERT_GT(one, 0u);

    w.visuals.tornadoes[0].base = at(16, 4, 60);
    w.frame();
    EXPECT_TRUE(weather.funnels.empty());
    EXPECT_FALSE(weather.tornado_model.ready()) << "a funnel behind the eye is not built";
    // Beyond the far plane a funnel is still drawn, its depth pinned there.
    w.visuals.tornadoes[0].base = at(16, 4, -300);
    w.frame();
    EXPECT_EQ(weather.funnels.size(), 1u);
    EXPECT_TRUE(weather.tornado_model.ready());
    EXPECT_EQ(weather.tornado_model.index_count(), one);
    w.visuals.tornadoes[0] = ahead;
    w.frame();
    EXPECT_EQ(weather.tornado_model.index_count(), one);

    w.visuals.tornadoes.clear();
    for (std::int64_t i = 0; i < 20'000; ++i) {
        sim::TornadoSample t = ahead;
        t.base = at(2 + (i * 7) % 29, 4, 8 - (i * 13) % 40);
        t.seed = static_cast<std::uint32_t>(i);
        w.visuals.tornadoes.push_back(t);
    }
    w.visuals.tornado_ground_colours.assign(w.visuals.tornadoes.size(), {true, {0.5f, 0.5f, 0.5f}});
    const auto& models = w.models.table;
    const std::uint64_t horde = tornado_geometry_size(w.visuals, models, 0.0).indices;
    const std::uint64_t single = funnel_geometry_size(w.visuals, models, 0, 0.0).units();
    for (int i = 0; i < 3; ++i) w.frame();
    const std::size_t kept = weather.funnels.size();
    EXPECT_GT(kept, 1u);
    EXPECT_LE(kept, kFunnelMinimumUnits / single);
    EXPECT_GT(weather.tornado_model.index_count(), 0u);
    EXPECT_LE(weather.tornado_model.index_count(), tornado_geometry_size(w.visuals, weather.funnels, models, 1.0).indices);
    EXPECT_LT(weather.tornado_model.index_count() * 50, horde) << "the horde's smallest geometry is not built";
}

// The rows the storm clouds draw this frame, over every model.
std::uint64_t storm_rows_drawn(const FrameWeatherState& w) {
    std::uint64_t n = 0;
    for (const StormCloudSlots& s : w.storms.slots()) n += std::uint64_t{s.envelope_rows} + s.detail_rows;
    return n;
}

// The storm cell over a funnel ahead is drawn; moved behind the eye it
// draws nothing, and ahead again it is drawn as before. Then 20,000
// tornadoes ahead: the storm rows drawn are those of the nearest whose
// envelopes fit the bound, not the horde's.
TEST(FrameStorms, OnlyTheSeenAndNearestStormCellsAreDrawn) {
    WeatherFrame w(false, false, true);
    ASSERT_TRUE(w.started.renderer);
    defs::TornadoProfile& profile = w.visuals.presentation->profiles[0];
    profile.supercell_radius = 10.0f;
    profile.supercell_height = 6.0f;
    w.settle();
    FrameWeatherState& weather = w.f().weather;
    const sim::TornadoSample ahead = w.visuals.tornadoes[0];
    EXPECT_EQ(weather.storm_tornadoes, (std::vector<std::uint32_t>{0}));
    const std::uint64_t one = storm_rows_drawn(weather);
    ASSERT_GT(one, 0u);

    w.visuals.tornadoes[0].base = at(16, 4, 150);
    w.frame();
    EXPECT_TRUE(weather.storm_tornadoes.empty());
    EXPECT_EQ(storm_rows_drawn(weather), 0u) << "a storm behind the eye is not built";
    w.visuals.tornadoes[0] = ahead;
    w.frame();
    EXPECT_EQ(storm_rows_drawn(weather), one);

    w.visuals.tornadoes.clear();
    for (std::int64_t i = 0; i < 20'000; ++i) {
        sim::TornadoSample t = ahead;
        t.base = at(2 + (i * 7) % 29, 4, 8 - (i * 13) % 40);
        t.seed = static_cast<std::uint32_t>(i);
        w.visuals.tornadoes.push_back(t);
    }
    w.visuals.tornado_ground_colours.assign(w.visuals.tornadoes.size(), {true, {0.5f, 0.5f, 0.5f}});
    for (int i = 0; i < 3; ++i) w.frame();
    const std::size_t kept = weather.storm_tornadoes.size();
    EXPECT_GT(kept, 1u);
    EXPECT_LE(kept, kStormEnvelopeCells / 6);
    EXPECT_GT(storm_rows_drawn(weather), 0u);
    EXPECT_LE(storm_rows_drawn(weather), storm_cell_count(w.visuals, weather.storm_tornadoes, 1.0));
    EXPECT_LT(storm_rows_drawn(weather) * 20, storm_cell_count(w.visuals, 0.0)) << "the horde's envelopes are not built";
}

}  // namespace
}  // namespace tovek::render::frame_admission_test
