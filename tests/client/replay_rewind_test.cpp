// Going back in a replay: a real join of the loopback server's match is
// recorded and watched in the App; the player goes back ten seconds, and
// while the recording is opened again and played forward to that point the
// joining screen says it is rewinding instead of the HUD; then the HUD is
// back, and the replay goes on at the speed and in the pause state it had.

#include <gtest/gtest.h>

#include <optional>

#include "../ui/geometry_trace.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "client/shell/output.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_fixture.hpp"
#include "net/session/session_record.hpp"
#include "settings/settings.hpp"
#include "support/client/drawn_services.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "watched_app.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client::replay_rewind_test {
namespace {

struct Lines final : net::LineSink {
    void write_line(std::string_view) override {}
};

// What one frame showed, and where the seek stood as it was composed.
struct Shown {
    bool seeking = false;        // a seek target is set, or the recording is being opened again
    bool reopening = false;      // the rewind re-opens the recording
    bool rewinding_title = false;
    bool rewinding_progress = false;
    bool hud = false;
};

TEST(ReplayRewind, TheJoiningScreenRewindsUntilTheSeekEndsThenTheHudIsBack) {
    const net::SharedRecording recording = record_loopback_match(1200);
    ASSERT_TRUE(recording);

    tovek::test::SessionWorld world;
    audio_layer::FakeAudio audio;
    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    Lines asset_lines;
    App* watched = nullptr;
    std::vector<Shown> frames;
    WatchedRenderer renderer;
    renderer.clock = &world.clock;
    renderer.on_frame = [&](const FrameInputs&, const draw2d::InterfaceGeometry& interface) {
        frontend::ReplayMenus& menus = watched->replay_menus();
        Shown s;
        s.seeking = menus.seeking();
        s.reopening = menus.rewind_pending();
        const auto drawn = ui::testing::texts(interface);
        s.rewinding_title = ui::testing::find_text(drawn, "REWINDING REPLAY") != nullptr;
        s.rewinding_progress = ui::testing::find_text(drawn, "Rewinding\xE2\x80\xA6") != nullptr;
        // The HUD of the recorded player, who has no team, says so.
        s.hud = ui::testing::find_text(drawn, "UNASSIGNED") != nullptr;
        frames.push_back(std::move(s));
    };
    AppServices services = tovek::test::services_drawn_by(world.clock, errors, renderer);
    services.audio_host = audio.host();
    services.prepare_content =
        presentation_preparation_factory(os::system_clock(), world::loading_ledger(), asset_lines);
    settings::Settings settings = settings::Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{*net::ClientSession::offline(world.env()), std::make_shared<NativeText>(), settings, CommandLine{},
                     {}, {}},
            services);
    watched = &app;

    enum class Stage { Open, Watch, Rewind, After } stage = Stage::Open;
    std::size_t seek_from = 0, seek_to = 0;
    std::optional<sim::Duration> target;
    sim::Duration reached;
    AppWatch watch(app, [&] {
        frontend::ReplayMenus& menus = app.replay_menus();
        switch (stage) {
            case Stage::Open:
                app.play_recording(recording);
                stage = Stage::Watch;
                return false;
            case Stage::Watch:
                // Watched past 13 seconds, going back ten seconds plays the
                // re-opened recording forward for three.
                if (!menus.active_playback() || menus.position() < sim::Duration::from_seconds(13.0)) return false;
                target = menus.replay_back_target();
                seek_from = frames.size();
                app.window_event(loop, {}, key_input(window::KeyCode::PageUp, true));
                app.window_event(loop, {}, key_input(window::KeyCode::PageUp, false));
                stage = Stage::Rewind;
                return false;
            case Stage::Rewind:
                if (menus.seeking()) return false;
                seek_to = frames.size();
                reached = menus.position();
                stage = Stage::After;
                return false;
            case Stage::After: return frames.size() > seek_to;
        }
        return true;
    });
    loop.set_iteration_limit(40'000);
    ASSERT_TRUE(loop.run_app(watch));
    ASSERT_EQ(stage, Stage::After) << app.session().end_reason().value_or("");
    ASSERT_TRUE(target.has_value());
    EXPECT_GE(reached, *target);
    EXPECT_LT(reached, sim::saturating_add(*target, sim::Duration::from_seconds(1.0)));

    // Before the key the HUD is drawn, not the joining screen.
    ASSERT_GT(seek_from, 0u);
    EXPECT_TRUE(frames[seek_from - 1].hud);
    EXPECT_FALSE(frames[seek_from - 1].rewinding_title);
    // Every frame of the seek, while the recording is opened again and once
    // its view is back until the seek's end is shown, is the joining
    // screen saying it rewinds.
    int reopening = 0, reopened = 0;
    for (std::size_t i = seek_from; i < seek_to; ++i) {
        const Shown& f = frames[i];
        EXPECT_TRUE(f.seeking) << "frame " << i;
        EXPECT_TRUE(f.rewinding_title) << "frame " << i;
        EXPECT_TRUE(f.rewinding_progress) << "frame " << i;
        EXPECT_FALSE(f.hud) << "frame " << i;
        (f.reopening ? reopening : reopened) += 1;
    }
    EXPECT_GT(reopening, 0);
    EXPECT_GT(reopened, 0);
    // Then the HUD is back.
    ASSERT_LT(seek_to, frames.size());
    EXPECT_FALSE(frames[seek_to].seeking);
    EXPECT_TRUE(frames[seek_to].hud);
    EXPECT_FALSE(frames[seek_to].rewinding_title);
}

// Going back keeps how the player was watching: at double and at half
// speed, running and paused, the replay goes on at that speed, in that
// state, once the re-opened recording has been played forward to the
// target. The keys are the player's: the arrows step the speed, Space
// pauses, PageUp goes back.
TEST(ReplayRewind, GoingBackKeepsTheSpeedAndThePause) {
    const net::SharedRecording recording = record_loopback_match(1200);
    ASSERT_TRUE(recording);
    struct Row {
        const char* name;
        window::KeyCode step;  // ArrowRight faster, ArrowLeft slower
        std::uint8_t speed;
        bool paused;
    };
    const Row rows[] = {
        {"2x running", window::KeyCode::ArrowRight, net::replay_speed_double, false},
        {"2x paused", window::KeyCode::ArrowRight, net::replay_speed_double, true},
        {"0.5x running", window::KeyCode::ArrowLeft, net::replay_speed_half, false},
        {"0.5x paused", window::KeyCode::ArrowLeft, net::replay_speed_half, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tovek::test::SessionWorld world;
        audio_layer::FakeAudio audio;
        window::FakeEventLoop loop(&world.clock);
        CapturedLines errors;
        Lines asset_lines;
        WatchedRenderer renderer;
        renderer.clock = &world.clock;
        AppServices services = tovek::test::services_drawn_by(world.clock, errors, renderer);
        services.audio_host = audio.host();
        services.prepare_content =
            presentation_preparation_factory(os::system_clock(), world::loading_ledger(), asset_lines);
        settings::Settings settings = settings::Settings::built_in();
        settings.fullscreen = false;
        App app(AppParts{*net::ClientSession::offline(world.env()), std::make_shared<NativeText>(), settings,
                         CommandLine{}, {}, {}},
                services);
        const auto press = [&](window::KeyCode key) {
            app.window_event(loop, {}, key_input(key, true));
            app.window_event(loop, {}, key_input(key, false));
        };

        enum class Stage { Open, Watch, Rewind, After } stage = Stage::Open;
        std::optional<std::uint8_t> before, after;
        bool paused_before = false, paused_after = false;
        std::optional<float> fraction_after;
        sim::Duration reached, later;
        std::optional<os::MonotonicTime> reached_at;
        std::chrono::nanoseconds wall{0};
        AppWatch watch(app, [&] {
            frontend::ReplayMenus& menus = app.replay_menus();
            switch (stage) {
                case Stage::Open:
                    app.play_recording(recording);
                    stage = Stage::Watch;
                    return false;
                case Stage::Watch:
                    if (!menus.active_playback() || !menus.speed()) return false;
                    if (menus.speed() != row.speed) {
                        press(row.step);
                        return false;
                    }
                    if (menus.position() < sim::Duration::from_seconds(13.0)) return false;
                    if (row.paused && !app.session().playback().paused) {
                        press(window::KeyCode::Space);
                        return false;
                    }
                    before = menus.speed();
                    paused_before = app.session().playback().paused;
                    press(window::KeyCode::PageUp);
                    stage = Stage::Rewind;
                    return false;
                case Stage::Rewind:
                    if (menus.seeking()) return false;
                    after = menus.speed();
                    paused_after = app.session().playback().paused;
                    fraction_after = menus.replay_fraction();
                    reached = menus.position();
                    reached_at = world.clock.now_monotonic();
                    stage = Stage::After;
                    return false;
                case Stage::After:
                    // Two seconds of the clock on, the playback has moved at
                    // its speed, or stood still while paused.
                    later = menus.position();
                    wall = world.clock.now_monotonic() - *reached_at;
                    return wall >= std::chrono::seconds(2);
            }
            return true;
        });
        loop.set_iteration_limit(40'000);
        ASSERT_TRUE(loop.run_app(watch));
        ASSERT_EQ(stage, Stage::After) << app.session().end_reason().value_or("");
        EXPECT_EQ(before, row.speed);
        EXPECT_EQ(paused_before, row.paused);
        EXPECT_EQ(after, row.speed);
        EXPECT_EQ(paused_after, row.paused);
        EXPECT_EQ(fraction_after, row.paused ? std::optional(1.0f) : std::nullopt);
        const double factor = net::replay_speed_factor(row.speed);
        const double moved = sim::saturating_sub(later, reached).as_seconds();
        const double seconds = std::chrono::duration<double>(wall).count();
        EXPECT_NEAR(moved, row.paused ? 0.0 : factor * seconds, 0.2) << "in " << seconds << " s";
    }
}

}  // namespace
}  // namespace tovek::client::replay_rewind_test
