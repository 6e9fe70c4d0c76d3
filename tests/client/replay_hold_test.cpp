// A replay the device cannot keep up with, watched in the App: a real join
// of the loopback server's match is recorded, then played on a manual clock
// whose frames take 15 ms and whose every reading costs a millisecond, so
// the ticks cost more than their time and the playback clock is held back
// at what was played after most idle steps. What the replay presents never
// goes back in time, and once its session has ended nothing more is played
// or counted as behind, whatever its pause.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/presentation/content_install.hpp"
#include "client/shell/output.hpp"
#include "frontend/replay_menus.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/session_record.hpp"
#include "settings/settings.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/ready_content.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "watched_app.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

// The App playing a recording on the slow device, printing its
// once-a-second lines.
struct SlowReplay {
    tovek::test::SessionWorld world;
    CostlyClock costly{world.clock, 1ms};
    audio_layer::FakeAudio audio;
    window::FakeEventLoop loop{&world.clock};
    CapturedLines errors;
    WatchedRenderer renderer;
    std::optional<App> app;

    SlowReplay() {
        renderer.clock = &world.clock;
        renderer.frame_time = 15ms;
        AppServices services = tovek::test::services_drawn_by(costly, errors, renderer);
        services.audio_host = audio.host();
        services.prepare_content = tovek::test::content_ready_at_once();
        settings::Settings settings = settings::Settings::built_in();
        settings.fullscreen = false;
        CommandLine options;
        options.diagnostics = true;
        net::SessionEnvironment env = world.env();
        env.clock = &costly;
        app.emplace(AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), settings, options, {}, {}},
                    services);
    }
    // Opens `recording`, then runs `step` after each idle step from the
    // first one that plays it, until `step` answers true.
    void watch(const net::SharedRecording& recording, const std::function<bool()>& step) {
        bool opened = false, playing = false;
        AppWatch watch(*app, [&] {
            frontend::ReplayMenus& menus = app->replay_menus();
            if (!opened) {
                app->play_recording(recording);
                opened = true;
                return false;
            }
            if (!playing && (!menus.active_playback() || !menus.speed() || app->session().playback().paused)) {
                return false;
            }
            playing = true;
            return step();
        });
        loop.set_iteration_limit(40'000);
        EXPECT_TRUE(loop.run_app(watch));
        EXPECT_TRUE(playing) << app->session().end_reason().value_or("");
    }
    os::MonotonicTime now() const { return world.clock.now_monotonic(); }
};

TEST(ReplayHold, WhatAReplayPresentsNeverGoesBackWhileItsClockIsHeld) {
    const net::SharedRecording recording = record_loopback_match(400);
    ASSERT_TRUE(recording);
    SlowReplay t;
    std::vector<os::MonotonicTime> presented;
    bool sampling = false;
    const auto sample = [&] {
        if (sampling) presented.push_back(t.app->presentation_now());
    };
    // In the frames, and after the idle steps that held the clock.
    t.renderer.on_frame = [&](const FrameInputs&, const draw2d::InterfaceGeometry&) { sample(); };
    std::optional<os::MonotonicTime> from;
    t.watch(recording, [&] {
        if (!from) from = t.now();
        sampling = true;
        sample();
        return t.now() - *from >= 3s;
    });
    // The clock was held: the device played less than its clock asked.
    EXPECT_GT(t.app->session().playback().behind, sim::Duration{});
    ASSERT_GT(presented.size(), 20u);
    std::size_t backs = 0;
    std::chrono::nanoseconds largest{0};
    for (std::size_t i = 1; i < presented.size(); ++i) {
        if (presented[i] >= presented[i - 1]) continue;
        ++backs;
        largest = std::max(largest, presented[i - 1] - presented[i]);
    }
    EXPECT_EQ(backs, 0u) << "of " << presented.size() << ", the largest by " << largest.count() << " ns";
}

// The fields of a replay_stats line that say what was played and what was
// given up.
std::string played_fields(const std::string& line) {
    static const std::regex fields(" (tick=\\d+ position_us=\\d+) .* (behind_ms=\\d+)$");
    std::smatch m;
    return std::regex_search(line, m, fields) ? m[1].str() + " " + m[2].str() : "unreadable: " + line;
}

// Ended as the frame-rate verdict ended one in play: while it ran, paused at
// its end, or paused and then resumed by the player.
TEST(ReplayHold, AnEndedReplayPrintsItsPlaybackStandingStill) {
    const net::SharedRecording recording = record_loopback_match(120);
    ASSERT_TRUE(recording);
    enum class End { Running, PausedAtTheEnd, ResumedAfterTheEnd };
    for (const End end : {End::Running, End::PausedAtTheEnd, End::ResumedAfterTheEnd}) {
        SCOPED_TRACE(static_cast<int>(end));
        SlowReplay t;
        std::optional<os::MonotonicTime> ended;
        std::size_t lines_before = 0;
        t.watch(recording, [&] {
            frontend::ReplayMenus& menus = t.app->replay_menus();
            if (!ended) {
                if (end == End::PausedAtTheEnd ? !menus.complete() : menus.position() < sim::Duration::from_seconds(0.5)) {
                    return false;
                }
                if (end == End::ResumedAfterTheEnd) menus.toggle_replay_pause();
                t.app->session().disconnect_with_message("this device cannot maintain the selected frame rate");
                if (end == End::ResumedAfterTheEnd) menus.toggle_replay_pause();
                ended = t.now();
                lines_before = t.errors.lines.size();
                return false;
            }
            return t.now() - *ended >= 3s;
        });
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(t.app->session().record().replay_playing);
        std::vector<std::string> played;
        for (std::size_t i = lines_before; i < t.errors.lines.size(); ++i) {
            if (t.errors.lines[i].starts_with("replay_stats ")) played.push_back(played_fields(t.errors.lines[i]));
        }
        ASSERT_GE(played.size(), 2u);
        for (const std::string& line : played) EXPECT_EQ(line, played.front());
    }
}

}  // namespace
}  // namespace tovek::client
