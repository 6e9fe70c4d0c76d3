// The weather and smoke road of the program: the weather set-up made from
// installed content, the replicated smoke records as fields, and, on
// llvmpipe, a staged session with rain and smoke drawn through the
// application's feed and its frame request. Frames are written as pictures
// under test-output/client/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>

#include "../render/startup_fixture.hpp"
#include "../sim/weather_test_support.hpp"
#include "assets/manifest/manifest_admission.hpp"
#include "client/app/presentation_feed.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "client/frame/scene_renderer.hpp"
#include "client/presentation/weather_feed.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/client_session.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/session_record.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame.hpp"
#include "render/frame_weather.hpp"
#include "render/frame_state.hpp"
#include "render/shader_mirror.hpp"
#include "ui/events/presentation_events.hpp"

namespace tovek::client::weather_feed_test {
namespace {

using net::ClientSession;

present::ModelBounds bounds(std::array<float, 3> min, std::array<float, 3> max) {
    return present::ModelBounds::of(min, max);
}

// Twelve models whose bounds are distinct; the weather names some of them.
InstalledPresentation weather_models() {
    InstalledPresentation p;
    for (int i = 0; i < 12; ++i) {
        p.assets.models.emplace_back();
        p.assets.model_bounds.push_back(bounds({0.0f, 0.0f, 0.0f}, {2.0f * float(i + 1), 0.0f, 0.0f}));
    }
    // Half extents (3, 4, 0): radius 5 about (1, 1, 1).
    p.assets.model_bounds[1] = bounds({-2.0f, -3.0f, 1.0f}, {4.0f, 5.0f, 1.0f});
    present::WeatherAssets w;
    w.roles.drop = 1;
    w.roles.splash = 2;
    w.roles.cloud = 3;
    w.roles.sun = 4;
    w.roles.moon = 5;
    w.roles.lightning = 6;
    w.roles.tornadoes["funnel"] = {7, 8, 9, 0};
    w.roles.rain_surface = {{"stone", 10}, {"", 11}};
    w.cloud_bounds = present::MeshExtent{{-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f}};
    p.assets.weather = w;
    return p;
}

defs::Weather rainy_weather() {
    defs::Weather w = sim::weather_test::two_profiles();
    defs::WeatherRain rain;
    rain.radius = 12.0f;
    rain.height = 10.0f;
    rain.speed = 12.0f;
    rain.drops_per_second = 4000.0f;
    rain.max_particles = 4000;
    rain.size = {0.04f, 0.5f, 0.04f};
    rain.splash_size = 0.3f;
    rain.splash_seconds = 0.2f;
    w.rain = rain;
    return w;
}

TEST(WeatherPresentationOf, NamesThePreparedModelsByTheirIndex) {
    const InstalledPresentation p = weather_models();
    defs::Weather weather = rainy_weather();
    weather.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    weather.tornadoes["unprepared"] = sim::weather_test::tornado_profile();
    defs::RainAudio audio;
    audio.materials = {{"stone", "rain.stone"}};
    audio.water = "rain.water";
    weather.rain_audio = audio;

    const auto w = weather_presentation_of(p, &weather);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->drop && w->splash && w->lightning && w->celestial);
    EXPECT_EQ(w->drop->id, 1u);
    EXPECT_FLOAT_EQ(w->drop->radius, 5.0f);
    EXPECT_EQ(w->drop->centre, (render::Vec3f{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(w->splash->id, 2u);
    EXPECT_FLOAT_EQ(w->splash->radius, 3.0f);  // a 6-long bar
    EXPECT_EQ(w->lightning->id, 6u);
    EXPECT_EQ(w->celestial->first.id, 4u);
    EXPECT_EQ(w->celestial->second.id, 5u);
    EXPECT_EQ(w->cloud_model, 3u);
    ASSERT_TRUE(w->cloud_bounds);
    EXPECT_EQ(w->cloud_bounds->max, (render::Vec3f{1.0f, 2.0f, 1.0f}));
    // Profiles in key order; the unprepared one keeps no models.
    ASSERT_EQ(w->tornado_models.size(), 2u);
    EXPECT_EQ(w->profiles.size(), 2u);
    EXPECT_EQ(w->tornado_models[0].funnel, 7u);
    EXPECT_EQ(w->tornado_models[0].dust, 8u);
    EXPECT_EQ(w->tornado_models[0].storm, 9u);
    EXPECT_EQ(w->tornado_models[1].funnel, 0u);
    // Stone first, then water: each sound with the bank index it was given.
    EXPECT_EQ(w->rain_binding.sounds, (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(w->rain_binding.water, 1u);
    EXPECT_EQ(w->rain_binding.materials.at("stone"), 0u);
    EXPECT_GT(w->shadow_texel_budget, 1u);
}

TEST(WeatherPresentationOf, NoWeatherOrNoPreparedAssetsOrAStrayIndexGivesNothing) {
    InstalledPresentation p = weather_models();
    EXPECT_FALSE(weather_presentation_of(p, nullptr));
    p.assets.weather->roles.drop = 12;  // past the model table
    const defs::Weather rainy = rainy_weather();
    const auto stray = weather_presentation_of(p, &rainy);
    ASSERT_TRUE(stray);
    EXPECT_FALSE(stray->drop);
    EXPECT_TRUE(stray->splash);
    p.assets.weather.reset();
    EXPECT_FALSE(weather_presentation_of(p, &rainy));
}

// The event feed's side as the weather sees it: the session's lightning
// events, everything else empty; thunder offers are counted.
struct LightningPort final : ui::events::FeedPort {
    std::vector<ui::events::PresentationEvent> events;
    int thunder = 0;
    std::vector<std::string> take_notices() override { return {}; }
    std::vector<ui::events::SelectionReply> take_selection_replies() override { return {}; }
    std::vector<ui::events::PresentationEvent> take_presentation_events() override { return std::exchange(events, {}); }
    void disconnect(std::string) override {}
    void resume_game() override {}
    void open_loadout_menu() override {}
    void set_screen(ui::Screen) override {}
    std::optional<float> player_yaw(std::uint64_t) const override { return std::nullopt; }
    void play_interface_cues(std::span<const present::AudioId>) override {}
    void play_event_cue(const ui::events::EventCue&) override {}
    ui::events::CueReport cue_report(const ui::events::EventCue&) const override { return {}; }
    void stop_cue(std::uint64_t) override {}
    void offer_thunder(const world::Position&, float, float) override { ++thunder; }
    ui::events::BurstEmission emit_burst(const defs::Burst&, present::ModelId, const world::Position&,
                                         const std::array<present::Vec3f, 3>&, const present::Vec3f&,
                                         const world::Position&) override {
        return {};
    }
    void queue_burst_event(std::uint16_t, std::uint64_t, std::uint8_t) override {}
    void apply_weapon_event(std::uint8_t, const defs::WeaponDef&, defs::LocalCue, float) override {}
};

struct NoLines final : net::LineSink {
    void write_line(std::string_view) override {}
};

// One strike through the feed as the tick's presentation runs it: the
// weather's lightning out, the feed's judgement, the result kept.
void feed_strike(WeatherFeed& feed, const protocol::social::Lightning& strike, std::uint32_t seen_at) {
    LightningPort port;
    port.events = feed_events_of({protocol::social::EventKind{strike}}, seen_at);
    ui::events::FeedInputs in;
    in.playing = in.live = true;
    in.viewed.subject = ui::DamageSubject{1, 1};
    in.server_tick = seen_at;
    ui::InterfaceMessages messages;
    ui::DamageIndicators indicators;
    ui::events::SelectionFields selection;
    ui::events::ViewEffects view;
    ui::events::WeatherLightning lightning = feed.lightning(true);
    NoLines log;
    ui::events::apply_presentation_events(port, in, {messages, indicators, selection, view, lightning}, log);
    EXPECT_EQ(port.thunder, lightning.enabled ? 1 : 0);
    feed.keep_lightning(lightning);
}

TEST(WeatherFeedLightning, AStormShowsTheNewestStrikeYoungerThanSixTenthsOfASecond) {
    const InstalledPresentation p = weather_models();
    defs::Weather stormy = rainy_weather();
    stormy.storm = defs::Storm{};
    net::SessionContent content;
    content.weather = stormy;
    WeatherFeed feed;
    feed.install(&p, &content, false);
    auto strike = [](std::uint32_t tick, std::uint32_t seed) {
        protocol::social::Lightning l;
        l.tick = tick;
        l.seed = seed;
        l.kind = 1;
        l.position = world::Position{{5, 40, -3}, {0.25f, 0.5f, 0.75f}};
        l.energy = 0.5f;
        return l;
    };
    struct Step {
        std::uint32_t tick;
        std::uint32_t seen_at;
        std::uint32_t held_seed;  // 0: none held
        float age;
    };
    // Ages in ticks of 1/60 s: 30 ticks is 0.5 s, 36 ticks 0.6 s.
    const Step steps[] = {
        {100, 136, 0, 0.0f},      // 0.6 s old: too late to show
        {100, 130, 100, 0.5f},    // shown
        {99, 130, 100, 0.5f},     // older than the one shown: kept out
        {100, 130, 100, 0.5f},    // the same tick is not newer
        {140, 135, 140, 0.0f},    // from the future: a strike of now
    };
    std::uint64_t events = 0;
    for (const Step& s : steps) {
        feed_strike(feed, strike(s.tick, s.tick), s.seen_at);
        EXPECT_EQ(feed.visuals().lightning_events, ++events);
        const auto& held = feed.visuals().strike;
        if (s.held_seed == 0) {
            EXPECT_FALSE(held) << s.tick;
            continue;
        }
        ASSERT_TRUE(held) << s.tick;
        EXPECT_EQ(held->seed, s.held_seed);
        if (held->tick == s.tick) {
            EXPECT_FLOAT_EQ(held->age, s.age);
            EXPECT_EQ(held->kind, render::StrikeKind::Cloud);
            EXPECT_EQ(held->position, strike(0, 0).position);
            EXPECT_EQ(held->energy, 0.5f);
        }
    }

    // Without a storm the feed neither counts nor shows a strike.
    content.weather = rainy_weather();
    feed.install(&p, &content, false);
    feed_strike(feed, strike(100, 1), 100);
    EXPECT_EQ(feed.visuals().lightning_events, 0u);
    EXPECT_FALSE(feed.visuals().strike);
}

TEST(SmokeFieldsOf, KeepsEveryRecordThatFillsItsGrid) {
    protocol::SmokeRecord a;
    a.id = 3;
    a.weapon = 1;
    a.position = world::Position{{4, 5, 6}, {0.5f, 0.5f, 0.5f}};
    a.age_ticks = 90;
    a.corner = {2, 3, 4};
    a.dims = {2, 2, 2};
    a.density = {0, 1, 2, 3, 4, 5, 6, 7};
    protocol::SmokeRecord short_grid = a;
    short_grid.id = 4;
    short_grid.density.pop_back();
    const protocol::SmokeRecord list[] = {a, short_grid};
    const auto fields = smoke_fields_of(list);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].id, 3u);
    EXPECT_EQ(fields[0].weapon, 1);
    EXPECT_EQ(fields[0].age_ticks, 90u);
    EXPECT_EQ(fields[0].corner, (std::array<std::int64_t, 3>{2, 3, 4}));
    EXPECT_EQ(fields[0].density, a.density);
    EXPECT_EQ(fields[0].position, a.position);
}

// The replicated water flows reach the frame request with the state tick
// they belong to, so the renderer ages each ribbon from its start tick;
// outside play nothing is drawn.
TEST(WeatherFeedRequest, TheSessionsWaterFlowsAndStateTickReachTheFrame) {
    auto session = ClientSession::offline();
    ASSERT_TRUE(session);
    protocol::WaterFlow flow;
    flow.source = world::Position{{4, 9, 4}, {1.0f, 0.5f, 0.5f}};
    flow.landing = world::Position{{5, 2, 4}, {0.5f, 0.5f, 0.5f}};
    flow.start_tick = 37;
    net::SessionRecord& r = session->record();
    r.latest.water_flows = {flow, flow};
    r.state_tick = 41;

    WeatherFeed feed;
    FrameInputs inputs;
    feed.prepare_frame(*session, true, 0.25f, world::Position{}, inputs.effects);
    const render::FrameRequest request = frame_request_of(inputs);
    ASSERT_EQ(request.water_flows.size(), 2u);
    EXPECT_EQ(request.water_flows[0], flow);
    EXPECT_EQ(request.tick, 41u);
    EXPECT_FLOAT_EQ(request.tick_fraction, 0.25f);

    feed.prepare_frame(*session, false, 0.25f, world::Position{}, inputs.effects);
    EXPECT_TRUE(frame_request_of(inputs).water_flows.empty());
}

// A server holding more tornadoes than the presentation samples: the frame
// is handed the nearest to the eye, in the session's list order, each as
// the whole list samples it.
TEST(WeatherFeedRequest, TheFrameIsHandedTheNearestTornadoesOfAHorde) {
    auto session = ClientSession::offline();
    ASSERT_TRUE(session);
    net::SessionRecord& r = session->record();
    r.world.emplace(sim::weather_test::open_world(64, 64, 4));
    r.content.emplace();
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    r.content->weather = weather;
    const std::size_t horde = kPresentedTornadoes + 500;
    for (std::uint32_t i = 0; i < horde; ++i) {
        sim::TornadoRecord t;
        // Spread over the floor, farther from the corner the later listed
        // with every seventh breaking the order.
        const std::int64_t x = (i % 7 == 0) ? 1 : 2 + std::int64_t(i % 60);
        t.start = t.target = world::Position{{x, 4, std::int64_t(i / 60) * 2 + 1}, {0.5f, 0.0f, 0.5f}};
        t.travel_ticks = 120;
        t.seed = 5 + i;
        t.id = i + 1;
        r.latest.tornadoes.push_back(t);
    }
    auto& c = r.snapshot_clock;
    c.set = true;
    c.base = 40;
    c.newest = 100;
    c.anchor = r.tick;
    c.offset = 110.0;
    const auto all = session->sample_tornadoes(0.25);
    ASSERT_EQ(all.size(), horde);

    WeatherFeed feed;
    FrameInputs inputs;
    const world::Position eye{{0, 8, 0}, {0.0f, 0.0f, 0.0f}};
    feed.follow_density(1.0f);
    feed.sample_frame_storms(*session, true, 0.25f, eye);
    feed.prepare_frame(*session, true, 0.25f, eye, inputs.effects);
    const std::vector<sim::TornadoSample>& handed = feed.visuals().tornadoes;
    ASSERT_EQ(handed.size(), kPresentedTornadoes);
    // In list order, each as sampled alone; none left out is nearer than
    // the farthest handed.
    double farthest = 0.0;
    std::size_t at = 0;
    auto distance = [&](const sim::TornadoSample& t) {
        const world::Vec3d d = t.base.difference(eye);
        return std::hypot(d[0], d[2]);
    };
    std::vector<bool> kept(horde, false);
    for (const sim::TornadoSample& t : handed) {
        while (at < all.size() && all[at].id != t.id) ++at;
        ASSERT_LT(at, all.size()) << "out of list order: " << t.id;
        EXPECT_EQ(t, all[at]);
        kept[at] = true;
        farthest = std::max(farthest, distance(t));
    }
    for (std::size_t i = 0; i < horde; ++i)
        if (!kept[i]) {
            ASSERT_GE(distance(all[i]) + 1e-6, farthest) << i;
        }
}

// --- the frame on llvmpipe ---

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;

world::World floor_world() {
    auto w = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    EXPECT_TRUE(w);
    for (std::int64_t x = 0; x < 64; ++x)
        for (std::int64_t z = 0; z < 64; ++z)
            for (std::int64_t y = 0; y < 8; ++y) EXPECT_TRUE(w->set_voxel({x, y, z}, 0x40C040u | world::kSolidBit));
    return std::move(*w);
}

net::InstallableContent join_content() {
    const test::JoinFixture& f = test::join_fixture();
    auto admitted = assets::parse_session_manifest(f.manifest);
    EXPECT_TRUE(admitted) << admitted.error().text();
    net::ResolvedContent resolved;
    resolved.content.manifest = std::move(admitted->manifest);
    resolved.content.manifest_charge = std::move(admitted->charge);
    for (const auto& [hash, bytes] : f.required)
        resolved.content.objects[hash] = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    net::InstallableContent content;
    content.resolved = std::move(resolved);
    return content;
}

struct Lines : net::LineSink {
    void write_line(std::string_view) override {}
};

// The join's prepared presentation, its first model standing in for the
// rain drop and the splash.
// The models go to `renderer` when one is given, as installation hands
// them over.
std::shared_ptr<InstalledPresentation> rainy_presentation(render::Renderer* renderer = nullptr) {
    Lines log;
    ContentPreparationFactory factory = presentation_preparation_factory(os::system_clock(), world::loading_ledger(), log);
    auto made = factory(join_content(), crypto::sha256(test::join_fixture().manifest), std::uint64_t{1} << 28);
    EXPECT_TRUE(made);
    if (!made) return nullptr;
    for (int i = 0; i < 10'000; ++i) {
        auto done = (*made)->prepare(sim::Duration::from_nanos(2'000'000));
        EXPECT_TRUE(done);
        if (!done) return nullptr;
        if (*done) break;
    }
    auto prepared = (*made)->take_result();
    EXPECT_TRUE(prepared && prepared->presentation);
    if (!prepared || !prepared->presentation) return nullptr;
    if (renderer)
        render::replace_application_atlas(*renderer, std::move(prepared->atlas.description),
                                          std::move(prepared->atlas.pixels));
    auto out = std::make_shared<InstalledPresentation>(*prepared->presentation);
    present::WeatherAssets w;
    w.roles.drop = 0;
    w.roles.splash = 0;
    out->assets.weather = w;
    return out;
}

class WeatherFeedGl : public ::testing::Test {
protected:
    void SetUp() override {
        started_ = render::testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
        ASSERT_TRUE(started_.renderer) << started_.error;
        // The frames' budgets run on a clock that stands still within a
        // frame and moves a quarter second between frames (the rain grows by
        // windows of a second): what the rain admits then depends on the
        // frames drawn, not on how busy the machine is.
        r().clock = &frame_clock_;
        auto session = ClientSession::offline();
        ASSERT_TRUE(session);
        session_ = std::make_unique<ClientSession>(std::move(*session));
        stage_session();
        const world::World& world = *session_->record().world;
        r().chunks->reset_world(world, 1);
        int calls = 0;
        do {
            r().chunks->mesh_chunks(world, eye(), 1.0f, 96.0f, sim::Duration::max());
        } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
        ASSERT_EQ(r().chunks->pending_chunks_in_range(), 0u);
    }

    // Rain falling in the storm profile, a smoke field ahead of the eye,
    // and a replicated clock that places the weather.
    void stage_session() {
        net::SessionRecord& r = session_->record();
        r.world.emplace(floor_world());
        net::SessionContent content;
        defs::WeaponDef grenade;
        grenade.id = "weapon.smoke";
        defs::SmokeDef smoke;
        smoke.radius = 4.0f;
        smoke.lifetime_seconds = 20.0f;
        smoke.fade_seconds = 5.0f;
        smoke.extinction = 3.0f;
        smoke.color = {230, 60, 200};
        grenade.smoke = smoke;
        content.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(grenade)));
        content.weather = rainy_weather();
        r.content = std::move(content);
        sim::WeatherState state;
        state.from = 1;
        state.to = 1;
        r.weather = state;
        auto& c = r.snapshot_clock;
        c.set = true;
        c.base = 40;
        c.newest = 100;
        c.anchor = r.tick;
        c.offset = 100.0;
        r.state_tick = 100;
    }

    void add_smoke() {
        protocol::SmokeRecord s;
        s.id = 9;
        s.weapon = 0;
        s.position = world::Position{{30, 8, 30}, {0.5f, 0.5f, 0.5f}};
        s.corner = {26, 8, 26};
        s.dims = {16, 8, 16};
        s.density.assign(16 * 8 * 16, 255);
        session_->record().latest.smoke = {s};
        session_->record().state_tick = 101;
    }

    render::Renderer& r() { return *started_.renderer; }
    static world::Position eye() { return world::Position{{32, 9, 40}, {0.5f, 0.6f, 0.5f}}; }
    static render::Vec3f forward() { return {0.0f, 0.0f, -1.0f}; }

    // One frame as the application hands it over: the feed's effects in
    // the inputs, the inputs made into the renderer's request.
    // Frames until one is presented and `done` holds (at most 6 s: rain
    // grows by windows of a second).
    std::vector<std::uint8_t> frame(WeatherFeed& feed, const InstalledPresentation& presentation, bool effects,
                                    const std::string& name, const std::function<bool()>& done = {},
                                    bool environment = false) {
        FrameInputs inputs;
        if (environment) inputs.environment = frame_environment_of(presentation.player()->environment);
        inputs.view.world = &*session_->record().world;
        inputs.view.eye = eye();
        inputs.view.yaw = 3.14159265f;  // looking along -z
        inputs.view.fov_degrees = 60.0f;
        inputs.view.view_distance = 96.0f;
        inputs.view.far_limit = 96.0f;
        inputs.view.camera_visible = true;
        // Generous, though on the frame clock no time passes within a frame.
        inputs.remaining_budget = sim::Duration::from_nanos(500'000'000);
        inputs.render_deadline = frame_clock_.now_monotonic() + std::chrono::seconds(1);
        if (effects) {
            // As the frame does: the density with the budget, the storms
            // before the world work, the weather before submission.
            feed.follow_density(1.0f);
            feed.sample_frame_storms(*session_, true, 0.0f, eye());
            feed.prepare_frame(*session_, true, 0.0f, eye(), inputs.effects);
        }
        net::PlayerSamples samples;
        FramePresentation shown(presentation, session_frame_of(session_->record(), samples, true, 0.0f), eye(),
                                forward(), present::HeldToolMotion{}, 0.0f);
        inputs.models = &shown.models();
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        const auto until = os::system_clock().now_monotonic() + std::chrono::seconds(6);
        for (int i = 0; i < 1000 && (!presented || (done && !done() && os::system_clock().now_monotonic() < until));
             ++i) {
            frame_clock_.advance(std::chrono::milliseconds(250));
            inputs.render_deadline = frame_clock_.now_monotonic() + std::chrono::seconds(1);
            // The frame's world preparation plans the weather before each frame.
            if (inputs.effects.weather_visuals)
                render::plan_local_storms(r(), *inputs.effects.weather_visuals, r().atlas.pixels,
                                          inputs.remaining_budget);
            auto result = render::render_frame(r(), frame_request_of(inputs), inputs.models, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return {};
            presented = *result;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        if (!image) return {};
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(TOVEK_TEST_OUTPUT) / "client", ec);
        std::cout << "frame: " << gpu::testing::write_png("client/" + name, kWidth, kHeight, *image).string()
                  << "\n";
        return *image;
    }

    os::ManualClock frame_clock_;
    render::testing::Started started_;
    std::unique_ptr<ClientSession> session_;
};

std::size_t pixels_changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    }
    return n;
}

TEST_F(WeatherFeedGl, RainAndSmokeOfTheSessionReachTheFrame) {
    const auto presentation = rainy_presentation(&r());
    ASSERT_TRUE(presentation);
    WeatherFeed feed;
    feed.install(presentation.get(), &*session_->record().content, false);
    ASSERT_TRUE(feed.visuals().presentation);
    ASSERT_TRUE(feed.visuals().presentation->drop);

    // Two seconds of ticks with the body viewed: drops fall around the eye.
    // The budget is measured on a clock that stands still, so a busy machine
    // cannot starve the admission of drops.
    const os::ManualClock still;
    for (int tick = 0; tick < 120; ++tick)
        feed.after_tick(*session_, true, eye(), forward(), sim::Duration::from_nanos(5'000'000), still);
    EXPECT_GT(feed.visuals().drops.size(), 100u);

    const auto dry = frame(feed, *presentation, false, "WeatherFeedDry");
    const auto rain =
        frame(feed, *presentation, true, "WeatherFeedRain", [&] { return r().frame->rain.row_count() > 100; });
    EXPECT_GT(r().frame->rain.row_count(), 100u);
    // The storm's sky replaces the clear colour and the drops are drawn.
    EXPECT_GT(pixels_changed(dry, rain), 500u);

    add_smoke();
    const auto smoke = frame(feed, *presentation, true, "WeatherFeedRainAndSmoke");
    // The field sits on the floor ahead; its colour leans to magenta.
    const std::size_t centre = (std::size_t(kHeight * 3 / 5) * kWidth + kWidth / 2) * 4;
    EXPECT_GT(int(smoke[centre]) - int(smoke[centre + 1]), int(rain[centre]) - int(rain[centre + 1]) + 10)
        << "smoke pixel " << int(smoke[centre]) << "," << int(smoke[centre + 1]) << "," << int(smoke[centre + 2]);

    // Without a viewed body the visuals are emptied.
    feed.after_tick(*session_, false, eye(), forward(), sim::Duration::from_nanos(5'000'000), still);
    EXPECT_TRUE(feed.visuals().drops.empty());
}

// The sRGB curves, evaluated here on their own.
float decode(std::uint8_t b) {
    const float c = float(b) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float encode(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f; }

TEST_F(WeatherFeedGl, WithoutWeatherTheSessionsOwnSkyIsDrawn) {
    const auto presentation = rainy_presentation();
    ASSERT_TRUE(presentation);
    WeatherFeed feed;
    const auto bare = frame(feed, *presentation, false, "WeatherFeedNoEnvironment");
    const auto sky = frame(feed, *presentation, false, "WeatherFeedEnvironmentSky", {}, true);
    ASSERT_FALSE(bare.empty());
    ASSERT_FALSE(sky.empty());
    const std::size_t top = std::size_t(kWidth / 2) * 4;
    // Nothing tells the frame of a sky: it stays black.
    EXPECT_EQ(bare[top] + bare[top + 1] + bare[top + 2], 0);

    // The manifest's atmosphere (sky (90, 140, 250), horizon (200, 210,
    // 220), light 0.75) as the gradient the shaders draw for the top row's
    // centre ray, through their own functions on the CPU.
    const defs::Environment& e = presentation->player()->environment;
    render::mirror::ShaderMirror m;
    m.camera.sky = glm::vec4(decode(e.sky[0]), decode(e.sky[1]), decode(e.sky[2]), 0.0f) * e.light;
    m.camera.sky.w = 1.0f;
    m.camera.fog = glm::vec4(decode(e.horizon[0]), decode(e.horizon[1]), decode(e.horizon[2]), 0.0f) * e.light;
    m.camera.weather = glm::vec4(e.light, 0.0f, 0.0f, 0.0f);
    const float tan_half = std::tan(30.0f * 3.14159265f / 180.0f);
    const float ndc_x = (128.5f / kWidth) * 2.0f - 1.0f;
    const float ndc_y = 1.0f - (0.5f / kHeight) * 2.0f;
    const glm::vec3 ray(ndc_x * tan_half * kWidth / kHeight, ndc_y * tan_half, -1.0f);
    const glm::vec3 want = m.sky_color(ray);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(sky[top + c], encode(want[c]) * 255.0f, 2.0f) << "channel " << c;
    EXPECT_GT(sky[top + 2], sky[top]);  // a blue sky
}

}  // namespace
}  // namespace tovek::client::weather_feed_test
