// A replay plays at the speed the player chose: a real join of the loopback
// server's match is recorded, then watched in the App on a manual clock
// whose frames take 15 ms, as a software-rendered window's do, and whose
// every reading costs 50 us, so ticks and the replay's work take time too.
// One second of that clock moves the replay on by half a second, one
// second or two, and plays every recorded tick of that stretch. The
// recording comes over real UDP, so its ticks are as far apart as the
// recording machine made them: the ticks expected are counted in the
// recording, not taken as 60 a second. On frames slower than the target
// the replay plays on: a device too slow for it is never told so by ending
// it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/presentation/content_install.hpp"
#include "client/frame/frame_state.hpp"
#include "client/frame/frame_time_controller.hpp"
#include "client/shell/output.hpp"
#include "watched_app.hpp"
#include "client/presentation/renderer_port.hpp"
#include "frontend/replay_menus.hpp"
#include "net/loopback/joining.hpp"
#include "net/replay_operation.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/session_record.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/ready_content.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "settings/settings.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

// The recorded ticks (inputs) whose times lie in (from, to].
std::uint64_t recorded_ticks(const net::SharedRecording& recording, sim::Duration from, sim::Duration to) {
    std::uint64_t n = 0;
    for (const net::ReplayEvent& e : recording->events) {
        const sim::Duration t = sim::Duration::from_nanos(e.time_ns);
        if (t <= from || t > to) continue;
        const auto op = net::decode_replay_operation(*e.bytes);
        if (op.ok() && std::holds_alternative<net::replay_op::Input>(*op)) ++n;
    }
    return n;
}

struct Played {
    std::optional<std::uint8_t> speed;  // the speed code the menus show
    sim::Duration wall;       // the clock's time measured, one second or just over
    sim::Duration replay;     // how far the replay's time moved
    std::uint64_t ticks = 0;  // recorded ticks replayed
    std::uint64_t recorded = 0;  // recorded ticks in the stretch of the recording played
    sim::Duration behind;        // what the clock gave up in the second measured
    sim::Duration behind_total;  // and since the replay opened
    sim::Duration clock_lead;    // how far the playback clock is past the latest event read
};

// The App over a session world whose manual clock frames move on by
// `frame_time` and whose every reading costs `reading_cost`.
struct ReplayViewer {
    tovek::test::SessionWorld world;
    CostlyClock costly;
    audio_layer::FakeAudio audio;
    window::FakeEventLoop loop;
    CapturedLines errors;
    WatchedRenderer renderer;
    std::optional<App> app;

    ReplayViewer(std::chrono::nanoseconds frame_time, std::chrono::nanoseconds reading_cost)
        : costly(world.clock, reading_cost), loop(&world.clock) {
        // The App reads the costly clock; frames move the manual clock under
        // it on by `frame_time`.
        renderer.clock = &world.clock;
        renderer.frame_time = frame_time;
        AppServices services = tovek::test::services_drawn_by(costly, errors, renderer);
        services.audio_host = audio.host();
        services.prepare_content = tovek::test::content_ready_at_once();
        settings::Settings settings = settings::Settings::built_in();
        settings.fullscreen = false;
        net::SessionEnvironment env = world.env();
        env.clock = &costly;
        app.emplace(AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), settings, CommandLine{},
                             {}, {}},
                    services);
    }
};

// Watches `recording` at the speed reached by `presses` steps from 1x and
// measures one second of the clock from the first idle step at that speed.
Played watch_one_second(const net::SharedRecording& recording, int presses, std::chrono::nanoseconds frame_time,
                        std::chrono::nanoseconds reading_cost) {
    ReplayViewer viewer(frame_time, reading_cost);
    App& app = *viewer.app;
    tovek::test::SessionWorld& world = viewer.world;
    bool opened = false;
    std::optional<os::MonotonicTime> from;
    sim::Duration start;
    std::uint64_t start_tick = 0;
    Played played;
    AppWatch watch(app, [&] {
        frontend::ReplayMenus& menus = app.replay_menus();
        if (!opened) {
            app.play_recording(recording);
            opened = true;
            return false;
        }
        if (!from) {
            if (!menus.active_playback() || !menus.speed() || app.session().playback().paused) return false;
            for (int i = 0; i < presses; ++i) menus.step_replay_speed(+1);
            for (int i = 0; i > presses; --i) menus.step_replay_speed(-1);
            played.speed = menus.speed();
            from = world.clock.now_monotonic();
            start = menus.position();
            start_tick = app.session().tick();
            played.behind = app.session().playback().behind;
            return false;
        }
        const auto now = world.clock.now_monotonic();
        if (now - *from < 1s) return false;
        played.wall = sim::Duration::from_nanos(static_cast<std::uint64_t>((now - *from).count()));
        played.replay = sim::saturating_sub(menus.position(), start);
        played.ticks = app.session().tick() - start_tick;
        played.recorded = recorded_ticks(recording, start, menus.position());
        played.behind_total = app.session().playback().behind;
        const net::PlaybackState& p = app.session().playback();
        if (p.clock) played.clock_lead = sim::saturating_sub(p.clock->position(now, !p.paused), p.position);
        played.behind = sim::saturating_sub(played.behind_total, played.behind);
        return true;
    });
    viewer.loop.set_iteration_limit(40'000);
    EXPECT_TRUE(viewer.loop.run_app(watch));
    EXPECT_TRUE(from.has_value()) << app.session().end_reason().value_or("");
    return played;
}

TEST(ReplaySpeed, ASecondOfTheClockPlaysHalfOneOrTwoSecondsOfTheReplay) {
    const net::SharedRecording recording = record_loopback_match(400);
    ASSERT_TRUE(recording);
    struct Row {
        const char* speed;
        int presses;  // Faster (+1) or Slower (-1) from 1x
        std::uint8_t code;
        double rate;
    };
    for (const Row row : {Row{"0.5x", -1, 0, 0.5}, Row{"1x", 0, 1, 1.0}, Row{"2x", 1, 2, 2.0}}) {
        const Played played = watch_one_second(recording, row.presses, 15'000'000ns, 50'000ns);
        ASSERT_EQ(played.speed, row.code) << row.speed;
        // The playback clock moves at the rate (a lost speed, 2x playing
        // at 1x, gave 0.77 s), and the ticks played are the recording's
        // own within two (the one being read at either end).
        EXPECT_NEAR(played.replay.as_seconds(), row.rate * played.wall.as_seconds(), 0.1) << row.speed;
        EXPECT_NEAR(static_cast<double>(played.ticks), static_cast<double>(played.recorded), 2.0) << row.speed;
        EXPECT_GT(played.recorded, static_cast<std::uint64_t>(20.0 * row.rate)) << row.speed;
        // Playing at its speed, it never reports being behind, nor on a
        // 240 Hz display's frames, where the clock is a tick or so ahead of
        // the next event between two steps.
        EXPECT_EQ(played.behind_total, sim::Duration{}) << row.speed;
        EXPECT_EQ(watch_one_second(recording, row.presses, 4'000'000ns, 50'000ns).behind_total, sim::Duration{})
            << row.speed;
    }
}

// Where every reading of the time costs a millisecond, a tick costs more
// than a tick's time and no speed can be kept. The replay then plays as
// fast as it can: its clock stays with the ticks played instead of running
// on past them, and what it gave up is counted.
TEST(ReplaySpeed, AReplayTheDeviceCannotKeepUpWithSaysHowFarBehindItIs) {
    const net::SharedRecording recording = record_loopback_match(400);
    ASSERT_TRUE(recording);
    struct Row {
        const char* speed;
        int presses;
        double rate;
    };
    for (const Row row : {Row{"1x", 0, 1.0}, Row{"2x", 1, 2.0}}) {
        const Played played = watch_one_second(recording, row.presses, 15'000'000ns, 1'000'000ns);
        // The clock moved on by the ticks played, not by the rate.
        EXPECT_NEAR(static_cast<double>(played.ticks), static_cast<double>(played.recorded), 2.0) << row.speed;
        EXPECT_LT(played.replay.as_seconds(), 0.5 * row.rate * played.wall.as_seconds()) << row.speed;
        EXPECT_LT(played.clock_lead.as_seconds(), 0.1) << row.speed;
        // What it could not play is reported as given up, including the
        // time it spent behind its recorded packets: what was played, what
        // was given up and the clock's lead add up to the time the speed
        // asked for (a clock reset on a packet wait lost 0.1 s at 1x).
        const double asked = row.rate * played.wall.as_seconds();
        const double accounted =
            played.replay.as_seconds() + played.behind.as_seconds() + played.clock_lead.as_seconds();
        EXPECT_NEAR(accounted, asked, 0.05)
            << row.speed << ": played " << played.replay.as_seconds() << " s, gave up "
            << played.behind.as_seconds() << " s";
    }
}

// A replay has no match to keep up with: on frames slower than the target
// the frame-time controller still lowers quality, effects and view distance,
// but once they are all at their floors the slow seconds that would end a
// live session ("this device cannot maintain the selected frame rate")
// leave the replay playing, finished and paused included.
TEST(ReplaySpeed, AReplayOnFramesSlowerThanTheTargetPlaysOnAndIsNotEnded) {
    // The player is on a team and alive: the replay's view follows it, so
    // its frames are judged.
    const net::SharedRecording recording = record_loopback_match(400, true);
    ASSERT_TRUE(recording);
    // Every frame takes 30 ms against the 16.7 ms of the default target.
    ReplayViewer viewer(30'000'000ns, 50'000ns);
    App& app = *viewer.app;
    const FrameTimeController& controller = app.frame_state().controller;
    bool opened = false;
    std::optional<os::MonotonicTime> at_floor;  // when the controller had nothing left to lower
    sim::Duration start;
    sim::Duration reached;
    bool seen_playing = false;
    std::optional<std::string> ended;
    AppWatch watch(app, [&] {
        if (!opened) {
            app.play_recording(recording);
            start = app.replay_menus().position();
            opened = true;
            return false;
        }
        const bool playing =
            app.session().record().replay_playing && app.session().state() == net::SessionPhase::Playing;
        if (!playing) {
            if (!seen_playing && !app.session().end_reason()) return false;  // still opening
            ended = app.session().end_reason().value_or("stopped");
            return true;
        }
        seen_playing = true;
        reached = app.replay_menus().position();
        const auto now = viewer.world.clock.now_monotonic();
        if (!at_floor && controller.exhausted) at_floor = now;
        // Fifteen seconds at the floor: more than the nine slow seconds
        // after which a live session is ended, and the first of them.
        return at_floor && now - *at_floor > 15s;
    });
    viewer.loop.set_iteration_limit(200'000);
    EXPECT_TRUE(viewer.loop.run_app(watch));
    EXPECT_EQ(ended, std::nullopt);
    ASSERT_TRUE(at_floor) << "quality " << controller.quality << " density " << controller.density;
    // It played to its end (and stands there, paused).
    EXPECT_GT(reached, start);
    EXPECT_TRUE(app.session().playback().paused);
    // The slow seconds did act on the picture.
    EXPECT_FLOAT_EQ(controller.quality, 0.5f);
    EXPECT_FLOAT_EQ(controller.density, 0.0f);
}

}  // namespace
}  // namespace tovek::client
