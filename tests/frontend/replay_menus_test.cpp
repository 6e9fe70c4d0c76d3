// The replay menus over real sessions: playback opened from a recording,
// the two skips, speed, pause and the status line; recordings stopped,
// kept, saved through the file worker, and the prompt that keeps an
// unsaved one from being lost when leaving or arming.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "frontend/replay_menus.hpp"
#include "net/replay_support.hpp"
#include "net/session/session_fixture.hpp"
#include "support/ui/fake_ports.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::Screen;

sim::Duration secs(double s) { return sim::Duration::from_seconds(s); }

class Host final : public ReplayMenusHost {
public:
    tovek::test::SessionWorld w;
    std::unique_ptr<world::LoadingLedger> ledger = net::test::fixed_ledger();
    std::optional<net::ClientSession> current;
    ReplayFileWork work{*ledger, w.clock, [](std::string_view) {}};
    ui::testing::UiFixture ui;
    fs::path profile;
    bool presented = false;
    bool exiting_now = false;
    int exits = 0;
    std::vector<std::string> installs;
    // Every session replacement (its reason) and view reset, in order.
    std::vector<std::string> changes;
    std::vector<float> speeds;
    std::vector<bool> activity;
    int voices_stopped = 0;
    std::vector<std::string> errors;

    Host() { current.emplace(w.offline()); }

    net::ClientSession& session() override { return *current; }
    ReplayFileWork& file_work() override { return work; }
    ui::AppContext interface() override { return ui.app(); }
    void install_session(net::ClientSession s, std::string reason) override {
        installs.push_back(reason);
        changes.push_back(reason);
        current.emplace(std::move(s));
    }
    void reset_session_view() override {
        presented = false;
        changes.emplace_back("reset");
    }
    std::optional<std::string> apply_client_mod_policy(net::ClientSession&) override { return std::nullopt; }
    void clear_join_state() override {}
    void restart_tick_clock() override {}
    float tick_clock_fraction() const override { return 0.25f; }
    bool view_presented() const override { return presented; }
    void clear_presented_view() override { presented = false; }
    void sync_view_subject() override {}
    void clear_skipped_view_state() override {}
    void show_joining() override { ui.state.screen = Screen::Game; }
    void show_front_home() override { ui.state.screen = Screen::Game; }
    void mixer_set_active(bool active) override { activity.push_back(active); }
    void mixer_stop_all_voices() override { ++voices_stopped; }
    void mixer_playback_speed(float speed) override { speeds.push_back(speed); }
    std::optional<fs::path> profile_dir() const override { return profile; }
    std::uint64_t unix_seconds() const override { return 1'700'000'000; }
    os::MonotonicTime now() const override { return w.clock.now_monotonic(); }
    void begin_exit() override {
        ++exits;
        exiting_now = true;
    }
    bool exiting() const override { return exiting_now; }
    void error_line(std::string_view line) override { errors.emplace_back(line); }

    net::SessionRecord& record() { return current->record(); }
};

class ReplayMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.profile = fs::temp_directory_path() / ("tovek-replay-menus-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(h.profile);
        fs::create_directories(h.profile);
    }
    void TearDown() override { fs::remove_all(h.profile); }

    net::SharedRecording playable() {
        auto recording = net::test::sample_session().build(*h.ledger);
        std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
        return recording;
    }

    // A replay that has finished its bootstrap, its clock anchored now, at
    // `position` of a recording `length` long, its first frame shown.
    void opened_at(double position, double length = 60.0) {
        ASSERT_EQ(m.start_replay_playback(playable(), ReplaySeek{}), std::nullopt);
        stage(position, length);
        h.presented = true;
        m.on_replay_view_ready();
    }
    void stage(double position, double length) {
        auto& r = h.record();
        r.state = net::SessionPhase::Playing;
        r.session = 4242;
        r.state_tick = 1;
        r.state_ready = true;
        r.content_installed = true;
        auto& p = r.playback;
        p.clock->bootstrapping = false;
        p.clock->timer.anchor = h.now();
        p.clock->timer.base = secs(position);
        p.position = secs(position);
        p.end = secs(length);
    }

    // A recorder on a joining session that holds committed events.
    void recording_session(bool commit) {
        auto& r = h.record();
        r.state = net::SessionPhase::Connecting;
        r.native_presentation = true;
        r.verified_manifest = net::Digest{9};
        ASSERT_TRUE(h.current->start_recording().ok());
        if (commit) r.recorder->mark_bootstrap();
    }
    void kept_capture() {
        recording_session(true);
        m.stop_recording();
        ASSERT_TRUE(m.has_kept_capture());
        h.record().state = net::SessionPhase::Idle;
    }

    // Saves the kept capture under `path` as the save screen does.
    void save_as(const fs::path& path) {
        m.begin_replay_save();
        ASSERT_EQ(h.ui.state.screen, Screen::ReplaySave);
        h.ui.state.edit.set_text(path.string());
        m.submit_replay_file_name();
        m.apply_replay_work_result(until_event());
        ASSERT_EQ(m.message(), "Replay saved.");
        ASSERT_TRUE(fs::is_regular_file(path));
    }

    ReplayWorkEvent until_event() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            ReplayWorkEvent e = h.work.step(1ms);
            if (e.kind != ReplayWorkEvent::Kind::Nothing) return e;
            std::this_thread::sleep_for(200us);
        }
        ADD_FAILURE() << "no replay work event";
        return {};
    }

    Host h;
    ReplayMenus m{h};
};

TEST_F(ReplayMenusTest, OpeningWaitsFrozenForTheFirstFrameThenPlays) {
    ASSERT_EQ(m.start_replay_playback(playable(), ReplaySeek{}), std::nullopt);
    EXPECT_EQ(h.installs, std::vector<std::string>{"opening replay"});
    EXPECT_TRUE(m.replay());
    EXPECT_TRUE(h.record().playback.paused);
    EXPECT_EQ(m.replay_status_text(), "Preparing replay…");
    stage(4.0, 60.0);
    h.presented = true;
    m.on_replay_view_ready();
    EXPECT_FALSE(h.record().playback.paused);
    EXPECT_EQ(m.replay_status_text(), "Playback • 0:04 / 1:00");
    // Where it opened is as far back as it goes.
    EXPECT_EQ(m.replay_back_target(), std::nullopt);
    h.record().playback.position = secs(9.0);
    EXPECT_EQ(m.replay_back_target(), secs(4.0));

    // Stopping goes back to an offline session on the Replays screen.
    m.stop_replay();
    EXPECT_FALSE(m.replay());
    EXPECT_EQ(h.installs.back(), "replay stopped");
    EXPECT_EQ(h.ui.state.screen, Screen::Replays);
    // Each replacement is followed by the view's reset, never preceded.
    EXPECT_EQ(h.changes, (std::vector<std::string>{"opening replay", "reset", "replay stopped", "reset"}));
}

TEST_F(ReplayMenusTest, ARefusedRecordingLeavesTheSessionAndSaysWhy) {
    auto incomplete = net::test::sample_session().build(*h.ledger);
    EXPECT_EQ(m.start_replay_playback(incomplete, ReplaySeek{}), "recording has no complete session bootstrap");
    EXPECT_TRUE(h.installs.empty());
    EXPECT_EQ(m.message(), "Could not open replay: recording has no complete session bootstrap");
    EXPECT_EQ(h.ui.state.screen, Screen::Replays);
}

TEST_F(ReplayMenusTest, BackTenSecondsReopensAndSeeksToItsTarget) {
    struct Row {
        double opened, position;
        std::optional<double> target;  // none: nothing happens
    };
    const Row rows[] = {
        {0.0, 12.5, 2.5},     // the Part's example
        {0.0, 6.0, 0.0},      // never before the start
        {3.0, 6.0, 3.0},      // never before where playback was opened
        {25.0, 40.0, 30.0},   // above that floor, the full 10 seconds
        {3.0, 3.0, std::nullopt},  // not yet moved past its opening
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        Host fresh;
        fresh.profile = h.profile;
        ReplayMenus menus(fresh);
        auto recording = playable();
        ASSERT_EQ(menus.start_replay_playback(recording, ReplaySeek{}), std::nullopt);
        auto& r = fresh.record();
        r.state = net::SessionPhase::Playing;
        r.session = 4242;
        r.playback.clock->bootstrapping = false;
        r.playback.clock->timer.anchor = fresh.now();
        r.playback.position = secs(row.opened);
        r.playback.end = secs(60.0);
        fresh.presented = true;
        menus.on_replay_view_ready();
        // Paused at double speed before going back.
        menus.step_replay_speed(+1);
        menus.toggle_replay_pause();
        ASSERT_EQ(menus.speed(), net::replay_speed_double);
        fresh.record().playback.position = secs(row.position);
        const std::size_t installs = fresh.installs.size();
        // What the menus offer the item on.
        EXPECT_EQ(menus.replay_back_target(), row.target ? std::optional(secs(*row.target)) : std::nullopt);

        menus.replay_back_ten_seconds();
        if (!row.target) {
            EXPECT_EQ(fresh.installs.size(), installs);
            EXPECT_FALSE(menus.seek().target);
            continue;
        }
        ASSERT_EQ(fresh.installs.size(), installs + 1);
        EXPECT_EQ(menus.seek().target, secs(*row.target));
        EXPECT_TRUE(menus.seek().paused_before);
        EXPECT_EQ(menus.seek().speed_before, net::replay_speed_double);
        EXPECT_TRUE(menus.replay_catching_up());
        EXPECT_EQ(menus.replay_status_text(), "Preparing replay…");
    }
}

TEST_F(ReplayMenusTest, ACaughtUpSeekEndsPausedAtItsSpeedShowingWholeTicks) {
    ReplaySeek seek;
    seek.target = secs(2.5);
    seek.paused_before = true;
    seek.speed_before = net::replay_speed_double;
    ASSERT_EQ(m.start_replay_playback(playable(), seek), std::nullopt);
    // Re-opened, the jump waits for the view: the rewind is pending.
    EXPECT_TRUE(m.rewind_pending());
    EXPECT_FALSE(m.seek_pending());
    stage(1.0, 60.0);
    h.presented = true;
    m.on_replay_view_ready();  // the seek runs: a skip towards 2.5 s
    EXPECT_EQ(h.record().playback.seek_target, secs(2.5));
    EXPECT_EQ(m.replay_status_text(), "Preparing replay…");
    EXPECT_FALSE(m.rewind_pending());
    EXPECT_TRUE(m.seek_pending());

    // The session reached the target: the next tick's upkeep ends the
    // seek's reading, the next frame finishes it.
    h.record().playback.seek_target.reset();
    h.record().playback.position = secs(2.5);
    m.after_replay_tick();
    EXPECT_EQ(m.seek().phase, ReplaySeek::Phase::Done);
    EXPECT_FALSE(m.seek_pending());
    EXPECT_FALSE(h.presented);
    h.presented = true;
    m.on_replay_view_ready();
    EXPECT_FALSE(m.seek().target);
    EXPECT_TRUE(h.record().playback.paused);
    EXPECT_EQ(m.speed(), net::replay_speed_double);
    EXPECT_EQ(h.speeds.back(), 2.0f);
    EXPECT_EQ(m.replay_fraction(), 1.0f);
    EXPECT_EQ(m.replay_status_text(), "Paused • 0:02 / 1:00");
}

TEST_F(ReplayMenusTest, SpeedCyclesBothWaysAndWaitsForTheClock) {
    ASSERT_EQ(m.start_replay_playback(playable(), ReplaySeek{}), std::nullopt);
    m.on_replay_view_ready();
    // Before the clock has started nothing changes; normal speed is published.
    m.step_replay_speed(+1);
    EXPECT_EQ(m.speed(), std::nullopt);
    EXPECT_EQ(h.speeds, std::vector<float>{1.0f});

    stage(0.0, 60.0);
    struct Step {
        int direction;
        std::uint8_t speed;
        float published;
    };
    const Step steps[] = {{+1, 2, 2.0f}, {+1, 0, 0.5f}, {-1, 2, 2.0f}, {-1, 1, 1.0f}, {-1, 0, 0.5f}};
    for (const Step& s : steps) {
        m.step_replay_speed(s.direction);
        EXPECT_EQ(m.speed(), s.speed);
        EXPECT_EQ(h.speeds.back(), s.published);
    }
}

TEST_F(ReplayMenusTest, PauseHoldsTheFractionAndForwardSkipsCatchUp) {
    opened_at(5.0);
    m.toggle_replay_pause();
    ASSERT_TRUE(h.record().playback.paused);
    ASSERT_TRUE(m.replay_fraction());
    EXPECT_GE(*m.replay_fraction(), 0.0f);
    EXPECT_LE(*m.replay_fraction(), 1.0f);
    EXPECT_EQ(h.activity.back(), false);
    m.toggle_replay_pause();
    EXPECT_FALSE(m.replay_fraction());
    EXPECT_EQ(h.activity.back(), true);

    m.replay_forward_ten_seconds();
    EXPECT_EQ(h.record().playback.seek_target, secs(15.0));
    EXPECT_TRUE(m.replay_catching_up());
    EXPECT_EQ(h.activity.back(), false);
    EXPECT_EQ(m.replay_status_text(), "Advancing • 0:05 / 1:00");
    // Once the session is there, effects and sound come back.
    h.record().playback.seek_target.reset();
    m.after_ticks();
    EXPECT_FALSE(m.replay_catching_up());
    EXPECT_EQ(h.activity.back(), true);

    // At the end: complete, and forward does nothing.
    h.record().playback.clock->cursor = h.record().playback.clock->recording->events.size();
    EXPECT_EQ(m.replay_status_text().substr(0, 17), "Playback complete");
    m.replay_forward_ten_seconds();
    EXPECT_FALSE(h.record().playback.seek_target);
}

TEST_F(ReplayMenusTest, StoppingAnEmptyRecorderKeepsNothingAndSaysNothing) {
    recording_session(false);
    m.stop_recording();
    EXPECT_FALSE(h.current->recording());
    EXPECT_FALSE(m.has_kept_capture());
    EXPECT_EQ(m.message(), std::nullopt);
    EXPECT_FALSE(m.unsaved_recording());

    Host other;
    ReplayMenus kept(other);
    auto& r = other.record();
    r.state = net::SessionPhase::Connecting;
    r.native_presentation = true;
    r.verified_manifest = net::Digest{9};
    ASSERT_TRUE(other.current->start_recording().ok());
    r.recorder->mark_bootstrap();
    kept.stop_recording();
    EXPECT_TRUE(kept.has_kept_capture());
    EXPECT_TRUE(kept.unsaved_recording());
    EXPECT_EQ(kept.message(), "Recording stopped. Save it in Replays.");
    EXPECT_EQ(kept.replay_status_text(), "Recording stopped. Save it in Replays.");
}

TEST_F(ReplayMenusTest, SavingOffersTheDefaultPathAndWritesTheKeptCapture) {
    kept_capture();
    m.begin_replay_save();
    EXPECT_EQ(h.ui.state.screen, Screen::ReplaySave);
    const fs::path expected = h.profile / "replays" / "tovek-1700000000.treplay";
    EXPECT_EQ(h.ui.state.edit.text, expected.string());

    // Checks of the typed name come first.
    h.ui.state.edit.set_text("relative.treplay");
    m.submit_replay_file_name();
    EXPECT_EQ(m.message(), "Enter the full path to the replay file.");

    h.ui.state.edit.set_text(expected.string());
    m.submit_replay_file_name();
    EXPECT_TRUE(h.work.has_job());
    m.apply_replay_work_result(until_event());
    EXPECT_EQ(m.message(), "Replay saved.");
    EXPECT_FALSE(m.unsaved_recording());
    EXPECT_TRUE(fs::is_regular_file(expected));

    // The saved capture is kept and arming needs no prompt now.
    m.record_menu_action();
    EXPECT_TRUE(m.record_next_join());
    EXPECT_EQ(m.message(), "The next join will be recorded.");
    EXPECT_EQ(m.replay_status_text(), "The next join will be recorded.");

    // Opening a file offers the last path and clears the armed recording.
    h.ui.state.screen = Screen::Replays;
    m.show_replay_open();
    EXPECT_EQ(h.ui.state.screen, Screen::ReplayOpen);
    EXPECT_EQ(h.ui.state.edit.text, expected.string());
    const fs::path match = h.profile / "match.treplay";
    const auto image = net::test::write_whole(playable(), *h.ledger);
    std::ofstream(match, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    h.ui.state.edit.set_text(match.string());
    m.submit_replay_file_name();
    m.apply_replay_work_result(until_event());
    EXPECT_TRUE(m.replay());
    EXPECT_FALSE(m.record_next_join());
}

// Back on the Replays screen after "Stop playback", the status line says a
// kept recording is ready to save, and still does once it was saved: it can
// be saved again, though nothing is lost by quitting any more.
TEST_F(ReplayMenusTest, AfterStopPlaybackAKeptRecordingIsReadyToSaveEvenOnceSaved) {
    kept_capture();
    opened_at(4.0);
    m.stop_replay();
    ASSERT_EQ(h.ui.state.screen, Screen::Replays);
    EXPECT_EQ(m.replay_status_text(), "Recording ready to save.");

    save_as(h.profile / "kept.treplay");
    opened_at(4.0);
    m.stop_replay();
    EXPECT_TRUE(m.has_kept_capture());  // still there to be saved again
    EXPECT_FALSE(m.unsaved_recording());
    EXPECT_EQ(m.replay_status_text(), "Recording ready to save.");
}

// Without a replay the status line gives the menu notice first, then the
// replay message, then what the recording is doing: running, armed for the
// next join (once an open that was started is cancelled, the arming message
// is gone but the arming stays), or nothing yet.
TEST_F(ReplayMenusTest, TheStatusLineWithoutAReplayTellsTheRecordingState) {
    EXPECT_EQ(m.replay_status_text(), "Record a server session, then save it locally.");

    h.ui.state.screen = Screen::Replays;
    m.toggle_record_next_join();
    EXPECT_EQ(m.replay_status_text(), "The next join will be recorded.");
    h.ui.state.hint_text = "Wait for the replay file operation to finish.";
    EXPECT_EQ(m.replay_status_text(), "Wait for the replay file operation to finish.");
    h.ui.state.hint_text.clear();

    m.show_replay_open();
    ASSERT_EQ(h.ui.state.screen, Screen::ReplayOpen);
    h.ui.state.edit.set_text((h.profile / "elsewhere.treplay").string());
    m.submit_replay_file_name();
    ASSERT_TRUE(h.work.has_job());
    EXPECT_EQ(m.replay_status_text(), "Reading replay\u2026");
    m.leave_replay_screens();
    ASSERT_FALSE(h.work.has_job());
    ASSERT_TRUE(m.record_next_join());
    EXPECT_EQ(m.replay_status_text(), "Recording will start when you next join a server.");

    m.toggle_record_next_join();
    EXPECT_EQ(m.replay_status_text(), "Record a server session, then save it locally.");

    recording_session(true);
    EXPECT_EQ(m.replay_status_text(), "Recording this session.");
}

TEST_F(ReplayMenusTest, QuittingWithAnUnsavedRecordingAsksFirst) {
    kept_capture();
    h.ui.state.screen = Screen::Menu;
    h.ui.state.menu_selection = 1;
    h.ui.shell.captured = true;

    // Cancel: back to the menu as it was.
    m.quit_or_confirm_recording();
    EXPECT_EQ(h.exits, 0);
    EXPECT_EQ(h.ui.state.screen, Screen::RecordingConfirm);
    EXPECT_EQ(h.ui.state.menu_selection, 2u);
    m.answer_recording_confirm(2);
    EXPECT_EQ(h.ui.state.screen, Screen::Menu);
    EXPECT_EQ(h.ui.state.menu_selection, 1u);
    EXPECT_FALSE(m.confirm());

    // Save: the save screen, then leaving once "Replay saved." arrives.
    m.quit_or_confirm_recording();
    m.answer_recording_confirm(0);
    EXPECT_EQ(h.ui.state.screen, Screen::ReplaySave);
    m.submit_replay_file_name();
    ASSERT_TRUE(m.confirm());
    EXPECT_EQ(m.confirm()->state, RecordingConfirm::State::Saving);
    m.apply_replay_work_result(until_event());
    EXPECT_EQ(m.message(), "Replay saved.");
    m.complete_prompted_save();
    EXPECT_EQ(h.exits, 1);
}

TEST_F(ReplayMenusTest, AFailedPromptedSaveAsksAgainAndDiscardLeaves) {
    kept_capture();
    const fs::path taken = h.profile / "taken.treplay";
    std::ofstream(taken) << "x";
    m.quit_or_confirm_recording();
    m.answer_recording_confirm(0);
    h.ui.state.edit.set_text(taken.string());
    m.submit_replay_file_name();
    m.apply_replay_work_result(until_event());
    EXPECT_EQ(m.message(), "Replay file already exists. Choose another filename.");
    ASSERT_TRUE(m.confirm());
    EXPECT_EQ(m.confirm()->state, RecordingConfirm::State::Asking);
    m.complete_prompted_save();
    EXPECT_EQ(h.exits, 0);

    m.answer_recording_confirm(1);
    EXPECT_EQ(h.exits, 1);
    EXPECT_FALSE(m.has_kept_capture());
    EXPECT_FALSE(m.unsaved_recording());
}

TEST_F(ReplayMenusTest, ArmingOverAnUnsavedCaptureAsksAndOpeningNeedsNoSession) {
    kept_capture();
    h.ui.state.screen = Screen::Replays;
    m.record_menu_action();
    EXPECT_FALSE(m.record_next_join());
    EXPECT_EQ(h.ui.state.screen, Screen::RecordingConfirm);
    m.answer_recording_confirm(1);  // discard, then arm
    EXPECT_TRUE(m.record_next_join());
    EXPECT_EQ(h.ui.state.screen, Screen::Replays);

    h.record().state = net::SessionPhase::Playing;
    m.show_replay_open();
    EXPECT_EQ(m.message(), "Leave the server before opening a replay.");
    EXPECT_EQ(h.ui.state.screen, Screen::Replays);
}

// The loading memory all taken while `record` runs: the recorder's next
// event finds no room and the recorder stops itself.
void with_memory_exhausted(const std::function<void()>& record) {
    world::LoadingLedger& ledger = world::loading_ledger();
    ASSERT_TRUE(ledger.refresh().ok());
    const world::LoadingLedger::State state = ledger.state();
    ASSERT_GE(state.capacity, state.reserved);
    world::LoadingReservation all(ledger);
    ASSERT_TRUE(all.grow_to(state.capacity - state.reserved).ok());
    record();
}

// A recorder that stops itself is ended and kept, its failure shown once per
// text; a new recording forgets the text shown, so the same failure of the
// next recording is shown again.
TEST_F(ReplayMenusTest, ARecordingThatStopsItselfIsReportedOncePerRecording) {
    recording_session(true);
    with_memory_exhausted([&] { h.record().recorder->record(net::replay_op::PlayerName{"late"}, h.now()); });
    const std::string failure = "Recording stopped: loading memory is busy";
    ASSERT_EQ(h.current->recording_stop_message(), failure);
    m.report_recorder_stop();
    EXPECT_EQ(m.message(), failure);
    EXPECT_TRUE(m.has_kept_capture());
    EXPECT_TRUE(m.unsaved_recording());
    EXPECT_FALSE(h.record().recorder.has_value());
    save_as(h.profile / "first.treplay");
    EXPECT_FALSE(m.unsaved_recording());

    // Shown once: a later report keeps no capture and does not cover what
    // the menus said since.
    h.record().state = net::SessionPhase::Idle;
    m.toggle_record_next_join();
    ASSERT_TRUE(m.record_next_join());
    m.report_recorder_stop();
    EXPECT_EQ(m.message(), "The next join will be recorded.");
    EXPECT_FALSE(m.unsaved_recording());

    // The next join records anew and fails the same way: shown again.
    net::ClientSession joined = h.w.offline();
    joined.record().state = net::SessionPhase::Connecting;
    joined.record().native_presentation = true;
    joined.record().verified_manifest = net::Digest{9};
    m.start_armed_recording(joined);
    ASSERT_EQ(m.message(), "Recording.");
    joined.record().recorder->mark_bootstrap();
    h.install_session(std::move(joined), "joining another session");
    with_memory_exhausted([&] { h.record().recorder->record(net::replay_op::PlayerName{"late"}, h.now()); });
    m.report_recorder_stop();
    EXPECT_EQ(m.message(), failure);
    // The new capture is unsaved though the first was saved, and a save
    // writes it.
    EXPECT_TRUE(m.unsaved_recording());
    save_as(h.profile / "second.treplay");
    EXPECT_FALSE(m.unsaved_recording());
}

}  // namespace
}  // namespace tovek::frontend
