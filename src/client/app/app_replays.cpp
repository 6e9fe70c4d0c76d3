// The interface's replay requests: the menus' rows, the replay keys and
// the states the menus read, each answered by the application's replay
// menus.

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/app/interface_host.hpp"
#include "client/parts/replay_host.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

// Passes replay requests on to the menus' ReplayMenus object and keeps no replay state of its own.
// The snapshot built here is put together afresh on each call from the replay menus, the session's
// playback record, the display and the file work. Menu requests arrive through Ports and pressed
// keys through InputHost, and both end in the same ReplayMenus calls, so a key and its menu row
// act alike.
ui::ReplayState App::Ports::replay_state() const {
    frontend::ReplayMenus& m = *app_.menus_->replay_menus;
    const net::PlaybackState& p = app_.sessions_->session.record().playback;
    ui::ReplayState r;
    r.playback = m.replay();
    r.paused = p.paused;
    r.at_end = m.complete();
    r.speed_index = m.speed();
    r.recording = m.recording();
    r.held_recording = m.has_kept_capture();
    r.record_next_join = m.record_next_join();
    r.navigation_ready = app_.display_->view_presented();
    r.step_pending = p.step_requested;
    // The target comes from the session's playback record and the pending flag from the replay
    // menus, so the two are separate facts. Only the target's presence is passed on, not its
    // value.
    r.seek_target = p.seek_target.has_value();
    r.seek_pending = m.seeking();
    r.back_target = m.replay_back_target().has_value();
    // File work is tracked beside the replay menus, not inside them; cancel_replay_file_work acts
    // on this same object.
    r.file_busy = app_.menus_->replay_file_work.has_job();
    return r;
}

bool App::Ports::replay_controls_active() const { return app_.menus_->replay_menus->replay_controls_active(); }
bool App::Ports::playback_speed_entry_selected() const { return app_.menus_->replay_menus->playback_speed_entry_selected(); }
std::optional<std::string> App::Ports::replay_status_text() const { return app_.menus_->replay_menus->replay_status_text(); }
void App::Ports::submit_replay_file_name() { app_.menus_->replay_menus->submit_replay_file_name(); }
void App::Ports::cancel_replay_file_work() { app_.menus_->replay_file_work.cancel(); }
bool App::Ports::take_saved_menu_state() { return app_.menus_->replay_menus->take_saved_menu_state(); }
void App::Ports::record_menu_action() { app_.menus_->replay_menus->record_menu_action(); }
void App::Ports::stop_recording() { app_.menus_->replay_menus->stop_recording(); }
void App::Ports::begin_replay_save() { app_.menus_->replay_menus->begin_replay_save(); }
void App::Ports::show_replay_open() { app_.menus_->replay_menus->show_replay_open(); }
void App::Ports::leave_replay_screens() { app_.menus_->replay_menus->leave_replay_screens(); }
void App::Ports::toggle_replay_pause() { app_.menus_->replay_menus->toggle_replay_pause(); }
// The direction follows replay_control: -1 is slower, 1 is faster.
void App::Ports::step_replay_speed(int direction) { app_.menus_->replay_menus->step_replay_speed(direction); }
void App::Ports::request_replay_step() { app_.menus_->replay_menus->request_replay_step(); }
void App::Ports::replay_back_ten_seconds() { app_.menus_->replay_menus->replay_back_ten_seconds(); }
void App::Ports::replay_forward_ten_seconds() { app_.menus_->replay_menus->replay_forward_ten_seconds(); }
void App::Ports::restart_replay_playback() { app_.menus_->replay_menus->restart_replay_playback(); }
void App::Ports::stop_replay() { app_.menus_->replay_menus->stop_replay(); }

// The loop is lent first because the answer's call takes none itself; in the other order it would
// run before the menus had been given this loop.
void App::Ports::answer_recording_confirm(std::uint8_t answer) {
    app_.menus_->lend_loop(loop);
    app_.menus_->replay_menus->answer_recording_confirm(answer);
}

// Keeps the same order as answer_recording_confirm: lend the loop, then act.
void App::Ports::quit_or_confirm_recording() {
    app_.menus_->lend_loop(loop);
    app_.menus_->replay_menus->quit_or_confirm_recording();
}

bool App::InputHost::replay_at_end() const { return app_.menus_->replay_menus->complete(); }

// The optional is passed through whole, so a caller can tell having no speed from index 0.
std::optional<std::uint8_t> App::InputHost::replay_speed_index() const { return app_.menus_->replay_menus->speed(); }

// Six tags map to five calls, since slower and faster share step_replay_speed with opposite
// directions.
void App::InputHost::replay_control(ui::ActionTag action) {
    frontend::ReplayMenus& m = *app_.menus_->replay_menus;
    switch (action) {
        case ui::ActionTag::ReplayPause: m.toggle_replay_pause(); return;
        case ui::ActionTag::ReplayStep: m.request_replay_step(); return;
        case ui::ActionTag::ReplayBackward: m.replay_back_ten_seconds(); return;
        case ui::ActionTag::ReplayForward: m.replay_forward_ten_seconds(); return;
        case ui::ActionTag::ReplaySlower: m.step_replay_speed(-1); return;
        case ui::ActionTag::ReplayFaster: m.step_replay_speed(1); return;
        // Other tags are ignored without any sign, so a new replay action needs its own case here
        // before its key does anything.
        default: return;
    }
}

}  // namespace tovek::client
