// Recording joined sessions and keeping what they recorded: arming the next
// join, stopping, the save and open screens, submitting a file name, the
// "SAVE RECORDING?" prompt before an unsaved recording would be dropped,
// and the file jobs' results.

#include <algorithm>

#include "frontend/file_names.hpp"
#include "frontend/replay_menus.hpp"
#include "net/replay_file.hpp"
#include "net/replay_writer.hpp"
#include "net/session/client_session.hpp"
#include "net/session/log_line.hpp"
#include "net/session/recorded_operation.hpp"
#include "ui/app_screens.hpp"
#include "ui/menu_panel.hpp"

namespace tovek::frontend {

// The seconds make the name differ from one save to the next: 1700000000 gives "tovek-1700000000"
// followed by the extension.
std::string default_replay_name(std::uint64_t unix_seconds) {
    return "tovek-" + std::to_string(unix_seconds) + net::REPLAY_EXTENSION;
}

// A join under way counts as much as a running game, so arming and opening a replay are blocked
// from the first connecting phase on.
bool ReplayMenus::session_busy() {
    const net::SessionPhase s = host_.session().state();
    return s == net::SessionPhase::Connecting || s == net::SessionPhase::Loading || s == net::SessionPhase::Playing;
}

// A recording that is not complete, or is complete but empty, counts as having nothing to save.
bool ReplayMenus::recorder_data() {
    const auto& recorder = host_.session().record().recorder;
    return recorder && recorder->recording().complete && !recorder->recording().events.empty();
}

// Two places can hold unsaved data: the recorder of the current session and the kept capture. The
// capture is unsaved while its generation differs from the saved one, as when a second recording
// stops (2) and only the first was saved (1).
bool ReplayMenus::unsaved_recording() { return recorder_data() || capture_generation_ != saved_generation_; }

void ReplayMenus::load_editor(ui::AppContext& app, std::string_view text) {
    app.state.edit.set_text(text);
    // Drops input still being composed, which belonged to the text just replaced.
    app.state.edit.preedit.clear();
}

void ReplayMenus::toggle_record_next_join() {
    if (file_work() || replay() || session_busy()) return;
    record_next_join_ = !record_next_join_;
    if (record_next_join_) {
        message_ = "The next join will be recorded.";
    } else {
        message_.reset();
    }
}

// Disarming loses nothing and needs no prompt. Arming first asks about an unsaved recording; the
// toggle then happens later, in resume_after_recording_confirm.
void ReplayMenus::record_menu_action() {
    if (file_work() || replay() || session_busy()) return;
    if (record_next_join_) {
        toggle_record_next_join();
        return;
    }
    if (!confirm_discarding_recording(RecordingConfirm::Action::ArmRecording)) toggle_record_next_join();
}

void ReplayMenus::start_armed_recording(net::ClientSession& joined) {
    if (!record_next_join_) return;
    // Used up before the start is tried, so a failed start does not leave the following join
    // armed.
    record_next_join_ = false;
    // Forgets the last reported stop, so the same reason is shown again if it also ends this
    // recording.
    shown_recorder_stop_.reset();
    if (auto started = joined.start_recording(); !started.ok()) {
        message_ = "Could not start recording: " + started.error().text();
    } else {
        message_ = "Recording.";
    }
}

// Gives nothing when the session has no recorder. Both keeping and discarding go through here; the
// caller decides what becomes of the result.
std::optional<net::SharedRecording> ReplayMenus::close_recorder() {
    net::SessionRecord& r = host_.session().record();
    if (!r.recorder) return std::nullopt;
    // A settled session ends its recording where it stands; otherwise the
    // recording keeps what it last committed.
    if (settled() && !r.recorder->stopped()) r.recorder->mark_bootstrap();
    return host_.session().stop_recording();
}

void ReplayMenus::stop_recording() {
    std::optional<net::SharedRecording> finished = close_recorder();
    // Without a result the earlier capture and its generation stay as they are.
    if (!finished || !*finished) return;
    kept_capture_ = std::move(*finished);
    // A new generation makes this capture unsaved, and keeps a save still running for the previous
    // one from being taken for it.
    ++capture_generation_;
    message_ = "Recording stopped. Save it in Replays.";
}

// Reports each stop reason once by comparing it with the one last shown, and keeps what was
// recorded up to then.
void ReplayMenus::report_recorder_stop() {
    std::optional<std::string> failure = host_.session().recording_stop_message();
    if (!failure || failure == shown_recorder_stop_) return;
    stop_recording();
    // Set after stop_recording(), which writes a message of its own that would otherwise hide the
    // reason.
    message_ = *failure;
    shown_recorder_stop_ = std::move(failure);
}

// Opens the save screen with a proposed path. Without a profile folder the field starts empty.
void ReplayMenus::begin_replay_save() {
    if (file_work() || (!recorder_data() && !kept_capture_)) return;
    std::string path;
    if (const auto profile = host_.profile_dir()) {
        path = (*profile / net::REPLAY_FOLDER / default_replay_name(host_.unix_seconds())).string();
    }
    ui::AppContext app = host_.interface();
    ui::set_screen(app, ui::Screen::ReplaySave);
    load_editor(app, path);
}

void ReplayMenus::show_replay_open() {
    if (file_work()) return;
    if (session_busy() || replay()) {
        message_ = "Leave the server before opening a replay.";
        return;
    }
    ui::AppContext app = host_.interface();
    ui::set_screen(app, ui::Screen::ReplayOpen);
    load_editor(app, last_replay_path_);
}

// Serves both file screens. On the save screen the order is: check the name, end a live recording,
// prepare the encoder, start the job; each failure leaves its message and stops there.
void ReplayMenus::submit_replay_file_name() {
    if (file_work()) return;
    ui::AppContext app = host_.interface();
    app.state.hint_text.clear();
    if (app.state.screen == ui::Screen::ReplaySave) {
        auto path = replay_file_name(app.state.edit.text);
        if (!path) {
            message_ = path.error().message();
            return;
        }
        // Done only after the name was accepted, so a bad name does not end a recording that is
        // still running.
        if (recorder_data()) stop_recording();
        if (!kept_capture_) {
            message_ = "No recording to save.";
            return;
        }
        ReplayFileWork& work = host_.file_work();
        auto encoder = net::prepare_replay_write(kept_capture_, work.ledger());
        if (!encoder) {
            message_ = encoder.error().text();
            return;
        }
        // The generation goes along with the job, so its result can be matched to the capture it
        // wrote, even if another has been kept since.
        work.begin_save(capture_generation_, *path, std::move(*encoder));
        // Ties an open prompt to this save; only the result for this generation may complete it.
        if (confirm_) {
            confirm_->state = RecordingConfirm::State::Saving;
            confirm_->saving_generation = capture_generation_;
        }
        last_replay_path_ = *path;
        message_ = "Preparing replay…";
        return;
    }
    if (app.state.screen == ui::Screen::ReplayOpen) {
        const net::SessionPhase s = host_.session().state();
        if (replay() || (s != net::SessionPhase::Idle && s != net::SessionPhase::Disconnected)) return;
        ReplayFileWork& work = host_.file_work();
        work.read_path(app.state.edit.text);
        message_.reset();
        // No job after the call means there is no result to wait for, so the status text is shown
        // at once.
        if (!work.has_job()) message_ = work.status_text();
    }
}

// Returns true when the prompt was opened, and the caller must then leave its action to the
// answer. False means nothing would be lost and the caller can go on.
bool ReplayMenus::confirm_discarding_recording(RecordingConfirm::Action action) {
    if (!unsaved_recording()) {
        confirm_.reset();
        return false;
    }
    ui::AppContext app = host_.interface();
    // The menu is remembered only when no prompt is open yet. Asking again would otherwise store
    // the prompt itself as the screen to go back to.
    if (!confirm_) {
        RecordingConfirm record;
        record.menu.screen = app.state.screen;
        record.menu.selection = app.state.menu_selection;
        record.menu.scroll = app.state.menu_scroll;
        record.menu.editor = app.state.edit;
        record.menu.pointer_captured = app.shell.cursor_captured();
        app.state.edit = ui::TextEditor{};
        confirm_ = std::move(record);
    }
    confirm_->action = action;
    confirm_->save_done = false;
    host_.file_work().cancel();
    ui::set_screen(app, ui::Screen::RecordingConfirm);
    // Starts at 2, the number of the answer that drops nothing.
    app.state.menu_selection = 2;
    return true;
}

// Answer 0 saves, 1 discards and 2 goes back to the remembered menu. After a save the waiting
// action continues through complete_prompted_save.
void ReplayMenus::answer_recording_confirm(std::uint8_t answer) {
    if (answer == 0) {
        if (file_work() || (!recorder_data() && !kept_capture_)) return;
        if (recorder_data() || capture_generation_ != saved_generation_) {
            begin_replay_save();
            return;
        }
        if (!confirm_) return;
        // Moved out and cleared first, so the resumed action finds no prompt open.
        RecordingConfirm record = std::move(*confirm_);
        confirm_.reset();
        resume_after_recording_confirm(std::move(record));
        return;
    }
    if (!confirm_) return;
    RecordingConfirm record = std::move(*confirm_);
    confirm_.reset();
    if (answer == 1) {
        (void)close_recorder();  // released unsaved
        kept_capture_.reset();
        // Marks the dropped capture as dealt with; otherwise unsaved_recording() would go on
        // reporting it.
        saved_generation_ = capture_generation_;
        resume_after_recording_confirm(std::move(record));
    } else if (answer == 2) {
        restore_menu_state(record);
    }
}

// Closes an open prompt without an answer and returns to the menu under it. False means there was
// none.
bool ReplayMenus::take_saved_menu_state() {
    if (!confirm_) return false;
    RecordingConfirm record = std::move(*confirm_);
    confirm_.reset();
    restore_menu_state(record);
    return true;
}

// Brings selection and scroll back into the rows that exist. With 5 rows, 3 of them visible, a
// selection of 7 becomes 4 and a scroll of 4 becomes 2; with no rows both become 0.
void ReplayMenus::limit_menu_selection(ui::AppContext& app) {
    const std::uint64_t rows = ui::menu_row_count(app);
    std::uint64_t visible = 1;
    if (app.window) visible = std::max<std::uint64_t>(ui::menu_panel_layout(app).visible_rows, 1);
    app.state.menu_selection = std::min(app.state.menu_selection, std::max<std::uint64_t>(rows, 1) - 1);
    app.state.menu_scroll = std::min(app.state.menu_scroll, rows > visible ? rows - visible : 0);
}

void ReplayMenus::restore_menu_state(const RecordingConfirm& record) {
    ui::AppContext app = host_.interface();
    ui::set_screen(app, record.menu.screen);
    app.state.edit = record.menu.editor;
    app.state.menu_selection = record.menu.selection;
    app.state.menu_scroll = record.menu.scroll;
    // Last, because the row count depends on the screen restored above and may differ from when
    // the prompt opened.
    limit_menu_selection(app);
    if (record.menu.pointer_captured && app.shell.window_focused() && app.playing()) {
        app.shell.update_cursor_capture(true, false);
    }
}

void ReplayMenus::resume_after_recording_confirm(RecordingConfirm record) {
    if (record.action == RecordingConfirm::Action::ArmRecording) {
        restore_menu_state(record);
        toggle_record_next_join();
        ui::AppContext app = host_.interface();
        // The toggle may have changed the listed rows, so the limits are applied once more.
        limit_menu_selection(app);
        return;
    }
    host_.begin_exit();
}

void ReplayMenus::apply_replay_work_result(ReplayWorkEvent event) {
    switch (event.kind) {
        case ReplayWorkEvent::Kind::Nothing:
            return;
        case ReplayWorkEvent::Kind::Loaded:
            (void)start_replay_playback(std::move(event.recording), ReplaySeek{});
            return;
        case ReplayWorkEvent::Kind::Saved:
            // Only the current capture becomes saved. If a save of generation 3 ends when 4 is
            // already kept, 4 stays unsaved and will be asked about.
            if (event.capture == capture_generation_) saved_generation_ = event.capture;
            if (confirm_ && confirm_->state == RecordingConfirm::State::Saving &&
                confirm_->saving_generation == event.capture) {
                confirm_->save_done = true;
            }
            message_ = "Replay saved.";
            return;
        case ReplayWorkEvent::Kind::Failed:
            // A failed save puts the question back instead of resuming the action, so the
            // recording is not lost.
            if (confirm_) {
                confirm_->state = RecordingConfirm::State::Asking;
                confirm_->save_done = false;
            }
            // While exiting, the text also goes to the error output, escaped; this must come
            // before it is moved into the message.
            if (host_.exiting()) host_.error_line("replay: " + net::escape_log_text(event.text));
            message_ = std::move(event.text);
            return;
    }
}

// Continues the action that waited for the save, once apply_replay_work_result has set save_done.
void ReplayMenus::complete_prompted_save() {
    if (!confirm_ || !confirm_->save_done) return;
    if (unsaved_recording()) {
        // A recording arrived while the save ran: ask about it too.
        confirm_->state = RecordingConfirm::State::Asking;
        confirm_->save_done = false;
        ui::AppContext app = host_.interface();
        ui::set_screen(app, ui::Screen::RecordingConfirm);
        app.state.menu_selection = 2;
        return;
    }
    RecordingConfirm record = std::move(*confirm_);
    confirm_.reset();
    resume_after_recording_confirm(std::move(record));
}

void ReplayMenus::leave_replay_screens() {
    host_.file_work().cancel();
    if (replay() || session_busy()) {
        ui::AppContext app = host_.interface();
        ui::set_screen(app, ui::Screen::Menu);
    } else {
        host_.show_front_home();
    }
}

void ReplayMenus::quit_or_confirm_recording() {
    // An exit already begun is not held up by the prompt again.
    if (host_.exiting()) {
        host_.begin_exit();
        return;
    }
    if (confirm_discarding_recording(RecordingConfirm::Action::Exit)) return;
    host_.begin_exit();
}

}  // namespace tovek::frontend
