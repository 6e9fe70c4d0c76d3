#pragma once
// The application's side of replays: opening a recording as the session
// (also to go backwards), pausing, single steps, the three speeds, skipping
// 10 seconds either way, restarting and stopping playback; arming, stopping
// and keeping recordings of joined sessions, the save and open screens and
// the prompt that keeps an unsaved recording from being lost. The session
// owns the playback clock and the recorder; the file jobs belong to
// `ReplayFileWork`. Everything here runs on the main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/replay_file_work.hpp"
#include "net/replay_recording.hpp"
#include "net/session/replay_playback_state.hpp"
#include "sim/duration.hpp"
#include "ui/app_context.hpp"
#include "ui/text_editor.hpp"

namespace tovek::net {
class ClientSession;
}  // namespace tovek::net

namespace tovek::frontend {

// What the replay menus need of the application.
class ReplayMenusHost {
public:
    virtual ~ReplayMenusHost() = default;

    virtual net::ClientSession& session() = 0;
    virtual ReplayFileWork& file_work() = 0;
    // The interface's operations: screens, the menu selection, the edit field.
    virtual ui::AppContext interface() = 0;
    // Replaces the session whole (the old one is told why it ends).
    virtual void install_session(net::ClientSession session, std::string reason) = 0;
    virtual void reset_session_view() = 0;
    // Copies the player's client-mod policy into a new session; the
    // refusal's text otherwise.
    virtual std::optional<std::string> apply_client_mod_policy(net::ClientSession& session) = 0;
    // Forgets a join under way, the front end's join request and the last
    // join's failure reason.
    virtual void clear_join_state() = 0;
    // Restarts the fixed-tick clock at now (no carried remainder).
    virtual void restart_tick_clock() = 0;
    // How far the fixed-tick clock is into its next tick, in [0, 1].
    virtual float tick_clock_fraction() const = 0;
    // The frame has shown the session's view since it was installed.
    virtual bool view_presented() const = 0;
    // Forgets the presented view, so that the next presented frame counts
    // as the first.
    virtual void clear_presented_view() = 0;
    // The viewed subject is taken as unchanged from the session's own body.
    virtual void sync_view_subject() = 0;
    // A forward skip: drops the presentation events, effects, HUD and map
    // state of the skipped interval.
    virtual void clear_skipped_view_state() = 0;
    // The front end shows the joining screen with the menus closed.
    virtual void show_joining() = 0;
    virtual void show_front_home() = 0;
    virtual void mixer_set_active(bool active) = 0;
    virtual void mixer_stop_all_voices() = 0;
    virtual void mixer_playback_speed(float speed) = 0;
    // None without a profile folder.
    virtual std::optional<std::filesystem::path> profile_dir() const = 0;
    virtual std::uint64_t unix_seconds() const = 0;
    virtual os::MonotonicTime now() const = 0;
    virtual void begin_exit() = 0;
    virtual bool exiting() const = 0;
    virtual void error_line(std::string_view line) = 0;
};

// A seek: the position playback must reach and what to restore there.
struct ReplaySeek {
    enum class Phase : std::uint8_t { Running, Done };
    std::optional<sim::Duration> target;
    bool paused_before = false;
    std::uint8_t speed_before = net::replay_speed_normal;
    Phase phase = Phase::Running;
};

// The menu as it was when the recording prompt opened.
struct SavedMenuState {
    ui::Screen screen = ui::Screen::Game;
    std::uint64_t selection = 0;
    std::uint64_t scroll = 0;
    ui::TextEditor editor;
    bool pointer_captured = false;
};

// The open "SAVE RECORDING?" prompt.
struct RecordingConfirm {
    enum class State : std::uint8_t { Asking, Saving };
    enum class Action : std::uint8_t { Exit, ArmRecording };
    State state = State::Asking;
    std::uint64_t saving_generation = 0;
    SavedMenuState menu;
    Action action = Action::Exit;
    bool save_done = false;
};

// "tovek-{seconds}.treplay": the default name of a saved recording.
std::string default_replay_name(std::uint64_t unix_seconds);

class ReplayMenus {
public:
    explicit ReplayMenus(ReplayMenusHost& host) : host_(host) {}

    // --- playback ---
    // Opens playback of a recording; with a seek target it plays forward to
    // it first. The refusal's text when the recording or the client-mod
    // policy was refused (the session is then left as it was).
    std::optional<std::string> start_replay_playback(net::SharedRecording recording, ReplaySeek seek);
    void stop_replay();
    void toggle_replay_pause();
    void request_replay_step();
    // +1 faster, -1 slower: 0.5x → 1x → 2x → 0.5x.
    void step_replay_speed(int direction);
    void replay_back_ten_seconds();
    // Where "Back 10 seconds" goes: 10 s before the position (the start at
    // most), never before where playback was opened, and nothing while the
    // position is not past that; nothing without a replay. The menus offer
    // the item only when there is a target.
    std::optional<sim::Duration> replay_back_target();
    void replay_forward_ten_seconds();
    void restart_replay_playback();
    // Drives a seek towards its target.
    void continue_replay_seek();
    // After each tick of playback: the seek moves on, and the mixer is
    // heard only while the view is shown and playback runs (not paused,
    // no seek or skip caught up).
    void after_replay_tick();
    // The first presented frame of a newly opened or re-seeked view.
    void on_replay_view_ready();
    // The idle step's upkeep: the catch-up flag follows the session.
    void after_ticks();
    std::string replay_status_text();
    bool replay_controls_active();
    bool playback_speed_entry_selected();

    // --- recording ---
    void toggle_record_next_join();
    void record_menu_action();
    // Ends the session's recording and keeps it; every end of a session
    // calls this first, so leaving a match never loses a recording.
    void stop_recording();
    // Once per idle step: a recording that stopped itself on a failure is
    // ended and kept, and the failure's text shown, once per text.
    void report_recorder_stop();
    void begin_replay_save();
    void show_replay_open();
    void submit_replay_file_name();
    // True when the prompt opened and `action` waits for the answer.
    bool confirm_discarding_recording(RecordingConfirm::Action action);
    // 0 Save, 1 Discard, 2 Cancel.
    void answer_recording_confirm(std::uint8_t answer);
    // Escape on the prompt and the file screens: puts back the saved menu
    // when there is one.
    bool take_saved_menu_state();
    void apply_replay_work_result(ReplayWorkEvent event);
    // After the job results of an idle step: a save started from the prompt
    // that finished resumes the deferred action or asks again.
    void complete_prompted_save();
    void leave_replay_screens();
    // Leaving the program: asks first about an unsaved recording.
    void quit_or_confirm_recording();
    // The joined session about to be installed starts recording when armed.
    void start_armed_recording(net::ClientSession& joined);

    // --- what the menus read ---
    bool replay();
    bool complete();
    bool seeking() const { return replay_opening_ || replay_seek_.target.has_value(); }
    bool file_work() { return host_.file_work().has_job(); }
    bool active_playback() { return replay() && !complete() && !seeking(); }
    bool recording();
    bool unsaved_recording();
    bool has_kept_capture() const { return kept_capture_ != nullptr; }

    std::optional<float> replay_fraction() const { return replay_fraction_; }
    bool replay_catching_up() const { return replay_catching_up_; }
    bool record_next_join() const { return record_next_join_; }
    const std::optional<RecordingConfirm>& confirm() const { return confirm_; }
    const std::optional<std::string>& message() const { return message_; }
    const ReplaySeek& seek() const { return replay_seek_; }
    // A seek has nothing left to reach once its session has ended.
    void drop_seek_target() noexcept { replay_seek_.target.reset(); }
    // A jump back re-opens the recording: pending until the re-opened
    // playback's view is first shown.
    bool rewind_pending() const { return replay_seek_.target.has_value() && replay_opening_; }
    // Then the re-opened playback plays forward to the jump's target.
    bool seek_pending() const {
        return replay_seek_.target.has_value() && !replay_opening_ && replay_seek_.phase == ReplaySeek::Phase::Running;
    }
    bool opening() const { return replay_opening_; }
    // The session's current replay time and the recording's duration.
    sim::Duration position();
    sim::Duration duration();
    // The clock's speed code; none before the clock has started.
    std::optional<std::uint8_t> speed();

private:
    net::PlaybackState& playback();
    bool clock_started();
    bool advance_in_progress() { return playback().seek_target.has_value(); }
    bool settled();
    bool recorder_data();
    // The recorder's recording, ended where it stands when the session is
    // settled; none when it held nothing.
    std::optional<net::SharedRecording> close_recorder();
    void publish_speed(std::uint8_t code);
    void update_mixer_activity();
    void set_replay_speed(std::uint8_t code);
    void resume_after_recording_confirm(RecordingConfirm record);
    void restore_menu_state(const RecordingConfirm& record);
    void limit_menu_selection(ui::AppContext& app);
    void load_editor(ui::AppContext& app, std::string_view text);
    bool session_busy();

    ReplayMenusHost& host_;
    // Playback.
    bool replay_opening_ = false;
    ReplaySeek replay_seek_;
    std::optional<sim::Duration> replay_opened_at_;
    std::optional<float> replay_fraction_;
    bool replay_catching_up_ = false;
    // Recording.
    bool record_next_join_ = false;
    // The recorder's own failure last shown; a new recording forgets it.
    std::optional<std::string> shown_recorder_stop_;
    net::SharedRecording kept_capture_;
    std::uint64_t capture_generation_ = 0;
    std::uint64_t saved_generation_ = 0;
    std::optional<RecordingConfirm> confirm_;
    std::string last_replay_path_;
    std::optional<std::string> message_;
};

}  // namespace tovek::frontend
