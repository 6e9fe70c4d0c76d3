#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "net/session/installable_content.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/menu_panel.hpp"
#include "ui/menu_entries.hpp"
#include "platform/os/temp_folder.hpp"
#include "ui/settings_policy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <numbers>
#include <thread>

#include "audio/cues.hpp"
#include "client/app/input_mapping.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "client/frame/scene_renderer.hpp"
#include "world/loading_ledger.hpp"
#include "world/world.hpp"
#include "world/world_retirement.hpp"
#include "net/replay_support.hpp"
#include "platform/gpu/fault_record.hpp"
#include "support/client/declared_content.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/null_renderer.hpp"
#include "support/client/ready_content.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "sim/aim_rest.hpp"
#include "sim/player_body.hpp"
#include "support/test_humanoid.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "ui/app_screens.hpp"
#include "../ui/geometry_trace.hpp"
#include "net/session/session_record.hpp"
#include "net/session/outgoing.hpp"
#include "protocol/codec.hpp"
#include "frontend/replay_menus.hpp"
#include "ui/native_text.hpp"
#include "client/presentation/presentation_state.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/weather/weather_visuals.hpp"
#include "render/particle_effects.hpp"
#include "staged_session.hpp"
#include "../sim/weather_test_support.hpp"

namespace tovek::client {
namespace {

using std::chrono::nanoseconds;

// The record names of `names` in the order the captured lines print them.
std::vector<std::string> records_in_order(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& names) {
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        for (const std::string& name : names) {
            if (line.rfind(name, 0) == 0) seen.push_back(name);
        }
    }
    return seen;
}

// How often exactly this line was printed.
std::ptrdiff_t times_printed(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// A renderer whose frames take one tick of the manual clock (as vertical
// sync would) and whose faults a test sets.
struct FakeRenderer final : tovek::test::NullRenderer {
    os::ManualClock* clock = nullptr;
    std::optional<std::string> error;
    std::uint8_t fault = 0;
    bool vsync = true;
    int frames = 0;
    std::optional<std::string> frame_error() const override { return error; }
    std::uint8_t fault_kind() const override { return fault; }
    bool present_mode_vsync() const override { return vsync; }
    void set_present_mode_vsync(bool v) override { vsync = v; }
    void replace_application_atlas(std::vector<render::ModelExtent> description,
                                   std::vector<mesh::ChunkMesh> pixels) override {
        ++atlas_replacements;
        atlas_lengths = {description.size(), pixels.size()};
    }
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration offered) override {
        ++idle_preparations;
        idle_offered = offered;
        return idle_failure;
    }
    void reset_world(const world::World&, std::uint64_t) override { ++world_resets; }
    render::RendererStatistics statistics() const override { return stats; }
    std::optional<std::string> prepare_chunks(const FrameView& view, sim::Duration, bool) override {
        ++preparations;
        slot_winds.push_back(view.weather ? std::optional(view.weather->wind) : std::nullopt);
        return preparation_failure;
    }
    bool plan_chunk_budget(float, float) override { return chunks_ready; }
    sim::Duration meshing_offer() const override { return sim::Duration::from_nanos(1'250'000); }
    render::ChunkReadiness chunk_readiness(const world::World&, float radius) const override {
        render::ChunkReadiness r;
        r.chunks = 7;
        r.cpu_far = radius;
        return r;
    }
    // What the weather's plan and the drawing each saw of the visuals.
    struct WeatherSeen {
        int frame = 0;
        std::size_t drops = 0;
        float reduction = 0.0f;
        std::size_t tornadoes = 0;
        bool operator==(const WeatherSeen&) const = default;
    };
    sim::Duration update_local_storms(const render::WeatherVisuals& v, sim::Duration) override {
        planned.push_back({frames, v.drops.size(), v.rain_reduction, v.tornadoes.size()});
        return {};
    }
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry&) override {
        if (const render::WeatherVisuals* v = in.effects.weather_visuals)
            drawn.push_back({frames, v->drops.size(), v->rain_reduction, v->tornadoes.size()});
        clock->advance(frame_time);
        ++frames;
        last_inputs = in;
        if (frame_failure) return core::fail(core::other_error(*frame_failure));
        return RenderedFrame{present, {}, {}};
    }
    int world_resets = 0;
    int atlas_replacements = 0;
    std::array<std::size_t, 2> atlas_lengths{};
    int idle_preparations = 0;
    sim::Duration idle_offered;
    std::optional<std::string> idle_failure;
    render::RendererStatistics stats;
    int preparations = 0;
    std::optional<std::string> preparation_failure;
    std::optional<std::string> frame_failure;
    bool chunks_ready = true;
    bool present = true;
    nanoseconds frame_time{16'666'667};
    std::optional<FrameInputs> last_inputs;
    std::vector<WeatherSeen> planned;
    std::vector<WeatherSeen> drawn;
    // The wind of the weather each frame's meshing slot had for the probes.
    std::vector<std::optional<std::array<float, 3>>> slot_winds;
};

struct Harness {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    struct SessionLines final : net::LineSink {
        std::vector<std::string> lines;
        void write_line(std::string_view line) override { lines.emplace_back(line); }
    } session_lines;
    FakeRenderer* renderer = nullptr;
    std::optional<std::string> renderer_failure;
    std::shared_ptr<NativeText> native_text = std::make_shared<NativeText>();
    std::unique_ptr<App> app;

    explicit Harness(CommandLine options = {}, Settings settings = Settings::built_in(),
                     const std::function<void(AppServices&)>& adjust = {}) {
        AppServices services;
        services.clock = &clock;
        services.errors = &errors;
        services.renderer_factory =
            [this](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
            if (renderer_failure) return core::fail(core::other_error(*renderer_failure));
            auto r = std::make_unique<FakeRenderer>();
            r->clock = &clock;
            renderer = r.get();
            return std::unique_ptr<Renderer>(std::move(r));
        };
        if (adjust) adjust(services);
        net::SessionEnvironment env;
        env.clock = &clock;
        env.lines = &session_lines;
        app = std::make_unique<App>(
            AppParts{*ClientSession::offline(env), native_text, settings, options, {}, {}},
            services);
        loop.set_iteration_limit(20'000);
    }
    core::Status<> run() { return loop.run_app(*app); }
    // The window and renderer made, without running the loop.
    void open() { app->resumed(loop); }
    std::shared_ptr<window::FakeWindow> window() { return loop.window(); }
};

// Whether the App still holds the window it made: the loop keeps one
// reference and the caller's copy another; any further one is the App's.
bool app_holds_window(Harness& h) {
    const auto w = h.window();
    return w != nullptr && w.use_count() > 2;
}

CommandLine run_for(std::uint64_t seconds, bool diagnostics = false) {
    CommandLine c;
    c.run_for = sim::Duration{seconds, 0};
    c.diagnostics = diagnostics;
    return c;
}

TEST(App, RunForZeroOpensTheWindowAndEndsAtTheFirstIdleStep) {
    Harness h(run_for(0));
    ASSERT_TRUE(h.run());
    ASSERT_NE(h.window(), nullptr);
    EXPECT_FALSE(app_holds_window(h));  // the finished exit released the renderer and the window
    EXPECT_FALSE(h.app->has_renderer());
    EXPECT_FALSE(h.app->fatal_error().has_value());
    EXPECT_EQ(h.loop.exit_calls(), 1u);
    EXPECT_EQ(h.window()->attributes().title, "TOVEK / OF SKERNS 0.77.0 (2026.11.7.7)");
    EXPECT_EQ(h.window()->attributes().inner_size, (window::Size{1280, 720}));
    EXPECT_EQ(h.window()->attributes().min_inner_size, (window::Size{640, 360}));
    EXPECT_TRUE(h.window()->attributes().fullscreen);
    EXPECT_EQ(h.window()->attributes().icon_rgba.size(), 64u * 64u * 4u);
    EXPECT_EQ(h.app->summary_line().rfind("client stopped: frames=0 ticks=0 position=Position { cell: [0, 0, 0]", 0),
              0u);
}

TEST(App, TwoSecondsRunSixtyTicksASecondAndPrintTheStatisticsOnceASecond) {
    Harness h(run_for(2, true));
    ASSERT_TRUE(h.run());
    // 2 s of ticks, give or take the one in progress at the exit.
    EXPECT_GE(h.app->ticks(), 119u);
    EXPECT_LE(h.app->ticks(), 121u);
    EXPECT_GE(h.app->frames(), 119u);
    int building = 0;
    for (const std::string& line : h.errors.lines) {
        if (line == "building_stats cells=[] valid=false dragging=false") ++building;
    }
    EXPECT_EQ(building, 1);
    // The second's lines come in their fixed order; offline there is no
    // world, roster or aimed block.
    const std::vector<std::string> order = {
        "network_stats ", "simulation_stats ", "particle_stats ", "weapon_stats ",     "water_stats ",
        "frame_stats ",   "jetpack_stats ",    "building_stats ", "ambient_stats ",    "ui_stats ",
        "client_mod_stats ", "help_stats ",    "roster_stats ",   "browser_stats ",    "voxel_stats "};
    EXPECT_EQ(records_in_order(h.errors.lines, order), order);
    const auto printed = [&](const std::string& line) { return times_printed(h.errors.lines, line); };
    EXPECT_EQ(printed("roster_stats players=0 teams=[] pending=0"), 1);
    // No mod, no sound source and no particle offline; the lines that need
    // a replay, a loading session, objectives, daylight, tornadoes or an
    // open menu stay out.
    EXPECT_EQ(printed("client_mod_stats active=0 panels=0"), 1);
    EXPECT_EQ(printed("ambient_stats configured=0 selected=0 active=0 started=0 wraps=0"), 1);
    // The effects are on, so at least one particle counts as admitted.
    EXPECT_EQ(printed("particle_stats live=0 peak=0 emitted=0 contacts=0 dropped=0 admitted=1 body_cpu_bytes=0 "
                      "attachment_cpu_bytes=0 wind_cell_capacity=1 terrain_event_cpu_bytes=0"),
              1);
    EXPECT_EQ(printed("voxel_stats target=None wear=None"), 1);
    EXPECT_EQ(printed("water_stats swimming=false submerged=false air=0.000 level_q8=None"), 1);
    EXPECT_EQ(h.app->tick_driver().clock().dropped, sim::Duration{});
    CapturedLines timing_out;
    h.app->print_timing(timing_out);
    const auto& timing = timing_out.lines;
    ASSERT_EQ(timing.size(), 2u);
    EXPECT_EQ(timing[0].rfind("timing redraw_wall samples=", 0), 0u);
    EXPECT_EQ(timing[1].rfind("timing present_interval samples=", 0), 0u);
}

// The smoke line follows the simulation's; the renderer's seven lines come
// after the display line, with the renderer's own figures.
TEST(App, TheRenderersLinesFollowTheDisplayLineAndItsSmokeTheSimulations) {
    Harness h(run_for(2, true), Settings::built_in(), [](AppServices& s) {
        s.renderer_factory = [make = s.renderer_factory](const std::shared_ptr<window::Window>& w) {
            auto made = make(w);
            if (made) {
                render::RendererStatistics& stats = static_cast<FakeRenderer&>(**made).stats;
                stats.smoke = {1, 8192, 8272};
                stats.render.remeshes = 5;
                stats.targets.allowance = 4096;
                stats.cloud_shadow = {{64, 32}, 2048, 0.25};
            }
            return made;
        };
    });
    ASSERT_TRUE(h.run());
    const std::vector<std::string> order = {
        "simulation_stats ", "smoke_stats ",     "weapon_stats ",     "voxel_stats ",          "display_stats ",
        "render_stats ",     "target_stats ",    "field_stats ",      "interface_stats ",      "wetness_stats ",
        "water_surface_stats ", "cloud_shadow_stats "};
    EXPECT_EQ(records_in_order(h.errors.lines, order), order);
    const auto printed = [&](const std::string& line) { return times_printed(h.errors.lines, line); };
    EXPECT_EQ(printed("cloud_shadow_stats size=[64, 32] logical_bytes=2048 cpu_ms=0.250"), 1);
    // Offline: no replicated smoke field, whatever the renderer holds.
    EXPECT_EQ(printed("smoke_stats fields=0 drawn=1 density_bytes=8192 gpu_bytes=8272"), 1);
    EXPECT_EQ(printed("target_stats live=0 pending=0 retiring=0 allowance=Some(4096) failures=0"), 1);
    const auto render = std::find_if(h.errors.lines.begin(), h.errors.lines.end(),
                                     [](const std::string& l) { return l.rfind("render_stats ", 0) == 0; });
    ASSERT_NE(render, h.errors.lines.end());
    EXPECT_NE(render->find(" remeshes=5 "), std::string::npos);
    EXPECT_NE(render->find(" quality=1.000"), std::string::npos);
}

// A link clicked in the chat leaves through the shell: one opening at a
// time, and a browser that cannot start shows its failure in the feed.
TEST(App, AChatLinkOpensOneAtATimeAndItsFailureReachesTheFeed) {
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent-tovek-test-path", 1);  // no xdg-open at all
    Harness h;
    h.open();
    ui::AppContext context = h.app->ui_context();
    EXPECT_EQ(context.shell.open_web_link("ftp://a.invalid/"), std::optional<std::string>("This is not a web link."));
    EXPECT_FALSE(context.shell.web_link_pending());
    EXPECT_EQ(context.shell.open_web_link("https://a.invalid/page"), std::nullopt);
    EXPECT_TRUE(context.shell.web_link_pending());
    for (int i = 0; i < 5000 && context.shell.web_link_pending(); ++i) {
        ASSERT_TRUE(h.app->update_frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_FALSE(context.shell.web_link_pending());
    const auto& entries = h.app->interface().messages.messages.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& m) {
        return m.text == "Could not open browser (system error 2).";
    }));
}

TEST(App, WakeUpNeverLiesAfterTheNextTick) {
    Harness h(run_for(1));
    ASSERT_TRUE(h.run());
    for (const auto& at : h.loop.wait_untils()) ASSERT_TRUE(at.has_value());
    EXPECT_FALSE(h.loop.wait_untils().empty());
}

TEST(App, ARendererThatCannotStartLeavesNoWindowAndIsTheFatalError) {
    Harness h(run_for(10));
    h.renderer_failure = "Graphics adapter not found.";
    ASSERT_TRUE(h.run());
    ASSERT_NE(h.window(), nullptr);
    EXPECT_FALSE(app_holds_window(h));
    EXPECT_FALSE(h.app->has_renderer());
    EXPECT_EQ(h.app->fatal_error(), "Graphics adapter not found.");
    EXPECT_TRUE(h.app->exiting());
}

TEST(App, AWindowThatCannotBeCreatedIsTheFatalError) {
    Harness h(run_for(10));
    h.loop.fail_window_creation("No available video device");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.window(), nullptr);
    EXPECT_EQ(h.app->fatal_error(), "No available video device");
}

TEST(App, TheLatestFatalErrorWins) {
    Harness h;
    h.app->exit_with_error(h.loop, "first");
    h.app->exit_with_error(h.loop, "second");
    EXPECT_EQ(h.app->fatal_error(), "second");
}

TEST(App, GraphicsFaultKindsBecomeThePlayersText) {
    struct Case {
        std::uint8_t kind;
        const char* text;
    };
    for (const Case c : {Case{1, "Graphics device lost. Restart the game."},
                         Case{2, "Not enough graphics memory for the renderer."},
                         Case{3, "Graphics operation failed. Restart the game."},
                         Case{200, "Graphics operation failed. Restart the game."}}) {
        Harness h(run_for(10));
        h.loop.push(window::Focused{true});
        h.loop.end_batch();
        h.loop.push(window::Focused{true});
        ASSERT_TRUE(h.loop.iterations() == 0);
        // The fault appears once the renderer runs.
        h.renderer_failure.reset();
        struct Arm final : window::Application {
            Harness& h;
            std::uint8_t kind;
            Arm(Harness& harness, std::uint8_t k) : h(harness), kind(k) {}
            void resumed(window::ActiveLoop& l) override {
                h.app->resumed(l);
                h.renderer->fault = kind;
            }
            void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
                h.app->window_event(l, id, e);
            }
            void device_event(window::ActiveLoop& l, window::DeviceId id, const window::DeviceEvent& e) override {
                h.app->device_event(l, id, e);
            }
            void about_to_wait(window::ActiveLoop& l) override { h.app->about_to_wait(l); }
        } arm(h, c.kind);
        ASSERT_TRUE(h.loop.run_app(arm));
        EXPECT_EQ(h.app->fatal_error(), c.text) << int{c.kind};
        EXPECT_TRUE(gpu::graphics_fault_text(gpu::GraphicsFaultKind::None).empty());
    }
}

// The per-tick lines follow what the tick changed: a fired round and a step
// up print their lines after the tick, a quiet tick on level ground none.
TEST(TickLines, ACombatChangeAndAStepUpPrintAfterTheirTick) {
    CommandLine options;
    options.diagnostics = true;
    Harness h(options);
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Playing;
    r.view = net::view_own;
    r.tick = 300;
    r.own_player.held_tool = 1;
    r.combat.magazine = {5, 30};
    r.body.position = world::Position{{4, 10, 4}, {0.5f, 0.0f, 0.5f}};
    const auto lines_of = [&h](std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& line : h.errors.lines)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    };

    h.app->note_state_before_tick();
    r.combat.magazine = {5, 29};
    r.body.step_offset = 0.5f;
    h.app->print_tick_lines();
    EXPECT_EQ(lines_of("combat_stats "),
              std::vector<std::string>{"combat_stats tick=300 tool=WeaponId(1) ammo=[5, 29] reload=0 sprint=false "
                                       "crouched=false"});
    // A standing eye is 2.25 cells above the feet, less the step still to
    // be smoothed out: 1.75 cells up.
    EXPECT_EQ(lines_of("climb_stats "),
              std::vector<std::string>{"climb_stats tick=300 body=Position { cell: [4, 10, 4], offset: [0.5, 0.0, "
                                       "0.5] } eye=Position { cell: [4, 11, 4], offset: [0.5, 0.75, 0.5] } "
                                       "offset=0.500000"});

    const std::size_t before = h.errors.lines.size();
    h.app->note_state_before_tick();
    r.body.step_offset = 0.0f;
    h.app->print_tick_lines();
    EXPECT_EQ(h.errors.lines.size(), before);
}

// The observer line at tick 0, then every object of the world in the
// order projectiles, supplies, mines, emplacements, each where the view
// shows it at this tick's fraction (none of the lag is left before the
// first step: the previous positions).
TEST(TickLines, TheObserverAndTheWorldsObjectsPrintAfterTheTick) {
    CommandLine options;
    options.diagnostics = true;
    Harness h(options);
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Playing;
    r.view = net::view_own;
    r.session = 5;
    r.tick = 300;
    r.own_player.alive = true;
    r.own_player.held_tool = 1;
    r.previous_eye = world::Position{{4, 11, 4}, {0.5f, 0.75f, 0.5f}};
    protocol::social::Roster roster;
    roster.entries.push_back({5, "me", 1, 0, 0, std::nullopt, true});
    r.social.roster = roster;

    net::GrenadeTrack grenade;
    grenade.previous.record.position = world::Position{{2, 5, 3}, {}};
    grenade.current.record.id = 7;
    grenade.current.record.position = world::Position{{2, 5, 3}, {0.5f, 0.0f, 0.0f}};
    r.entities.grenades.tracks[7] = grenade;
    net::EquipmentTrack supply;
    supply.current.id = 3;
    supply.current.owner = 5;
    supply.current.anchor = sim::Anchor{{0, -1, 0}, {0, 1, 0}};
    r.entities.supplies.tracks[3] = supply;
    net::EquipmentTrack mine;
    mine.previous.position = world::Position{{8, 0, 0}, {}};
    mine.current.id = 4;
    mine.current.position = world::Position{{9, 0, 0}, {}};
    r.entities.mines.tracks[4] = mine;
    net::EmplacementTrack gun;
    gun.current.id = 6;
    gun.current.aim_pitch = 0.5f;
    r.entities.emplacements.tracks[6] = gun;

    h.app->note_state_before_tick();
    h.app->print_observer_line();
    h.app->print_tick_lines();
    const std::vector<std::string> expected = {
        "observer_stats spectator=false unassigned=false target=None alive=true eye=Position { cell: [4, 11, 4], "
        "offset: [0.5, 0.75, 0.5] } yaw=0.0 pitch=-0.08 tool=WeaponId(1) deployable_held=false primed=false",
        "projectile_stats tick=300 id=7 position=Position { cell: [2, 5, 3], offset: [0.0, 0.0, 0.0] } "
        "velocity=[0.0, 0.0, 0.0] orientation=[0.0, 0.0, 0.0, 1.0] grounded=false timer=Timed { remaining: 1 } "
        "weapon=WeaponId(0) attachment=None",
        "supply_stats tick=300 id=3 owner=5 team=0 weapon=WeaponId(0) position=Position { cell: [0, 0, 0], "
        "offset: [0.0, 0.0, 0.0] } velocity=[0.0, 0.0, 0.0] yaw=0.0 attachment=Some(SurfaceAttachment { cell: "
        "[0, -1, 0], normal: [0, 1, 0] })",
        "mine_stats tick=300 id=4 owner=0 team=0 weapon=WeaponId(0) position=Position { cell: [8, 0, 0], offset: "
        "[0.0, 0.0, 0.0] } velocity=[0.0, 0.0, 0.0] yaw=0.0 attachment=None",
        "emplacement_stats tick=300 id=6 owner=0 team=0 weapon=WeaponId(0) position=Position { cell: [0, 0, 0], "
        "offset: [0.0, 0.0, 0.0] } velocity=[0.0, 0.0, 0.0] base_yaw=0.0 yaw=0.0 pitch=0.5 attachment=None",
    };
    EXPECT_EQ(h.errors.lines, expected);
}

// The guns are shown at the render time of their last step: ticks that
// stepped nothing (a replay waiting for its packets) leave the pose where
// the stepped gun is, in the printed line and in the frame alike.
TEST(TickLines, TheGunsPoseIsShownFromTheEmplacementsLastStep) {
    CommandLine options;
    options.diagnostics = true;
    Harness h(options);
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Playing;
    r.view = net::view_own;
    r.session = 5;
    net::EmplacementTrack gun;
    gun.current.id = 6;
    gun.poses.push({true, 8, 0.0f, 0.25f});
    gun.poses.push({true, 12, 1.0f, 0.25f});
    net::EmplacementTracks& store = r.entities.emplacements;
    store.tracks[6] = gun;
    // Twenty snapshot ticks counted, the playback 14 ticks in at local tick
    // 100, the last step: drawn six behind, at 8, the first pose.
    store.clock.started = true;
    store.clock.count = 20;
    store.clock.position = 14.0;
    store.clock.last_local = 100;
    store.last_local = 100;
    // Three ticks later nothing has been stepped (11 would show yaw 0.75).
    r.tick = 103;

    h.app->print_tick_lines();
    std::vector<std::string> shown;
    for (const auto& line : h.errors.lines)
        if (line.starts_with("emplacement_stats ")) shown.push_back(line);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(" yaw=0.0 pitch=0.25 "), std::string::npos) << shown[0];
    const present::SessionFrame frame = session_frame_of(r, r.player_history, true, 0.0f);
    EXPECT_DOUBLE_EQ(frame.emplacement_render_time, 8.0);
}

// Offline for two seconds: the observer line on ticks 0, 30, 60 … and,
// with the second's lines, the jetpack record with nothing to show.
TEST(TickLines, EveryThirtiethTickPrintsTheObserverAndEverySecondTheJetpacks) {
    Harness h(run_for(2, true));
    ASSERT_TRUE(h.run());
    std::vector<std::string> observer;
    std::vector<std::string> jetpack;
    for (const std::string& line : h.errors.lines) {
        if (line.rfind("observer_stats ", 0) == 0) observer.push_back(line);
        if (line.rfind("jetpack_stats ", 0) == 0) jetpack.push_back(line);
    }
    ASSERT_GE(h.app->ticks(), 119u);
    EXPECT_EQ(observer.size(), (h.app->ticks() + 29) / 30);
    const std::string prefix = "observer_stats spectator=false unassigned=true target=None alive=false eye=";
    const std::string suffix = " yaw=0.0 pitch=-0.08 tool=WeaponId(0) deployable_held=false primed=false";
    for (const std::string& line : observer) {
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), suffix.size())), suffix) << line;
    }
    EXPECT_EQ(jetpack, std::vector<std::string>{R"(jetpack_stats {"confirmed":null,"observer":null,"owner":null,)"
                                                R"("predicted":null,"visible":[]})"});
}

TEST(App, ClosingWithNothingPendingEndsTheLoopInTheFirstExitCall) {
    Harness h;
    h.loop.push(window::CloseRequested{});
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.loop.exit_calls(), 1u);
    EXPECT_TRUE(h.app->exiting());
    EXPECT_FALSE(h.app->fatal_error().has_value());
}

// A replay save under way: its encoding is held, so the save stays pending
// until the test finishes it.
std::filesystem::path begin_pending_save(App& app) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tovek-app-save-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".treplay");
    std::filesystem::remove(path);
    auto recording = net::test::sample_session().build(world::loading_ledger());
    app.replay_file_work().begin_save(1, path.string(),
                                      net::prepare_replay_write(recording, world::loading_ledger()).value());
    app.replay_file_work().hold_encoding(true);
    return path;
}

// Encodes and writes the pending save to its end.
void finish_save(App& app) {
    app.replay_file_work().hold_encoding(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app.replay_file_work().has_job() && std::chrono::steady_clock::now() < deadline) {
        (void)app.replay_file_work().pump(std::chrono::milliseconds(5), false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(app.replay_file_work().has_job());
}

TEST(App, APendingSaveKeepsTheExitPollingEveryTickUntilItEnds) {
    Harness h;
    const auto path = begin_pending_save(*h.app);
    h.loop.push(window::CloseRequested{});
    struct StopSaving final : window::Application {
        Harness& h;
        int waits = 0;
        explicit StopSaving(Harness& harness) : h(harness) {}
        void resumed(window::ActiveLoop& l) override { h.app->resumed(l); }
        void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
            h.app->window_event(l, id, e);
        }
        void device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent&) override {}
        void about_to_wait(window::ActiveLoop& l) override {
            if (h.app->exiting() && ++waits == 5) finish_save(*h.app);
            h.app->about_to_wait(l);
        }
    } stop(h);
    const os::MonotonicTime before = h.clock.now_monotonic();
    ASSERT_TRUE(h.loop.run_app(stop));
    // Each exit call re-armed the wake-up one tick ahead; the loop slept
    // to it, and the fifth idle step of the exit ended the loop.
    std::vector<os::MonotonicTime> distinct;
    for (const auto& at : h.loop.wait_untils()) {
        if (distinct.empty() || distinct.back() != *at) distinct.push_back(*at);
    }
    ASSERT_EQ(distinct.size(), 4u);
    for (std::size_t i = 1; i < distinct.size(); ++i) {
        EXPECT_EQ(distinct[i] - distinct[i - 1], nanoseconds(16'666'667));
    }
    EXPECT_EQ(h.loop.exit_calls(), 1u);
    EXPECT_LT(h.clock.now_monotonic() - before, std::chrono::seconds(1));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// A save still being encoded when the player quits is encoded by the exit's
// own wake-ups and written before the window closes.
TEST(App, AQuitFinishesASaveStillBeingEncoded) {
    Harness h;
    const auto path = begin_pending_save(*h.app);
    h.app->replay_file_work().hold_encoding(false);
    h.loop.push(window::CloseRequested{});
    struct GiveTheWriterTime final : window::Application {
        Harness& h;
        explicit GiveTheWriterTime(Harness& harness) : h(harness) {}
        void resumed(window::ActiveLoop& l) override { h.app->resumed(l); }
        void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
            h.app->window_event(l, id, e);
        }
        void device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent&) override {}
        void about_to_wait(window::ActiveLoop& l) override {
            // The save worker runs on wall time, the loop on the test's clock.
            if (h.app->exiting()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            h.app->about_to_wait(l);
        }
    } wait(h);
    h.loop.set_iteration_limit(5'000);
    ASSERT_TRUE(h.loop.run_app(wait));
    EXPECT_EQ(h.loop.exit_calls(), 1u);
    for (const std::string& line : h.errors.lines) EXPECT_EQ(line.find("replay save"), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(h.app->replay_file_work().has_job());
    std::filesystem::remove(path);
}

TEST(App, AStuckSaveIsAbandonedAfterThirtySecondsWithOneLine) {
    Harness h;
    const auto path = begin_pending_save(*h.app);
    h.loop.push(window::CloseRequested{});
    h.loop.set_iteration_limit(5'000);
    ASSERT_TRUE(h.run());
    int lines = 0;
    for (const std::string& line : h.errors.lines) lines += line.find("replay save") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(h.loop.exit_calls(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The replay work's timing lines belong to the frame traces, not to the
// diagnostics.
TEST(App, ReplayWorkLinesComeWithFrameTracesOnly) {
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "--trace-frames" : "--diagnostics");
        CommandLine options = run_for(1, !traced);
        options.trace_frames = traced;
        // Frames leave most of their time to the work.
        Harness h(options, Settings::built_in(), [](AppServices& services) {
            services.renderer_factory = [make = services.renderer_factory](const std::shared_ptr<window::Window>& w)
                -> core::Result<std::unique_ptr<Renderer>> {
                auto made = make(w);
                if (made) static_cast<FakeRenderer&>(**made).frame_time = nanoseconds{2'000'000};
                return made;
            };
        });
        const auto path = begin_pending_save(*h.app);
        h.app->replay_file_work().hold_encoding(false);
        h.loop.set_iteration_limit(20'000);
        ::testing::internal::CaptureStderr();  // where the replay work writes its lines
        const auto ran = h.run();
        const std::string written = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ran) << ran.error().text();
        ASSERT_GT(h.app->frames(), 0u);  // the renderer is gone with the exit
        // The frames encoded the whole recording.
        const auto state = h.app->replay_file_work().status_text();
        EXPECT_FALSE(state && state->rfind("Preparing replay", 0) == 0) << *state;
        EXPECT_EQ(written.find("replay_work phase=encoding ") != std::string::npos, traced) << written;
        std::filesystem::remove(path);
    }
}

// A save whose encoding ended while frames were drawn is written while the
// window is hidden: the idle step collects the writer's result and the
// replay screen says so, without a frame.
TEST(App, ASaveFinishedWhileTheWindowIsHiddenIsReportedWithoutAFrame) {
    Harness h;
    h.open();
    const auto path = begin_pending_save(*h.app);
    frontend::ReplayFileWork& work = h.app->replay_file_work();
    work.hold_encoding(false);
    for (int i = 0; i < 100'000 && work.status_text() != std::optional<std::string>("Saving replay…"); ++i) {
        ASSERT_EQ(work.step(std::chrono::milliseconds(5)).kind, frontend::ReplayWorkEvent::Kind::Nothing);
    }
    ASSERT_EQ(work.status_text(), std::optional<std::string>("Saving replay…"));
    h.app->window_event(h.loop, 1, window::Occluded{true});
    const int frames = h.renderer->frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (h.app->replay_menus().message() != std::optional<std::string>("Replay saved.") &&
           std::chrono::steady_clock::now() < deadline) {
        h.app->about_to_wait(h.loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the writer runs on wall time
    }
    EXPECT_EQ(h.app->replay_menus().message(), std::optional<std::string>("Replay saved."));
    EXPECT_EQ(h.app->replay_menus().replay_status_text(), "Replay saved.");
    EXPECT_EQ(h.app->status_message(), std::optional<std::string>("Replay saved."));
    EXPECT_FALSE(work.has_job());
    EXPECT_EQ(h.renderer->frames, frames);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// A recording that stops itself (its memory refused) is ended and kept, and
// the replay screen shows why, once.
TEST(App, ARecordingThatStopsItselfIsReportedOnTheReplayScreen) {
    Harness h;
    h.open();
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Connecting;
    r.native_presentation = true;
    r.verified_manifest = net::Digest{9};
    ASSERT_TRUE(h.app->session().start_recording().ok());
    r.recorder->mark_bootstrap();
    r.state = net::SessionPhase::Idle;
    {
        // The loading memory is all taken: the next event finds no room.
        world::LoadingLedger& ledger = world::loading_ledger();
        ASSERT_TRUE(ledger.refresh().ok());
        const world::LoadingLedger::State state = ledger.state();
        world::LoadingReservation all(ledger);
        ASSERT_TRUE(all.grow_to(state.capacity - state.reserved).ok());
        r.recorder->record(net::replay_op::PlayerName{"after the budget"}, h.clock.now_monotonic());
    }
    ASSERT_EQ(h.app->session().recording_stop_message(),
              std::optional<std::string>("Recording stopped: loading memory is busy"));
    h.app->about_to_wait(h.loop);
    EXPECT_FALSE(h.app->session().recording());
    EXPECT_TRUE(h.app->replay_menus().has_kept_capture());
    EXPECT_EQ(h.app->replay_menus().message(),
              std::optional<std::string>("Recording stopped: loading memory is busy"));
    EXPECT_EQ(h.app->replay_menus().replay_status_text(), "Recording stopped: loading memory is busy");
    for (int i = 0; i < 3; ++i) h.app->about_to_wait(h.loop);
    EXPECT_EQ(h.app->replay_menus().message(),
              std::optional<std::string>("Recording stopped: loading memory is busy"));
    // Once: what the replay screen says next is not covered by the same
    // failure again.
    h.app->replay_menus().toggle_record_next_join();
    ASSERT_EQ(h.app->replay_menus().message(), std::optional<std::string>("The next join will be recorded."));
    for (int i = 0; i < 3; ++i) h.app->about_to_wait(h.loop);
    EXPECT_EQ(h.app->replay_menus().message(), std::optional<std::string>("The next join will be recorded."));
    EXPECT_EQ(h.app->replay_menus().replay_status_text(), "The next join will be recorded.");
}

// A session that records and ends before any step saw it live (the last
// one had ended too, so its end is no change of state) still has its
// recording ended and kept, with the replay screen saying so.
TEST(App, ARecordingEndsWithASessionThatEndedUnseen) {
    Harness h;
    h.open();
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Disconnected;
    h.app->about_to_wait(h.loop);
    r.state = net::SessionPhase::Connecting;
    r.native_presentation = true;
    r.verified_manifest = net::Digest{9};
    ASSERT_TRUE(h.app->session().start_recording().ok());
    r.recorder->mark_bootstrap();
    r.state = net::SessionPhase::Disconnected;
    h.app->about_to_wait(h.loop);
    EXPECT_FALSE(h.app->session().recording());
    EXPECT_TRUE(h.app->replay_menus().has_kept_capture());
    EXPECT_EQ(h.app->replay_menus().replay_status_text(), "Recording stopped. Save it in Replays.");
}

TEST(App, ALoadedRecordingReplacesTheSessionWithItsPlaybackUntilStopped) {
    Harness h;
    h.open();
    auto incomplete = net::test::sample_session().build(world::loading_ledger());
    h.app->play_recording(incomplete);
    EXPECT_FALSE(h.app->session().record().replay_playing);
    ASSERT_FALSE(h.errors.lines.empty());
    EXPECT_EQ(h.errors.lines.back(), "replay: recording has no complete session bootstrap");

    auto recording = net::test::sample_session().build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    h.app->play_recording(recording);
    EXPECT_TRUE(h.app->session().record().replay_playing);
    EXPECT_EQ(h.app->session().state(), net::SessionPhase::Connecting);
    EXPECT_FALSE(h.app->session().record().connection.has_value());

    h.app->stop_replay();
    EXPECT_FALSE(h.app->session().record().replay_playing);
    EXPECT_EQ(h.app->session().state(), net::SessionPhase::Idle);
    bool stopped = false;
    for (const auto& line : h.session_lines.lines) stopped = stopped || line.starts_with("disconnected: replay stopped");
    EXPECT_TRUE(stopped);
}

// A replay being watched reports its playback once a second, right after
// the tick counters, and no longer once it stops.
TEST(App, AReplayBeingWatchedPrintsItsPlaybackOnceASecond) {
    CommandLine diagnostics;
    diagnostics.diagnostics = true;
    Harness h(diagnostics);
    h.open();
    auto recording = net::test::sample_session().build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    h.app->play_recording(recording);
    ASSERT_TRUE(h.app->session().record().replay_playing);
    const auto replay_line = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < h.errors.lines.size(); ++i)
            if (h.errors.lines[i].rfind("replay_stats ", 0) == 0) return i;
        return std::nullopt;
    };
    for (int i = 0; i < 300 && !replay_line(); ++i) {
        h.clock.advance(std::chrono::milliseconds(10));
        h.app->about_to_wait(h.loop);
    }
    const auto at = replay_line();
    ASSERT_TRUE(at.has_value());
    ASSERT_GT(*at, 0u);
    EXPECT_EQ(h.errors.lines[*at - 1].rfind("simulation_stats ", 0), 0u);
    // Nothing asked for a step, a skip or a jump back; the recording's
    // 400 ticks last 6,666,666 us.
    const std::string& line = h.errors.lines[*at];
    EXPECT_NE(line.find(" total_us=6666666 speed=Normal "), std::string::npos) << line;
    EXPECT_NE(line.find(" step_pending=false skip_pending=false rewind_pending=false alpha="), std::string::npos)
        << line;

    h.app->stop_replay();
    const std::size_t before = h.errors.lines.size();
    for (int i = 0; i < 150; ++i) {
        h.clock.advance(std::chrono::milliseconds(10));
        h.app->about_to_wait(h.loop);
    }
    bool second = false, replay = false;
    for (std::size_t i = before; i < h.errors.lines.size(); ++i) {
        second = second || h.errors.lines[i].rfind("simulation_stats ", 0) == 0;
        replay = replay || h.errors.lines[i].rfind("replay_stats ", 0) == 0;
    }
    EXPECT_TRUE(second);
    EXPECT_FALSE(replay);
}

TEST(App, ClosingTheWindowOverAnUnsavedRecordingAsksBeforeLeaving) {
    Harness h;
    h.open();
    // A joined session's recording, stopped and kept unsaved.
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Connecting;
    r.native_presentation = true;
    r.verified_manifest = net::Digest{9};
    ASSERT_TRUE(h.app->session().start_recording().ok());
    r.recorder->mark_bootstrap();
    r.state = net::SessionPhase::Idle;
    h.app->replay_menus().stop_recording();
    ASSERT_TRUE(h.app->replay_menus().unsaved_recording());

    h.loop.push(window::CloseRequested{});
    h.loop.set_iteration_limit(50);
    EXPECT_FALSE(h.run().ok());  // the loop runs on to its limit
    EXPECT_EQ(h.loop.exit_calls(), 0u);
    EXPECT_FALSE(h.app->exiting());
    EXPECT_EQ(h.app->interface().screen, ui::Screen::RecordingConfirm);

    // Discard: the program leaves at once.
    h.app->replay_menus().answer_recording_confirm(1);
    EXPECT_TRUE(h.app->exiting());
    h.loop.set_iteration_limit(5'000);
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.loop.exit_calls(), 1u);
}

TEST(App, CaptureParksTheCursorAtTheRoundedCentre) {
    Harness h;
    h.open();
    auto w = h.window();
    w->set_size({801, 601});
    h.app->update_cursor_capture(true, false);
    EXPECT_EQ(w->cursor_position(), (std::pair<std::int32_t, std::int32_t>{401, 301}));
    EXPECT_TRUE(h.app->cursor_captured());
    EXPECT_EQ(w->grab(), window::CursorGrab::Locked);
    EXPECT_FALSE(w->cursor_visible());
}

// Holds the first n movement keys, as presses in play would.
void hold_keys(ui::Controls& controls, int n) {
    const window::KeyCode keys[] = {window::KeyCode::KeyW, window::KeyCode::KeyA, window::KeyCode::KeyS};
    for (int i = 0; i < n; ++i) controls.handle_input(ui::InputContext::Game, settings::BoundInput::of_key(keys[i]), true);
}

TEST(App, CaptureFallsBackToConfiningAndReportsOnlyWhenBothFail) {
    Harness h;
    h.open();
    auto w = h.window();
    w->fail_grab(window::CursorGrab::Locked, "locking is not supported");
    hold_keys(h.app->controls(), 2);
    h.app->update_cursor_capture(true, false);
    EXPECT_TRUE(h.app->cursor_captured());
    EXPECT_EQ(w->grab(), window::CursorGrab::Confined);
    EXPECT_EQ(h.app->controls().held.size(), 2u);
    const std::size_t before = h.errors.lines.size();
    EXPECT_EQ(h.errors.lines.size(), before);

    w->fail_grab(window::CursorGrab::Confined, "confining is not supported");
    h.app->update_cursor_capture(true, false);
    EXPECT_FALSE(h.app->cursor_captured());
    EXPECT_TRUE(w->cursor_visible());
    EXPECT_TRUE(h.app->controls().held.empty());  // a failed capture drops held inputs
    ASSERT_FALSE(h.errors.lines.empty());
    EXPECT_EQ(h.errors.lines.back(), "cursor capture: confining is not supported");
}

TEST(App, CaptureBeforeTheWindowExistsChangesNothing) {
    Harness h;
    h.app->update_cursor_capture(true, true);
    EXPECT_FALSE(h.app->cursor_captured());
    EXPECT_TRUE(h.errors.lines.empty());
}

TEST(App, LosingFocusReleasesTheCursorAndDropsHeldInputs) {
    Harness h(run_for(1));
    struct Capture final : window::Application {
        Harness& h;
        bool done = false;
        explicit Capture(Harness& harness) : h(harness) {}
        void resumed(window::ActiveLoop& l) override { h.app->resumed(l); }
        void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
            h.app->window_event(l, id, e);
        }
        void device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent&) override {}
        void about_to_wait(window::ActiveLoop& l) override {
            if (!done) {
                h.app->update_cursor_capture(true, false);
                hold_keys(h.app->controls(), 3);
                h.app->interface().full_map_open = true;
                h.app->interface().cursor_released_by_map = true;
                h.app->interface().map_view.dragging = true;
                done = true;
                h.loop.push(window::Focused{false});
            }
            h.app->about_to_wait(l);
        }
    } capture(h);
    ASSERT_TRUE(h.loop.run_app(capture));
    EXPECT_FALSE(h.app->cursor_captured());
    EXPECT_TRUE(h.app->controls().held.empty());
    EXPECT_FALSE(h.app->interface().full_map_open);
    // Nothing takes the cursor back or pans the map once the focus returns.
    EXPECT_FALSE(h.app->interface().cursor_released_by_map);
    EXPECT_FALSE(h.app->interface().map_view.dragging);
}

TEST(App, MouseLookTurnsTheOwnPlayersViewOnlyWhileCapturedAndPlaying) {
    Harness h;
    h.open();
    const auto move = [&](double dx, double dy) { h.app->device_event(h.loop, 1, window::MouseMotion{dx, dy}); };
    move(100.0, 0.0);  // not playing, not captured
    EXPECT_EQ(h.app->look(), (LookAngles{0.0f, -0.08f}));
    h.app->session().record().state = net::SessionPhase::Playing;
    h.app->session().record().view = 2;
    move(100.0, 0.0);  // not captured
    EXPECT_EQ(h.app->look(), (LookAngles{0.0f, -0.08f}));
    h.app->update_cursor_capture(true, true);
    // At 75 degrees unzoomed one unit turns by the sensitivity (0.0025).
    move(100.0, -8.0);
    EXPECT_NEAR(h.app->look().yaw, 0.25f, 1e-6);
    EXPECT_NEAR(h.app->look().pitch, -0.08f + 0.02f, 1e-6);
    move(std::nan(""), 1.0);
    move(1.0, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(h.app->look().yaw, 0.25f, 1e-6);
    h.app->session().record().view = 1;  // watching another player
    move(100.0, 0.0);
    EXPECT_NEAR(h.app->look().yaw, 0.25f, 1e-6);
}

TEST(App, TheReleaseCheckAnswerIsTakenByTheIdleStep) {
    auto [sender, receiver] = AnswerChannel<bool>::make();
    ReleaseCheck check;
    check.answer.emplace(std::move(receiver));
    struct WithCheck final : window::Application {
        Harness& h;
        AnswerChannel<bool>::Sender& sender;
        int steps = 0;
        WithCheck(Harness& harness, AnswerChannel<bool>::Sender& s) : h(harness), sender(s) {}
        void resumed(window::ActiveLoop& l) override { h.app->resumed(l); }
        void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
            h.app->window_event(l, id, e);
        }
        void device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent&) override {}
        void about_to_wait(window::ActiveLoop& l) override {
            if (++steps == 3) {
                EXPECT_FALSE(h.app->update_available());
                sender.send(true);
            }
            h.app->about_to_wait(l);
        }
    };
    // The App holds the receiving end from the start.
    Harness fresh(run_for(1));
    net::SessionEnvironment env;
    env.clock = &fresh.clock;
    env.lines = &fresh.session_lines;
    FakeRenderer renderer;
    renderer.clock = &fresh.clock;
    AppServices services = tovek::test::services_drawn_by(fresh.clock, fresh.errors, renderer);
    fresh.app = std::make_unique<App>(AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(),
                                               Settings::built_in(), run_for(1), {}, std::move(check)},
                                      services);
    WithCheck driver(fresh, sender);
    ASSERT_TRUE(fresh.loop.run_app(driver));
    EXPECT_TRUE(fresh.app->update_available());
}

TEST(App, SessionAudioStartsAnOutputAndTheSessionViewResetPrintsItsLines) {
    Harness h(run_for(0));
    h.open();
    audio_layer::FakeAudio fake;
    audio::AudioBank bank;
    for (int i = 0; i < 2; ++i) {
        auto sound = std::make_shared<assets::NativeAudio>();
        sound->samples.assign(960, 1000);
        bank.sounds.push_back(sound);
        bank.envelopes.push_back({1000.0f / 32768.0f});
        bank.loudness.push_back(1000.0f / 32768.0f);
    }
    const audio::AmbienceEntry ambience[] = {{defs::Ambience{0.5f, std::nullopt, std::nullopt}, 0}};
    ::testing::internal::CaptureStderr();
    h.app->start_session_audio(bank, std::nullopt, ambience, std::vector<std::uint64_t>{1}, fake.host());
    ASSERT_TRUE(fake.wait_for_playing(1));
    EXPECT_EQ(h.app->mixer().sound_count, 2u);
    EXPECT_EQ(h.app->mixer().ambient_sources.size(), 2u);
    EXPECT_EQ(h.app->mixer().weather_sources_start, 1u);
    EXPECT_FLOAT_EQ(h.app->mixer().controls->master_volume.load(), Settings::built_in().master);
    h.app->reset_session_view();
    EXPECT_TRUE(fake.wait_for_playing(0));
    EXPECT_EQ(h.app->mixer().sound_count, 0u);  // a fresh, unwired mixer
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("audio output host=fake rate=48000 channels=2 format=F32\n", 0), 0u) << err;
    EXPECT_NE(err.find("\naudio_mix voices=64 "), std::string::npos) << err;
    EXPECT_NE(err.find("\nambient_audio sources=2 "), std::string::npos) << err;
}

TEST(InputMapping, MouseButtonsAndWheel) {
    using B = window::MouseButton;
    EXPECT_EQ(bound_mouse_button({B::Kind::Left, 0}), 1);
    EXPECT_EQ(bound_mouse_button({B::Kind::Right, 0}), 2);
    EXPECT_EQ(bound_mouse_button({B::Kind::Middle, 0}), 3);
    EXPECT_EQ(bound_mouse_button({B::Kind::Back, 0}), 4);
    EXPECT_EQ(bound_mouse_button({B::Kind::Forward, 0}), 5);
    EXPECT_EQ(bound_mouse_button({B::Kind::Other, 8}), 14);
    EXPECT_EQ(bound_mouse_button({B::Kind::Other, 65528}), 65534);
    EXPECT_EQ(bound_mouse_button({B::Kind::Other, 65529}), 65535);
    EXPECT_EQ(bound_mouse_button({B::Kind::Other, 65535}), 65535);
    using W = window::MouseWheel;
    EXPECT_FALSE(wheel_scrolls_up({W::Unit::Pixel, 0.0, -0.0}).has_value());
    EXPECT_FALSE(wheel_scrolls_up({W::Unit::Line, 3.0, 0.0}).has_value());
    EXPECT_EQ(wheel_scrolls_up({W::Unit::Pixel, 0.0, 2.5}), true);
    EXPECT_EQ(wheel_scrolls_up({W::Unit::Line, 0.0, -1.0}), false);
    // A pixel delta too small for a 32-bit float is zero.
    EXPECT_FALSE(wheel_scrolls_up({W::Unit::Pixel, 0.0, 1e-300}).has_value());
}

TEST(InertText, ControlAndBidiCharactersAreEscaped) {
    EXPECT_EQ(net::escape_log_text("plain text ok"), "plain text ok");
    EXPECT_EQ(net::escape_log_text("a\nb\x1b[31m"), "a\\u{a}b\\u{1b}[31m");
    EXPECT_EQ(net::escape_log_text("x\u202Ey"), "x\\u{202e}y");
    EXPECT_EQ(net::escape_log_text("\xff").find('\xff'), std::string::npos);
    EXPECT_EQ(net::escape_log_text("caf\xc3\xa9"), "caf\xc3\xa9");
}


// A window with area, a renderer, and a session staged as Playing in an
// open 64-cell world with the own player in its middle.
struct PlayingHarness : Harness {
    explicit PlayingHarness(CommandLine options = {}, Settings settings = Settings::built_in())
        : Harness(std::move(options), std::move(settings)) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
        r.last_received = clock.now_monotonic();  // the server was just heard
    }
    int lines_starting(std::string_view prefix) const {
        int n = 0;
        for (const auto& line : errors.lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Chat completion of a profile argument offers the session's own weather,
// tornado and coastal profile names, each kind its own, in name order.
TEST(App, ChatCompletionGetsTheSessionsProfileNames) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    r.content = net::SessionContent{};
    const ui::AppContext none = h.app->ui_context();
    EXPECT_TRUE(none.session.profile_names(defs::ArgumentKind::WeatherProfile).empty());
    defs::Weather weather;
    weather.profiles["storm"] = {};
    weather.profiles["clear"] = {};
    weather.tornadoes["twister"] = {};
    weather.coastal["swell"] = {};
    r.content->weather = defs::IndexedWeather(std::move(weather));
    const ui::AppContext context = h.app->ui_context();
    using Names = std::vector<std::string>;
    EXPECT_EQ(context.session.profile_names(defs::ArgumentKind::WeatherProfile), (Names{"clear", "storm"}));
    EXPECT_EQ(context.session.profile_names(defs::ArgumentKind::TornadoProfile), (Names{"twister"}));
    EXPECT_EQ(context.session.profile_names(defs::ArgumentKind::CoastalProfile), (Names{"swell"}));
    EXPECT_TRUE(context.session.profile_names(defs::ArgumentKind::Player).empty());
}

// A refused edit of a protected block shows the notice for two seconds from
// the idle step that saw the answer; the same answer seen again, another
// refusal, or a refusal inside a replay shows nothing new.
TEST(App, AProtectedBlockNoticeShowsOncePerAnswer) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    // The HUD shows the notice over the own living body.
    r.content = net::SessionContent{};
    r.combat.health = 100;
    r.combat.life = 1;
    r.own_player.alive = true;
    const auto start = h.clock.now_monotonic();
    const auto at = [&](int tenths) { return start + std::chrono::milliseconds(100 * tenths); };
    // Whether the frame at `tenths` of a second from the start shows it.
    const auto shown_at = [&](int tenths) {
        h.clock.advance(at(tenths) - h.clock.now_monotonic());
        r.last_received = h.clock.now_monotonic();
        EXPECT_TRUE(*h.app->update_frame());
        return ui::testing::find_text(ui::testing::texts(h.app->frame_state().interface),
                                      "THIS BLOCK IS PROTECTED") != nullptr;
    };
    EXPECT_FALSE(shown_at(0));
    r.last_edit_result = net::EditResultRecord{7, protocol::EditOutcome::Protected, 0};
    h.app->show_protected_block_notice(at(0));
    EXPECT_TRUE(shown_at(19));
    EXPECT_FALSE(shown_at(20));
    h.app->show_protected_block_notice(at(50));  // the same refusal again
    EXPECT_FALSE(shown_at(51));
    r.last_edit_result = net::EditResultRecord{8, protocol::EditOutcome::OutOfReach, 0};
    h.app->show_protected_block_notice(at(60));
    EXPECT_FALSE(shown_at(61));
    r.replay_playing = true;
    r.last_edit_result = net::EditResultRecord{9, protocol::EditOutcome::Protected, 0};
    h.app->show_protected_block_notice(at(70));
    r.replay_playing = false;
    EXPECT_FALSE(shown_at(71));
    r.last_edit_result = net::EditResultRecord{10, protocol::EditOutcome::Protected, 0};
    h.app->show_protected_block_notice(at(80));
    EXPECT_TRUE(shown_at(99));
    EXPECT_FALSE(shown_at(100));
    // A new session numbers its edits from the start again: its refusal
    // with the same id and outcome is a new answer.
    h.app->reset_session_view();
    h.app->show_protected_block_notice(at(110));
    EXPECT_TRUE(shown_at(111));
    // So does a new epoch of the same session: admission clears the last
    // answer, and the first refusal after it is new even with the old id.
    r.last_edit_result.reset();
    h.app->show_protected_block_notice(at(140));
    r.last_edit_result = net::EditResultRecord{10, protocol::EditOutcome::Protected, 0};
    h.app->show_protected_block_notice(at(150));
    EXPECT_TRUE(shown_at(151));
}

TEST(Frame, FocusOcclusionAndAWindowWithoutAreaStartTheFrameRateMeasurementOver) {
    const std::vector<window::WindowEvent> events = {window::Focused{true}, window::Focused{false},
                                                     window::Occluded{true}, window::Occluded{false},
                                                     window::Resized{0, 0}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        PlayingHarness h;
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(h.app->update_frame());
        ASSERT_TRUE(h.app->frame_state().controller.previous_frame.has_value()) << i;
        h.app->window_event(h.loop, {}, events[i]);
        EXPECT_FALSE(h.app->frame_state().controller.previous_frame.has_value()) << i;
    }
    // A resize that keeps an area on a visible window measures on.
    PlayingHarness h;
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(h.app->update_frame());
    h.app->window_event(h.loop, {}, window::Resized{800, 600});
    EXPECT_TRUE(h.app->frame_state().controller.previous_frame.has_value());
}

TEST(Frame, AZeroSizedWindowSucceedsWithoutTouchingTheRenderer) {
    Harness h;
    h.open();
    h.app->window_event(h.loop, {}, window::Resized{0, 0});
    const auto frame = h.app->update_frame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(*frame);
    EXPECT_EQ(h.renderer->frames, 0);
    EXPECT_EQ(h.app->frames(), 0u);
    h.app->window_event(h.loop, {}, window::Occluded{true});
    h.app->window_event(h.loop, {}, window::Resized{800, 600});
    EXPECT_FALSE(*h.app->update_frame());
    EXPECT_EQ(h.renderer->frames, 0);
    h.app->window_event(h.loop, {}, window::Occluded{false});
    EXPECT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.renderer->frames, 1);
}

TEST(Frame, ARendererFailureIsReturnedOnceAndCountsNoFrame) {
    Harness h;
    h.open();
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.app->frames(), 1u);
    h.renderer->frame_failure = "Not enough graphics memory for the visible scene.";
    const auto failed = h.app->update_frame();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "Not enough graphics memory for the visible scene.");
    EXPECT_EQ(h.app->frames(), 1u);
    // Through the window's redraw the failure becomes the fatal error once.
    h.app->window_event(h.loop, {}, window::RedrawRequested{});
    EXPECT_EQ(h.app->fatal_error(), "Not enough graphics memory for the visible scene.");
    EXPECT_TRUE(h.app->exiting());
    EXPECT_EQ(h.app->frames(), 1u);
}

TEST(Frame, AnUnpresentedFrameForgetsTheLastPresentInstant) {
    Harness h;
    h.open();
    ASSERT_TRUE(*h.app->update_frame());
    h.renderer->present = false;
    ASSERT_FALSE(*h.app->update_frame());
    EXPECT_EQ(h.app->frames(), 1u);
    h.renderer->present = true;
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(*h.app->update_frame());
    // Only the last pair of consecutive presented frames gives an interval.
    CapturedLines timing;
    h.app->print_timing(timing);
    ASSERT_EQ(timing.lines.size(), 2u);
    EXPECT_EQ(timing.lines[1].rfind("timing present_interval samples=1 ", 0), 0u) << timing.lines[1];
    EXPECT_EQ(timing.lines[0].rfind("timing redraw_wall samples=3 ", 0), 0u) << timing.lines[0];
}

TEST(Frame, SessionViewReadyOncePerPreparedView) {
    CommandLine diagnostics;
    diagnostics.diagnostics = true;
    PlayingHarness h(diagnostics);
    h.renderer->chunks_ready = false;
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_FALSE(h.app->frame_state().view_context.view_prepared);
    h.renderer->chunks_ready = true;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(*h.app->update_frame());
    EXPECT_TRUE(h.app->frame_state().view_context.view_prepared);
    EXPECT_EQ(h.lines_starting("session_view_ready "), 1);
    EXPECT_EQ(h.errors.lines.back(), "session_view_ready session=Some(41) epoch=3");
    // A new life is a new subject: prepared and announced again.
    h.app->session().record().own_player.spawn_counter = 2;
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("session_view_ready "), 2);
    EXPECT_EQ(h.renderer->world_resets, 5);
}

TEST(Frame, AWaterOpticsFailureEndsTheFrameBeforeSubmission) {
    PlayingHarness h;
    h.renderer->preparation_failure = "Not enough graphics memory for water optics.";
    const auto frame = h.app->update_frame();
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().text(), "Not enough graphics memory for water optics.");
    EXPECT_EQ(h.renderer->frames, 0);
    EXPECT_EQ(h.renderer->preparations, 1);
}

TEST(Frame, FrameTracesOnlyRemarkableFramesWhilePlaying) {
    CommandLine trace;
    trace.trace_frames = true;
    PlayingHarness h(trace);
    // Frames of exactly one tick back to back are unremarkable.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("frame_trace "), 0);
    h.renderer->frame_time = nanoseconds(16'666'668);
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("frame_trace "), 1);
    EXPECT_EQ(h.errors.lines.back().rfind("frame_trace wall_us=16666 preparation_us=0 draw_us=16666 optional_us=0 "
                                         "wait_us=0 gap_us=0 presented=true target_us=16666 quality=1.000", 0),
              0u)
        << h.errors.lines.back();
    // A gap of more than 1.25 ticks before the frame.
    h.renderer->frame_time = nanoseconds(1'000'000);
    h.clock.advance(nanoseconds(20'833'334));
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("frame_trace "), 2);
    EXPECT_NE(h.errors.lines.back().find(" gap_us=20833 "), std::string::npos) << h.errors.lines.back();
    h.renderer->present = false;
    ASSERT_FALSE(*h.app->update_frame());
    EXPECT_NE(h.errors.lines.back().find(" presented=false "), std::string::npos);
}

// While the first view waits for its chunks, every 60th frame says how far
// the world is; once the view is prepared the line stops.
TEST(Frame, InitialSceneTraceEverySixtiethFrameUntilTheViewIsPrepared) {
    CommandLine trace;
    trace.trace_frames = true;
    PlayingHarness h(trace);
    h.renderer->chunks_ready = false;
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_EQ(h.lines_starting("initial_scene_stats "), 1);
    const std::string first = [&] {
        for (const auto& line : h.errors.lines)
            if (line.rfind("initial_scene_stats ", 0) == 0) return line;
        return std::string();
    }();
    // The renderer's readiness within the far limit (the 128-cell default
    // view distance), then the eye and the frame's times.
    EXPECT_EQ(first.rfind("initial_scene_stats progress=chunks=[7, 0] dynamic_wait=false budget_limited=false cpu_far=128.0 ",
                          0),
              0u)
        << first;
    EXPECT_NE(first.find(" overview=false available_ns="), std::string::npos) << first;
    EXPECT_NE(first.find(" remesh_offer_ns=1250000 work_us="), std::string::npos) << first;
    // The renderer is told to print its own trace lines.
    ASSERT_TRUE(h.renderer->last_inputs.has_value());
    EXPECT_TRUE(h.renderer->last_inputs->trace_frames);
    for (int i = 1; i < 60; ++i) ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("initial_scene_stats "), 1);
    ASSERT_TRUE(*h.app->update_frame());  // the 60th presented frame
    EXPECT_EQ(h.lines_starting("initial_scene_stats "), 2);
    h.renderer->chunks_ready = true;
    for (int i = 0; i < 200 && !h.app->frame_state().view_context.view_prepared; ++i)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->frame_state().view_context.view_prepared);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("initial_scene_stats "), 2);
}

TEST(Frame, CameraTraceWhilePlaying) {
    CommandLine trace;
    trace.trace_camera = true;
    PlayingHarness h(trace);
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_EQ(h.lines_starting("camera_stats "), 1);
    const std::string& line = h.errors.lines.back();
    EXPECT_EQ(line.rfind("camera_stats frame=0 alive=false spectator=false visible=true desired=Position { cell: [32, ", 0),
              0u)
        << line;
    // 1280 x 720 at 75 degrees: near 0.05 and a probe of 1.8573 * 0.05 + 0.003.
    EXPECT_NE(line.find(" yaw=0.00000 pitch=-0.08000 roll=0.00000 near=0.050000 radius=0.0958"), std::string::npos)
        << line;
}

// Following another player, the trace reports that player's life and that
// the session spectates, not the own (dead) body's state.
TEST(Frame, CameraTraceWhileFollowingAnotherPlayer) {
    CommandLine trace;
    trace.trace_camera = true;
    PlayingHarness h(trace);
    auto& r = h.app->session().record();
    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.alive = true;
    seven.body.position = world::Position{{20, 20, 20}, {0.5f, 0.0f, 0.5f}};
    r.observer.push(100, r.tick, {254, 0}, seven);
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_EQ(h.lines_starting("camera_stats "), 1);
    const std::string& line = h.errors.lines.back();
    EXPECT_EQ(line.rfind("camera_stats frame=0 alive=true spectator=true visible=", 0), 0u) << line;
    seven.alive = false;
    r.observer.push(101, r.tick, {254, 0}, seven);
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.errors.lines.back().rfind("camera_stats frame=1 alive=false spectator=true ", 0), 0u)
        << h.errors.lines.back();
}

TEST(Frame, MapExportResultTexts) {
    EXPECT_EQ(map_export_notice(std::nullopt), "Map saved.");
    EXPECT_EQ(map_export_notice(std::string("Could not save map: disk full")), "Could not save map: disk full");
}

// A rain of up to 1,000 drops, 1,000 a second, around the eye.
defs::WeatherRain thousand_drop_rain() {
    defs::WeatherRain rain;
    rain.radius = 12.0f;
    rain.height = 10.0f;
    rain.speed = 12.0f;
    rain.drops_per_second = 1000.0f;
    rain.max_particles = 1000;
    rain.size = {0.04f, 0.5f, 0.04f};
    return rain;
}

// The frame hands the effects density to the weather: when slow frames
// lower it, the next frame sheds the rain drops beyond the lowered share at
// once, with no tick in between; drops within the share stay.
TEST(Frame, ALoweredEffectsDensityShedsTheRainBeyondItsShareInTheNextFrame) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    net::SessionContent content;
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.rain = thousand_drop_rain();
    content.weather = weather;
    r.content = std::move(content);
    InstalledPresentation presentation;
    presentation.assets.weather = present::WeatherAssets{};
    h.app->weather().install(&presentation, &*r.content, false);
    render::WeatherVisuals& visuals = h.app->weather().visuals();
    ASSERT_EQ(visuals.drop_capacity(), 1000u);
    for (int i = 0; i < 1000; ++i) visuals.drops.push_back(render::RainDrop{{}, {}, {}, {}, 0.001f * float(i), false});

    // Frames of two ticks each: after a second of them the frame-time
    // controller lowers the density.
    h.renderer->frame_time = nanoseconds(33'333'334);
    float density = 1.0f;
    for (int i = 0; i < 200 && density == 1.0f; ++i) {
        r.last_received = h.clock.now_monotonic();  // the server is heard: the link is not stalled
        ASSERT_TRUE(h.app->update_frame());
        density = h.app->frame_state().controller.density;
        ASSERT_EQ(visuals.drops.size(), 1000u) << "kept while the density is whole";
    }
    ASSERT_LT(density, 1.0f);
    ASSERT_GT(density, 0.0f);
    ASSERT_TRUE(h.app->update_frame());
    const double share = 1000.0 * double(density);
    EXPECT_LE(double(visuals.drops.size()), share + 1.0);
    EXPECT_GE(double(visuals.drops.size()), share - 1.0);
    // The first drops of the list stay.
    ASSERT_FALSE(visuals.drops.empty());
    EXPECT_FLOAT_EQ(visuals.drops.front().age, 0.0f);
    EXPECT_FLOAT_EQ(visuals.drops.back().age, 0.001f * float(visuals.drops.size() - 1));
}

// The weather's plan, made in its work slot, is made for the visuals the
// same frame draws: the frame that sheds the rain for a lowered density
// plans for the drops and the cloud reduction it draws, and the frame in
// which a tornado first shows plans for it, not for the last frame's; the
// slots' world work feels this frame's weather too.
TEST(Frame, TheWeatherIsPlannedForTheVisualsItsFrameDraws) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    sim::weather_test::fill(*r.world, {0, 0, 0}, {64, 4, 64});  // ground for the tornado
    net::SessionContent content;
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    weather.rain = thousand_drop_rain();
    content.weather = weather;
    r.content = std::move(content);
    // A replicated weather state and a clock that places it.
    sim::WeatherState state;
    state.from = 1;
    state.to = 1;
    r.weather = state;
    r.snapshot_clock.set = true;
    r.snapshot_clock.base = 40;
    r.snapshot_clock.newest = 100;
    r.snapshot_clock.anchor = r.tick;
    r.snapshot_clock.offset = 100.0;
    r.state_tick = 100;
    InstalledPresentation presentation;
    presentation.assets.weather = present::WeatherAssets{};
    h.app->weather().install(&presentation, &*r.content, false);
    render::WeatherVisuals& visuals = h.app->weather().visuals();
    for (int i = 0; i < 1000; ++i) visuals.drops.push_back(render::RainDrop{{}, {}, {}, {}, 0.001f * float(i), false});

    // The world work of the very first frame with weather feels the weather
    // at the tick's start.
    ASSERT_TRUE(h.app->update_frame());
    const std::optional<sim::WeatherSample> tick_start = h.app->session().sample_weather(0.0);
    ASSERT_TRUE(tick_start);
    ASSERT_EQ(h.renderer->slot_winds.size(), 1u);
    EXPECT_EQ(h.renderer->slot_winds[0], tick_start->wind);

    h.renderer->frame_time = nanoseconds(33'333'334);
    float density = 1.0f;
    for (int i = 0; i < 200 && density == 1.0f; ++i) {
        r.last_received = h.clock.now_monotonic();
        ASSERT_TRUE(h.app->update_frame());
        density = h.app->frame_state().controller.density;
    }
    ASSERT_LT(density, 1.0f);
    ASSERT_TRUE(h.app->update_frame());
    ASSERT_TRUE(h.app->update_frame());
    ASSERT_LT(visuals.drops.size(), 1000u) << "the lowered density shed no rain";
    ASSERT_TRUE(visuals.tornadoes.empty());
    // A tornado is replicated: the next frame shows it.
    sim::TornadoRecord tornado;
    tornado.start = world::Position::create({20, 4, 20}, {0.5f, 0.0f, 0.5f}).value();
    tornado.target = world::Position::create({40, 4, 20}, {0.5f, 0.0f, 0.5f}).value();
    tornado.travel_ticks = 600;
    tornado.seed = 5;
    tornado.id = 1;
    r.latest.tornadoes = {tornado};
    ASSERT_TRUE(h.app->update_frame());
    ASSERT_EQ(visuals.tornadoes.size(), 1u);

    // Every frame drawn with weather once the view is prepared was planned
    // for, with what it drew.
    const auto& planned = h.renderer->planned;
    auto drawn = h.renderer->drawn;
    ASSERT_FALSE(planned.empty());
    std::erase_if(drawn, [&](const auto& d) { return d.frame < planned.front().frame; });
    ASSERT_EQ(planned.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(planned[i], drawn[i]) << "frame " << drawn[i].frame << ": planned " << planned[i].drops
                                        << " drops at reduction " << planned[i].reduction << " and "
                                        << planned[i].tornadoes << " tornadoes, drew " << drawn[i].drops << " at "
                                        << drawn[i].reduction << " and " << drawn[i].tornadoes;
    }
    EXPECT_EQ(drawn.back().drops, visuals.drops.size());
}

// The particles follow the same density: once slow frames lower it, the
// next frame's bursts are that share of their count.
TEST(Frame, ALoweredEffectsDensityReachesTheParticles) {
    PlayingHarness h;
    ASSERT_FLOAT_EQ(h.app->particle_effects().scale, 1.0f);
    h.renderer->frame_time = nanoseconds(33'333'334);
    float density = 1.0f;
    for (int i = 0; i < 200 && density == 1.0f; ++i) {
        h.app->session().record().last_received = h.clock.now_monotonic();
        ASSERT_TRUE(h.app->update_frame());
        density = h.app->frame_state().controller.density;
    }
    ASSERT_LT(density, 1.0f);
    ASSERT_GT(density, 0.0f);
    ASSERT_TRUE(h.app->update_frame());
    EXPECT_FLOAT_EQ(h.app->particle_effects().scale, density);
}

// A placement preview is what the frame outlines: its cells still to be
// placed, in the preview's style and with its verdict; without one, the
// aimed block.
TEST(Frame, ThePlacementPreviewIsOutlinedInsteadOfTheAimedBlock) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    net::PlacementPlan plan;
    plan.cells = {{30, 20, 30}, {31, 20, 30}, {32, 20, 30}};
    plan.next_index = 1;  // the first is already placed
    for (const bool valid : {true, false}) {
        plan.valid = valid;
        r.placement_preview = plan;
        ASSERT_TRUE(h.app->update_frame());
        const render::FrameRequest request = frame_request_of(*h.renderer->last_inputs);
        EXPECT_TRUE(request.selection.preview);
        EXPECT_EQ(request.selection.valid, valid);
        EXPECT_EQ(request.selection.cells, (std::vector<world::Cell3>{{31, 20, 30}, {32, 20, 30}}));
    }
    r.placement_preview.reset();
    ASSERT_TRUE(h.app->update_frame());
    const render::FrameRequest request = frame_request_of(*h.renderer->last_inputs);
    EXPECT_FALSE(request.selection.preview);
    EXPECT_LE(request.selection.cells.size(), 1u);
}

TEST(Frame, RenderDeadlineIsTheEarlierOfFrameAndTick) {
    const Instant start{std::chrono::seconds(5)};
    const Instant idle = start - std::chrono::milliseconds(4);
    // Frame: start + 16,666,667 - 2 ms; tick: idle + 16,666,667 - 6 ms = start + 6,666,667.
    EXPECT_EQ(render_deadline(start, sim::kTick, sim::Duration::from_nanos(2'000'000), idle,
                              sim::Duration::from_nanos(6'000'000)) - start,
              std::chrono::nanoseconds(6'666'667));
    // An interval of 5 ms bounds the frame deadline first.
    EXPECT_EQ(render_deadline(start, sim::Duration::from_nanos(5'000'000), sim::Duration::from_nanos(1'000'000), idle,
                              sim::Duration{}) - start,
              std::chrono::nanoseconds(4'000'000));
    // A lag of a whole tick: the tick deadline is the last idle step.
    EXPECT_EQ(render_deadline(start, sim::kTick, sim::Duration{}, idle, sim::kTick), idle);
}

TEST(Frame, LeftoverRoundsRotateWithTheFrames) {
    EXPECT_EQ(leftover_slot(0, 0), 0u);
    EXPECT_EQ(leftover_slot(0, 1), 1u);
    EXPECT_EQ(leftover_slot(2, 1), 3u);
    EXPECT_EQ(leftover_slot(3, 1), 0u);
    EXPECT_EQ(leftover_slot(1, 6), 3u);
}

// A preparation that completes after `steps` calls with time offered.
struct StepPreparation final : ContentPreparation {
    net::Digest identity{};
    int steps = 2;
    int calls = 0;
    std::optional<std::string> failure;
    core::Result<bool> prepare(sim::Duration offered) override {
        ++calls;
        if (failure) return core::fail(core::other_error(*failure));
        if (offered != sim::Duration{}) --steps;
        return steps <= 0;
    }
    core::Result<PreparedContent> take_result() override {
        PreparedContent c;
        c.identity = identity;
        c.build_colour = defs::Colour{9, 8, 7};
        c.presentation = presentation;
        // Three models, which installation hands to the renderer.
        c.atlas.description.resize(3);
        c.atlas.pixels.resize(3);
        c.session_actions = actions;
        return c;
    }
    std::shared_ptr<const InstalledPresentation> presentation;
    std::vector<ui::SessionModAction> actions;
    sim::Duration work_time() const override { return sim::Duration::from_nanos(1'234'567); }
    sim::Duration longest_slice() const override { return sim::Duration::from_nanos(999); }
    std::uint64_t slices() const override { return 3; }
};

struct ContentHarness {
    audio_layer::FakeAudio audio;
    std::shared_ptr<const InstalledPresentation> presentation;  // what the preparation hands over
    int preparations_made = 0;
    StepPreparation* preparation = nullptr;
    std::vector<ui::SessionModAction> actions;  // what the preparation declares
    std::optional<std::string> save_failure;
    int saves = 0;
    std::optional<Settings> saved;
    std::unique_ptr<Harness> h;

    explicit ContentHarness(bool with_renderer = true, bool trace_frames = false,
                            Settings settings = Settings::built_in()) {
        CommandLine diagnostics;
        diagnostics.diagnostics = true;
        diagnostics.trace_frames = trace_frames;
        h = std::make_unique<Harness>(diagnostics, std::move(settings), [this](AppServices& s) {
            s.prepare_content = [this](net::InstallableContent, const net::Digest& identity,
                                       std::uint64_t limit) -> core::Result<std::unique_ptr<ContentPreparation>> {
                EXPECT_EQ(limit, 268'435'456u);
                ++preparations_made;
                auto p = std::make_unique<StepPreparation>();
                p->identity = identity;
                p->presentation = presentation;
                p->actions = actions;
                preparation = p.get();
                return std::unique_ptr<ContentPreparation>(std::move(p));
            };
            s.save_settings = [this](const Settings& written) -> core::Status<> {
                ++saves;
                saved = written;
                if (save_failure) return core::fail(core::other_error(*save_failure));
                return core::ok_unit;
            };
            s.audio_host = audio.host();
        });
        if (with_renderer) h->open();
        auto& r = record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        r.presentation_content->cached_objects = 4;
        r.presentation_content->downloaded_bytes = 5000;
    }
    net::SessionRecord& record() { return h->app->session().record(); }
    int lines(std::string_view prefix) const {
        int n = 0;
        for (const auto& line : h->errors.lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST(ContentInstall, WithoutARendererNothingIsPrepared) {
    ContentHarness c(false);
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 0);
    EXPECT_TRUE(c.record().presentation_content);
}

TEST(ContentInstall, AZeroOfferCreatesThePreparationAndPrintsTheCacheLine) {
    ContentHarness c;
    c.h->app->advance_content_install(sim::Duration{});
    EXPECT_EQ(c.preparations_made, 1);
    EXPECT_EQ(c.preparation->steps, 2);
    EXPECT_FALSE(c.record().presentation_content);
    EXPECT_EQ(c.lines("content_cache cached_objects=4 downloaded_bytes=5000 provider_objects=0 provider_bytes=0"), 1);
}

TEST(ContentInstall, WithoutAManifestIdentityItWaitsAndANewIdentityStartsOver) {
    ContentHarness c;
    c.record().content_identity.reset();  // no manifest identity yet
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 0);
    c.record().content_identity = net::Digest{1, 2, 3};
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 1);
    // A new manifest: the old preparation is dropped; its content was
    // handed over once, so nothing is prepared until new content arrives.
    c.record().content_identity = net::Digest{4, 5, 6};
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 1);
    c.record().presentation_content = std::make_unique<net::InstallableContent>();
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 2);
    EXPECT_EQ(c.preparation->identity, (net::Digest{4, 5, 6}));
}

TEST(ContentInstall, AFailedSettingsSaveStillInstallsAndConfirms) {
    ContentHarness c;
    c.save_failure = "disk full";
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_FALSE(c.record().content_installed);
    EXPECT_EQ(c.h->renderer->atlas_replacements, 0);
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_TRUE(c.record().content_installed);
    // The renderer takes the prepared models and drops what it cached of
    // the old ones.
    EXPECT_EQ(c.h->renderer->atlas_replacements, 1);
    EXPECT_EQ(c.h->renderer->atlas_lengths, (std::array<std::size_t, 2>{3, 3}));
    EXPECT_EQ(c.saves, 1);
    EXPECT_EQ(c.lines("settings save: disk full"), 1);
    EXPECT_EQ(c.h->app->build_colour(), (defs::Colour{9, 8, 7}));
    EXPECT_EQ(c.lines("content_prepare work_us=1234 longest_slice_us=0 slices=3"), 1);
    EXPECT_EQ(c.lines("content_install controls_us="), 1);
    // Installed once: later calls find the session no longer waiting.
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.preparations_made, 1);
}

// A session's client-mod actions past the 256 that can be bound are
// reported in one line; the save after installation drops the bindings of
// earlier sessions' mods that would take the file past its 1,024 entries.
TEST(ContentInstall, TheSaveDropsStaleModBindingsAndActionsPastTheLimitAreReportedOnce) {
    Settings settings = Settings::built_in();
    for (int i = 0; i < 1100; ++i)
        settings.bindings["mod.gone.action" + std::to_string(i)] = {settings::BoundInput::of_key(window::KeyCode::KeyZ)};
    ContentHarness c(true, false, settings);
    for (int i = 0; i < 260; ++i) c.actions.push_back({"extra", "a" + std::to_string(i), "A", false});
    c.h->app->advance_content_install(sim::Duration{1, 0});
    c.h->app->advance_content_install(sim::Duration{1, 0});
    ASSERT_TRUE(c.record().content_installed);
    ASSERT_EQ(c.saves, 1);
    ASSERT_TRUE(c.saved.has_value());
    EXPECT_TRUE(ui::settings_valid(*c.saved));
    EXPECT_EQ(c.saved->bindings.size(), ui::kMaxBindingEntries);
    EXPECT_EQ(c.saved->bindings.count("mod.extra.a255"), 1u);
    EXPECT_EQ(c.saved->bindings.count("mod.extra.a256"), 0u);
    EXPECT_EQ(c.lines("client mod actions: 4 beyond the first 256 not installed"), 1);
}

// The idle steps offer content installation their spare time; with frame
// tracing each such step reports what it offered and spent, and nothing is
// reported once the content is installed or without tracing.
TEST(ContentInstall, TracedIdleStepsReportTheTimeTheyOfferTheInstallation) {
    for (const bool traced : {false, true}) {
        ContentHarness c(true, traced);
        c.h->renderer->frame_time = nanoseconds(0);
        // One frame measures the work budget the idle steps share out.
        ASSERT_TRUE(*c.h->app->update_frame());
        int steps = 0;
        for (; steps < 200 && !c.record().content_installed; ++steps) {
            c.h->app->about_to_wait(c.h->loop);
            c.h->clock.advance(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(c.record().content_installed) << traced;
        const int lines = c.lines("initial_turn_stats offered_ns=");
        for (int i = 0; i < 3; ++i) c.h->app->about_to_wait(c.h->loop);
        EXPECT_EQ(c.lines("initial_turn_stats offered_ns="), lines) << traced;
        if (!traced) {
            EXPECT_EQ(lines, 0);
            continue;
        }
        EXPECT_GE(lines, 1);
        for (const auto& line : c.h->errors.lines) {
            if (line.rfind("initial_turn_stats ", 0) != 0) continue;
            unsigned long long offered = 0, spent = 0, tick_until = 0, draw_until = 0;
            ASSERT_EQ(std::sscanf(line.c_str(),
                                  "initial_turn_stats offered_ns=%llu spent_ns=%llu tick_until_ns=%llu draw_until_ns=%llu",
                                  &offered, &spent, &tick_until, &draw_until),
                      4)
                << line;
            EXPECT_GT(offered, 0u) << line;
            // The offer leaves the frame's draw cost before both deadlines.
            EXPECT_LE(offered, draw_until) << line;
            EXPECT_LE(offered, tick_until) << line;
            EXPECT_LE(tick_until, 16'666'667u) << line;
        }
    }
}

TEST(ContentInstall, APreparationFailureEndsTheSession) {
    ContentHarness c;
    c.h->app->advance_content_install(sim::Duration{});
    c.preparation->failure = "model payload is truncated";
    c.h->app->advance_content_install(sim::Duration{1, 0});
    EXPECT_EQ(c.h->app->session().state(), net::SessionPhase::Disconnected);
    EXPECT_EQ(c.h->app->session().end_reason(), "required content is invalid: model payload is truncated");
}

TEST(ContentInstall, AJoinLeavesLoadingWhenEveryFrameOverrunsItsTick) {
    ContentHarness c;
    // Each frame costs two and a half ticks: no frame leaves time over.
    c.h->renderer->frame_time = nanoseconds(41'666'667);
    c.h->app->advance_content_install(sim::Duration{});
    ASSERT_NE(c.preparation, nullptr);
    c.preparation->steps = 10;
    for (int frame = 0; frame < 12 && !c.record().content_installed; ++frame) ASSERT_TRUE(*c.h->app->update_frame());
    EXPECT_TRUE(c.record().content_installed);
}

TEST(ContentInstall, TheInstalledEnvironmentIsTheSkyOfEveryPlayingFrame) {
    present::PlayerPresentation player;
    player.environment.sky = {90, 150, 230};
    player.environment.horizon = {200, 215, 230};
    player.environment.light = 0.75f;
    player.environment.fog_start = 40.0f;
    player.environment.fog_end = 90.0f;
    player.environment.render_distance = 96.0f;
    present::PresentationAssets assets;
    assets.presentation.player = player;
    ContentHarness c;
    c.presentation = install_presentation(std::move(assets));
    for (int i = 0; i < 3 && !c.record().content_installed; ++i) c.h->app->advance_content_install(sim::Duration{1, 0});
    ASSERT_TRUE(c.record().content_installed);

    // Not yet playing: no presentation is shown, so no sky.
    ASSERT_TRUE(*c.h->app->update_frame());
    ASSERT_TRUE(c.h->renderer->last_inputs);
    EXPECT_FALSE(c.h->renderer->last_inputs->environment);

    auto& r = c.record();
    r.state = net::SessionPhase::Playing;
    r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    r.session = 41;
    r.view = 2;
    r.own_player.spawn_counter = 1;
    r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
    r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    ASSERT_TRUE(*c.h->app->update_frame());
    const auto& environment = c.h->renderer->last_inputs->environment;
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->sky, (std::array<std::uint8_t, 3>{90, 150, 230}));
    EXPECT_EQ(environment->horizon, (std::array<std::uint8_t, 3>{200, 215, 230}));
    EXPECT_EQ(environment->light, 0.75f);
    EXPECT_EQ(environment->fog_start, 40.0f);
    EXPECT_EQ(environment->fog_end, 90.0f);
    // and it reaches the renderer's request.
    EXPECT_EQ(frame_request_of(*c.h->renderer->last_inputs).environment->fog_end, 90.0f);
    // Its render distance is how far the world is drawn, not the fallback's 128.
    EXPECT_EQ(c.h->renderer->last_inputs->view.view_distance, 96.0f);
    EXPECT_EQ(frame_request_of(*c.h->renderer->last_inputs).draw_distance, 96.0f);
}

// Until the view is prepared, time left over in the idle step goes to the
// renderer's water optics and meshing; a failure there ends the client.
TEST(ContentInstall, LeftOverIdleTimePreparesTheRendererUntilTheViewIsPrepared) {
    ContentHarness c;
    c.presentation = install_presentation(present::PresentationAssets{});
    for (int i = 0; i < 3 && !c.record().content_installed; ++i) c.h->app->advance_content_install(sim::Duration{1, 0});
    ASSERT_TRUE(c.record().content_installed);
    auto& r = c.record();
    r.state = net::SessionPhase::Playing;
    // The exit below retires the world, in its own workspace.
    auto world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    auto scratch = world::WorldRetirement::with_capacity(*world, 1ull << 30);
    ASSERT_TRUE(scratch);
    (void)r.disposal.admit_workspace(1ull << 30);
    r.disposal.replace_scratch(std::nullopt, std::move(*scratch));
    r.world.emplace(std::move(*world));
    r.session = 41;
    r.view = 2;
    r.own_player.spawn_counter = 1;
    r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
    r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    FakeRenderer& renderer = *c.h->renderer;
    renderer.chunks_ready = false;
    renderer.frame_time = nanoseconds(0);  // the idle steps below run no tick
    ASSERT_TRUE(*c.h->app->update_frame());
    ASSERT_FALSE(c.h->app->frame_state().view_context.view_prepared);
    for (int i = 0; i < 200 && renderer.idle_preparations == 0; ++i) c.h->app->about_to_wait(c.h->loop);
    ASSERT_GT(renderer.idle_preparations, 0);
    EXPECT_GT(renderer.idle_offered, sim::Duration{});
    EXPECT_LE(renderer.idle_offered, sim::kTick);

    // Prepared: the idle step leaves the renderer alone.
    renderer.chunks_ready = true;
    ASSERT_TRUE(*c.h->app->update_frame());
    ASSERT_TRUE(c.h->app->frame_state().view_context.view_prepared);
    const int prepared = renderer.idle_preparations;
    for (int i = 0; i < 20; ++i) c.h->app->about_to_wait(c.h->loop);
    EXPECT_EQ(renderer.idle_preparations, prepared);

    // A new life is a new view to prepare; the renderer fails on it.
    r.own_player.spawn_counter = 2;
    renderer.chunks_ready = false;
    renderer.idle_failure = "Not enough graphics memory for the nearby world.";
    ASSERT_TRUE(*c.h->app->update_frame());
    for (int i = 0; i < 200 && !c.h->app->exiting(); ++i) c.h->app->about_to_wait(c.h->loop);
    // The exit has released the renderer; its failure text shows it was
    // offered the time again.
    EXPECT_EQ(c.h->app->fatal_error(), "Not enough graphics memory for the nearby world.");
    EXPECT_TRUE(c.h->app->exiting());
}

TEST(ContentInstall, ReplaySpeeds) {
    EXPECT_EQ(replay_playback_speed(std::nullopt), 1.0f);
    EXPECT_EQ(replay_playback_speed(0), 0.5f);
    EXPECT_EQ(replay_playback_speed(1), 1.0f);
    EXPECT_EQ(replay_playback_speed(2), 2.0f);
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

bool held_action(App& app, ui::ActionTag tag) {
    const auto& h = app.controls().held;
    return std::any_of(h.begin(), h.end(), [&](const ui::HeldInput& x) { return x.action.tag == tag; });
}

window::KeyboardInput key_event(window::KeyCode code, bool pressed, bool repeat = false) {
    window::KeyboardInput k;
    k.physical.code = code;
    k.state = pressed ? window::ElementState::Pressed : window::ElementState::Released;
    k.repeat = repeat;
    return k;
}

window::MouseInput left_button(bool pressed) {
    window::MouseInput m;
    m.button.kind = window::MouseButton::Kind::Left;
    m.state = pressed ? window::ElementState::Pressed : window::ElementState::Released;
    return m;
}

// A frame drawn, then the first click, which takes the cursor and fires
// nothing.
void take_cursor(Harness& h) {
    ASSERT_TRUE(*h.app->update_frame());
    h.app->window_event(h.loop, {}, left_button(true));
    h.app->window_event(h.loop, {}, left_button(false));
}

// A key pressed and released.
void press_key(Harness& h, window::KeyCode code) {
    h.app->window_event(h.loop, {}, key_event(code, true));
    h.app->window_event(h.loop, {}, key_event(code, false));
}

// A volume stepped on the Settings screen reaches the playing session's
// output at once: the mixer's shared levels, which the output reads on
// every block, follow the settings record.
TEST(SettingsScreen, VolumeStepsReachThePlayingSessionsMixer) {
    Harness h(run_for(0));
    h.open();
    audio_layer::FakeAudio fake;
    audio::AudioBank bank;
    h.app->start_session_audio(bank, std::nullopt, {}, std::nullopt, fake.host());
    ASSERT_TRUE(fake.wait_for_playing(1));
    const audio::MixerControls& levels = *h.app->mixer().controls;
    ASSERT_FLOAT_EQ(levels.master_volume.load(), 0.35f);
    ui::AppContext context = h.app->ui_context();
    ui::set_screen(context, ui::Screen::Settings);
    h.app->interface().selection_shown = true;
    // Rows 7, 8 and 9: master, game and interface volume.
    h.app->interface().menu_selection = 7;
    press_key(h, window::KeyCode::ArrowRight);
    EXPECT_FLOAT_EQ(levels.master_volume.load(), 0.35f + 0.05f);
    h.app->interface().menu_selection = 8;
    press_key(h, window::KeyCode::ArrowLeft);
    EXPECT_FLOAT_EQ(levels.world_volume.load(), 1.0f - 0.05f);
    h.app->interface().menu_selection = 9;
    press_key(h, window::KeyCode::ArrowLeft);
    EXPECT_FLOAT_EQ(levels.interface_volume.load(), 0.5f - 0.05f);
    EXPECT_FLOAT_EQ(h.app->ui_context().settings.master, levels.master_volume.load());
    ::testing::internal::CaptureStderr();
    h.app->reset_session_view();
    (void)::testing::internal::GetCapturedStderr();
}

// Enter on a topic of the Help screen opens its overlay with the close
// button focused; held down, its repeats leave the overlay open, and the
// next press closes it.
TEST(InputRouting, AHeldEnterDoesNotCloseTheHelpItOpened) {
    PlayingHarness h;
    App& app = *h.app;
    ASSERT_TRUE(*app.update_frame());
    ui::AppContext context = app.ui_context();
    ui::set_screen(context, ui::Screen::Help);
    app.interface().menu_selection = 0;
    app.interface().selection_shown = true;
    app.window_event(h.loop, {}, key_event(window::KeyCode::Enter, true));
    ASSERT_TRUE(app.interface().context_help.has_value());
    EXPECT_TRUE(app.interface().close_focused);
    for (int i = 0; i < 3; ++i) app.window_event(h.loop, {}, key_event(window::KeyCode::Enter, true, true));
    EXPECT_TRUE(app.interface().context_help.has_value());
    app.window_event(h.loop, {}, key_event(window::KeyCode::Enter, false));
    press_key(h, window::KeyCode::Enter);
    EXPECT_FALSE(app.interface().context_help.has_value());
}

TEST(InputRouting, AFreeCursorIsOnlyCapturedThenKeysAndButtonsAreHeldUntilReleased) {
    PlayingHarness h;
    App& app = *h.app;
    // Game input starts once the playing view has been presented.
    ASSERT_TRUE(*app.update_frame());
    // The first click takes the cursor and fires nothing.
    app.window_event(h.loop, {}, left_button(true));
    EXPECT_TRUE(app.cursor_captured());
    EXPECT_FALSE(held_action(app, ui::ActionTag::PrimaryFire));
    app.window_event(h.loop, {}, left_button(false));
    // Then the button and a movement key are held, and released again.
    app.window_event(h.loop, {}, left_button(true));
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyW, true));
    EXPECT_TRUE(held_action(app, ui::ActionTag::PrimaryFire));
    EXPECT_TRUE(held_action(app, ui::ActionTag::MoveForward));
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyW, false));
    app.window_event(h.loop, {}, left_button(false));
    EXPECT_FALSE(held_action(app, ui::ActionTag::MoveForward));
    EXPECT_FALSE(held_action(app, ui::ActionTag::PrimaryFire));
    // A repeated press is not taken; without focus presses are ignored.
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyW, true, true));
    EXPECT_FALSE(held_action(app, ui::ActionTag::MoveForward));
    app.window_event(h.loop, {}, window::Focused{false});
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyW, true));
    EXPECT_FALSE(held_action(app, ui::ActionTag::MoveForward));
}

// Game input acts only on the view the screen shows: once a tick has moved
// the view to another subject (a new life), a click before the next frame
// presents it fires nothing; after that frame it fires again.
TEST(InputRouting, AClickBeforeTheNewSubjectsFrameFiresNothing) {
    PlayingHarness h;
    App& app = *h.app;
    take_cursor(h);
    ASSERT_TRUE(app.cursor_captured());
    app.window_event(h.loop, {}, left_button(true));
    EXPECT_TRUE(held_action(app, ui::ActionTag::PrimaryFire));
    app.window_event(h.loop, {}, left_button(false));

    app.session().record().own_player.spawn_counter = 2;  // the next life, not yet drawn
    app.window_event(h.loop, {}, left_button(true));
    EXPECT_FALSE(held_action(app, ui::ActionTag::PrimaryFire));
    app.window_event(h.loop, {}, left_button(false));

    for (int frame = 0; frame < 10 && app.awaiting_session_view(); ++frame) ASSERT_TRUE(*app.update_frame());
    ASSERT_FALSE(app.awaiting_session_view());
    app.window_event(h.loop, {}, left_button(true));
    EXPECT_TRUE(held_action(app, ui::ActionTag::PrimaryFire));
}

TEST(InputRouting, PressedActionsOpenTheChatAndEscapeWalksTheMenusDrawnIntoTheFrame) {
    PlayingHarness h;
    App& app = *h.app;
    take_cursor(h);
    // The chat key opens the chat at once and frees the cursor; typed text
    // arrives as an input-method commit.
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyT, true));
    app.window_event(h.loop, {}, key_event(window::KeyCode::KeyT, false));
    EXPECT_EQ(app.interface().screen, ui::Screen::Chat);
    EXPECT_FALSE(app.cursor_captured());
    app.window_event(h.loop, {}, window::Ime{window::Ime::Kind::Commit, "hi", std::nullopt});
    EXPECT_EQ(app.interface().edit.text, "hi");
    ASSERT_TRUE(*app.update_frame());
    // The frame draws the chat's input line with what was typed.
    EXPECT_NE(ui::testing::find_text(ui::testing::texts(app.frame_state().interface), "hi"), nullptr);
    // Escape leaves the chat, a second one opens the menu, which the frame
    // draws over the game; a held Escape acts only once.
    app.window_event(h.loop, {}, key_event(window::KeyCode::Escape, true));
    app.window_event(h.loop, {}, key_event(window::KeyCode::Escape, true, true));
    EXPECT_EQ(app.interface().screen, ui::Screen::Game);
    app.window_event(h.loop, {}, key_event(window::KeyCode::Escape, false));
    app.window_event(h.loop, {}, key_event(window::KeyCode::Escape, true));
    EXPECT_EQ(app.interface().screen, ui::Screen::Menu);
    ASSERT_TRUE(*app.update_frame());
    EXPECT_NE(ui::testing::find_text(ui::testing::texts(app.frame_state().interface), "Resume"), nullptr);
    // The menu panel's backdrop covers the window.
    const auto& v = app.frame_state().interface.vertices;
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].position[0], 0.0f);
    EXPECT_EQ(v[2].position[0], static_cast<float>(h.window()->inner_size().width));
}

// On the chat screen the HUD's message feed draws the chat history from the
// layout of the frame being drawn, and nothing draws it again: each line
// once, a message that arrives shows on the next frame with the lines above
// it one row up, and the scroll track blends once over the view.
TEST(App, TheChatScreenDrawsItsHistoryOnceFromThisFramesLayout) {
    PlayingHarness h;
    App& app = *h.app;
    app.session().record().content = net::SessionContent{};  // the HUD is drawn
    ui::AppContext context = app.ui_context();
    ui::set_screen(context, ui::Screen::Chat);
    const float s = ui::ui_scale(context);
    const draw2d::Rgba white{1, 1, 1, 1};
    for (int i = 0; i < 20; ++i)
        app.interface().messages.push_message(h.clock.now_monotonic(), "line " + std::to_string(i), white, {});
    const auto drawn_at = [&](const std::string& text) {
        std::vector<float> ys;
        for (const auto& t : ui::testing::texts(app.frame_state().interface))
            if (t.text == text) ys.push_back(t.rect[1]);
        return ys;
    };
    ASSERT_TRUE(*app.update_frame());
    const ui::Rect area = app.interface().chat.lines_rect;
    const float bottom_row = area[1] + area[3] - 17.0f * s;
    ASSERT_LT(app.interface().chat.rows, 20u);
    EXPECT_EQ(drawn_at("line 19"), std::vector<float>{bottom_row});

    app.interface().messages.push_message(h.clock.now_monotonic(), "line 20", white, {});
    ASSERT_TRUE(*app.update_frame());
    EXPECT_EQ(drawn_at("line 20"), std::vector<float>{bottom_row});
    EXPECT_EQ(drawn_at("line 19"), std::vector<float>{bottom_row - 17.0f * s});
    const auto& v = app.frame_state().interface.vertices;
    const draw2d::Rgba track{0.25f, 0.28f, 0.3f, 0.8f};
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [&](const draw2d::HudVertex& x) { return x.color == track; }), 6);

    // Over a black view the track's 0.8 leaves 0.8 of its linear colour:
    // 0.25 in sRGB is 0.0509 linear, 0.0407 after blending, 57 in sRGB; drawn
    // twice it would read 0.96 of it, 62.
    draw2d::InterfaceGeometry& g = const_cast<draw2d::InterfaceGeometry&>(app.frame_state().interface);
    ::tovek::testing::HudAtlas atlas;
    draw2d::InterfaceGeometry uploads;
    uploads.glyph_uploads = g.glyph_uploads;
    atlas.upload(uploads);
    const window::Size size = h.window()->inner_size();
    const auto image = ::tovek::testing::render_hud(g.vertices, atlas, size.width, size.height, {0.0f, 0.0f, 0.0f});
    std::cout << "picture: " << ::tovek::testing::write_png(image, "ChatScreenFrame").string() << "\n";
    const auto pixel = image.srgb(static_cast<std::uint32_t>(area[0] + area[2] - s),
                                  static_cast<std::uint32_t>(area[1] + 2.0f * s));
    EXPECT_NEAR(pixel[0], 57, 1);

    // Without the HUD's feed (no session content for the HUD to show) the
    // chat screen draws the history itself, once.
    app.session().record().content.reset();
    ASSERT_TRUE(*app.update_frame());
    EXPECT_EQ(drawn_at("line 20"), std::vector<float>{bottom_row});
    EXPECT_EQ(drawn_at("line 19"), std::vector<float>{bottom_row - 17.0f * s});
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

// The map and team keys act only on what the session's content declares:
// the full map needs a navigation definition, the team screen a module's
// selection screens.
TEST(InputRouting, TheMapAndTeamKeysOpenWhatTheContentDeclares) {
    PlayingHarness h;
    App& app = *h.app;
    auto& r = app.session().record();
    r.combat.life = 1;
    r.combat.health = 100;
    net::SessionContent content = tovek::test::two_teams();
    r.content = content;
    take_cursor(h);
    const auto press = [&](window::KeyCode code) { press_key(h, code); };
    press(window::KeyCode::KeyM);
    press(window::KeyCode::Comma);
    EXPECT_FALSE(app.interface().full_map_open);
    EXPECT_EQ(app.interface().screen, ui::Screen::Game);

    tovek::test::declare_map_and_selection(content);
    r.content = content;
    press(window::KeyCode::KeyM);
    EXPECT_TRUE(app.interface().full_map_open);
    // The open map draws the terrain overview's image: a quad that samples
    // the overview texture.
    ASSERT_TRUE(*app.update_frame());
    const auto& v = app.frame_state().interface.vertices;
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const auto& x) { return x.image == draw2d::kImageOverview; }), 6);
    press(window::KeyCode::KeyM);
    EXPECT_FALSE(app.interface().full_map_open);
    press(window::KeyCode::Comma);
    EXPECT_EQ(app.interface().screen, ui::Screen::Team);
    // The team screen lists both teams and the spectators' row.
    ASSERT_TRUE(*app.update_frame());
    const auto shown = ui::testing::texts(app.frame_state().interface);
    EXPECT_NE(ui::testing::find_text(shown, "1. Red"), nullptr);
    EXPECT_NE(ui::testing::find_text(shown, "2. Blue"), nullptr);
    EXPECT_NE(ui::testing::find_text(shown, "3. SPECTATOR"), nullptr);
}

// The viewed player's arrow on the map points where the camera looks: in a
// watched recording that is the recorded view, not the local mouse look.
TEST(InputRouting, TheMapArrowFollowsTheViewOfAWatchedRecording) {
    PlayingHarness h;
    App& app = *h.app;
    auto& r = app.session().record();
    r.combat.life = 1;
    r.combat.health = 100;
    net::SessionContent content = tovek::test::two_teams();
    tovek::test::declare_map_and_selection(content);
    r.content = content;
    take_cursor(h);
    press_key(h, window::KeyCode::KeyM);
    ASSERT_TRUE(app.interface().full_map_open);
    // The arrow's outline is the frame's only opaque black; its fill
    // triangle follows, tip first.
    const auto arrow_yaw = [&]() -> std::optional<float> {
        if (!*app.update_frame()) return std::nullopt;
        const auto& v = app.frame_state().interface.vertices;
        std::optional<std::size_t> last_black;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].color == draw2d::Rgba{0, 0, 0, 1}) last_black = i;
        if (!last_black) return std::nullopt;
        const std::size_t fill = (*last_black / 3 + 1) * 3;
        if (fill + 3 > v.size()) return std::nullopt;
        const auto tip = v[fill].position;
        const std::array<float, 2> base = {(v[fill + 1].position[0] + v[fill + 2].position[0]) / 2,
                                           (v[fill + 1].position[1] + v[fill + 2].position[1]) / 2};
        return std::atan2(tip[0] - base[0], base[1] - tip[1]);
    };
    r.replay_playing = true;
    r.playback.last_input.yaw = 1.0f;
    r.playback.last_input.pitch = 0.0f;
    const auto watched = arrow_yaw();
    ASSERT_TRUE(watched.has_value());
    EXPECT_NEAR(*watched, 1.0f, 1e-3f);
    EXPECT_NEAR(app.aimed_view_yaw(), 1.0f, 1e-6f);
}

// A presentation whose only content is its interface definition.
std::shared_ptr<const InstalledPresentation> presentation_with(const defs::Ui& ui) {
    present::PlayerPresentation player;
    player.ui = ui;
    present::PresentationAssets assets;
    assets.presentation.player = std::move(player);
    return install_presentation(std::move(assets));
}

// A session staged as Playing (as PlayingHarness) after its content, with
// `ui` as its interface definition, was installed.
// The fake audio must exist before the harness's constructor hands its host
// to the services, so it lives in a base that is built first.
struct FakeAudioHolder {
    audio_layer::FakeAudio audio;
};

struct PresentedHarness : FakeAudioHolder, Harness {
    explicit PresentedHarness(const defs::Ui& ui) : PresentedHarness(presentation_with(ui)) {}
    explicit PresentedHarness(std::shared_ptr<const InstalledPresentation> presentation, CommandLine options = {})
        : FakeAudioHolder{}, Harness(std::move(options), Settings::built_in(), [this, presentation](AppServices& s) {
              // The content's preparation completes at once with the presentation.
              PreparedContent content;
              content.presentation = presentation;
              s.prepare_content = tovek::test::content_ready_at_once(std::move(content));
              s.audio_host = audio.host();
          }) {
        open();
        stage_installed_and_playing(*app, clock, 1);
    }
};

// A presentation whose only content is a palette of 16 reds in rows of 8
// (entry i is (16 i, 0, 0)).
std::shared_ptr<const InstalledPresentation> presentation_with_palette() {
    defs::Palette palette;
    palette.columns = 8;
    for (int i = 0; i < 16; ++i) palette.colors.push_back({static_cast<std::uint8_t>(16 * i), 0, 0});
    present::PlayerPresentation player;
    player.palette = std::move(palette);
    present::PresentationAssets assets;
    assets.presentation.player = std::move(player);
    return install_presentation(std::move(assets));
}

defs::Colour red(int entry) { return {static_cast<std::uint8_t>(16 * entry), 0, 0}; }

// The own player holds a building tool that colours its blocks.
void hold_colouring_tool(App& app, std::uint16_t range, bool colorize = true) {
    net::SessionContent content;
    defs::WeaponDef tool;
    tool.id = "builder";
    tool.colorize = colorize;
    tool.range = range;
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(tool));
    app.session().record().content = std::move(content);
    app.session().record().own_player.held_tool = 0;
}

TEST(BuildColourActions, TheColourKeysStepThroughThePalettesRowsOnlyWithAColouringTool) {
    PresentedHarness h(presentation_with_palette());
    App& app = *h.app;
    hold_colouring_tool(app, 10);
    take_cursor(h);
    ASSERT_TRUE(app.cursor_captured());
    const auto press = [&](window::KeyCode code) { press_key(h, code); };
    ASSERT_EQ(app.build_colour(), red(0));  // no default entry was installed: black
    for (int i = 0; i < 3; ++i) press(window::KeyCode::ArrowRight);
    EXPECT_EQ(app.build_colour(), red(3));
    // From entry 3 in rows of 8: up and down both reach 11, left 2, right 4.
    press(window::KeyCode::ArrowUp);
    EXPECT_EQ(app.build_colour(), red(11));
    press(window::KeyCode::ArrowDown);
    EXPECT_EQ(app.build_colour(), red(3));
    press(window::KeyCode::ArrowDown);
    EXPECT_EQ(app.build_colour(), red(11));
    app.apply_colour_action(ui::ActionTag::ColorUp);
    app.apply_colour_action(ui::ActionTag::ColorLeft);
    EXPECT_EQ(app.build_colour(), red(2));
    app.apply_colour_action(ui::ActionTag::ColorRight);
    app.apply_colour_action(ui::ActionTag::ColorRight);
    EXPECT_EQ(app.build_colour(), red(4));
    // A tool that does not colour its blocks leaves the colour alone.
    hold_colouring_tool(app, 10, false);
    press(window::KeyCode::ArrowRight);
    EXPECT_EQ(app.build_colour(), red(4));
}

TEST(BuildColourActions, SamplingTakesTheAimedVoxelsColourWithinSixCellsAtMost) {
    // The eye is at (32.5, 22.25, 32.5) looking along +z, slightly down; a
    // wall across the view at cell z = `at` has its face `at` - 32.5 away.
    struct Case {
        std::int64_t at;
        std::uint16_t range;
        bool taken;
    };
    for (const Case c : {Case{37, 10, true}, Case{40, 10, false}, Case{37, 4, false}, Case{37, 5, true}}) {
        PresentedHarness h(presentation_with_palette());
        App& app = *h.app;
        hold_colouring_tool(app, c.range);
        auto& world = *app.session().record().world;
        const std::uint64_t green_stone = (std::uint64_t{1} << 24) | (std::uint64_t{200} << 8) | 17;
        for (std::int64_t y = 16; y < 26; ++y)
            for (std::int64_t x = 30; x < 35; ++x) ASSERT_TRUE(world.set_voxel({x, y, c.at}, green_stone));
        app.apply_colour_action(ui::ActionTag::SampleColor);
        const defs::Colour expected = c.taken ? defs::Colour{17, 200, 0} : red(0);
        EXPECT_EQ(app.build_colour(), expected) << c.at << " " << c.range;
    }
}

TEST(SprintState, SprintingKeepsTheToolFromUseOnlyWhenFasterAndMovingOneWay) {
    PlayingHarness h;
    App& app = *h.app;
    const auto stage = [&](float walk, float sprint, bool blocks) {
        net::SessionContent content;
        defs::WeaponDef tool;
        tool.id = "rifle";
        tool.sprint_blocks_use = blocks;
        content.definitions.emplace_back(defs::Box<defs::WeaponDef>(tool));
        defs::MovementDef movement;
        movement.id = "legs";
        movement.motion.walk_speed = walk;
        movement.motion.sprint_speed = sprint;
        content.definitions.emplace_back(movement);
        app.session().record().content = std::move(content);
    };
    const auto hold = [&](window::KeyCode code, bool down) {
        app.controls().handle_input(ui::InputContext::Game, settings::BoundInput::of_key(code), down);
    };
    stage(4.0f, 6.0f, true);
    hold(window::KeyCode::ShiftLeft, true);
    EXPECT_FALSE(app.sprint_active());  // no direction
    hold(window::KeyCode::KeyW, true);
    EXPECT_TRUE(app.sprint_active());
    hold(window::KeyCode::KeyS, true);  // forward and back cancel out
    EXPECT_FALSE(app.sprint_active());
    hold(window::KeyCode::KeyA, true);  // then sideways counts
    EXPECT_TRUE(app.sprint_active());
    app.session().record().body.crouched = true;
    EXPECT_FALSE(app.sprint_active());
    app.session().record().body.crouched = false;
    stage(6.0f, 6.0f, true);  // sprinting is no faster
    EXPECT_FALSE(app.sprint_active());
    stage(4.0f, 6.0f, false);  // the tool does not mind
    EXPECT_FALSE(app.sprint_active());
}

TEST(SessionViewReset, ALeftSessionsMessagesAndModBindingsAreGone) {
    PlayingHarness h;
    App& app = *h.app;
    ui::InterfaceState& ui = app.interface();
    ui.messages.push_message(h.clock.now_monotonic(), "hello from the last server", ui::kStatusLineColour, {});
    ui.sent_history.push_back({});
    app.controls().install_session_actions({{"mod", "wave", "Wave", false}}, true, {});
    const auto caption = [&] {
        for (const auto& b : app.controls().bindings)
            if (b.action.tag == ui::ActionTag::OpenWeaponSelection) return b.caption;
        return std::string();
    };
    const auto mod_bindings = [&] {
        return std::count_if(app.controls().bindings.begin(), app.controls().bindings.end(),
                             [](const auto& b) { return b.action.is_mod_kind(); });
    };
    ASSERT_EQ(caption(), "Loadout selection");
    ASSERT_GT(mod_bindings(), 0);
    const std::uint64_t next_id = ui.messages.message_counter;
    app.reset_session_view();
    EXPECT_TRUE(ui.messages.messages.empty());
    EXPECT_TRUE(ui.sent_history.empty());
    EXPECT_EQ(caption(), "Weapon selection");
    EXPECT_EQ(mod_bindings(), 0);
    EXPECT_EQ(ui.messages.message_counter, next_id);  // ids never repeat
}

TEST(ViewAngles, TheFramesTickFractionCountsTheWallTimeSinceTheLastIdleStepUpToOne) {
    PlayingHarness h;  // the window was just made: the last idle step is now, with no lag
    App& app = *h.app;
    EXPECT_EQ(app.render_tick_fraction(), 0.0f);
    h.clock.advance(nanoseconds(4'166'667));
    EXPECT_NEAR(app.render_tick_fraction(), 0.25f, 1e-6f);
    h.clock.advance(nanoseconds(12'500'000));
    EXPECT_EQ(app.render_tick_fraction(), 1.0f);  // one whole tick
    h.clock.advance(nanoseconds(50'000'000));
    EXPECT_EQ(app.render_tick_fraction(), 1.0f);  // never beyond
}

TEST(ViewAngles, TheOwnEyeMovesSmoothlyBetweenTicksAndTheCameraFacesTheObservedPlayersWay) {
    PlayingHarness h;
    App& app = *h.app;
    auto& r = app.session().record();
    // The eye rose one cell during the last tick; half a tick later the
    // camera is half way up.
    r.previous_eye = world::Position{{32, 22, 32}, {0.5f, 0.25f, 0.5f}};
    r.body.position = world::Position{{32, 21, 32}, {0.5f, 0.0f, 0.5f}};  // eye (32.5, 23.25, 32.5)
    h.clock.advance(nanoseconds(8'333'334));
    ASSERT_TRUE(*app.update_frame());
    const world::Position eye = h.renderer->last_inputs->view.eye;
    EXPECT_EQ(eye.cell[1], 22);
    EXPECT_NEAR(eye.offset[1], 0.75f, 1e-3f);

    // Watching another player: the camera looks where that player looks,
    // whatever the own mouse did.
    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.alive = true;
    seven.yaw = 1.25f;
    seven.pitch = -0.5f;
    seven.body.position = world::Position{{30, 20, 30}, {0.5f, 0.0f, 0.5f}};
    r.observer.push(100, r.tick, {254, 0}, seven);
    EXPECT_EQ(app.interpolated_view_angles(), (LookAngles{1.25f, -0.5f}));
    ASSERT_TRUE(*app.update_frame());
    EXPECT_FLOAT_EQ(h.renderer->last_inputs->view.yaw, 1.25f);
    EXPECT_FLOAT_EQ(h.renderer->last_inputs->view.pitch, -0.5f);
    EXPECT_EQ(app.look(), (LookAngles{0.0f, kStartPitch}));
}

// A playing session over a world whose lower corner is not the origin
// (256 x 64 x 256 cells from (-100, 10, 50)), whose map region is the
// 200 x 64 x 100 cells from (8, 0, 16) on, seen in a 1000 x 400 window.
struct OverviewHarness : PlayingHarness {
    explicit OverviewHarness(CommandLine options = {}) : PlayingHarness(std::move(options)) {
        auto& r = app->session().record();
        r.world = world::World::create(world::WorldBounds{{-100, 10, 50}, {156, 74, 306}});
        r.installed_interest = world::TerrainBox{{8, 0, 16}, {208, 64, 116}};
        window()->request_inner_size({1000, 400});
    }
};

// By hand: aspect 0.4, so the depth (100) outweighs 0.4 x 200 = 80;
// r = 100 x 0.55 / tan(37.5 deg) = 71.677396. The eye stands r above the
// top of the region's centre: (-100 + 8 + 100, 10 + 64 + r, 50 + 16 + 50).
// Far: sqrt(200^2 + 64^2 + 100^2) + r = 232.585468 + 71.677396.
constexpr double kOverviewEyeY = 145.677396;
constexpr float kOverviewFar = 304.262864f;

TEST(Overview, ShownWhilePlayingWithNobodyToViewOverTheMapRegionOfAnInstalledWorld) {
    using Stage = std::function<void(net::SessionRecord&)>;
    const auto own_missing = [](net::SessionRecord& r) { r.session.reset(); };
    struct Row {
        const char* name;
        Stage stage;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"own player viewed", [](net::SessionRecord&) {}, false},
        {"own player missing", own_missing, true},
        {"observing without a newest sample", [](net::SessionRecord& r) { r.view = net::view_observing; }, true},
        {"observing a player",
         [](net::SessionRecord& r) {
             r.view = net::view_observing;
             protocol::ObservedPlayer seven;
             seven.id = 77;
             seven.alive = true;
             seven.body.position = world::Position{{0, 20, 100}, {0.5f, 0.0f, 0.5f}};
             r.observer.push(100, r.tick, {254, 0}, seven);
         },
         false},
        {"another view mode", [](net::SessionRecord& r) { r.view = 0; }, true},
        {"not playing",
         [&](net::SessionRecord& r) {
             own_missing(r);
             r.state = net::SessionPhase::Loading;
         },
         false},
        {"no map region",
         [&](net::SessionRecord& r) {
             own_missing(r);
             r.installed_interest.reset();
         },
         false},
        {"no world",
         [&](net::SessionRecord& r) {
             own_missing(r);
             r.world.reset();
         },
         false},
        {"region starting at the world's depth",
         [&](net::SessionRecord& r) {
             own_missing(r);
             r.installed_interest = world::TerrainBox{{8, 0, 256}, {208, 64, 300}};
         },
         false},
        {"region starting in the last cell of the depth",
         [&](net::SessionRecord& r) {
             own_missing(r);
             r.installed_interest = world::TerrainBox{{8, 0, 255}, {208, 64, 256}};
         },
         true},
    };
    for (const Row& row : rows) {
        OverviewHarness h;
        row.stage(h.app->session().record());
        EXPECT_EQ(h.app->overview_view().has_value(), row.shown) << row.name;
    }

    // The eye and far distance of the second row, worked by hand above.
    OverviewHarness h;
    h.app->session().record().session.reset();
    const auto view = h.app->overview_view();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->eye.cell, (world::Cell3{8, 145, 116}));
    EXPECT_EQ(view->eye.offset[0], 0.0f);
    EXPECT_NEAR(view->eye.offset[1], kOverviewEyeY - 145.0, 1e-5);
    EXPECT_EQ(view->eye.offset[2], 0.0f);
    EXPECT_NEAR(view->far_distance, kOverviewFar, 1e-3f);
}

TEST(Overview, NeedsARendererToShowIt) {
    Harness h;  // no window, so no renderer
    auto& r = h.app->session().record();
    r.state = net::SessionPhase::Playing;
    r.view = net::view_own;
    r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    r.installed_interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    ASSERT_FALSE(h.app->has_renderer());
    EXPECT_FALSE(h.app->overview_view().has_value());
    // The same session in a window is shown from above.
    h.open();
    EXPECT_TRUE(h.app->overview_view().has_value());
}

// The overview camera looks down on the region, whatever the look angles,
// with neither the death camera's roll nor the walk bob.
TEST(Overview, TheCameraLooksStraightDownFromTheOverviewsEye) {
    OverviewHarness h;
    App& app = *h.app;
    app.session().record().session.reset();
    const auto overview = app.overview_view();
    ASSERT_TRUE(overview.has_value());
    const CameraView camera = app.camera_view(0.5f, overview);
    EXPECT_EQ(camera.eye, overview->eye);
    // The unit vector of (0, -1, 0.001): 1 / sqrt(1.000001) and a
    // thousandth of that.
    EXPECT_EQ(camera.forward[0], 0.0f);
    EXPECT_FLOAT_EQ(camera.forward[1], -0.9999995f);
    EXPECT_FLOAT_EQ(camera.forward[2], 0.0009999996f);
    EXPECT_EQ(camera.roll, 0.0f);
    EXPECT_EQ(camera.pitch, app.aimed_view_pitch());
    EXPECT_TRUE(camera.usable);
    // Without an overview the camera looks along the look angles.
    const CameraView own = app.camera_view(0.5f, std::nullopt);
    EXPECT_EQ(own.forward, forward_vector(own.yaw, own.pitch));
}

// Replay file work during play gets, once the frame is drawn, the larger of
// what the cap leaves after the frame's own time (its wall time less the
// renderer's wait) and what the next tick leaves after the draw estimate.
// The fake renderer takes the frame's time from the manual clock; no tick
// runs between the frames, and the view is kept unprepared so that no work
// slot pumps the replay work as well.
TEST(ReplayWorkWhilePlaying, TakesTheLargerOfTheCapsAndTheTicksLeftoverAfterTheFrame) {
    CommandLine traced;
    traced.trace_frames = true;
    {
        PlayingHarness h(traced);
        h.renderer->chunks_ready = false;
        h.renderer->frame_time = nanoseconds(10'000'000);
        const auto path = begin_pending_save(*h.app);
        // No draw estimate yet, and the cap (an eighth of at most a tick on
        // the first frame) is below the frame's 10 ms: the tick's leftover,
        // 16,666,667 - 10,000,000 ns.
        ASSERT_TRUE(*h.app->update_frame());
        EXPECT_EQ(h.app->replay_file_work().last_offer(), nanoseconds(6'666'667));
        // At once another: 20 ms since the idle step leave nothing before the
        // tick, and the cap (at most a tick less the 10 ms draw) nothing after
        // the frame's 10 ms.
        ASSERT_TRUE(*h.app->update_frame());
        EXPECT_EQ(h.app->replay_file_work().last_offer(), nanoseconds(0));
        std::filesystem::remove(path);
    }
    // A frame that takes no time a second after the idle step: nothing before
    // the tick, so the cap whole, as the frame's trace reports it.
    PlayingHarness h(traced);
    h.renderer->chunks_ready = false;
    h.renderer->frame_time = nanoseconds(0);
    const auto path = begin_pending_save(*h.app);
    h.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(*h.app->update_frame());
    std::optional<std::uint64_t> cap;
    for (const std::string& line : h.errors.lines) {
        const auto at = line.find(" available_ns=");
        if (line.rfind("initial_scene_stats ", 0) == 0 && at != std::string::npos)
            cap = std::stoull(line.substr(at + 14));
    }
    ASSERT_TRUE(cap.has_value());
    EXPECT_GT(*cap, 0u);
    EXPECT_LE(*cap, 16'666'667u / 8 + 1);
    EXPECT_EQ(h.app->replay_file_work().last_offer(), nanoseconds(*cap));
    std::filesystem::remove(path);
}

// The frame's camera takes the walk bob over the living body's eye, only
// with the setting on. One tick at 3 cells per second on the ground gives
// weight 0.2 and phase 3 x 0.016666668 x 1.8 = 0.09, so the eye rises by
// sin(0.09) x 0.2 x 0.024 = 0.00043142 cells; the dead have no bob.
TEST(CameraView, TheWalkBobLiftsTheLivingEyeWithTheSettingOn) {
    for (const bool bob : {true, false}) {
        Settings settings = Settings::built_in();
        settings.camera_bob = bob;
        PlayingHarness h({}, settings);
        auto& r = h.app->session().record();
        r.own_player.alive = true;
        r.body.grounded = true;
        r.body.velocity = {3.0f, 0.0f, 0.0f};
        h.app->per_tick_presentation();
        const world::Position eye = h.app->session().camera_position(1.0f);
        const CameraView view = h.app->camera_view(1.0f, std::nullopt);
        ASSERT_TRUE(view.usable);
        const world::Vec3d lift = view.eye.difference(eye);
        EXPECT_NEAR(lift[1], bob ? 0.00043142 : 0.0, 1e-7) << bob;
        EXPECT_EQ(lift[0], 0.0) << bob;
        EXPECT_EQ(lift[2], 0.0) << bob;
        r.own_player.alive = false;
        EXPECT_EQ(h.app->camera_view(1.0f, std::nullopt).eye, eye) << bob;
    }
}

// Following another player, the bob follows that player's life, not the
// own (dead) body's: the same step as above lifts the followed eye.
TEST(CameraView, TheWalkBobFollowsTheObservedPlayersLife) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    r.own_player.alive = false;
    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.alive = true;
    seven.body.position = world::Position{{20, 20, 20}, {0.5f, 0.0f, 0.5f}};
    seven.body.grounded = true;
    seven.body.velocity = {3.0f, 0.0f, 0.0f};
    r.observer.push(100, r.tick, {254, 0}, seven);
    h.app->per_tick_presentation();
    const world::Position eye = h.app->session().camera_position(1.0f);
    const CameraView view = h.app->camera_view(1.0f, std::nullopt);
    ASSERT_TRUE(view.usable);
    EXPECT_NEAR(view.eye.difference(eye)[1], 0.00043142, 1e-7);
}

// With nobody viewed the listener hears from the overview's eye, worked by
// hand above; once a player is followed again, from that player's eye.
TEST(Overview, TheListenerHearsFromTheOverviewsEye) {
    OverviewHarness h;
    App& app = *h.app;
    auto& r = app.session().record();
    r.session.reset();
    (void)app.place_tick_listener();
    const world::Position& heard = app.mixer().frame.listener;
    EXPECT_EQ(heard.cell, (world::Cell3{8, 145, 116}));
    EXPECT_NEAR(heard.offset[1], kOverviewEyeY - 145.0, 1e-5);
    EXPECT_EQ(app.listener_position(0.5f), heard);

    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.alive = true;
    seven.body.position = world::Position{{0, 20, 100}, {0.5f, 0.0f, 0.5f}};
    r.observer.push(100, r.tick, {254, 0}, seven);
    (void)app.place_tick_listener();
    EXPECT_EQ(app.mixer().frame.listener, sim::player_eye(seven.body));
}

// The frame shows the overview: no zoom, the overview's far distance as the
// view distance and the fog's, straight down, and nothing drawn beyond the
// nearest part of the world outside the region: the strips in front of and
// behind it, 50 cells away in z and 71.677 below the eye,
// sqrt(50^2 + 71.677396^2) = 87.393644.
TEST(Overview, TheFrameShowsTheRegionFromAboveUpToTheNearestPartOutsideIt) {
    CommandLine diagnostics;
    diagnostics.diagnostics = true;
    OverviewHarness h(diagnostics);
    h.app->session().record().session.reset();
    ASSERT_TRUE(*h.app->update_frame());
    // The first frame of the second says where the overview looks from.
    ASSERT_EQ(h.lines_starting("overview_stats "), 1);
    const FrameView& view = h.renderer->last_inputs->view;
    EXPECT_TRUE(view.overview);
    EXPECT_NEAR(view.overview_far, kOverviewFar, 1e-3f);
    EXPECT_NEAR(view.view_distance, kOverviewFar, 1e-3f);
    EXPECT_NEAR(view.far_limit, 87.393644f, 1e-4f);
    EXPECT_EQ(view.fov_degrees, 75.0f);
    EXPECT_EQ(view.eye.cell, (world::Cell3{8, 145, 116}));
    EXPECT_TRUE(view.camera_visible);
    const render::FrameRequest request = frame_request_of(*h.renderer->last_inputs);
    EXPECT_TRUE(request.overview);
    EXPECT_FLOAT_EQ(request.forward[1], -0.9999995f);
    EXPECT_FLOAT_EQ(request.forward[2], 0.0009999996f);
    // Later frames of the same second do not repeat it.
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.lines_starting("overview_stats "), 1);
}

// Viewing a player, the far limit is the view distance, or the distance to
// the nearest part of the world outside the map region when that is nearer.
TEST(Frame, TheFarLimitStopsAtTheNearestPartOfTheWorldOutsideTheMapRegion) {
    struct Row {
        const char* name;
        std::optional<world::TerrainBox> region;
        std::optional<float> limit;  // none: the view distance
    };
    // The eye is at x = 32.5 in a 64-cell world; a region ending at x = 40
    // leaves the strip from 40 on 7.5 cells away.
    const std::vector<Row> rows = {
        {"no map region", std::nullopt, std::nullopt},
        {"the region covers the world", world::TerrainBox{{0, 0, 0}, {64, 64, 64}}, std::nullopt},
        {"the region ends at x = 40", world::TerrainBox{{0, 0, 0}, {40, 64, 64}}, 7.5f},
    };
    for (const Row& row : rows) {
        PlayingHarness h;
        h.app->session().record().installed_interest = row.region;
        ASSERT_TRUE(*h.app->update_frame()) << row.name;
        const FrameView& view = h.renderer->last_inputs->view;
        EXPECT_FALSE(view.overview) << row.name;
        EXPECT_EQ(view.eye.cell[0], 32) << row.name;
        EXPECT_EQ(view.eye.offset[0], 0.5f) << row.name;
        EXPECT_EQ(view.far_limit, row.limit.value_or(view.view_distance)) << row.name;
    }
}

TEST(TickInput, APlacementPreviewEndsWithTheFirstTickThatTakesNoInputOrWithTheCursor) {
    Harness h;  // offline: no tick takes input
    h.open();
    App& app = *h.app;
    auto& r = app.session().record();
    app.update_cursor_capture(true, true);
    r.placement_preview = net::PlacementPlan{};
    h.clock.advance(nanoseconds(16'666'667));
    app.about_to_wait(h.loop);
    EXPECT_FALSE(r.placement_preview.has_value());
    // Taking the cursor keeps a preview, releasing it ends it at once.
    r.placement_preview = net::PlacementPlan{};
    app.update_cursor_capture(true, false);
    EXPECT_TRUE(r.placement_preview.has_value());
    app.update_cursor_capture(false, false);
    EXPECT_FALSE(r.placement_preview.has_value());
}

TEST(TickInput, AFullMapThatCanNoLongerBeShownClosesAtTheNextTick) {
    Harness h;  // not playing: no map to show
    h.open();
    App& app = *h.app;
    // The map was opened over a captured cursor, parking the held key.
    hold_keys(app.controls(), 1);
    app.interface().full_map_open = true;
    app.interface().cursor_released_by_map = true;
    app.controls().set_map_parking(true);
    ASSERT_FALSE(app.controls().parked.empty());
    h.clock.advance(nanoseconds(16'666'667));
    app.about_to_wait(h.loop);
    // Closed as the player closes it: nothing stays parked, the cursor is
    // no longer owed to the map.
    EXPECT_FALSE(app.interface().full_map_open);
    EXPECT_FALSE(app.interface().cursor_released_by_map);
    EXPECT_TRUE(app.controls().parked.empty());
}

// The tick that changes who is viewed resets what belonged to the last
// subject's view: the full map's drag, zoom and centre, the HUD notice and
// the held inputs, except that a new life of the own player keeps movement
// held, as its respawn does. Ticks that view the same subject leave them.
TEST(TickSubject, TheTickThatChangesTheViewedSubjectResetsItsView) {
    PlayingHarness h;
    App& app = *h.app;
    auto& r = app.session().record();
    // A staged session cannot run its own tick; staged as a replay without
    // a playback clock its ticks leave it as the test stages it.
    r.replay_playing = true;
    std::uint32_t answer = 0;
    // The HUD shows a notice over the own living body.
    r.content = net::SessionContent{};
    r.combat.health = 100;
    r.combat.life = 1;
    r.own_player.alive = true;
    const auto notice_shown = [&] {
        EXPECT_TRUE(*app.update_frame());
        return ui::testing::find_text(ui::testing::texts(app.frame_state().interface), "THIS BLOCK IS PROTECTED") !=
               nullptr;
    };
    const auto step = [&] {
        h.clock.advance(nanoseconds(16'666'667));
        app.about_to_wait(h.loop);
    };
    const auto dirty = [&] {
        app.interface().map_view = ui::MapView{true, {1.0f, 2.0f}, 4.0f, {0.25f, 0.75f}};
        // A notice as a live match shows it.
        r.replay_playing = false;
        r.last_edit_result = net::EditResultRecord{++answer, protocol::EditOutcome::Protected, 0};
        app.show_protected_block_notice(h.clock.now_monotonic());
        r.replay_playing = true;
        ASSERT_TRUE(notice_shown());
        if (app.controls().held.empty()) hold_keys(app.controls(), 1);
    };
    const auto reset = [&] {
        const ui::MapView& map = app.interface().map_view;
        return !map.dragging && map.zoom == 1.0f && map.centre[0] == 0.5f &&
               map.centre[1] == 0.5f && !notice_shown();
    };
    step();  // the own player, life 1, viewed from here on
    dirty();
    step();
    EXPECT_FALSE(reset());
    EXPECT_EQ(app.interface().map_view.zoom, 4.0f);
    EXPECT_EQ(app.controls().held.size(), 1u);

    r.own_player.spawn_counter = 2;  // a new life
    step();
    EXPECT_TRUE(reset());
    EXPECT_EQ(app.controls().held.size(), 1u);  // walking on

    dirty();
    r.view = net::view_observing;  // nobody to follow yet: no subject
    step();
    EXPECT_TRUE(reset());
    EXPECT_TRUE(app.controls().held.empty());
}

// A replay of the sample recording with its bootstrap done: its next event
// is the one at `cursor`, its playback clock at `at_ns` now (the manual clock
// moves it only between steps).
// With a seek, the recording is opened as a jump re-opens it.
net::SharedRecording stage_playback(Harness& h, std::uint64_t cursor, std::uint64_t at_ns, bool paused,
                                    const std::optional<frontend::ReplaySeek>& seek = std::nullopt) {
    auto recording = net::test::sample_session().build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    if (seek) {
        EXPECT_EQ(h.app->replay_menus().start_replay_playback(recording, *seek), std::nullopt);
    } else {
        h.app->play_recording(recording);
    }
    net::PlaybackState& p = h.app->session().record().playback;
    EXPECT_TRUE(h.app->session().record().replay_playing && p.clock);
    p.clock->bootstrapping = false;
    p.clock->cursor = cursor;
    p.clock->timer = net::ReplayClock{sim::Duration::from_nanos(at_ns), h.clock.now_monotonic(), false,
                                      net::replay_speed_normal};
    p.paused = paused;
    return recording;
}

// During playback each tick hands the replay's player what the tick can
// spare and moves a seek on; a tick that replays no recorded tick runs no
// presentation. By hand: paused, the replay's ticks pace on the lag; 3
// ticks + 15,666,667 ns run 3 ticks, and the last leaves 15,666,667 ns of
// lag: no whole tick due, 1,000,000 ns to the next, less the session tick's
// cost (its ticks take no time on this clock, so the estimate's least,
// 1 ns): 999,999 ns. The step is not late (time is left before the next
// tick), so the share stands as it is, with no floor.
TEST(ReplayTicks, EachPlaybackTickBudgetsThePlayerAndMovesTheSeekOn) {
    Harness h;
    h.open();
    const std::chrono::nanoseconds frame_allowance = h.app->session().record().work_budget;
    h.clock.advance(nanoseconds(3 * 16'666'667));
    h.app->about_to_wait(h.loop);
    // Live ticks leave the allowance to the frame and the replay's upkeep alone.
    EXPECT_EQ(h.app->session().record().work_budget, frame_allowance);

    stage_playback(h, 13, 40'000'000, true);
    const std::uint64_t presented = h.app->ticks();
    const std::uint64_t replayed = h.app->session().tick();
    h.clock.advance(nanoseconds(3 * 16'666'667 + 15'666'667));
    h.app->about_to_wait(h.loop);
    EXPECT_EQ(h.app->session().record().work_budget, nanoseconds(999'999));
    EXPECT_EQ(h.app->tick_driver().clock().backlog, sim::Duration::from_nanos(15'666'667));
    EXPECT_EQ(h.app->session().tick(), replayed);
    EXPECT_EQ(h.app->ticks(), presented);
}

// A seek whose target the session has reached ends with the next playback
// tick: the tick's upkeep moves it on and the view shows whole ticks until
// it is prepared anew.
TEST(ReplayTicks, APlaybackTickMovesOnASeekTheSessionReached) {
    Harness h;
    h.open();
    frontend::ReplaySeek seek;
    seek.target = sim::Duration{};  // where the staged playback stands
    seek.paused_before = true;
    stage_playback(h, 13, 40'000'000, true, seek);
    h.app->session().record().state = net::SessionPhase::Playing;  // its bootstrap read
    const frontend::ReplayMenus& menus = h.app->replay_menus();
    ASSERT_EQ(menus.seek().phase, frontend::ReplaySeek::Phase::Running);
    EXPECT_EQ(menus.replay_fraction(), std::nullopt);
    h.clock.advance(nanoseconds(16'666'667));
    h.app->about_to_wait(h.loop);
    EXPECT_EQ(menus.seek().phase, frontend::ReplaySeek::Phase::Done);
    EXPECT_EQ(menus.replay_fraction(), 1.0f);
}

// Running with recorded ticks due, the step reads them without waiting for
// lag. The sample's inputs 1, 2 and 3 are recorded at 33,333,353,
// 50,000,019 and 66,666,685 ns; with input 1 next and the playback clock
// reaching 50,000,019 ns as 1 tick + 15,666,667 ns of lag come due (the
// playback clock runs with the wall clock): the first tick (lag mode)
// replays input 1; input 2 is due, so the next tick is admitted in budget
// mode (1,000,000 ns to the next tick, no tick due, costs of 1 ns) and
// replays it; input 3 is not due, so the lag decides and holds no whole
// tick. Two ticks, both presented, and the lag untouched by the second; the
// player's share is 999,999 ns, with no floor on a step that is not late.
TEST(ReplayTicks, RecordedTicksThatAreDueRunWithinTheStepsSpareTime) {
    Harness h;
    h.open();
    const net::SharedRecording recording = stage_playback(h, 13, 50'000'019 - (16'666'667 + 15'666'667), false);
    ASSERT_EQ(recording->events[13].time_ns, 33'333'353u);
    ASSERT_EQ(recording->events[14].time_ns, 50'000'019u);
    ASSERT_EQ(recording->events[15].time_ns, 66'666'685u);
    const std::uint64_t presented = h.app->ticks();
    const std::uint64_t replayed = h.app->session().tick();
    h.clock.advance(nanoseconds(16'666'667 + 15'666'667));
    h.app->about_to_wait(h.loop);
    EXPECT_EQ(h.app->session().tick(), replayed + 2);
    EXPECT_EQ(h.app->ticks(), presented + 2);
    EXPECT_EQ(h.app->session().record().playback.clock->cursor, 15u);
    EXPECT_EQ(h.app->tick_driver().clock().backlog, sim::Duration::from_nanos(15'666'667));
    EXPECT_EQ(h.app->session().record().work_budget, nanoseconds(999'999));
}

TEST(WindowText, TextTheWindowHookCollectedIsTypedIntoTheFocusedField) {
    PlayingHarness h;
    App& app = *h.app;
    ui::AppContext context = app.ui_context();
    ui::set_screen(context, ui::Screen::Chat);
    // An on-screen keyboard sends "hé" as packet characters.
    for (const std::uint64_t unit : {std::uint64_t{'h'}, std::uint64_t{0xE9}}) {
        h.native_text->hook({ui::kMsgKeyDown, ui::kVirtualKeyPacket});
        h.native_text->hook({ui::kMsgChar, unit});
    }
    ASSERT_EQ(h.native_text->pending(), "h\xc3\xa9");
    app.window_event(h.loop, {}, window::Moved{});
    EXPECT_EQ(app.interface().edit.text, "h\xc3\xa9");
    EXPECT_TRUE(h.native_text->pending().empty());
}

TEST(WindowText, KeyNamesFollowTheKeyboardLayoutWhileTheWindowHasFocus) {
    Harness h;
    h.open();
    App& app = *h.app;
    h.window()->set_layout({{window::KeyCode::KeyQ, "a"}});
    h.clock.advance(nanoseconds(16'666'667));
    app.about_to_wait(h.loop);
    EXPECT_EQ(app.controls().key_labels[window::KeyCode::KeyQ], "a");
}

TEST(ViewSubjectWiring, AFollowedPlayerIsTheCameraSubjectByItsOwnIdAndLife) {
    PlayingHarness h;
    auto& r = h.app->session().record();
    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.life = 5;
    seven.alive = true;
    seven.body.position = world::Position{{30, 20, 30}, {0.5f, 0.0f, 0.5f}};
    r.observer.push(100, r.tick, {254, 0}, seven);
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.app->frame_state().view_context.subject, (ViewSubject{ViewKind::ObservedPlayer, 5, 77, 3}));
    // Without a newest sample nobody is followed.
    r.observer.push(101, r.tick, {254, 0}, std::nullopt);
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.app->frame_state().view_context.subject.kind, ViewKind::None);
}

TEST(ViewSubjectWiring, AJoinOpensTheTeamScreenAndADeathTiltsTheCamera) {
    defs::Ui ui;
    ui.selection = defs::SelectionUi{};
    ui.selection->on_join = true;
    ui.death_view = defs::DeathView{1000, -0.5f, 0.2f, 0.3f};
    PresentedHarness h(ui);
    h.app->interface().selection.team_request_state = 1;  // left from before the join
    // The first prepared frame sees a new identity.
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->frame_state().view_context.view_prepared);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Team);
    EXPECT_TRUE(h.app->interface().team_choice_pending);
    EXPECT_EQ(h.app->interface().selection.team_request_state, 2);

    // The own player dies: the camera starts at the eye and sinks to the
    // ground (the open world has none below: the body's height), tilted.
    auto& r = h.app->session().record();
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(h.renderer->last_inputs->view.roll, 0.0f);
    r.own_player.alive = false;
    ASSERT_TRUE(*h.app->update_frame());  // the death is seen
    ASSERT_TRUE(*h.app->update_frame());
    const FrameView& view = h.renderer->last_inputs->view;
    EXPECT_NEAR(view.roll, 0.0f, 0.02f);  // the move has just begun
    h.clock.advance(nanoseconds(1'000'000'000));
    ASSERT_TRUE(*h.app->update_frame());
    const FrameView& ended = h.renderer->last_inputs->view;
    EXPECT_FLOAT_EQ(ended.roll, 0.3f);
    EXPECT_FLOAT_EQ(ended.pitch, h.app->look().pitch + 0.2f);

    // No viewed player is alive in an observed view whose newest sample is
    // missing, nor in any other view: the death camera stays.
    r.observer.push(100, r.tick, {254, 0}, std::nullopt);
    for (const std::uint8_t view : {net::view_observing, std::uint8_t{0}}) {
        r.view = view;
        EXPECT_FLOAT_EQ(h.app->camera_view(1.0f, std::nullopt).roll, 0.3f) << int{view};
    }
}

// The session's datagrams as the server would receive them.
class SentMessages final : public net::PacketSink {
public:
    core::Status<> send_datagram(std::span<const std::uint8_t> bytes, const transport::SocketAddress&) override {
        if (auto m = protocol::decode_message(bytes, protocol::DATAGRAM_LIMIT); m.ok()) messages.push_back(std::move(*m));
        return core::ok_unit;
    }
    std::vector<protocol::GameMessage> messages;
};

// A respawn with the trigger still held fires at once, along the view the
// respawn gives (pitched at -0.08), not the one the dead player last looked
// along.
TEST(ViewSubjectWiring, TheRespawnShotGoesAlongTheRespawnedView) {
    PresentedHarness h(defs::Ui{});
    auto& r = h.app->session().record();
    net::SessionContent content;
    defs::WeaponDef pistol;
    pistol.id = "pistol";
    pistol.primary = defs::WeaponAction::Fire;
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(pistol));
    r.content = std::move(content);
    r.combat.health = 100;
    r.combat.life = 1;
    take_cursor(h);  // the first prepared frame, then the cursor
    ASSERT_TRUE(h.app->cursor_captured());
    EXPECT_FLOAT_EQ(h.app->look().pitch, -0.08f);

    // Dead, the player looks away and holds the trigger.
    r.own_player.alive = false;
    r.combat.health = 0;
    ASSERT_TRUE(*h.app->update_frame());
    h.app->device_event(h.loop, {}, window::MouseMotion{0.0, 400.0});
    const float dead_pitch = h.app->look().pitch;
    ASSERT_GT(std::fabs(dead_pitch + 0.08f), 0.3f);
    h.app->window_event(h.loop, {}, left_button(true));
    ASSERT_TRUE(held_action(*h.app, ui::ActionTag::PrimaryFire));

    auto sink = std::make_unique<SentMessages>();
    const SentMessages& sent = *sink;
    r.packet_sink = std::move(sink);
    r.own_player.spawn_counter = 2;
    r.own_player.alive = true;
    r.combat.health = 100;
    r.combat.life = 2;
    const auto shots = [&] {
        std::vector<protocol::ActionRequest> out;
        for (const auto& m : sent.messages) {
            const auto* a = std::get_if<protocol::ActionRequest>(&m);
            if (a != nullptr && std::holds_alternative<protocol::action::Fire>(a->action)) out.push_back(*a);
        }
        return out;
    };
    for (int frame = 0; frame < 10 && shots().empty(); ++frame) ASSERT_TRUE(*h.app->update_frame());
    const auto fired = shots();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_FLOAT_EQ(fired[0].pitch, -0.08f);
    EXPECT_FLOAT_EQ(h.app->look().pitch, -0.08f);
    EXPECT_FLOAT_EQ(fired[0].yaw, h.app->look().yaw);
}

// A death fall that would leave the coordinate range places no eye: the
// camera keeps the live eye but says it is unusable, and the frame shows no
// world; the same fall within the range is usable and shown.
TEST(ViewSubjectWiring, ADeathFallOutOfTheCoordinateRangeIsNotDrawnFrom) {
    defs::Ui ui;
    ui.death_view = defs::DeathView{1000, -0.5f, 0.2f, 0.3f};
    for (const bool at_the_bottom : {false, true}) {
        SCOPED_TRACE(at_the_bottom ? "at the lowest cell" : "in the open");
        PresentedHarness h(ui);
        ASSERT_TRUE(*h.app->update_frame());
        auto& r = h.app->session().record();
        if (at_the_bottom) {
            // The eye a cell and a half above the lowest cell there is:
            // the fall goes further down than that.
            r.body.position = world::Position{{30, std::numeric_limits<std::int64_t>::min(), 30}, {0.5f, 0.0f, 0.5f}};
        }
        ASSERT_TRUE(*h.app->update_frame());
        ASSERT_TRUE(h.app->camera_view(1.0f, std::nullopt).usable);
        r.own_player.alive = false;
        ASSERT_TRUE(*h.app->update_frame());  // the death is seen
        h.clock.advance(nanoseconds(1'000'000'000));
        ASSERT_TRUE(*h.app->update_frame());
        const CameraView fallen = h.app->camera_view(1.0f, std::nullopt);
        EXPECT_EQ(fallen.usable, !at_the_bottom);
        // The tilt runs either way.
        EXPECT_FLOAT_EQ(fallen.roll, 0.3f);
        EXPECT_EQ(h.renderer->last_inputs->view.camera_visible, !at_the_bottom);
    }
}

defs::Storm valid_storm() {
    defs::Storm s;
    s.interval_seconds = {120, 240};
    s.cloud_fraction = 0.5f;
    s.energy = {0.1f, 1.0f};
    s.search_radius = 4;
    s.damage_radius = 1;
    s.height = 64;
    s.bolt_width = 0.1f;
    s.thunder_gain = 0.8f;
    s.thunder_range = 400;
    s.sound_speed = 20;
    return s;
}

// The fake device plays as soon as the output worker opens it, a moment
// before the worker marks the output running; until then the mixer drops
// cues and skips its updates, as it does for any output not yet running.
bool wait_for_running_output(const audio::Mixer& mixer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mixer.output_usable()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Rain on stone, the weather's one rain surface.
defs::RainAudio stone_rain() {
    defs::RainAudio rain;
    rain.materials = {{"stone", "rain.stone"}};
    return rain;
}

// Content with weather, prepared at once: a bank of four sounds (wind, rain,
// rain on stone, thunder), one map ambience entry, the weather beds as
// preparation lists them, and a storm in the session's weather when
// `thunder_bound`.
struct WeatherHarness : FakeAudioHolder, Harness {
    explicit WeatherHarness(bool thunder_bound)
        : FakeAudioHolder{}, Harness({}, Settings::built_in(), [this, thunder_bound](AppServices& s) {
              s.prepare_content = [thunder_bound](net::InstallableContent, const net::Digest& identity,
                                                  std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  PreparedContent& c = p->content;
                  c.identity = identity;
                  for (int i = 0; i < 4; ++i) {
                      auto sound = std::make_shared<assets::NativeAudio>();
                      sound->samples.assign(960, 1000);
                      c.bank.sounds.push_back(sound);
                      c.bank.envelopes.push_back({1000.0f / 32768.0f});
                      c.bank.loudness.push_back(1000.0f / 32768.0f);
                  }
                  c.ambience = {{defs::Ambience{0.5f, std::nullopt, std::nullopt}, 0}};
                  present::PresentationAssets assets;
                  assets.presentation.player = present::PlayerPresentation{};
                  present::WeatherAssets weather;
                  weather.roles.wind = 0;
                  weather.roles.rain = 1;
                  weather.roles.rain_surface = {{"stone", 2}};
                  if (thunder_bound) weather.roles.thunder = 3;
                  assets.weather = weather;
                  c.weather_beds = weather_bed_sounds(assets.weather, stone_rain());
                  c.presentation = install_presentation(std::move(assets));
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        net::SessionContent content;
        defs::Weather weather;
        weather.storm = valid_storm();
        weather.rain_audio = stone_rain();
        content.weather = weather;
        r.content = content;
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    }
};

// The installed content's weather beds follow the map's ambience in the
// mixer; once the mixer plays, each tick's weather audio gives them the
// weather's levels: wind and rain, then the rain on each surface, clamped to
// [0, 1] (no level is silence), their occlusion 0.55 of the shelter (the
// wind's for the wind bed, the rain's for the others).
TEST(WeatherBeds, TheInstalledBedsTakeTheWeathersLevelsAndShelter) {
    WeatherHarness h(false);
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    const audio::Mixer& mixer = h.app->mixer();
    const std::array<float, 3> axis{1.0f, 0.0f, 0.0f};
    ASSERT_EQ(mixer.weather_sources_start, 1u);
    ASSERT_EQ(mixer.ambient_sources.size(), 4u);
    const std::uint64_t sounds[] = {0, 0, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mixer.ambient_sources[i].sound, sounds[i]) << i;
        EXPECT_FALSE(mixer.ambient_sources[i].placeholder) << i;
    }

    render::WeatherVisuals& v = h.app->weather().visuals();
    v.audio_gains = {0.4f, 1.7f};
    v.rain_audio_gains = {0.25f};
    v.shelter = {0.5f, 2.0f};
    // Before the first view is presented the mixer does not play and the
    // beds keep the silence they were installed with.
    ASSERT_FALSE(mixer.controls->active.load());
    h.app->update_weather_audio(axis);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(mixer.ambient_sources[i].ambience.gain, 0.0f) << i;
        EXPECT_EQ(mixer.ambient_sources[i].request_template.occlusion, 0.0f) << i;
    }
    for (int frame = 0; frame < 200 && !mixer.controls->active.load(); ++frame) ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(mixer.controls->active.load());
    h.app->update_weather_audio(axis);
    struct Bed {
        float gain, occlusion;
    };
    const Bed beds[] = {{0.4f, 0.275f}, {1.0f, 0.55f}, {0.25f, 0.55f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const audio::AmbientSource& bed = mixer.ambient_sources[1 + i];
        EXPECT_FLOAT_EQ(bed.ambience.gain, beds[i].gain) << i;
        EXPECT_FLOAT_EQ(bed.request_template.occlusion, beds[i].occlusion) << i;
    }
    // The map's own ambience keeps its gain.
    EXPECT_FLOAT_EQ(mixer.ambient_sources[0].ambience.gain, 0.5f);

    // Levels that are not numbers and a surface without a level: silence,
    // open air.
    v.audio_gains = {std::numeric_limits<float>::quiet_NaN(), -1.0f};
    v.rain_audio_gains.clear();
    v.shelter = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    h.app->update_weather_audio(axis);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(mixer.ambient_sources[i].ambience.gain, 0.0f) << i;
        EXPECT_EQ(mixer.ambient_sources[i].request_template.occlusion, 0.0f) << i;
    }
}

// Without its own wind and rain sounds a weather keeps their two beds as
// silent places, so its rain surfaces still take the surface levels.
TEST(WeatherBeds, UnboundWindAndRainKeepTheirPlaces) {
    struct Row {
        const char* name;
        std::optional<std::size_t> wind, rain;
        std::vector<std::pair<std::string, std::size_t>> surfaces;
        std::optional<defs::RainAudio> sounds;
        std::vector<std::uint64_t> beds;
    };
    const auto rain_of = [](std::map<std::string, std::string> materials, std::optional<std::string> water) {
        defs::RainAudio rain;
        rain.materials = std::move(materials);
        rain.water = std::move(water);
        return rain;
    };
    const std::uint64_t silent = kSilentWeatherBed;
    const Row rows[] = {
        {"wind, rain and two surfaces sharing a sound name", 4, 5, {{"dirt", 7}, {"stone", 7}, {"", 2}},
         rain_of({{"dirt", "rain.a"}, {"stone", "rain.a"}}, "rain.w"), {4, 5, 7, 2}},
        {"two sound names sharing a sound", 4, 5, {{"dirt", 7}, {"stone", 7}, {"", 2}},
         rain_of({{"dirt", "rain.a"}, {"stone", "rain.b"}}, "rain.w"), {4, 5, 7, 7, 2}},
        {"surfaces only", std::nullopt, std::nullopt, {{"stone", 3}}, rain_of({{"stone", "rain.s"}}, std::nullopt),
         {silent, silent, 3}},
        {"nothing bound", std::nullopt, std::nullopt, {}, std::nullopt, {silent, silent}},
    };
    for (const Row& row : rows) {
        present::WeatherAssets weather;
        weather.roles.wind = row.wind;
        weather.roles.rain = row.rain;
        weather.roles.rain_surface = row.surfaces;
        EXPECT_EQ(weather_bed_sounds(weather, row.sounds), row.beds) << row.name;
    }
    EXPECT_FALSE(weather_bed_sounds(std::nullopt, rain_of({{"stone", "rain.s"}}, std::nullopt)));

    // In the mixer the silent places stay as placeholders behind the map's
    // ambience, and the surface bed is the third weather bed.
    audio_layer::FakeAudio fake;
    Harness h(run_for(0));
    h.open();
    audio::AudioBank bank;
    for (int i = 0; i < 4; ++i) {
        auto sound = std::make_shared<assets::NativeAudio>();
        sound->samples.assign(960, 1000);
        bank.sounds.push_back(sound);
        bank.envelopes.push_back({1000.0f / 32768.0f});
        bank.loudness.push_back(1000.0f / 32768.0f);
    }
    ::testing::internal::CaptureStderr();
    h.app->start_session_audio(bank, std::nullopt, {}, std::vector<std::uint64_t>{silent, silent, 3}, fake.host());
    ASSERT_TRUE(fake.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    const audio::Mixer& mixer = h.app->mixer();
    ASSERT_EQ(mixer.ambient_sources.size(), 3u);
    EXPECT_TRUE(mixer.ambient_sources[0].placeholder);
    EXPECT_TRUE(mixer.ambient_sources[1].placeholder);
    EXPECT_FALSE(mixer.ambient_sources[2].placeholder);
    h.app->weather().visuals().rain_audio_gains = {0.75f};
    h.app->update_weather_audio({1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(mixer.ambient_sources[2].ambience.gain, 0.75f);
    h.app->reset_session_view();
    ::testing::internal::GetCapturedStderr();
}

// The ambience hears the world only once the match is on screen: before
// the first view is presented even the map's global bed stays silent; after
// it the bed is chosen at its gain (the selection runs on every third tick).
TEST(TickAudio, TheAmbienceSoundsOnceTheFirstViewIsPresented) {
    WeatherHarness h(false);
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    const audio::Mixer& mixer = h.app->mixer();
    const auto ambient_beds = [&mixer] {
        std::vector<std::uint64_t> sounds;
        for (const auto& slot : mixer.frame.ambient)
            if (slot) sounds.push_back(slot->sound);
        return sounds;
    };
    const std::array<float, 3> axis{1.0f, 0.0f, 0.0f};
    for (int tick = 0; tick < 3; ++tick) h.app->update_weather_audio(axis);
    EXPECT_TRUE(ambient_beds().empty());
    for (int frame = 0; frame < 200 && !mixer.controls->active.load(); ++frame) ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(mixer.controls->active.load());
    for (int tick = 0; tick < 3; ++tick) h.app->update_weather_audio(axis);
    EXPECT_EQ(ambient_beds(), std::vector<std::uint64_t>{0});
    for (const auto& slot : mixer.frame.ambient) {
        if (slot) {
            EXPECT_FLOAT_EQ(slot->volume, 0.5f);
        }
    }
}

// --- What the player hears of a session: the output the fake device plays ---

// A session whose content brings `sounds` sounds of a constant level and
// what `fill` adds, installed on the fake output, playing in a world of
// 64 cells a side around the origin with the own player (41) viewed; the
// replicated clock puts the weather at tick 46.
struct SoundHarness : FakeAudioHolder, Harness {
    using Fill = std::function<void(PreparedContent&, present::PresentationAssets&)>;
    SoundHarness(const Fill& fill, net::SessionContent content, std::size_t sounds = 4)
        : FakeAudioHolder{}, Harness({}, Settings::built_in(), [this, fill, sounds](AppServices& s) {
              s.prepare_content = [fill, sounds](net::InstallableContent, const net::Digest& identity,
                                                 std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  PreparedContent& c = p->content;
                  c.identity = identity;
                  for (std::size_t i = 0; i < sounds; ++i) {
                      auto sound = std::make_shared<assets::NativeAudio>();
                      sound->samples.assign(4800, 8000);
                      c.bank.sounds.push_back(sound);
                      c.bank.envelopes.push_back({8000.0f / 32768.0f});
                      c.bank.loudness.push_back(8000.0f / 32768.0f);
                  }
                  present::PresentationAssets assets;
                  assets.presentation.player = present::PlayerPresentation{};
                  fill(c, assets);
                  c.presentation = install_presentation(std::move(assets));
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        r.content = std::move(content);
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{-32, 0, -32}, {32, 64, 32}});
        r.session = 41;
        r.view = net::view_own;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.snapshot_clock.set = true;
        r.snapshot_clock.base = 40;
        r.snapshot_clock.newest = 100;
        r.snapshot_clock.anchor = r.tick;
        r.snapshot_clock.offset = 110.0;
        stand_at(world::Position{{28, 1, 28}, {0.5f, 0.0f, 0.5f}});
    }

    void stand_at(const world::Position& feet) {
        auto& r = app->session().record();
        r.body.position = feet;
        r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    }

    // Until the output plays and the first view is presented, which makes
    // the mixer audible.
    ::testing::AssertionResult audible() {
        if (!audio.wait_for_playing(1)) return ::testing::AssertionFailure() << "no stream plays";
        if (!wait_for_running_output(app->mixer())) return ::testing::AssertionFailure() << "output not running";
        for (int frame = 0; frame < 200 && !app->mixer().controls->active.load(); ++frame) {
            if (!*app->update_frame()) return ::testing::AssertionFailure() << "no frame";
        }
        if (!app->mixer().controls->active.load()) return ::testing::AssertionFailure() << "mixer not active";
        return ::testing::AssertionSuccess();
    }

    // The loudness of what the device plays over a few ticks' worth of
    // audio after `ticks` ticks of presentation, each followed by one
    // device buffer (the ambience selects its voices every third tick).
    double loudness_after_ticks(int ticks = 6) {
        for (int i = 0; i < ticks; ++i) {
            app->per_tick_presentation();
            (void)audio.pump_f32(1024);
        }
        const std::vector<float> out = audio.pump_f32(9600);
        double sum = 0.0;
        for (const float v : out) sum += static_cast<double>(v) * v;
        return out.empty() ? -1.0 : std::sqrt(sum / static_cast<double>(out.size()));
    }
};

defs::TornadoProfile loud_tornado_profile() {
    defs::TornadoProfile p;
    p.core_radius = 2.0f;
    p.radius = 10.0f;
    p.ceiling = 60.0f;
    p.top_radius = 4.0f;
    p.taper = 1.0f;
    p.strength = {1.0f, 1.0f};
    p.pulse_seconds = 10.0f;
    p.supercell_height = 20.0f;
    p.tangential = 20.0f;
    p.inflow = 5.0f;
    p.updraft = 10.0f;
    p.grow_seconds = 30;
    p.decay_seconds = 60;
    p.audio_gain = 1.0f;
    p.audio_range = 150.0f;
    return p;
}

// A tornado's roar comes out of the device: nothing plays without one;
// with one standing at the origin its voice plays, louder once the player
// has come close to its funnel; it keeps one voice while it lives and it
// falls silent when the tornado is gone.
TEST(HeardSession, ATornadoIsHeardLouderAsItNears) {
    net::SessionContent content;
    defs::Weather weather;
    weather.tornadoes["funnel"] = loud_tornado_profile();
    content.weather = weather;
    SoundHarness h(
        [](PreparedContent&, present::PresentationAssets& assets) {
            present::WeatherAssets weather;
            weather.roles.tornadoes["funnel"].audio = 1;
            assets.weather = weather;
        },
        content);
    ASSERT_TRUE(h.audible());
    auto& r = h.app->session().record();
    EXPECT_EQ(h.loudness_after_ticks(), 0.0);

    defs::TornadoRecord tornado;
    tornado.start = world::Position{{0, 0, 0}, {0.5f, 0.0f, 0.5f}};
    tornado.target = tornado.start;
    tornado.id = 7;
    tornado.travel_ticks = 600;
    tornado.seed = 5;
    r.latest.tornadoes = {tornado};
    const double far = h.loudness_after_ticks();
    ASSERT_EQ(h.app->mixer().weather_voices.size(), 1u);
    ASSERT_NE(h.app->mixer().weather_voices.find(7), nullptr);
    const std::uint64_t voice = h.app->mixer().weather_voices.find(7)->id;
    EXPECT_GT(far, 1e-3);

    h.stand_at(world::Position{{6, 1, 0}, {0.5f, 0.0f, 0.5f}});
    const double near = h.loudness_after_ticks();
    EXPECT_GT(near, 1.5 * far) << "far " << far << " near " << near;
    ASSERT_NE(h.app->mixer().weather_voices.find(7), nullptr);
    EXPECT_EQ(h.app->mixer().weather_voices.find(7)->id, voice);

    r.latest.tornadoes.clear();
    EXPECT_LT(h.loudness_after_ticks(), 1e-6);
    EXPECT_TRUE(h.app->mixer().weather_voices.empty());
}

// A player's loop is its jetpack's thrust while it burns, the thrust sound
// of the jetpack's weapon: another player's burning jetpack plays from its
// head, the own one at the ear; a stopped jetpack, or one whose weapon has
// no thrust sound, plays nothing.
TEST(HeardSession, APlayersBurningJetpackPlaysItsThrustSound) {
    SoundHarness h(
        [](PreparedContent&, present::PresentationAssets& assets) {
            auto& player = std::any_cast<present::PlayerPresentation&>(assets.presentation.player);
            player.thrust_sounds = {std::nullopt, 2};
        },
        net::SessionContent{});
    ASSERT_TRUE(h.audible());
    auto& r = h.app->session().record();
    std::uint32_t snapshot = 40;
    const auto replicate = [&](std::optional<protocol::PlayerLink> link) {
        protocol::ReplicatedPlayer other;
        other.id = 77;
        other.position = world::Position{{20, 1, 20}, {0.5f, 0.0f, 0.5f}};
        other.weapon = 1;
        other.link = link;
        const protocol::ReplicatedPlayer players[] = {other};
        EXPECT_TRUE(net::record_player_samples(r.player_history, snapshot++, r.tick, players).ok());
    };
    EXPECT_EQ(h.loudness_after_ticks(), 0.0);

    struct Row {
        const char* name;
        std::optional<protocol::PlayerLink> link;
        bool heard;
    };
    const Row rows[] = {
        {"burning", protocol::PlayerLink{1, true}, true},
        {"equipped, not burning", protocol::PlayerLink{1, false}, false},
        {"burning a weapon without a thrust sound", protocol::PlayerLink{0, true}, false},
    };
    for (const Row& row : rows) {
        replicate(row.link);
        const double loudness = h.loudness_after_ticks();
        const auto& loops = h.app->mixer().entity_loops;
        if (row.heard) {
            EXPECT_GT(loudness, 1e-3) << row.name;
            ASSERT_EQ(loops.size(), 1u) << row.name;
            EXPECT_EQ(loops.begin()->first, (audio::EntityLoopKey{77, 1, 1})) << row.name;
            EXPECT_EQ(loops.begin()->second.sound, 2u) << row.name;
        } else {
            EXPECT_LT(loudness, 1e-6) << row.name;
            EXPECT_TRUE(loops.empty()) << row.name;
        }
    }

    // The own player's predicted jetpack, heard where it listens.
    sim::JetpackState burning;
    burning.weapon = 1;
    burning.active = true;
    r.combat.action = burning;
    EXPECT_GT(h.loudness_after_ticks(), 1e-3);
    ASSERT_EQ(h.app->mixer().entity_loops.size(), 1u);
    EXPECT_EQ(h.app->mixer().entity_loops.begin()->first, (audio::EntityLoopKey{41, 1, 1}));
    r.combat.action->active = false;
    EXPECT_LT(h.loudness_after_ticks(), 1e-6);
}

// The order of a tick's audio calls, each step seen in the same tick as the
// one before it: the player loops are gathered before the listener frame
// goes out, so a jetpack lit this tick plays from this tick's frame; the
// weather beds take their levels, then the tornadoes their voices, before
// the ambience picks what plays, so a bed just raised and a tornado just
// come are both picked at once.
TEST(TickAudio, LoopsGoOutWithTheListenerAndBedsAndTornadoesAreChosenInTheirTick) {
    net::SessionContent content;
    defs::Weather weather;
    weather.tornadoes["funnel"] = loud_tornado_profile();
    content.weather = weather;
    SoundHarness h(
        [](PreparedContent& c, present::PresentationAssets& assets) {
            auto& player = std::any_cast<present::PlayerPresentation&>(assets.presentation.player);
            player.thrust_sounds = {std::nullopt, 2};
            present::WeatherAssets weather;
            weather.roles.wind = 0;
            weather.roles.tornadoes["funnel"].audio = 1;
            assets.weather = weather;
            c.weather_beds = weather_bed_sounds(assets.weather, std::nullopt);
        },
        content);
    ASSERT_TRUE(h.audible());
    auto& r = h.app->session().record();
    const audio::Mixer& mixer = h.app->mixer();
    const auto loudness = [](const std::vector<float>& out) {
        double sum = 0.0;
        for (const float v : out) sum += static_cast<double>(v) * v;
        return out.empty() ? -1.0 : std::sqrt(sum / static_cast<double>(out.size()));
    };

    // Nothing waits in the channels and nothing plays.
    EXPECT_EQ(loudness(h.audio.pump_f32(2048)), 0.0);
    sim::JetpackState burning;
    burning.weapon = 1;
    burning.active = true;
    r.combat.action = burning;
    const std::array<float, 3> axis = h.app->place_tick_listener();
    ASSERT_EQ(mixer.entity_loops.size(), 1u);
    EXPECT_GT(loudness(h.audio.pump_f32(2048)), 1e-3);
    r.combat.action->active = false;
    (void)h.app->place_tick_listener();

    // The ambience picks on every third call: the next call picks.
    for (int i = 0; i < 3 && mixer.update_phase != 2; ++i) h.app->update_weather_audio(axis);
    ASSERT_EQ(mixer.update_phase, 2u);
    const auto picked = [&mixer](std::uint64_t sound) {
        return std::any_of(mixer.frame.ambient.begin(), mixer.frame.ambient.end(),
                           [&](const auto& slot) { return slot && slot->sound == sound; });
    };
    render::WeatherVisuals& v = h.app->weather().visuals();
    v.audio_gains = {1.0f, 0.0f};
    v.shelter = {0.0f, 0.0f};
    defs::TornadoRecord tornado;
    tornado.start = world::Position{{0, 0, 0}, {0.5f, 0.0f, 0.5f}};
    tornado.target = tornado.start;
    tornado.id = 7;
    tornado.travel_ticks = 600;
    tornado.seed = 5;
    r.latest.tornadoes = {tornado};
    ASSERT_TRUE(mixer.weather_voices.empty());
    h.app->update_weather_audio(axis);
    EXPECT_EQ(mixer.update_phase, 0u);
    EXPECT_TRUE(picked(0)) << "the wind bed raised in this call";
    ASSERT_EQ(mixer.weather_voices.size(), 1u);
    EXPECT_TRUE(picked(1)) << "the tornado come in this call";
}

// Two rain-surface names may share one prepared sound: each keeps its own
// bed, so every surface, the water included, plays its own level.
TEST(HeardSession, RainSurfacesSharingASoundEachPlayTheirOwnLevel) {
    defs::RainAudio rain;
    rain.materials = {{"dirt", "rain.soft"}, {"stone", "rain.hard"}};
    rain.water = "rain.water";
    net::SessionContent content;
    defs::Weather weather;
    weather.rain_audio = rain;
    content.weather = weather;
    SoundHarness h(
        [rain](PreparedContent& c, present::PresentationAssets& assets) {
            present::WeatherAssets weather;
            weather.roles.wind = 0;
            weather.roles.rain = 1;
            weather.roles.rain_surface = {{"dirt", 2}, {"stone", 2}, {"", 3}};
            assets.weather = weather;
            c.weather_beds = weather_bed_sounds(assets.weather, rain);
        },
        content);
    ASSERT_TRUE(h.audible());
    const audio::Mixer& mixer = h.app->mixer();
    ASSERT_EQ(mixer.weather_sources_start, 0u);
    std::vector<std::uint64_t> sounds;
    for (const auto& bed : mixer.ambient_sources) sounds.push_back(bed.sound);
    EXPECT_EQ(sounds, (std::vector<std::uint64_t>{0, 1, 2, 2, 3}));
    render::WeatherVisuals& v = h.app->weather().visuals();
    ASSERT_TRUE(v.presentation);
    EXPECT_EQ(v.presentation->rain_binding.sounds.size(), 3u);
    v.audio_gains = {0.0f, 0.0f};
    v.rain_audio_gains = {0.2f, 0.6f, 0.9f};
    v.shelter = {0.0f, 0.0f};
    h.app->update_weather_audio({1.0f, 0.0f, 0.0f});
    const float levels[] = {0.2f, 0.6f, 0.9f};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(mixer.ambient_sources[2 + i].ambience.gain, levels[i]) << i;
}

// An output host whose device cannot even be asked for: the worker's stream
// set-up runs out of memory.
struct ExhaustedHost final : audio_layer::Host {
    std::string name() const override { return "exhausted"; }
    std::unique_ptr<audio_layer::Device> default_output_device() override { throw std::bad_alloc(); }
};

// A failure that ends the output worker does not end the client: the
// session's output reports the stopped worker once, the session goes on
// ticking and drawing, and a later session's audio finds the worker gone.
TEST(HeardSession, AnOutputWorkerThatFailsLeavesTheClientRunning) {
    SoundHarness h([](PreparedContent&, present::PresentationAssets&) {}, net::SessionContent{});
    ASSERT_TRUE(h.audible());
    audio::AudioBank bank;
    auto sound = std::make_shared<assets::NativeAudio>();
    sound->samples.assign(960, 1000);
    bank.sounds.push_back(sound);
    bank.envelopes.push_back({0.03f});
    bank.loudness.push_back(0.03f);
    ::testing::internal::CaptureStderr();
    // A fresh client whose first output host fails.
    Harness fresh(run_for(0));
    fresh.open();
    fresh.app->start_session_audio(bank, std::nullopt, {}, std::nullopt, std::make_shared<ExhaustedHost>());
    const audio::Mixer& mixer = fresh.app->mixer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mixer.output_usable() && mixer.stats->errors.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(mixer.output_usable());
    EXPECT_EQ(mixer.stats->errors.load(), 1u);
    for (int tick = 0; tick < 3; ++tick) fresh.app->per_tick_presentation();
    EXPECT_TRUE(*fresh.app->update_frame());
    fresh.app->start_session_audio(bank, std::nullopt, {}, std::nullopt, std::make_shared<ExhaustedHost>());
    EXPECT_FALSE(fresh.app->mixer().output_usable());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Once for each session, the first before anything else; the first
    // session's lines follow its release.
    EXPECT_EQ(err.rfind("audio unavailable: output worker stopped\n", 0), 0u) << err;
    std::size_t reports = 0;
    for (std::size_t at = err.find("audio unavailable: "); at != std::string::npos;
         at = err.find("audio unavailable: ", at + 1)) {
        EXPECT_EQ(err.compare(at, 41, "audio unavailable: output worker stopped\n"), 0) << err;
        ++reports;
    }
    EXPECT_EQ(reports, 2u) << err;
}

// The exit silences the session at once, before its last work is done.
TEST(HeardSession, TheExitSilencesTheSessionAtOnce) {
    SoundHarness h(
        [](PreparedContent& c, present::PresentationAssets&) {
            c.ambience = {{defs::Ambience{0.5f, std::nullopt, std::nullopt}, 0}};
        },
        net::SessionContent{});
    ASSERT_TRUE(h.audible());
    ASSERT_GT(h.loudness_after_ticks(), 1e-3);
    // The test's world has no workspace for the disconnect to retire it in.
    h.app->session().record().world.reset();
    h.app->begin_exit(h.loop);
    // Silent from the next buffer on (none once the worker has stopped the
    // stream, which it does when woken).
    const std::vector<float> out = h.audio.pump_f32(4800);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(h.app->mixer().sound_count, 0u);  // a fresh, unwired mixer
    EXPECT_TRUE(h.audio.wait_for_playing(0));
}

// Each tick places the listener at the camera at the step's tick fraction
// and sends the sources after its presentation events; after the ticks the
// step sends them once more.
TEST(TickAudio, EachTickPlacesTheListenerAndSendsTheSourcesAndTheStepSendsThemOnceMore) {
    Harness h;
    h.open();
    App& app = *h.app;
    auto& r = app.session().record();
    r.body.position = world::Position{{10, 20, 10}, {0.5f, 0.0f, 0.5f}};
    const world::Position eye = sim::player_eye(r.body);
    r.previous_eye = *eye.translate({0.0, -1.0, 0.0});  // the eye rose one cell in the last tick
    const audio::Mixer& mixer = app.mixer();
    const std::uint64_t listeners = mixer.listener_updates;
    const std::uint64_t sources = mixer.source_updates;
    const std::uint64_t ticks = app.ticks();
    // Three and a half ticks: three ticks run, half a tick is left.
    h.clock.advance(nanoseconds(3 * 16'666'667 + 8'333'333));
    app.about_to_wait(h.loop);
    ASSERT_EQ(app.ticks(), ticks + 3);
    EXPECT_EQ(mixer.listener_updates - listeners, 3u);
    EXPECT_EQ(mixer.source_updates - sources, 4u);
    // Half way up from the previous eye.
    const world::Position expected = *eye.translate({0.0, -0.5, 0.0});
    EXPECT_EQ(mixer.frame.listener.cell, expected.cell);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(mixer.frame.listener.offset[a], expected.offset[a], 1e-4f) << a;
}

// The ears lie across the aimed view, horizontally: for a view along yaw
// (sin yaw, 0, cos yaw) the axis is (cos yaw, 0, -sin yaw). A followed
// player's view is the one heard from, at that player's eye.
TEST(TickAudio, TheListenerHearsAcrossTheViewedPlayersAim) {
    struct Row {
        float yaw;
        std::array<float, 3> axis;
    };
    const Row rows[] = {
        {0.0f, {1.0f, 0.0f, 0.0f}},
        {1.5707964f, {0.0f, 0.0f, -1.0f}},
        {-1.5707964f, {0.0f, 0.0f, 1.0f}},
        {-3.1415927f, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        PlayingHarness h;
        auto& r = h.app->session().record();
        r.view = net::view_observing;
        protocol::ObservedPlayer seven;
        seven.id = 77;
        seven.alive = true;
        seven.yaw = row.yaw;
        seven.body.position = world::Position{{30, 20, 30}, {0.5f, 0.0f, 0.5f}};
        r.observer.push(100, r.tick, {254, 0}, seven);
        const std::array<float, 3> axis = h.app->place_tick_listener();
        const audio::Mixer& mixer = h.app->mixer();
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(axis[a], row.axis[a], 1e-6f) << row.yaw << " " << a;
            EXPECT_NEAR(mixer.frame.lateral_axis[a], row.axis[a], 1e-6f) << row.yaw << " " << a;
        }
        EXPECT_EQ(mixer.frame.listener, sim::player_eye(seven.body)) << row.yaw;
    }
}

// A clock each read of which takes `step`, as on a device too slow for
// its ticks.
struct SlowReadClock final : os::Clock {
    mutable os::ManualClock base{os::MonotonicTime{std::chrono::seconds(100)}};
    std::chrono::nanoseconds step{0};
    os::MonotonicTime now_monotonic() const override {
        base.advance(step);
        return base.now_monotonic();
    }
    os::WallTime now_wall() const override { return base.now_wall(); }
};

// Time a step drops is not caught up: the weather does not spend the time
// it saved up for its drop steps and spawns before; a step that drops
// nothing keeps those savings.
TEST(DroppedTime, TheWeatherForgetsTheTimeItSavedUp) {
    SlowReadClock slow;
    Harness h({}, Settings::built_in(), [&slow](AppServices& s) { s.clock = &slow; });
    h.open();
    render::WeatherVisuals& v = h.app->weather().visuals();
    const sim::Duration saved = sim::Duration::from_nanos(5'000);
    v.step_time_carry.carried = saved;
    v.spawn_time_carry.carried = saved;
    const std::uint64_t ticks = h.app->ticks();
    slow.base.advance(nanoseconds(3 * 16'666'667 + 1'000));
    h.app->about_to_wait(h.loop);
    ASSERT_EQ(h.app->ticks(), ticks + 3);
    ASSERT_EQ(h.app->tick_driver().dropped_this_step(), sim::Duration{});
    EXPECT_EQ(v.step_time_carry.carried, saved);
    EXPECT_EQ(v.spawn_time_carry.carried, saved);

    // Every read now takes 5 ms: after the first of ten due ticks the step
    // has no time left and drops the others.
    slow.step = std::chrono::milliseconds(5);
    slow.base.advance(nanoseconds(10 * 16'666'667));
    h.app->about_to_wait(h.loop);
    ASSERT_EQ(h.app->ticks(), ticks + 4);
    ASSERT_NE(h.app->tick_driver().dropped_this_step(), sim::Duration{});
    EXPECT_EQ(v.step_time_carry.carried, sim::Duration{});
    EXPECT_EQ(v.spawn_time_carry.carried, sim::Duration{});
}

// A strike of the session's events: with a storm and a bound thunder sound
// the feed offers thunder to the mixer and the strike becomes the weather's
// flash; without the thunder sound neither happens, nor is it counted.
TEST(LightningWiring, AStrikeFlashesAndThundersOnlyWithAThunderSound) {
    for (const bool bound : {true, false}) {
        WeatherHarness h(bound);
        ASSERT_TRUE(h.audio.wait_for_playing(1));
        ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
        // The mixer plays once a frame presents the prepared view; on a
        // loaded machine the first frames may not prepare it yet.
        for (int frame = 0; frame < 200 && !h.app->mixer().controls->active.load(); ++frame)
            ASSERT_TRUE(*h.app->update_frame());
        ASSERT_TRUE(h.app->mixer().controls->active.load());
        ASSERT_TRUE(h.app->weather().visuals().presentation);
        protocol::social::Lightning strike;
        strike.position = world::Position{{40, 40, 32}, {0.5f, 0.0f, 0.5f}};
        strike.tick = 7;
        strike.seed = 99;
        strike.energy = 0.5f;
        strike.kind = 1;
        h.app->session().record().social.events.emplace_back(std::in_place_type<protocol::social::Lightning>, strike);
        h.app->apply_presentation_events();

        const render::WeatherVisuals& v = h.app->weather().visuals();
        const audio::Mixer& mixer = h.app->mixer();
        const auto thunder = std::count_if(mixer.batch.requests.begin(), mixer.batch.requests.end(),
                                           [](const auto& r) { return r && r->sound == 3; });
        EXPECT_EQ(thunder, bound ? 1 : 0) << bound;
        if (bound) {
            ASSERT_TRUE(v.strike);
            EXPECT_EQ(v.strike->seed, 99u);
            EXPECT_EQ(v.strike->kind, render::StrikeKind::Cloud);
            EXPECT_EQ(v.strike->energy, 0.5f);
            EXPECT_EQ(v.lightning_events, 1u);
        } else {
            EXPECT_FALSE(v.strike);
            EXPECT_EQ(v.lightning_events, 0u);
        }
        h.app->reset_session_view();
    }
}

// A playing session of the own player (id 41) whose content holds `sounds`
// sounds of rising loudness and the given declared events.
struct EventSoundsHarness : FakeAudioHolder, Harness {
    EventSoundsHarness(int sounds, std::vector<present::PresentedEvent> events)
        : FakeAudioHolder{}, Harness({}, Settings::built_in(), [this, sounds, events](AppServices& s) {
              s.prepare_content = [sounds, events](net::InstallableContent, const net::Digest& identity,
                                                   std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  PreparedContent& c = p->content;
                  c.identity = identity;
                  for (int i = 0; i < sounds; ++i) {
                      auto sound = std::make_shared<assets::NativeAudio>();
                      sound->samples.assign(960, 1000);
                      c.bank.sounds.push_back(sound);
                      c.bank.envelopes.push_back({1000.0f / 32768.0f});
                      c.bank.loudness.push_back(0.01f * static_cast<float>(i + 1));
                  }
                  present::PlayerPresentation player;
                  player.events = events;
                  present::PresentationAssets assets;
                  assets.presentation.player = std::move(player);
                  c.presentation = install_presentation(std::move(assets));
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);
    }
};

// Twelve sounds of rising loudness and 600 chat-cue events over them, the
// loudest last, as the chat lines of one tick play them.
struct ChatCueHarness : EventSoundsHarness {
    static constexpr int kSounds = 12;
    static std::vector<present::PresentedEvent> chat_events() {
        std::vector<present::PresentedEvent> events;
        for (int i = 0; i < 600; ++i) {
            present::PresentedEvent e;
            e.def.id = "chat" + std::to_string(i);
            e.def.local = defs::LocalCue::Chat;
            e.sounds = {static_cast<present::AudioId>((i * 5) % kSounds)};
            events.push_back(e);
        }
        return events;
    }
    ChatCueHarness() : EventSoundsHarness(kSounds, chat_events()) {}
};

// Every chat line of a tick plays every chat cue: the batch the mixer sends
// holds what playing each cue of each line in turn leaves (the same sounds,
// gains and voice ids, the same drop counts), though once the batch holds
// 64 cues at least as loud as any left the rest are not tried one by one
// (the loudest sound comes every twelfth cue, so each line's first one
// displaces a quieter cue until all 64 slots hold it).
TEST(ChatCueWiring, EachChatLinePlaysEveryChatCueAndTheBatchKeepsTheLoudest) {
    ChatCueHarness h;
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    for (int frame = 0; frame < 200 && !h.app->mixer().controls->active.load(); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    const audio::Mixer& mixer = h.app->mixer();
    ASSERT_TRUE(mixer.controls->active.load());
    ASSERT_EQ(mixer.sound_gains.size(), std::size_t{ChatCueHarness::kSounds});

    // The mixer's own way, one request at a time, from the same start.
    audio::Mixer reference;
    reference.set_active(true);
    reference.sound_gains = mixer.sound_gains;
    reference.batch = mixer.batch;
    reference.next_voice_id = mixer.next_voice_id;
    reference.queue_dropped = mixer.queue_dropped;
    reference.foreground_dropped = mixer.foreground_dropped;
    constexpr int kLines = 40;
    for (int line = 0; line < kLines; ++line) {
        for (int i = 0; i < 600; ++i) {
            audio::VoiceRequest request = audio::interface_sound(static_cast<std::uint64_t>((i * 5) % ChatCueHarness::kSounds));
            reference.play_cue(request);
        }
        h.app->session().record().social.events.emplace_back(
            std::in_place_type<protocol::social::ChatLine>,
            protocol::social::ChatLine{9, "Bo", 0, std::nullopt, "line " + std::to_string(line)});
    }
    h.app->apply_presentation_events();

    for (std::size_t i = 0; i < audio::kVoiceSlots; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(mixer.batch.requests[i].has_value(), reference.batch.requests[i].has_value());
        if (!mixer.batch.requests[i]) continue;
        EXPECT_EQ(mixer.batch.requests[i]->sound, reference.batch.requests[i]->sound);
        EXPECT_EQ(mixer.batch.requests[i]->gain, reference.batch.requests[i]->gain);
        EXPECT_EQ(mixer.batch.requests[i]->id, reference.batch.requests[i]->id);
    }
    // The loudest sound fills every slot.
    EXPECT_EQ(std::count_if(mixer.batch.requests.begin(), mixer.batch.requests.end(),
                            [](const auto& r) { return r && r->sound == ChatCueHarness::kSounds - 1; }),
              64);
    EXPECT_EQ(mixer.next_voice_id, reference.next_voice_id);
    EXPECT_EQ(mixer.queue_dropped, reference.queue_dropped);
    EXPECT_EQ(mixer.foreground_dropped, reference.foreground_dropped);
}

// A declared event's sound as the mixer queues it: another player's event at
// a point is placed at it, one at a grid node is placed on the ground it lies
// on (its cover measured from the open space beside it), and only the viewed
// player's own event is one of the listener's foreground sounds.
TEST(EventCueWiring, EventSoundsArePlacedByTheirAnchorAndOnlyTheViewedPlayersOwnAreForeground) {
    struct Row {
        const char* name;
        std::uint64_t actor;
        std::uint8_t anchor;
        world::Position position;
        bool placed, surface, foreground;
    };
    const Row rows[] = {
        {"another player's event at a point", 9, 0, world::Position{{34, 21, 32}, {0.5f, 0.5f, 0.5f}}, true, false,
         false},
        {"another player's event at a grid node", 9, 1, world::Position{{34, 20, 33}, {0.0f, 0.0f, 0.0f}}, true, true,
         false},
        {"the viewed player's own event", 41, 0, world::Position{{32, 21, 32}, {0.5f, 0.5f, 0.5f}}, false, false,
         true},
    };
    // Event i sounds sound i.
    std::vector<present::PresentedEvent> events;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        present::PresentedEvent e;
        e.def.id = "event" + std::to_string(i);
        e.def.spatial = true;
        e.sounds = {static_cast<present::AudioId>(i)};
        events.push_back(e);
    }
    EventSoundsHarness h(static_cast<int>(std::size(rows)), events);
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    for (int frame = 0; frame < 200 && !h.app->mixer().controls->active.load(); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->mixer().controls->active.load());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        protocol::social::FeedEvent e;
        e.presentation = static_cast<std::uint32_t>(i);
        e.anchor = rows[i].anchor;
        e.weapon = 0xFFFF;  // none
        e.actor = rows[i].actor;
        e.target = 77;
        e.position = rows[i].position;
        h.app->session().record().social.events.emplace_back(std::in_place_type<protocol::social::FeedEvent>, e);
    }
    h.app->apply_presentation_events();

    const audio::Mixer& mixer = h.app->mixer();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const auto queued = std::find_if(mixer.batch.requests.begin(), mixer.batch.requests.end(),
                                         [&](const auto& r) { return r && r->sound == i; });
        ASSERT_NE(queued, mixer.batch.requests.end());
        const audio::VoiceRequest& request = **queued;
        EXPECT_EQ(request.group, std::optional<std::uint64_t>(row.actor));
        EXPECT_EQ(request.position.has_value(), row.placed);
        if (row.placed) {
            EXPECT_EQ(*request.position, row.position);
        }
        EXPECT_EQ(request.surface_source != 0, row.surface);
        EXPECT_EQ(request.foreground != 0, row.foreground);
    }
}

// Sounds 0 to 5; a cancel cue that varies by team (sound 2 for team 0,
// sound 4 for team 1), a cancel cue without sounds and a confirm cue
// (sound 5), in a match whose own player is on team 1.
struct LocalCueHarness : FakeAudioHolder, Harness {
    LocalCueHarness()
        : FakeAudioHolder{}, Harness({}, Settings::built_in(), [this](AppServices& s) {
              s.prepare_content = [](net::InstallableContent, const net::Digest& identity,
                                     std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  PreparedContent& c = p->content;
                  c.identity = identity;
                  for (int i = 0; i < 6; ++i) {
                      auto sound = std::make_shared<assets::NativeAudio>();
                      sound->samples.assign(960, 1000);
                      c.bank.sounds.push_back(sound);
                      c.bank.envelopes.push_back({1000.0f / 32768.0f});
                      c.bank.loudness.push_back(0.5f);
                  }
                  present::PlayerPresentation player;
                  present::PresentedEvent cancel;
                  cancel.def.id = "cancel";
                  cancel.def.local = defs::LocalCue::Cancel;
                  cancel.per_team = true;
                  cancel.stride = 2;
                  cancel.sounds = {present::AudioId{2}, present::AudioId{4}};
                  present::PresentedEvent silent = cancel;
                  silent.def.id = "silent";
                  silent.per_team = false;
                  silent.sounds = {std::nullopt};
                  present::PresentedEvent confirm;
                  confirm.def.id = "confirm";
                  confirm.def.local = defs::LocalCue::Confirm;
                  confirm.sounds = {present::AudioId{5}};
                  player.events = {cancel, silent, confirm};
                  present::PresentationAssets assets;
                  assets.presentation.player = std::move(player);
                  c.presentation = install_presentation(std::move(assets));
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.combat.team = 1;
        r.content = net::SessionContent{};
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);
    }
    // The sounds of the requests the mixer's next batch holds.
    std::vector<std::uint64_t> batch_sounds() const {
        std::vector<std::uint64_t> out;
        for (const auto& request : app->mixer().batch.requests)
            if (request) out.push_back(request->sound);
        return out;
    }
};

// Escape plays the session's cancel cue for the own team before it leaves
// the screen, and a menu row taken plays the confirm cue: the mixer's next
// batch holds those sounds and no other.
TEST(LocalCueWiring, EscapeAndAMenuRowPlayThePresentationsCancelAndConfirmCues) {
    LocalCueHarness h;
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    for (int frame = 0; frame < 200 && !h.app->mixer().controls->active.load(); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->mixer().controls->active.load());
    ASSERT_TRUE(h.batch_sounds().empty());

    ui::AppContext context = h.app->ui_context();
    ui::set_screen(context, ui::Screen::Settings);
    press_key(h, window::KeyCode::Escape);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Menu);
    EXPECT_EQ(h.batch_sounds(), (std::vector<std::uint64_t>{4}));

    // Enter on the menu's first row (back to the game) confirms it.
    h.app->interface().menu_selection = 0;
    h.app->interface().selection_shown = true;
    press_key(h, window::KeyCode::Enter);
    EXPECT_EQ(h.batch_sounds(), (std::vector<std::uint64_t>{4, 5}));
}

// Four sounds and four events: a confirm cue that varies by team (sound 1
// for team 0, sound 2 for team 1), a plain confirm cue (sound 3), a cancel
// cue (sound 0) and a chat cue (sound 0). The player is on team 1.
struct MenuCueHarness : FakeAudioHolder, Harness {
    MenuCueHarness()
        : FakeAudioHolder{}, Harness({}, Settings::built_in(), [this](AppServices& s) {
              s.prepare_content = [](net::InstallableContent, const net::Digest& identity,
                                     std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  PreparedContent& c = p->content;
                  c.identity = identity;
                  for (int i = 0; i < 4; ++i) {
                      auto sound = std::make_shared<assets::NativeAudio>();
                      sound->samples.assign(960, 1000);
                      c.bank.sounds.push_back(sound);
                      c.bank.envelopes.push_back({1000.0f / 32768.0f});
                      c.bank.loudness.push_back(0.1f);
                  }
                  present::PlayerPresentation player;
                  const auto event = [&](defs::LocalCue cue, present::SoundTable sounds, bool per_team) {
                      present::PresentedEvent e;
                      e.def.id = "cue" + std::to_string(player.events.size());
                      e.def.local = cue;
                      e.sounds = std::move(sounds);
                      e.per_team = per_team;
                      e.stride = per_team ? 2 : 1;
                      player.events.push_back(e);
                  };
                  event(defs::LocalCue::Confirm, {1, 2}, true);
                  event(defs::LocalCue::Cancel, {0}, false);
                  event(defs::LocalCue::Confirm, {3}, false);
                  event(defs::LocalCue::Chat, {0}, false);
                  present::PresentationAssets assets;
                  assets.presentation.player = std::move(player);
                  c.presentation = install_presentation(std::move(assets));
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.content = net::SessionContent{};
        r.combat.team = 1;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);
    }

    // The sounds of the cues the mixer has been asked to play, in slot order.
    std::vector<std::uint64_t> requested() const {
        std::vector<std::uint64_t> out;
        for (const auto& r : app->mixer().batch.requests)
            if (r) out.push_back(r->sound);
        return out;
    }
};

// Enter on a menu row plays the confirm cues once each, the variant of the
// own team where the event varies by team, and nothing else.
TEST(MenuCueWiring, ActivatingAMenuRowPlaysEachConfirmCueOnce) {
    MenuCueHarness h;
    ASSERT_TRUE(h.audio.wait_for_playing(1));
    ASSERT_TRUE(wait_for_running_output(h.app->mixer()));
    for (int frame = 0; frame < 200 && !h.app->mixer().controls->active.load(); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->mixer().controls->active.load());
    ui::AppContext context = h.app->ui_context();
    ui::set_screen(context, ui::Screen::Menu);
    h.app->interface().selection_shown = true;
    h.app->interface().menu_selection = 0;
    const std::vector<std::uint64_t> before = h.requested();

    h.app->window_event(h.loop, {}, key_event(window::KeyCode::Enter, true));
    std::vector<std::uint64_t> after = h.requested();
    ASSERT_GE(after.size(), before.size());
    for (std::uint64_t sound : before) after.erase(std::find(after.begin(), after.end(), sound));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
}

// A presentation with one weapon and one event: a burst of 20 particles of
// model 3 at the event, tinted by the ground, and one at the weapon's muzzle.
std::shared_ptr<const InstalledPresentation> presentation_with_bursts(float camera_kick_degrees = 0.0f,
                                                                     defs::Vector chips_offset = {}) {
    present::PlayerPresentation player;
    player.environment.render_distance = 128.0f;  // as far as a valid scene draws
    defs::WeaponDef rifle;
    rifle.label = "Rifle";
    player.weapons = {rifle};
    present::PresentedEvent e;
    e.def.id = "chips";
    e.def.text = "chips";
    defs::Burst chips;
    chips.count = 20;
    chips.lifetime_ms = 2000;
    chips.size = {0.1f, 0.2f};
    chips.voxel_color = true;
    defs::Burst muzzle = chips;
    chips.offset = chips_offset;
    muzzle.anchor = defs::BurstAnchor::Muzzle;
    e.def.particles = {chips, muzzle};
    e.def.camera_kick = camera_kick_degrees;
    e.models = {3, 4};
    player.events = {e};
    // A changed block throws five chips: model 5 when it breaks, 6 when it
    // is damaged.
    defs::Burst block = chips;
    block.count = 5;
    player.terrain_effects.remove = {block};
    player.terrain_effects.damage = {block};
    player.terrain_effect_models.remove = {5};
    player.terrain_effect_models.damage = {6};
    present::PresentationAssets assets;
    assets.presentation.player = std::move(player);
    return install_presentation(std::move(assets));
}

struct BurstHarness : FakeAudioHolder, Harness {
    explicit BurstHarness(CommandLine options = {}, float camera_kick_degrees = 0.0f, defs::Vector chips_offset = {})
        : FakeAudioHolder{}, Harness(std::move(options), Settings::built_in(), [this, camera_kick_degrees, chips_offset](AppServices& s) {
              s.prepare_content = [camera_kick_degrees, chips_offset](net::InstallableContent, const net::Digest& identity,
                                     std::uint64_t) -> core::Result<std::unique_ptr<ContentPreparation>> {
                  auto p = std::make_unique<tovek::test::ReadyPreparation>();
                  p->content.identity = identity;
                  p->content.presentation = presentation_with_bursts(camera_kick_degrees, chips_offset);
                  return std::unique_ptr<ContentPreparation>(std::move(p));
              };
              s.audio_host = audio.host();
          }) {
        open();
        auto& r = app->session().record();
        r.state = net::SessionPhase::Loading;
        r.content_identity = net::Digest{1, 2, 3};
        r.presentation_content = std::make_unique<net::InstallableContent>();
        app->advance_content_install(sim::Duration{1, 0});
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        // Red ground under the event.
        EXPECT_TRUE(r.world->set_voxel({30, 19, 30}, std::uint64_t{255} | world::kSolidBit));
        r.session = 41;
        r.view = 2;
        r.epoch = 3;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    }
    // The own player's event, on the ground three cells from the eye, for
    // the next tick's feed; anchored at a grid node (1) it lies a little
    // lower, without a position (2) at none.
    void throw_burst(std::uint8_t anchor = 0, std::uint64_t actor = 41) {
        protocol::social::FeedEvent e;
        e.presentation = 0;
        e.weapon = 0;
        e.actor = actor;
        e.anchor = anchor;
        e.position = anchor == 0   ? world::Position{{30, 20, 30}, {0.5f, 0.0f, 0.5f}}
                     : anchor == 1 ? world::Position{{30, 18, 30}, {0.0f, 0.0f, 0.0f}}
                                   : world::Position{};
        app->session().record().social.events.emplace_back(std::in_place_type<protocol::social::FeedEvent>, e);
    }
};

// A tick's events move the view before the view motion decays: the kick an
// event of this tick gives has already lost its first 30 % when the tick
// ends (2 degrees = 0.034906585 rad, times 0.7).
TEST(ViewMotionWiring, AKickDecaysInTheTickItArrives) {
    BurstHarness h({}, 2.0f);
    h.renderer->frame_time = nanoseconds(0);  // the test alone moves the clock
    for (int frame = 0; frame < 200 && !h.app->frame_state().view_context.view_prepared; ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->frame_state().view_context.view_prepared);
    // One tick's presentation as the idle step runs it (a staged session
    // cannot run the session's own tick).
    h.app->about_to_wait(h.loop);
    h.throw_burst();
    h.app->per_tick_presentation();
    // The kick lifts the view's pitch (no offset, no recoil here).
    const float kick = h.app->interpolated_view_pitch() - h.app->look().pitch;
    EXPECT_NEAR(kick, 0.034906585f * 0.7f, 1e-6f);
}

// The feed's bursts reach the application's particles and the frame draws
// them. Each tick grants the spawn time: on a cold start a burst throws one
// probe (the whole burst counted dropped) and a muzzle burst waits as one
// queued event for the actor and weapon; frames time the probe; the next
// burst places all its particles with the burst's model and the ground's
// colour, the next tick's frame steps them, and a session that stops
// playing drops them.
TEST(ParticleWiring, FeedBurstsBecomeTheFramesParticles) {
    BurstHarness h;
    h.renderer->frame_time = nanoseconds(0);  // the test alone moves the clock
    // The player holds another tool than the event's weapon, so the frames
    // take its muzzle requests off the queue without emitting them.
    h.app->session().record().own_player.held_tool = 1;
    for (int frame = 0; frame < 200 && !h.app->frame_state().view_context.view_prepared; ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->frame_state().view_context.view_prepared);
    const render::ParticleEffects& effects = h.app->particle_effects();
    EXPECT_EQ(effects.view_radius, 128.0f);
    // A tick's presentation as the idle step runs it (a staged session
    // cannot run the session's own tick).
    const auto tick = [&h] {
        h.app->tick_particle_effects();
        h.app->apply_presentation_events();
    };
    // An idle step with no tick due opens the tick window the ticks share.
    const std::uint64_t ticks = h.app->ticks();
    h.app->about_to_wait(h.loop);
    ASSERT_EQ(h.app->ticks(), ticks);
    tick();  // the first tick in the world starts the particles over
    const std::uint64_t first = effects.step;

    h.throw_burst();
    tick();
    EXPECT_EQ(effects.step, first + 1);
    EXPECT_TRUE(effects.particles.empty());
    ASSERT_TRUE(effects.probe);
    EXPECT_EQ(effects.probe->model, 3u);
    EXPECT_EQ(effects.dropped, 20u);
    ASSERT_EQ(effects.events.size(), 1u);
    EXPECT_EQ(effects.events[0].value, 41u);  // the actor
    EXPECT_EQ(effects.events[0].kind, 0u);    // the event
    EXPECT_EQ(effects.events[0].byte, 0u);    // the weapon

    for (int frame = 0; frame < 200 && !(effects.budget.item_cost.present && effects.budget.allowed >= 20); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_FALSE(effects.probe);
    h.throw_burst();
    tick();
    ASSERT_EQ(effects.particles.size(), 20u);
    for (const render::EffectParticle& p : effects.particles) {
        EXPECT_EQ(p.model, 3u);
        EXPECT_GE(p.tint[0], 0.75f);
        EXPECT_EQ(p.tint[1], 0.0f);
        EXPECT_EQ(p.tint[2], 0.0f);
        EXPECT_EQ(p.step, first + 2);
    }
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_TRUE(effects.events.empty());
    EXPECT_EQ(effects.particles.size(), 20u);
    ASSERT_TRUE(h.renderer->last_inputs);
    EXPECT_EQ(h.renderer->last_inputs->particles, &effects);
    EXPECT_EQ(frame_request_of(*h.renderer->last_inputs).particles, &effects);

    // One tick later the frame steps every particle to the new step.
    tick();
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_EQ(effects.particles.size(), 20u);
    for (const render::EffectParticle& p : effects.particles) EXPECT_EQ(p.step, first + 3);

    h.app->session().record().state = net::SessionPhase::Loading;
    ASSERT_TRUE(h.app->update_frame());
    EXPECT_TRUE(effects.particles.empty());
    EXPECT_TRUE(effects.events.empty());
    EXPECT_EQ(effects.step, 0u);
    h.app->reset_session_view();
}

// Another player's event turns its burst's offset by that player's yaw in
// the latest state, whatever the events before it in the same tick and
// wherever the player is listed, and as the state of that tick has it; an
// actor the state does not list turns it by none. The offset (2, 0, 0) turned by a quarter turn lies 2 cells
// north (-z) of the event, unturned 2 cells east.
TEST(ParticleWiring, AnotherPlayersBurstTurnsWithThatPlayersYaw) {
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
    BurstHarness h({}, 0.0f, defs::Vector{2.0f, 0.0f, 0.0f});
    h.renderer->frame_time = nanoseconds(0);
    auto& r = h.app->session().record();
    r.own_player.held_tool = 1;
    // Two thousand players listed, the actor among the last, listed twice
    // (the decoder refuses that; the first listed is the one that counts).
    for (std::uint64_t id = 1000; id < 3000; ++id) {
        protocol::ReplicatedPlayer p;
        p.id = id;
        p.yaw = id == 2900 ? kQuarter : 1.0f;
        r.latest.players.push_back(p);
    }
    protocol::ReplicatedPlayer again;
    again.id = 2900;
    again.yaw = -kQuarter;
    r.latest.players.push_back(again);
    for (int frame = 0; frame < 200 && !h.app->frame_state().view_context.view_prepared; ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    const render::ParticleEffects& effects = h.app->particle_effects();
    const auto tick = [&h] {
        h.app->tick_particle_effects();
        h.app->apply_presentation_events();
    };
    h.app->about_to_wait(h.loop);
    tick();
    h.throw_burst(0, 2900);
    tick();  // the cold start's probe
    for (int frame = 0; frame < 200 && !(effects.budget.item_cost.present && effects.budget.allowed >= 40); ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_GE(effects.budget.allowed, 40u);
    const auto burst_at = [&](std::uint64_t actor) {
        const std::size_t before = effects.particles.size();
        h.throw_burst(0, 1000);
        h.throw_burst(0, actor);
        tick();
        EXPECT_EQ(effects.particles.size(), before + 40);
        return effects.particles.back().position;
    };
    const world::Position north = burst_at(2900);
    EXPECT_EQ(north.cell, (world::Cell3{30, 20, 28}));
    EXPECT_NEAR(north.offset[0], 0.5f, 1e-5f);
    EXPECT_NEAR(north.offset[2], 0.5f, 1e-5f);
    // The next state's yaw counts, not the one indexed for an earlier tick.
    r.latest.players[1900].yaw = 0.0f;
    for (const std::uint64_t actor : {std::uint64_t{2900}, std::uint64_t{5}}) {
        SCOPED_TRACE(actor);
        const world::Position east = burst_at(actor);
        EXPECT_EQ(east.cell, (world::Cell3{32, 20, 30}));
        EXPECT_NEAR(east.offset[0], 0.5f, 1e-5f);
        EXPECT_NEAR(east.offset[2], 0.5f, 1e-5f);
    }
    h.app->reset_session_view();
}

// The blocks the session changed throw their bursts from the ticks: the
// first tick, with no cost learned, handles one change; damage starts 0.65
// cells from the centre towards the eye (here east of the block), a break at
// the centre; a repaint shows nothing. A replay's changes and a session
// that stops playing leave none waiting.
TEST(ParticleWiring, ChangedBlocksThrowTheirBurstsFromTheTicks) {
    CommandLine options;
    options.diagnostics = true;
    BurstHarness h(options);
    h.renderer->frame_time = nanoseconds(0);
    for (int frame = 0; frame < 200 && !h.app->frame_state().view_context.view_prepared; ++frame)
        ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(h.app->frame_state().view_context.view_prepared);
    const render::ParticleEffects& effects = h.app->particle_effects();
    auto& r = h.app->session().record();
    const auto tick = [&h] {
        h.app->tick_particle_effects();
        h.app->apply_presentation_events();
        h.app->emit_voxel_effects();
    };
    const auto voxel_lines = [&h] {
        std::vector<std::string> out;
        for (const auto& line : h.errors.lines)
            if (line.rfind("voxel_effect ", 0) == 0) out.push_back(line);
        return out;
    };
    h.app->about_to_wait(h.loop);
    tick();  // the first tick in the world starts the particles over
    // The eye is at (32.5, 22.25, 32.5), two cells east of block (30, 21, 32).
    const std::uint32_t orange = world::kSolidBit | 0x0033FFu;
    const auto change = [&](std::uint32_t before, std::uint32_t after) {
        r.change_history.push_back(net::ChangeRecord{{30, 21, 32}, before, 1, after, std::uint16_t(after ? 1 : 0), false});
    };
    change(orange, orange | (1u << 26));
    change(orange, world::kSolidBit | 0xFF0000u);
    change(orange, 0);
    tick();
    // A cold start throws one probe particle for the burst, all five counted
    // dropped.
    ASSERT_TRUE(effects.probe);
    EXPECT_EQ(effects.probe->model, 6u);
    EXPECT_EQ(effects.probe->position.cell, (world::Cell3{31, 21, 32}));
    EXPECT_NEAR(effects.probe->position.offset[0], 0.15f, 1e-6);
    EXPECT_EQ(voxel_lines(), std::vector<std::string>{"voxel_effect kind=damage cell=[30, 21, 32] "
                                                      "color=[1.0, 0.2, 0.0] emitted=0 dropped=5"});
    EXPECT_EQ(r.change_history.size(), 2u);
    tick();
    EXPECT_TRUE(r.change_history.empty());
    EXPECT_EQ(voxel_lines().size(), 2u);
    EXPECT_EQ(voxel_lines().back(), "voxel_effect kind=remove cell=[30, 21, 32] color=[1.0, 0.2, 0.0] emitted=0 dropped=5");

    r.replay_playing = true;
    change(orange, 0);
    tick();
    EXPECT_TRUE(r.change_history.empty());
    r.replay_playing = false;
    r.state = net::SessionPhase::Loading;
    change(orange, 0);
    tick();
    EXPECT_TRUE(r.change_history.empty());
    EXPECT_EQ(voxel_lines().size(), 2u);
    h.app->reset_session_view();
}

// A muzzle burst waits in the queue for the frame, which emits it at the
// followed player's tool in front of the eye (untinted by the ground) and
// prints where, wherever the shot's event is anchored (at a point, a grid
// node or nowhere: the flash follows the tool); a request of a player with
// no samples emits nothing but leaves the queue too.
TEST(ParticleWiring, AMuzzleRequestLeavesTheFollowedPlayersToolAtTheFrame) {
    for (const std::uint8_t anchor : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{anchor});
        CommandLine options;
        options.diagnostics = true;
        BurstHarness h(options);
        h.renderer->frame_time = nanoseconds(0);
        for (int frame = 0; frame < 200 && !h.app->frame_state().view_context.view_prepared; ++frame)
            ASSERT_TRUE(*h.app->update_frame());
        const render::ParticleEffects& effects = h.app->particle_effects();
        const auto tick = [&h] {
            h.app->tick_particle_effects();
            h.app->apply_presentation_events();
        };
        h.app->about_to_wait(h.loop);
        tick();
        // Frames until the particles' costs are learned and twenty fit.
        h.throw_burst();
        tick();
        for (int frame = 0; frame < 200 && !(effects.budget.item_cost.present && effects.budget.allowed >= 40); ++frame)
            ASSERT_TRUE(*h.app->update_frame());
        ASSERT_GE(effects.budget.allowed, 40u);
        const auto muzzle_particles = [&effects] {
            std::vector<render::EffectParticle> out;
            for (const render::EffectParticle& p : effects.particles)
                if (p.model == 4) out.push_back(p);
            return out;
        };
        const std::size_t earlier = muzzle_particles().size();  // the first request's, if it was afforded

        h.throw_burst(anchor);
        tick();
        ASSERT_EQ(effects.events.size(), 1u);
        h.errors.lines.clear();
        ASSERT_TRUE(*h.app->update_frame());
        EXPECT_TRUE(effects.events.empty());
        const std::vector<render::EffectParticle> muzzle = muzzle_particles();
        ASSERT_EQ(muzzle.size(), earlier + 20);
        const world::Position eye = h.app->session().viewed_eye();
        for (const render::EffectParticle& p : muzzle) {
            const world::Vec3d d = p.position.difference(eye);
            EXPECT_LT(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 2.0) << world::to_string(p.position);
            EXPECT_GE(p.tint[1], 0.75f);  // white, not the red ground
        }
        int printed = 0;
        for (const std::string& line : h.errors.lines)
            printed += line.starts_with("particle_attachment weapon=0 actor=41 local=true anchor=Muzzle position=");
        EXPECT_EQ(printed, 1);

        // Another player's request with no samples to pose it, queued as the
        // feed queues one.
        h.app->tick_particle_effects();
        const_cast<render::ParticleEffects&>(effects).queue_event(0, 77, 0);
        ASSERT_EQ(effects.events.size(), 1u);
        ASSERT_TRUE(*h.app->update_frame());
        EXPECT_TRUE(effects.events.empty());
        EXPECT_EQ(muzzle_particles().size(), earlier + 20);
        h.app->reset_session_view();
    }
}

// A join opens the Team screen on the own team's row, also when a weapon
// had been chosen before: the earlier choice is forgotten.
TEST(ViewSubjectWiring, AJoinSelectsTheOwnTeamsRowAndForgetsTheEarlierChoice) {
    for (const std::uint8_t team : {std::uint8_t{2}, std::uint8_t{0}}) {
        defs::Ui ui;
        ui.selection = defs::SelectionUi{};
        ui.selection->on_join = true;
        PresentedHarness h(ui);
        // The session's content declares three teams: four rows with the
        // spectators'.
        net::SessionContent content;
        for (const char* id : {"red", "blue", "green"})
            content.definitions.push_back(defs::TeamDef{id, id, {}});
        h.app->session().record().content = std::move(content);
        h.app->session().record().combat.team = team;
        h.app->interface().menu_selection = 5;
        h.app->interface().selection.weapon_confirmed = 1;
        h.app->interface().selection.confirmed_weapon = 3;
        ASSERT_TRUE(*h.app->update_frame());
        EXPECT_EQ(h.app->interface().screen, ui::Screen::Team) << int{team};
        EXPECT_EQ(h.app->interface().menu_selection, team);
        EXPECT_EQ(h.app->interface().selection.weapon_confirmed, 0) << int{team};
    }
}

// While a replay plays the presentation (feed, HUD, muzzle flash, the
// view's transitions) is timed on its playback: at double speed a second of
// the clock is two of playback, paused it stands still; live, and once the
// replay stops, it is the clock.
TEST(PresentationClock, AReplayTimesThePresentationOnItsPlayback) {
    Harness h;
    h.open();
    EXPECT_EQ(h.app->presentation_now(), h.clock.now_monotonic());
    auto recording = net::test::sample_session().build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    h.app->play_recording(recording);
    ASSERT_TRUE(h.app->session().record().replay_playing);
    net::PlaybackState& playback = h.app->session().record().playback;
    ASSERT_TRUE(playback.clock);
    const os::MonotonicTime origin{std::chrono::seconds(40)};
    playback.clock->origin = origin;
    playback.clock->timer = net::ReplayClock{sim::Duration{10, 0}, h.clock.now_monotonic(), false, 2};
    playback.clock->bootstrapping = false;
    playback.paused = false;
    EXPECT_EQ(h.app->presentation_now(), origin + std::chrono::seconds(10));
    h.clock.advance(nanoseconds(1'000'000'000));
    EXPECT_EQ(h.app->presentation_now(), origin + std::chrono::seconds(12));
    // Paused as the player pauses it: where it was paused, whatever the
    // clock does.
    h.app->session().set_replay_paused(true);
    h.clock.advance(nanoseconds(3'000'000'000));
    EXPECT_EQ(h.app->presentation_now(), origin + std::chrono::seconds(12));
    // A recording's clock past what an instant holds stands at the last one.
    playback.clock->timer.base = sim::Duration{std::uint64_t{1} << 62, 0};
    EXPECT_EQ(h.app->presentation_now(), os::MonotonicTime::max());
    h.app->stop_replay();
    EXPECT_EQ(h.app->presentation_now(), h.clock.now_monotonic());
}

TEST(DeathCameraPose, EasesDownAndTiltsOverTheDuration) {
    const world::Position from{{10, 20, 30}, {0.5f, 0.5f, 0.5f}};
    const ui::events::CameraTransition transition{os::MonotonicTime{std::chrono::seconds(5)}, from, -1.0f};
    const defs::DeathView death{800, 0.0f, 0.4f, -0.2f};
    struct Row {
        std::int64_t ms;  // since the start
        double eased;     // 3p^2 - 2p^3
    };
    // p = 0.25 -> 0.15625, p = 0.5 -> 0.5, p = 1 -> 1, before the start -> 0.
    for (const Row row : {Row{-100, 0.0}, Row{200, 0.15625}, Row{400, 0.5}, Row{800, 1.0}, Row{5000, 1.0}}) {
        const DeathCamera pose =
            death_camera_pose(transition, death, *transition.start + std::chrono::milliseconds(row.ms));
        ASSERT_TRUE(pose.eye) << row.ms;
        EXPECT_NEAR(pose.eye->difference(from)[1], -row.eased, 1e-6) << row.ms;
        EXPECT_NEAR(pose.pitch_added, 0.4 * row.eased, 1e-6) << row.ms;
        EXPECT_NEAR(pose.roll, -0.2 * row.eased, 1e-6) << row.ms;
    }
    // A fall out of the coordinate range places no eye; the tilt still runs.
    const world::Position top{{0, std::numeric_limits<std::int64_t>::max(), 0}, {0.5f, 0.5f, 0.5f}};
    const ui::events::CameraTransition rising{transition.start, top, 2.0f};
    const DeathCamera out = death_camera_pose(rising, death, *transition.start + std::chrono::milliseconds(400));
    EXPECT_FALSE(out.eye);
    EXPECT_NEAR(out.roll, -0.1, 1e-6);
}

TEST(PresentationState, TheInterfacesSelectionIsTheFeedsAndComesBackChanged) {
    ui::InterfaceState ui;
    ui.team_choice_pending = true;
    ui.selection.team_request_state = 1;
    ui.selection.team_request_id = 5;
    ui.selection.loadout_request_pending = 1;
    ui.selection.loadout_request = ui::pack_loadout_request(9, 2, 4);
    ui.selection.grenade_confirmed = 1;
    ui.selection.confirmed_grenade = 6;
    ui.hint_text = "Waiting for the server";
    const auto before = selection_fields_of(ui, std::nullopt);
    EXPECT_EQ(before.team_request_state, 1);
    EXPECT_EQ(before.team_request_id, 5u);
    EXPECT_EQ(before.loadout_request, (std::pair<std::uint32_t, std::uint16_t>{9, 2}));
    EXPECT_FALSE(before.weapon_request);
    EXPECT_FALSE(before.confirmed_weapon);
    EXPECT_EQ(before.confirmed_grenade, std::uint8_t{6});

    // Unchanged fields keep the interface as it was, primary included.
    ui::InterfaceState same = ui;
    store_selection_fields(before, before, same);
    EXPECT_EQ(same.selection.loadout_request, ui::pack_loadout_request(9, 2, 4));
    EXPECT_EQ(same.hint_text, "Waiting for the server");

    // An accepted team reply and loadout: nothing pending, the choice kept.
    auto after = before;
    after.team_request_state = 2;
    after.loadout_request.reset();
    after.current_loadout = 2;
    after.team_choice_pending = false;
    after.confirmed_weapon = 3;
    after.status_text = "The server did not accept this selection.";
    store_selection_fields(after, before, ui);
    EXPECT_EQ(ui.selection.team_request_state, 2);
    EXPECT_EQ(ui.selection.loadout_request_pending, 0);
    EXPECT_FALSE(ui.team_choice_pending);
    EXPECT_EQ(ui.selection.weapon_confirmed, 1);
    EXPECT_EQ(ui.selection.confirmed_weapon, 3);
    EXPECT_EQ(ui.hint_text, "The server did not accept this selection.");
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

using ui::testing::TraceItem;

// ---- What the player sees of a running match ----

constexpr std::uint64_t kOwnId = 41;  // the staged session's own player
constexpr std::uint16_t kFireEvent = 0;
constexpr std::uint16_t kKillEvent = 1;

// A match's content as the HUD reads it: two teams; a rifle whose green
// cross (arms 6, gap 2) widens with its spread, which is its bloom alone:
// 0.01 a shot up to 0.03, recovering 0.06 a second 30 ticks after the last
// shot; a jetpack of 100 ticks of fuel; the interface's labels; a fire
// event and a kill event that tells its target.
defs::Ui match_ui() {
    defs::Ui ui;
    ui.death_label = "YOU DIED";
    ui.respawn_label = "RESPAWN";
    ui.elements.push_back({defs::hud::Loadout{"HEALTH", "AMMO", "BLOCKS", "SHELLS"}});
    ui.elements.push_back({defs::hud::Air{"AIR"}});
    ui.elements.push_back({defs::hud::PlayerCounter{"KILLS", 16}});
    return ui;
}

std::shared_ptr<const InstalledPresentation> match_presentation(const defs::Ui& ui = match_ui(),
                                                               std::vector<present::PreparedLoadout> loadouts = {}) {
    present::PlayerPresentation p;
    p.environment.render_distance = 128.0f;  // as far as a valid scene draws
    p.loadouts = std::move(loadouts);
    p.teams = {defs::TeamDef{"red", "Red", {255, 0, 0}}, defs::TeamDef{"blue", "Blue", {0, 0, 255}}};
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    rifle.label = "RIFLE";
    rifle.magazine = 30;
    defs::ReticleDef cross;
    cross.shape = defs::ReticleShape::Cross;
    cross.size = 6;
    cross.thickness = 2;
    cross.gap = 2;
    cross.color = {0, 255, 0, 255};
    cross.spread = true;
    rifle.view.reticle = cross;
    defs::Ballistics ballistics;
    ballistics.aimed_spread = 1;
    rifle.ballistics = ballistics;
    defs::WeaponHandling handling;
    handling.bloom = defs::Bloom{0.01f, 0.03f, 0.06f, 30};
    rifle.handling = handling;
    defs::WeaponDef pack;
    pack.id = "pack";
    pack.label = "PACK";
    pack.jetpack = defs::JetpackDef{};
    pack.jetpack->fuel_ticks = 100;
    p.weapons = {rifle, pack};
    p.ui = ui;
    present::PresentedEvent fire;
    fire.def.id = "fire";
    fire.def.local = defs::LocalCue::Fire;
    present::PresentedEvent kill;
    kill.def.id = "kill";
    kill.def.text = "{actor} eliminated {target}";
    kill.def.feed = defs::FeedKind::Combat;
    kill.def.notice = defs::Audience::Target;
    p.events = {fire, kill};
    defs::ControlPointDef point;
    point.id = "point.a";
    point.label = "ALPHA";
    point.radius = 4;
    point.height = 4;
    p.control_points = {point};
    p.environment.fog_end = 200;
    present::PresentationAssets assets;
    assets.presentation.player = std::move(p);
    return install_presentation(std::move(assets));
}

// A match in progress: the own player of the red team alive with full
// health, the rifle held, the cursor captured on the game screen.
struct MatchHarness : PresentedHarness {
    explicit MatchHarness(const defs::Ui& ui = match_ui(), CommandLine options = {})
        : MatchHarness(match_presentation(ui), std::move(options)) {}
    explicit MatchHarness(std::shared_ptr<const InstalledPresentation> presentation, CommandLine options = {})
        : PresentedHarness(std::move(presentation), std::move(options)) {
        auto& r = app->session().record();
        r.content = net::SessionContent{};
        r.combat = sim::CombatState::initial(2);
        r.combat.team = 0;
        r.combat.life = 1;
        r.combat.health = 100;
        r.combat.max_health = 100;
        r.combat.fraction = 1.0f;
        r.body.grounded = true;
        begin_match();
    }
    void begin_match() {
        ASSERT_TRUE(*app->update_frame());
        if (app->interface().screen != ui::Screen::Game) return;
        app->window_event(loop, {}, left_button(true));  // takes the cursor
        app->window_event(loop, {}, left_button(false));
    }
    // The HUD of a new frame, as its text runs.
    std::vector<TraceItem> frame_texts() {
        EXPECT_TRUE(*app->update_frame());
        return ui::testing::texts(app->frame_state().interface);
    }
    // A new one-second window of the frame count: its first frame prints
    // the diagnostics records.
    void new_second() {
        // A staged session cannot run its own ticks; staged as a replay
        // without a playback clock they leave it as the test staged it.
        auto& r = app->session().record();
        r.replay_playing = true;
        clock.advance(nanoseconds(1'000'000'000));
        app->about_to_wait(loop);
        r.replay_playing = false;
        r.last_received = clock.now_monotonic();
    }
    void tap(window::KeyCode code) {
        app->window_event(loop, {}, key_event(code, true));
        app->window_event(loop, {}, key_event(code, false));
    }
    bool shows(const std::string& text) {
        const auto items = frame_texts();
        return ui::testing::find_text(items, text) != nullptr;
    }
    // A tick whose events are `events` (the session's queue).
    void tick(std::vector<protocol::social::EventKind> events = {}) {
        for (auto& e : events) app->session().record().social.events.push_back(std::move(e));
        app->per_tick_presentation();
    }
    // The frame drawn as the HUD pass draws it, over black.
    ::tovek::testing::HudImage picture(const std::string& name) {
        EXPECT_TRUE(*app->update_frame());
        draw2d::InterfaceGeometry& g = const_cast<draw2d::InterfaceGeometry&>(app->frame_state().interface);
        ::tovek::testing::HudAtlas atlas;
        draw2d::InterfaceGeometry uploads;
        uploads.glyph_uploads = g.glyph_uploads;
        atlas.upload(uploads);
        const window::Size size = window()->inner_size();
        auto image = ::tovek::testing::render_hud(g.vertices, atlas, size.width, size.height, {0.0f, 0.0f, 0.0f});
        std::cout << "picture: " << ::tovek::testing::write_png(image, name).string() << "\n";
        return image;
    }
};

protocol::social::FeedEvent fire_event() {
    protocol::social::FeedEvent e;
    e.presentation = kFireEvent;
    e.weapon = 0;
    e.actor = kOwnId;
    return e;
}

// How far left of the window's centre the reticle reaches on the centre
// row (its gap plus an arm), 0 when nothing green is drawn there.
int reticle_reach(const ::tovek::testing::HudImage& image) {
    const std::uint32_t cx = image.width / 2;
    const std::uint32_t cy = image.height / 2;
    int reach = 0;
    for (std::uint32_t x = cx > 60 ? cx - 60 : 0; x < cx; ++x) {
        const auto p = image.srgb(x, cy);
        if (p[1] > 128 && p[0] < 64 && p[2] < 64) {
            reach = static_cast<int>(cx - x);
            break;
        }
    }
    return reach;
}

// The join asks for a team; the server accepts it and the session offers
// no loadout menu: the game shows, not the Team screen again.
TEST(MatchScreens, AnAcceptedTeamOnJoinGoesToTheGame) {
    defs::Ui ui = match_ui();
    ui.selection = defs::SelectionUi{};
    ui.selection->on_join = true;
    MatchHarness h(ui);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Team);
    auto& r = h.app->session().record();
    net::SessionContent content;
    for (const char* id : {"red", "blue"}) content.definitions.push_back(defs::TeamDef{id, id, {}});
    r.content = std::move(content);
    r.combat.team = 1;
    // The player takes the first team's row.
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::Enter, true));
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::Enter, false));
    const ui::SelectionState& selection = h.app->interface().selection;
    ASSERT_EQ(selection.team_request_state, 1);
    r.social.results.push_back(
        net::SocialResult{protocol::social::SelectTeam{0}, selection.team_request_id, 0});
    h.tick();
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
    EXPECT_FALSE(h.app->interface().team_choice_pending);
}

// A chat line's web link is underlined in the link colour, shows itself as
// the tooltip under the pointer and, clicked, goes to the browser through
// the shell (which cannot start one here: its failure reaches the feed).
TEST(MatchChat, AChatLinkIsUnderlinedShownAndOpened) {
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent-tovek-test-path", 1);
    MatchHarness h;
    protocol::social::ChatLine line;
    line.sender = 77;
    line.sender_name = "Ann";
    line.text = "see https://example.org/page now";
    h.tick({line});
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::KeyT, true));
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::KeyT, false));
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Chat);
    const auto items = ui::testing::trace([&] {
        EXPECT_TRUE(*h.app->update_frame());
        return h.app->frame_state().interface;
    }());
    const auto link = std::find_if(items.begin(), items.end(), [](const TraceItem& i) {
        return i.kind == TraceItem::Kind::Text && i.text == "https://example.org/page";
    });
    ASSERT_NE(link, items.end());
    const TraceItem underline = *std::find_if(link, items.end(), [](const TraceItem& i) {
        return i.kind == TraceItem::Kind::Quad;
    });
    EXPECT_FLOAT_EQ(underline.rect[0], link->rect[0]);
    EXPECT_FLOAT_EQ(underline.rect[2], link->rect[2]);
    EXPECT_GT(underline.rect[1], link->rect[1]);
    EXPECT_EQ(underline.color, link->color);

    // The pointer over the link: the link is also the tooltip.
    const auto links_drawn = [&] {
        const auto texts = h.frame_texts();
        return std::count_if(texts.begin(), texts.end(),
                             [](const TraceItem& i) { return i.text == "https://example.org/page"; });
    };
    const auto away = links_drawn();
    const float x = link->rect[0] + link->rect[2] / 2;
    const float y = link->rect[1] + 4;
    h.app->window_event(h.loop, {}, window::CursorEntered{});
    h.app->window_event(h.loop, {}, window::CursorMoved{x, y});
    EXPECT_EQ(links_drawn(), away + 1);
    // Clicked, it opens through the shell.
    h.app->window_event(h.loop, {}, left_button(true));
    h.app->window_event(h.loop, {}, left_button(false));
    ui::AppContext context = h.app->ui_context();
    EXPECT_TRUE(context.shell.web_link_pending());
    for (int i = 0; i < 5000 && context.shell.web_link_pending(); ++i) {
        ASSERT_TRUE(h.app->update_frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::setenv("PATH", old_path.c_str(), 1);
    const auto& entries = h.app->interface().messages.messages.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& m) {
        return m.text == "Could not open browser (system error 2).";
    }));
}

// A kill of the own player: under the death label the line that told it.
// With --trace-frames a click that raises the held weapon's fire request
// prints its line with the client's own tick count (not the session's) and
// the whole microseconds since the window opened (at the harness clock's
// start, 100 s).
TEST(MatchHud, AFiredShotIsTracedWithTheClientsTicksAndTheTimeSinceTheWindowOpened) {
    CommandLine options;
    options.diagnostics = true;
    options.trace_frames = true;
    MatchHarness h(match_ui(), options);
    ASSERT_TRUE(h.app->cursor_captured());
    auto& r = h.app->session().record();
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    rifle.primary = defs::WeaponAction::Fire;
    r.content->definitions.push_back(defs::Definition{rifle});
    r.tick = 9000;  // the session's count, which the line does not use
    const auto opened = os::MonotonicTime{std::chrono::seconds(100)};
    for (const auto step : {nanoseconds(1'234'567'891), nanoseconds(2'000'000'999)}) {
        h.clock.advance(step);
        h.errors.lines.clear();
        h.app->window_event(h.loop, {}, left_button(true));
        h.app->window_event(h.loop, {}, left_button(false));
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(h.clock.now_monotonic() - opened).count();
        const std::string want_prefix = "tool_request kind=fire queued=";
        const std::string want_suffix =
            " tick=" + std::to_string(h.app->ticks()) + " elapsed_us=" + std::to_string(us);
        std::vector<std::string> traced;
        for (const std::string& line : h.errors.lines)
            if (line.rfind(want_prefix, 0) == 0) traced.push_back(line);
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_TRUE(traced[0].ends_with(want_suffix)) << traced[0] << " / " << want_suffix;
    }
    EXPECT_NE(h.app->ticks(), r.tick);
}

TEST(MatchHud, ADeathShowsTheKillersLineUnderTheDeathLabel) {
    MatchHarness h;
    auto& r = h.app->session().record();
    protocol::social::FeedEvent kill;
    kill.presentation = kKillEvent;
    kill.weapon = 0xFFFF;
    kill.actor = 77;
    kill.actor_name = "Ann";
    kill.target = kOwnId;
    kill.target_name = "Bob";
    r.own_player.alive = false;
    r.combat.health = 0;
    r.combat.respawn_ticks = 120;
    h.tick({kill});
    const auto items = h.frame_texts();
    const window::Size size = h.window()->inner_size();
    const float s = ui::interface_scale(size.width, size.height);
    const TraceItem* label = ui::testing::find_text(items, "YOU DIED");
    ASSERT_NE(label, nullptr);
    // The combat feed shows the line at the top left, the death message at
    // the centre, a margin above the middle.
    const auto centre_line = std::find_if(items.begin(), items.end(), [&](const TraceItem& i) {
        return i.text == "Ann eliminated Bob" && i.rect[1] == size.height / 2.0f - 8.0f * s;
    });
    EXPECT_NE(centre_line, items.end());
    EXPECT_NE(ui::testing::find_text(items, "RESPAWN  2.0"), nullptr);
}

// A line the server sends while a replay plays shows in the HUD's feed for
// its 12 s even when the replay's clock stood paused for longer than that:
// the feed's lines expire on the clock the frame draws them on.
TEST(MatchHud, AFeedLineOfAReplayShowsAfterALongPause) {
    MatchHarness h;
    auto& r = h.app->session().record();
    const auto recording = net::test::sample_session().build(world::loading_ledger());
    net::PlaybackClock paused;
    paused.recording = recording;
    paused.origin = h.clock.now_monotonic() - std::chrono::seconds(30);
    paused.timer = net::ReplayClock{sim::Duration{}, h.clock.now_monotonic(), false, 1};
    r.replay_playing = true;
    r.playback.paused = true;
    r.playback.clock = paused;
    ASSERT_EQ(h.app->presentation_now(), h.clock.now_monotonic() - std::chrono::seconds(30));
    h.tick({protocol::social::SystemLine{"Round over"}});
    // The frame is staged without the replay, which has no recording here.
    r.replay_playing = false;
    r.playback.clock.reset();
    EXPECT_NE(ui::testing::find_text(h.frame_texts(), "Round over"), nullptr);
    h.clock.advance(nanoseconds(11'900'000'000));
    EXPECT_NE(ui::testing::find_text(h.frame_texts(), "Round over"), nullptr);
    h.clock.advance(nanoseconds(200'000'000));
    EXPECT_EQ(ui::testing::find_text(h.frame_texts(), "Round over"), nullptr);
}

// Sustained fire widens the reticle by the rifle's bloom, which recovers
// after its delay; sprinting hides it.
TEST(MatchHud, SustainedFireWidensTheReticleAndSprintingHidesIt) {
    MatchHarness h;
    h.tick();
    const int rest = reticle_reach(h.picture("MatchReticleAtRest"));
    const window::Size size = h.window()->inner_size();
    const float s = ui::interface_scale(size.width, size.height);
    EXPECT_NEAR(rest, (2 + 6) * s, 1.0f);
    for (int i = 0; i < 4; ++i) h.tick({fire_event()});
    // Three shots reach the 0.03 maximum, in pixels at the field of view.
    const int firing = reticle_reach(h.picture("MatchReticleFiring"));
    const double half_fov = Settings::built_in().fov * std::numbers::pi / 360.0;
    EXPECT_NEAR(firing, 0.03 * size.height / 2.0 / std::tan(half_fov) + 6 * s, 1.5);
    // 30 quiet ticks keep it; the next 30 take the 0.03 away at 0.06 a second.
    for (int i = 0; i < 29; ++i) h.tick();
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleWaiting")), firing);
    for (int i = 0; i < 32; ++i) h.tick();
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleRecovered")), rest);

    h.app->session().record().body.sprinting = true;
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleSprinting")), 0);
    h.app->session().record().body.sprinting = false;
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleWalking")), rest);
}

// A replay tick that read no recorded tick only takes the session's events:
// the bloom waits for the ticks that present something.
TEST(MatchHud, TheBloomWaitsOnTicksThatOnlyTakeTheEvents) {
    MatchHarness h;
    h.tick();
    const int rest = reticle_reach(h.picture("MatchReticleBeforeHeldTicks"));
    for (int i = 0; i < 4; ++i) h.tick({fire_event()});
    const int firing = reticle_reach(h.picture("MatchReticleFiringBeforeHeldTicks"));
    ASSERT_GT(firing, rest);
    for (int i = 0; i < 90; ++i) h.app->apply_presentation_events();
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleAfterHeldTicks")), firing);
}

// A tick spent dead spends every weapon's bloom: the next life's reticle
// starts at rest, not with what the last shots of the old one left.
TEST(MatchHud, ATickSpentDeadSpendsTheBloom) {
    MatchHarness h;
    h.tick();
    const int rest = reticle_reach(h.picture("MatchReticleBeforeDeath"));
    for (int i = 0; i < 4; ++i) h.tick({fire_event()});
    ASSERT_GT(reticle_reach(h.picture("MatchReticleFiringBeforeDeath")), rest);
    auto& r = h.app->session().record();
    ASSERT_TRUE(r.own_player.alive);
    r.own_player.alive = false;
    h.tick();
    r.own_player.alive = true;
    EXPECT_EQ(reticle_reach(h.picture("MatchReticleNextLife")), rest);
}

// The loadout block's fuel and air lines read whole percents as the player
// counts them: 7 of 100 ticks is 7 %, an air fraction of 0.1 is 10 %.
TEST(MatchHud, FuelAndAirReadTheirWholePercents) {
    MatchHarness h;
    auto& r = h.app->session().record();
    r.combat.action = sim::JetpackState{};
    r.combat.action->fuel = 7;
    r.combat.action->weapon = 1;
    r.combat.action->active = true;
    struct Row {
        float air;
        const char* shown;
    };
    for (const Row row : {Row{0.1f, "AIR 10%"}, Row{0.2f, "AIR 20%"}, Row{0.15f, "AIR 15%"}, Row{0.27f, "AIR 27%"},
                          Row{0.999f, "AIR 100%"}, Row{0.0f, "AIR 0%"}}) {
        r.combat.fraction = row.air;
        const auto items = h.frame_texts();
        EXPECT_NE(ui::testing::find_text(items, "FUEL 7%"), nullptr);
        const TraceItem* air = ui::testing::find_text(items, row.shown);
        ASSERT_NE(air, nullptr) << row.shown;
        // Left-aligned at the margin.
        EXPECT_EQ(air->rect[0], 8.0f * ui::interface_scale(h.window()->inner_size().width,
                                                          h.window()->inner_size().height));
    }
}

// A match whose only weapon is a building tool.
std::shared_ptr<const InstalledPresentation> builder_presentation() {
    present::PlayerPresentation p;
    p.environment.render_distance = 128.0f;
    defs::WeaponDef block;
    block.id = "block";
    block.label = "BLOCK";
    block.mechanism = defs::WeaponMechanism::Build;
    p.weapons = {block};
    p.ui = match_ui();
    present::PresentationAssets assets;
    assets.presentation.player = std::move(p);
    return install_presentation(std::move(assets));
}

// While a plan is placed one cell at a time, its cost is what is still to
// be placed: the cells placed already are paid for.
TEST(MatchHud, ThePlacementCostCountsTheCellsStillToBePlaced) {
    MatchHarness h(builder_presentation());
    auto& r = h.app->session().record();
    r.combat.weapon = 0;
    r.combat.blocks = 40;
    net::PlacementPlan plan;
    plan.cells = {{30, 20, 30}, {31, 20, 30}, {32, 20, 30}};
    plan.valid = true;
    plan.dragging = false;
    const struct {
        std::uint64_t next_index;
        const char* shown;
    } rows[] = {
        {0, "BLOCKS 40 · COST 3"},
        {1, "BLOCKS 40 · COST 2"},
        {2, "BLOCKS 40 · COST 1"},
        {3, "BLOCKS 40"},  // every cell placed: nothing left to pay
    };
    for (const auto& row : rows) {
        plan.next_index = row.next_index;
        r.placement_preview = plan;
        EXPECT_TRUE(h.shows(row.shown)) << row.shown;
    }
}

// The interface's counters and the diagnostics key: a player counter shows
// its value; the Diagnostics key toggles the frame-rate line.
TEST(MatchHud, CountersShowTheirValuesAndTheDiagnosticsKeyTogglesItsLine) {
    MatchHarness h;
    auto& r = h.app->session().record();
    r.combat.kills = 3;
    // Counters show for a player on a team; the chat panel makes room for
    // the session's elements.
    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", 0, 3, 0, std::nullopt, true});
    r.social.roster = roster;
    net::SessionContent content;
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui = match_ui();
    composition->mods.push_back(mod);
    content.composition = composition;
    r.content = std::move(content);
    EXPECT_TRUE(h.shows("KILLS 3"));
    const auto has_fps_line = [&] {
        const auto items = h.frame_texts();
        return std::any_of(items.begin(), items.end(), [](const TraceItem& i) { return i.text.rfind("FPS ", 0) == 0; });
    };
    EXPECT_FALSE(has_fps_line());
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::F3, true));
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::F3, false));
    EXPECT_TRUE(has_fps_line());
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::F3, true));
    h.app->window_event(h.loop, {}, key_event(window::KeyCode::F3, false));
    EXPECT_FALSE(has_fps_line());
}

// A teammate under the crosshair: the name below the centre, in the team's
// colour.
TEST(MatchHud, AnAimedTeammatesNameShowsUnderTheCentre) {
    MatchHarness h;
    auto& r = h.app->session().record();
    net::SessionContent content;
    content.definitions.emplace_back(test::test_humanoid());
    r.content = content;
    r.view_index = 0;  // the own team
    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", 0, 0, 0, std::nullopt, true});
    roster.entries.push_back({77, "Ann", 0, 0, 0, std::nullopt, true});
    r.social.roster = roster;
    const auto forward = forward_vector(h.app->look().yaw, 0.0f);
    protocol::ReplicatedPlayer ann;
    ann.id = 77;
    ann.team = 0;
    ann.life = 1;
    ann.position = *r.body.position.translate({forward[0] * 4.0, 0.0, forward[2] * 4.0});
    // Twenty ticks of states that all carry Ann as she is now, each kept in
    // the session's history of the players as it applies them.
    auto states_of_ann = [&](std::uint32_t first) {
        for (std::uint32_t t = first; t < first + 20; ++t) {
            r.tick = t;
            r.state_tick = t;
            r.state_received_tick = t;
            r.latest.players = {ann};
            ASSERT_TRUE(net::record_player_samples(r.player_history, t, r.tick, r.latest.players).ok());
            h.tick();
        }
    };
    states_of_ann(100);
    const auto items = h.frame_texts();
    const TraceItem* name = ui::testing::find_text(items, "Ann");
    ASSERT_NE(name, nullptr);
    const window::Size size = h.window()->inner_size();
    const float s = ui::interface_scale(size.width, size.height);
    EXPECT_FLOAT_EQ(name->rect[1], size.height / 2.0f + 16.0f * s);
    EXPECT_EQ(name->color, (draw2d::Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
    // An opponent there is not named.
    ann.team = 1;
    ann.stamp = 1;
    states_of_ann(120);
    EXPECT_FALSE(h.shows("Ann"));
}

// The selection keys open only what has something to choose: with no
// throwable and no choosable weapon the grenade and weapon keys leave the
// game; the team key opens the Team screen at the own team's row.
TEST(MatchScreens, SelectionKeysOpenOnlyWhatOffersAChoice) {
    defs::Ui ui = match_ui();
    ui.selection = defs::SelectionUi{};
    MatchHarness h(ui);
    auto& r = h.app->session().record();
    net::SessionContent content;
    for (const char* id : {"red", "blue", "green"}) content.definitions.push_back(defs::TeamDef{id, id, {}});
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui.selection = defs::SelectionUi{"CHOOSE TEAM", "CHOOSE WEAPON", {}, false};
    composition->mods.push_back(mod);
    content.composition = composition;
    r.content = std::move(content);
    r.combat.team = 2;
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Game);
    h.tap(window::KeyCode::KeyB);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
    h.tap(window::KeyCode::Period);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
    h.tap(window::KeyCode::Comma);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Team);
    EXPECT_EQ(h.app->interface().menu_selection, 2u);
}

// The team screen's SPECTATOR row counts the roster's spectators: a
// newcomer who has not chosen a team yet is not one.
TEST(MatchScreens, TheSpectatorRowLeavesOutPlayersYetToChoose) {
    defs::Ui ui = match_ui();
    ui.selection = defs::SelectionUi{};
    MatchHarness h(ui);
    auto& r = h.app->session().record();
    net::SessionContent content;
    for (const char* id : {"red", "blue"}) content.definitions.push_back(defs::TeamDef{id, id, {}});
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui.selection = defs::SelectionUi{"CHOOSE TEAM", "CHOOSE WEAPON", {}, false};
    composition->mods.push_back(mod);
    content.composition = composition;
    r.content = std::move(content);
    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", protocol::TEAM_STATE_UNASSIGNED, 0, 0, std::nullopt, false});
    roster.entries.push_back({77, "Ann", protocol::TEAM_STATE_SPECTATOR, 0, 0, std::nullopt, false});
    roster.entries.push_back({78, "Cid", 1, 0, 0, std::nullopt, false});
    r.social.roster = roster;
    h.app->interface().screen = ui::Screen::Team;
    const auto items = h.frame_texts();
    const TraceItem* row = ui::testing::find_text(items, "3. SPECTATOR");
    ASSERT_NE(row, nullptr);
    std::string count;
    for (const TraceItem& item : items)
        if (item.rect[1] == row->rect[1] && item.rect[0] > row->rect[0]) count = item.text;
    EXPECT_EQ(count, "1 player");
}

// With diagnostics on, the first frame of each second prints the shown
// control point's record and, while the scoreboard is held, a record per
// team row and the scoreboard's own.
TEST(MatchDiagnostics, TheControlPointAndTheScoreboardPrintTheirRecordsOnceASecond) {
    defs::Ui ui = match_ui();
    ui.control_points = defs::ControlPointUi{};
    ui.control_points->capturing = "CAPTURING";
    ui.control_points->neutralizing = "NEUTRALIZING";
    CommandLine options;
    options.diagnostics = true;
    MatchHarness h(ui, options);
    auto& r = h.app->session().record();
    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", 0, 2, 1, std::uint16_t{20}, true});
    roster.entries.push_back({77, "Ann", 1, 0, 0, std::uint16_t{30}, false});
    r.social.roster = roster;
    protocol::ObjectiveState objective;
    objective.record.running = true;
    objective.record.markers.push_back(protocol::CaptureMarker{r.body.position, std::nullopt, 0, 100, false});
    r.objective_state = objective;
    const auto count = [&](std::string_view prefix) {
        return std::count_if(h.errors.lines.begin(), h.errors.lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    h.new_second();
    EXPECT_TRUE(h.shows("ALPHA \u00b7 CAPTURING"));
    EXPECT_EQ(count("control_point_hud id=point.a "), 1);
    EXPECT_TRUE(h.shows("ALPHA \u00b7 CAPTURING"));
    EXPECT_EQ(count("control_point_hud "), 1);  // once a second

    h.app->window_event(h.loop, {}, key_event(window::KeyCode::Tab, true));
    h.new_second();
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(times_printed(h.errors.lines, "scoreboard_player id=41 status=ALIVE"), 1);
    EXPECT_EQ(times_printed(h.errors.lines, "scoreboard_player id=77 status=NOT READY"), 1);
    EXPECT_EQ(count("scoreboard_stats page=1 pages=1 teams=2 players=2 pending=1 "), 1);
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(count("scoreboard_stats "), 1);
}

// With diagnostics on, the help overlay's record prints on the first frame
// of each second it shows.
TEST(MatchDiagnostics, TheHelpOverlayPrintsItsRecordOnceASecond) {
    CommandLine options;
    options.diagnostics = true;
    MatchHarness h(match_ui(), options);
    h.tap(window::KeyCode::F1);
    ASSERT_TRUE(h.app->interface().overlay_open());
    h.new_second();
    ASSERT_TRUE(*h.app->update_frame());
    ASSERT_TRUE(*h.app->update_frame());
    EXPECT_EQ(std::count_if(h.errors.lines.begin(), h.errors.lines.end(),
                            [](const std::string& l) { return l.rfind("help_ui_stats title=", 0) == 0; }),
              1);
}

// A hit on the own player flashes the window's edge on the side it came
// from: a hit from straight ahead lights the top edge's middle and not the
// bottom's; a hit without a direction lights every edge.
TEST(MatchHud, AHitFlashesTheWindowEdgeItCameFrom) {
    MatchHarness h;
    const window::Size size = h.window()->inner_size();
    const auto red_at = [](const ::tovek::testing::HudImage& image, std::uint32_t x, std::uint32_t y) {
        const auto p = image.srgb(x, y);
        return p[0] > 100 && p[1] < 80 && p[2] < 80;
    };
    const std::uint32_t mid_x = size.width / 2;
    const std::uint32_t mid_y = size.height / 2;
    const auto before = h.picture("MatchHitNone");
    EXPECT_FALSE(red_at(before, mid_x, 1));
    // The sector (of 16) that lies ahead of the view.
    constexpr float kSector = 2.0f * std::numbers::pi_v<float> / 16.0f;
    const long ahead = std::lround(h.app->aimed_view_yaw() / kSector);
    protocol::social::DamageFeedback hit;
    hit.subject = kOwnId;
    hit.strength = 1;  // the own life
    hit.kind = 4;
    hit.direction = protocol::social::DamageDirection{static_cast<std::uint8_t>(((ahead % 16) + 16) % 16), false};
    h.tick({hit});
    const auto front = h.picture("MatchHitFromAhead");
    EXPECT_TRUE(red_at(front, mid_x, 1));
    EXPECT_FALSE(red_at(front, mid_x, size.height - 2));
    hit.direction.reset();
    h.tick({hit});
    const auto around = h.picture("MatchHitAround");
    EXPECT_TRUE(red_at(around, mid_x, size.height - 2));
    EXPECT_TRUE(red_at(around, 1, mid_y));
    EXPECT_TRUE(red_at(around, size.width - 2, mid_y));
}

// On a team (the own body viewed on its team, no roster received yet) the
// team chat is the team's and the help shows the player's keys; a roster
// that lists the player among the spectators makes it the spectators'.
TEST(MatchScreens, ThePlayersRoleNamesTheTeamChatAndTheHelp) {
    MatchHarness h;
    h.tap(window::KeyCode::KeyY);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Chat);
    EXPECT_TRUE(h.shows("TEAM"));
    EXPECT_FALSE(h.shows("GLOBAL"));
    h.tap(window::KeyCode::Escape);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Game);
    h.tap(window::KeyCode::F1);
    ASSERT_TRUE(h.app->interface().overlay_open());
    EXPECT_TRUE(h.shows("CONTROLS \u2022 PLAY"));
    EXPECT_FALSE(h.shows("CONTROLS \u2022 JOINING A TEAM"));
    h.tap(window::KeyCode::F1);

    auto& r = h.app->session().record();
    r.view = 0;
    r.own_player.spawn_counter = 0;
    r.own_player.alive = false;
    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", protocol::TEAM_STATE_SPECTATOR, 0, 0, std::nullopt, false});
    r.social.roster = roster;
    ASSERT_TRUE(*h.app->update_frame());  // the view of nobody is on screen
    // Nobody watched: the chat opens on ALL, and the next channel is the
    // spectators'.
    h.tap(window::KeyCode::KeyY);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Chat);
    h.tap(window::KeyCode::Tab);
    EXPECT_TRUE(h.shows("SPECTATORS"));
}

// ---- Teams, loadouts and grenades as the player chooses them ----

// Weapons 0 rifle and 1 smg (primaries), 2 nade and 3 smoke (grenades);
// loadouts 0 "RED KIT" for team 0 (rifle), 1 "BLUE KIT" for team 1 (smg),
// both with the two grenades, and 2 "ANY KIT" for every team (rifle).
net::SessionContent kit_content() {
    net::SessionContent content;
    content.definitions.push_back(defs::TeamDef{"red", "Red", {255, 0, 0}});
    content.definitions.push_back(defs::TeamDef{"blue", "Blue", {0, 0, 255}});
    const auto weapon = [](const char* id, const char* label, defs::LoadoutSlot slot) {
        defs::WeaponDef w;
        w.id = id;
        w.label = label;
        w.loadout = slot;
        return w;
    };
    content.definitions.push_back(weapon("rifle", "RIFLE", defs::LoadoutSlot::Primary));
    content.definitions.push_back(weapon("smg", "SMG", defs::LoadoutSlot::Primary));
    content.definitions.push_back(weapon("nade", "NADE", defs::LoadoutSlot::Throwable));
    content.definitions.push_back(weapon("smoke", "SMOKE", defs::LoadoutSlot::Throwable));
    const auto item = [](std::uint16_t weapon, bool primary) {
        defs::ResolvedLoadoutItem i;
        i.weapon = weapon;
        i.primary = primary ? 1 : 0;
        return i;
    };
    const auto kit = [&](const char* id, const char* label, std::optional<std::vector<std::uint16_t>> teams,
                         std::vector<defs::ResolvedLoadoutItem> items) {
        defs::ResolvedLoadout l;
        l.id = id;
        l.label = label;
        l.teams = std::move(teams);
        l.items = std::move(items);
        l.health = 100;
        l.blocks = 50;
        return l;
    };
    content.loadout_table = {
        kit("red", "RED KIT", std::vector<std::uint16_t>{0}, {item(0, true), item(2, false), item(3, false)}),
        kit("blue", "BLUE KIT", std::vector<std::uint16_t>{1}, {item(1, true), item(2, false), item(3, false)}),
        kit("any", "ANY KIT", std::nullopt, {item(0, true)})};
    content.loadouts = content.loadout_table.size();
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui.selection = defs::SelectionUi{"CHOOSE TEAM", "CHOOSE WEAPON", {}, true};
    composition->mods.push_back(mod);
    content.composition = composition;
    return content;
}

// A match that asks for a team on joining and offers loadouts, joined and
// not yet spawned: nobody viewed, no life.
struct KitHarness : MatchHarness {
    KitHarness() : MatchHarness(kit_presentation()) {
        auto& r = app->session().record();
        r.content = kit_content();
        r.view = 0;
        r.own_player.spawn_counter = 0;
        r.own_player.alive = false;
        r.combat.life = 0;
        r.combat.health = 0;
    }
    static std::shared_ptr<const InstalledPresentation> kit_presentation() {
        defs::Ui ui = match_ui();
        ui.selection = defs::SelectionUi{};
        ui.selection->on_join = true;
        present::PreparedLoadout kit;
        kit.id = "any";
        return match_presentation(ui, {kit});
    }
    // The rows of the open menu whose text starts with "n. ".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const TraceItem& item : frame_texts())
            if (item.text.size() > 3 && item.text[0] >= '1' && item.text[0] <= '9' && item.text.substr(1, 2) == ". ")
                out.push_back(item.text);
        return out;
    }
};

// Joining: the accepted team's loadouts are offered before the first spawn;
// the accepted loadout takes the player to the game; Escape on the Team
// screen before the first spawn resumes the game, and once the roster lists
// the player the own team's row is marked active.
TEST(MatchScreens, AJoinOffersTheAcceptedTeamsLoadoutsBeforeTheFirstSpawn) {
    KitHarness h;
    auto& r = h.app->session().record();
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Team);
    h.tap(window::KeyCode::Enter);
    const ui::SelectionState& selection = h.app->interface().selection;
    ASSERT_EQ(selection.team_request_state, 1);
    r.combat.team = 1;  // the server put the player on the blue team
    r.social.results.push_back(net::SocialResult{protocol::social::SelectTeam{1}, selection.team_request_id, 0});
    h.tick();
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Loadout);
    EXPECT_EQ(h.rows(), (std::vector<std::string>{"1. BLUE KIT", "2. ANY KIT"}));

    // The first row: the blue kit with its one primary, accepted.
    h.tap(window::KeyCode::Enter);
    ASSERT_NE(selection.loadout_request_pending, 0);
    r.last_action_result = net::ActionResultRecord{static_cast<std::uint32_t>(selection.loadout_request), 0, 0, 0};
    h.tick();
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
    EXPECT_FALSE(h.app->interface().team_choice_pending);

    h.tap(window::KeyCode::Comma);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Team);
    h.tap(window::KeyCode::Escape);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);

    protocol::social::Roster roster;
    roster.entries.push_back({kOwnId, "Bob", 1, 0, 0, std::nullopt, true});
    r.social.roster = roster;
    h.tap(window::KeyCode::Comma);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Team);
    EXPECT_TRUE(h.shows("1 player [ACTIVE]"));
}

// The Team screen counts the roster the session holds now: each roster it
// takes in, one equal in revision, size and names to the one before but
// for its teams, none after the social state is reset (as a new session
// starts it), and then again one equal to the first.
TEST(MatchScreens, TheTeamScreenCountsTheRosterTheSessionHoldsNow) {
    KitHarness h;
    auto& r = h.app->session().record();
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Team);
    const auto counts = [&h] {
        std::vector<std::string> out;
        for (const TraceItem& item : h.frame_texts())
            if (item.text.find(" player") != std::string::npos) out.push_back(item.text);
        return out;
    };
    const auto roster = [](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        protocol::social::Roster out;
        out.revision = 3;
        out.entries.push_back({71, "Ann", a, 0, 0, std::nullopt, true});
        out.entries.push_back({72, "Bo", b, 0, 0, std::nullopt, true});
        out.entries.push_back({73, "Cy", c, 0, 0, std::nullopt, true});
        return out;
    };
    using Counts = std::vector<std::string>;
    r.social.roster = roster(0, 0, 1);
    EXPECT_EQ(counts(), (Counts{"2 players ", "1 player ", "0 players"}));
    EXPECT_EQ(counts(), (Counts{"2 players ", "1 player ", "0 players"}));
    r.social.roster = roster(1, 1, protocol::TEAM_STATE_SPECTATOR);
    EXPECT_EQ(counts(), (Counts{"0 players ", "2 players ", "1 player"}));
    r.social.reset();
    EXPECT_EQ(counts(), (Counts{"0 players ", "0 players ", "0 players"}));
    r.social.roster = roster(0, 0, 1);
    EXPECT_EQ(counts(), (Counts{"2 players ", "1 player ", "0 players"}));
}

// Spawned on the blue team with its kit, the grenade key lists the kit's two
// grenades; with a change to the red team pending, the Loadout screen offers
// the red team's loadouts and the blue kit's grenades are no longer offered.
TEST(MatchScreens, APendingTeamChangeOffersTheNewTeamsLoadoutsAndNoGrenadesOfTheOldKit) {
    KitHarness h;
    auto& r = h.app->session().record();
    // The team and the kit were chosen before this life.
    h.app->interface().team_choice_pending = false;
    h.app->interface().team_chosen = true;
    h.app->interface().screen = ui::Screen::Game;
    r.view = 2;
    r.view_index = 1;
    r.own_player.spawn_counter = 1;
    r.own_player.alive = true;
    r.combat.life = 1;
    r.combat.health = 100;
    r.combat.team = 1;
    r.combat.loadout = sim::LoadoutChoice{1, 1};
    h.tap(window::KeyCode::KeyB);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Weapon);
    EXPECT_EQ(h.rows(), (std::vector<std::string>{"1. NADE", "2. SMOKE"}));
    h.tap(window::KeyCode::Escape);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Game);

    r.combat.next_team = 0;
    r.combat.next_loadout = sim::LoadoutChoice{0, 0};
    h.tap(window::KeyCode::Period);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Loadout);
    EXPECT_EQ(h.rows(), (std::vector<std::string>{"1. RED KIT [NEXT]", "2. ANY KIT"}));
    h.tap(window::KeyCode::Escape);
    ASSERT_EQ(h.app->interface().screen, ui::Screen::Game);
    h.tap(window::KeyCode::KeyB);
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Game);
}

// Teams red and blue, and without loadouts a rifle (0), a grenade (1) and
// a smoke grenade (2).
net::SessionContent grenade_content() {
    net::SessionContent content;
    content.definitions.push_back(defs::TeamDef{"red", "Red", {255, 0, 0}});
    content.definitions.push_back(defs::TeamDef{"blue", "Blue", {0, 0, 255}});
    const auto weapon = [](const char* id, const char* label, defs::LoadoutSlot slot) {
        defs::WeaponDef w;
        w.id = id;
        w.label = label;
        w.loadout = slot;
        return w;
    };
    content.definitions.push_back(weapon("rifle", "RIFLE", defs::LoadoutSlot::Primary));
    content.definitions.push_back(weapon("nade", "NADE", defs::LoadoutSlot::Throwable));
    content.definitions.push_back(weapon("smoke", "SMOKE", defs::LoadoutSlot::Throwable));
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui.selection = defs::SelectionUi{"CHOOSE TEAM", "CHOOSE WEAPON", {}, true};
    composition->mods.push_back(mod);
    content.composition = composition;
    return content;
}

// The grenade screen marks and preselects the grenade the grenade key would
// take: the confirmed grenade while it is in stock, else the first one that
// is.
TEST(MatchScreens, TheGrenadeScreenMarksTheGrenadeStillInStock) {
    defs::Ui ui = match_ui();
    ui.selection = defs::SelectionUi{};
    MatchHarness h(match_presentation(ui));
    auto& r = h.app->session().record();
    r.content = grenade_content();
    h.app->interface().team_choice_pending = false;
    h.app->interface().team_chosen = true;
    h.app->interface().screen = ui::Screen::Game;
    r.view = 2;
    r.view_index = 1;
    r.own_player.spawn_counter = 1;
    r.own_player.alive = true;
    r.combat.life = 1;
    r.combat.health = 100;
    r.combat.team = 1;
    h.app->interface().selection.grenade_confirmed = 1;
    h.app->interface().selection.confirmed_grenade = 1;
    struct Case {
        std::vector<std::uint8_t> stock;
        std::string marked;
    };
    for (const Case& c : {Case{{30, 2, 3}, "1. NADE"}, Case{{30, 0, 3}, "2. SMOKE"}}) {
        SCOPED_TRACE(c.marked);
        r.combat.magazine = c.stock;
        h.tap(window::KeyCode::KeyB);
        ASSERT_EQ(h.app->interface().screen, ui::Screen::Weapon);
        const std::vector<TraceItem> texts = h.frame_texts();
        const TraceItem* row = ui::testing::find_text(texts, c.marked);
        const TraceItem* active = ui::testing::find_text(texts, "[ACTIVE]");
        ASSERT_NE(row, nullptr);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->rect[1], row->rect[1]);
        EXPECT_EQ(h.app->interface().menu_selection, c.marked == "1. NADE" ? 0u : 1u);
        h.tap(window::KeyCode::Escape);
        ASSERT_EQ(h.app->interface().screen, ui::Screen::Game);
    }
}

// ---- A rested rifle's recoil ----

// A rifle whose shot lifts the view by 2 degrees, a quarter of that while
// its aimed sight rests on a surface up to a cell below it.
defs::WeaponDef rested_rifle() {
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    rifle.label = "RIFLE";
    rifle.magazine = 30;
    defs::WeaponHandling handling;
    handling.recoil.pitch = 2.0f;
    handling.recoil.retained = 1.0f;
    handling.recoil.moving_scale = 1.0f;
    handling.recoil.airborne_scale = 1.0f;
    handling.recoil.aimed_scale = 1.0f;
    handling.recoil.crouched_scale = 1.0f;
    rifle.handling = handling;
    defs::FirearmDef firearm;
    firearm.muzzle = {0.0f, -0.3f, 0.8f};
    firearm.aimed_muzzle = {0.0f, -0.3f, 0.8f};
    firearm.support_depth = 1.0f;
    firearm.rested_recoil = 0.25f;
    firearm.sway.recovery_seconds = 1.0f;
    rifle.firearm = firearm;
    return rifle;
}

std::shared_ptr<const InstalledPresentation> rested_rifle_presentation() {
    present::PlayerPresentation p;
    p.teams = {defs::TeamDef{"red", "Red", {255, 0, 0}}};
    p.weapons = {rested_rifle()};
    present::PresentedEvent fire;
    fire.def.id = "fire";
    fire.def.local = defs::LocalCue::Fire;
    p.events = {fire};
    present::PresentationAssets assets;
    assets.presentation.player = std::move(p);
    return install_presentation(std::move(assets));
}

// Aimed, a shot lifts the view by the recoil's 2 degrees; with the sight
// resting on a block, by a quarter of them.
TEST(MatchFeed, ARestedSightTakesTheRiflesRestedRecoil) {
    MatchHarness h(rested_rifle_presentation());
    auto& r = h.app->session().record();
    net::SessionContent content;
    content.definitions.push_back(rested_rifle());
    r.content = std::move(content);
    window::MouseInput aim;
    aim.button.kind = window::MouseButton::Kind::Right;
    aim.state = window::ElementState::Pressed;
    h.app->window_event(h.loop, {}, aim);
    h.tick();
    const auto lift = [&] {
        const float before = h.app->look().pitch;
        h.tick({fire_event()});
        return h.app->look().pitch - before;
    };
    constexpr float kTwoDegrees = 2.0f * std::numbers::pi_v<float> / 180.0f;
    EXPECT_NEAR(lift(), kTwoDegrees, 1e-5f);

    // A block under the sight, as the aimed view places it.
    const LookAngles view = h.app->interpolated_view_angles();
    const auto sight = sim::sight_point(r.body, view.yaw, view.pitch, 1.0f, rested_rifle().firearm->muzzle,
                                        rested_rifle().firearm->aimed_muzzle);
    ASSERT_TRUE(sight.has_value());
    const std::array<float, 3> look{std::sin(view.yaw) * std::cos(view.pitch), std::sin(view.pitch),
                                    std::cos(view.yaw) * std::cos(view.pitch)};
    const auto back = sight->translate({-0.15 * look[0], -0.15 * look[1], -0.15 * look[2]});
    ASSERT_TRUE(back.has_value());
    for (const world::Position& p : {*sight, *back})
        ASSERT_TRUE(r.world->set_voxel({p.cell[0], p.cell[1] - 1, p.cell[2]}, std::uint64_t{255} | world::kSolidBit));
    ASSERT_EQ(sim::rest_factor(*r.world, r.body, view.yaw, view.pitch, 1.0f, *rested_rifle().firearm), 1.0f);
    EXPECT_NEAR(lift(), 0.25f * kTwoDegrees, 1e-5f);
}

// While spectating, the HUD reads the watched player's body: the control
// point it stands in shows its status, though the own body is far away.
TEST(MatchHud, WhileSpectatingTheControlPointShownIsTheWatchedPlayers) {
    defs::Ui ui = match_ui();
    ui.control_points = defs::ControlPointUi{};
    ui.control_points->capturing = "CAPTURING";
    ui.control_points->neutralizing = "NEUTRALIZING";
    MatchHarness h(ui);
    auto& r = h.app->session().record();
    const world::Position point{{10, 20, 10}, {0.5f, 0.0f, 0.5f}};
    protocol::ObjectiveState objective;
    objective.record.running = true;
    objective.record.markers.push_back(protocol::CaptureMarker{point, std::nullopt, 0, 100, false});
    r.objective_state = objective;
    EXPECT_FALSE(h.shows("ALPHA \u00b7 CAPTURING"));

    r.view = net::view_observing;
    protocol::ObservedPlayer seven;
    seven.id = 77;
    seven.alive = true;
    seven.body.position = point;
    r.observer.push(100, r.tick, {254, 0}, seven);
    bool shown = false;
    for (int frame = 0; frame < 20 && !shown; ++frame) shown = h.shows("ALPHA \u00b7 CAPTURING");
    EXPECT_TRUE(shown);
}

// A pointer that left the window has no position until it moves again: its
// first movement over a row selects that row, even where it left from.
TEST(InputRouting, APointerBackInTheWindowSelectsTheRowItFirstMovesOver) {
    PlayingHarness h;
    App& app = *h.app;
    ui::AppContext context = app.ui_context();
    ui::set_screen(context, ui::Screen::Menu);
    const ui::MenuPanelLayout panel = ui::menu_panel_layout(context);
    const std::array<float, 4> row = ui::menu_row_rect(panel, ui::ui_scale(context), 0);
    const float x = row[0] + row[2] / 2;
    const float y = row[1] + row[3] / 2;
    app.window_event(h.loop, {}, window::CursorEntered{});
    app.window_event(h.loop, {}, window::CursorMoved{x, y});
    ASSERT_EQ(app.interface().menu_selection, 0u);
    // The keyboard picks another row; moving within the first keeps it.
    app.interface().menu_selection = 1;
    app.window_event(h.loop, {}, window::CursorMoved{x + 1, y});
    EXPECT_EQ(app.interface().menu_selection, 1u);
    app.window_event(h.loop, {}, window::CursorLeft{});
    app.window_event(h.loop, {}, window::CursorEntered{});
    app.window_event(h.loop, {}, window::CursorMoved{x + 2, y});
    EXPECT_EQ(app.interface().menu_selection, 0u);
}

// A replay opened from a file of an earlier run, played and stopped from
// the Replays panel as a player does: nothing was recorded in this run, so
// the panel offers no save and its status line says nothing is kept, even
// with a recording armed before the replay was opened.
TEST(App, StoppingAReplayFromAFileKeepsNoRecordingToSave) {
    Harness h;
    h.open();
    const os::testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "earlier.treplay";
    auto recording = net::test::sample_session().build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    const auto image = net::test::write_whole(recording, world::loading_ledger());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    frontend::ReplayMenus& menus = h.app->replay_menus();
    ui::AppContext context = h.app->ui_context();
    ui::set_screen(context, ui::Screen::Replays);
    menus.toggle_record_next_join();
    ASSERT_TRUE(menus.record_next_join());
    menus.show_replay_open();
    ASSERT_EQ(h.app->interface().screen, ui::Screen::ReplayOpen);
    h.app->interface().edit.set_text(path.string());
    menus.submit_replay_file_name();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!menus.replay() && std::chrono::steady_clock::now() < deadline) {
        h.app->about_to_wait(h.loop);
        ASSERT_TRUE(*h.app->update_frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader runs on wall time
    }
    ASSERT_TRUE(menus.replay());
    EXPECT_FALSE(menus.record_next_join());
    for (int i = 0; i < 5; ++i) {
        h.clock.advance(std::chrono::milliseconds(16));
        h.app->about_to_wait(h.loop);
        ASSERT_TRUE(*h.app->update_frame());
    }
    // Stop playback is the panel's row for it, chosen and activated.
    ui::AppContext panel = h.app->ui_context();
    ui::set_screen(panel, ui::Screen::Replays);
    const auto rows = ui::listed_replay_items(panel);
    const auto stop = std::find(rows.begin(), rows.end(), ui::ReplayMenuItem::StopPlayback);
    ASSERT_NE(stop, rows.end());
    h.app->interface().menu_selection = static_cast<std::uint64_t>(stop - rows.begin());
    ui::activate_menu_row(panel);
    EXPECT_FALSE(menus.replay());
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Replays);
    EXPECT_FALSE(menus.has_kept_capture());
    EXPECT_EQ(menus.replay_status_text(), "Record a server session, then save it locally.");
    const auto after = ui::listed_replay_items(h.app->ui_context());
    EXPECT_EQ(std::count(after.begin(), after.end(), ui::ReplayMenuItem::SaveRecording), 0);
}

}  // namespace
}  // namespace tovek::client
