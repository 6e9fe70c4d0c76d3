// The interface's replay requests: the menus' rows, the replay keys and
// the states the menus read, each answered by the application's replay
// menus.

#include "client/app.hpp"
#include "client/interface_host.hpp"
#include "client/replay_host.hpp"

namespace tovek::client {

// Builds a fresh snapshot on each call from three sources: the replay menus, the session's
// playback record and the application's own members. Nothing is cached here, so a caller that
// keeps the result holds the values of that moment.
ui::ReplayState App::Ports::replay_state() const {
    frontend::ReplayMenus& m = *app_.replay_menus_;
    const net::PlaybackState& p = app_.session_.record().playback;
    ui::ReplayState r;
    r.playback = m.replay();
    r.paused = p.paused;
    r.at_end = m.complete();
    r.speed_index = m.speed();
    r.recording = m.recording();
    r.held_recording = m.has_kept_capture();
    r.record_next_join = m.record_next_join();
    r.navigation_ready = app_.first_view_frame_presented_;
    r.step_pending = p.step_requested;
    // The record's target and the menus' seeking state are reported apart, since they come from
    // different owners and are not derived from each other here.
    r.seek_target = p.seek_target.has_value();
    r.seek_pending = m.seeking();
    // Going back is offered once playback has moved past the point it was opened at. With an
    // opening position of 600, a position of 600 gives false and 601 gives true; without an
    // opening position a running replay gives true. The test for no value must come first, as it
    // guards the dereference.
    r.back_target = m.replay() && (!m.opened_at() || m.position() > *m.opened_at());
    r.file_busy = app_.replay_file_work_.has_job();
    return r;
}

bool App::Ports::replay_controls_active() const { return app_.replay_menus_->replay_controls_active(); }
bool App::Ports::playback_speed_entry_selected() const { return app_.replay_menus_->playback_speed_entry_selected(); }
std::optional<std::string> App::Ports::replay_status_text() const { return app_.replay_menus_->replay_status_text(); }
void App::Ports::submit_replay_file_name() { app_.replay_menus_->submit_replay_file_name(); }
// Cancelling goes straight to the file work and not through the replay menus.
void App::Ports::cancel_replay_file_work() { app_.replay_file_work_.cancel(); }
bool App::Ports::take_saved_menu_state() { return app_.replay_menus_->take_saved_menu_state(); }
void App::Ports::record_menu_action() { app_.replay_menus_->record_menu_action(); }
void App::Ports::stop_recording() { app_.replay_menus_->stop_recording(); }
void App::Ports::begin_replay_save() { app_.replay_menus_->begin_replay_save(); }
void App::Ports::show_replay_open() { app_.replay_menus_->show_replay_open(); }
void App::Ports::leave_replay_screens() { app_.replay_menus_->leave_replay_screens(); }
void App::Ports::toggle_replay_pause() { app_.replay_menus_->toggle_replay_pause(); }
void App::Ports::step_replay_speed(int direction) { app_.replay_menus_->step_replay_speed(direction); }
void App::Ports::request_replay_step() { app_.replay_menus_->request_replay_step(); }
void App::Ports::replay_back_ten_seconds() { app_.replay_menus_->replay_back_ten_seconds(); }
void App::Ports::replay_forward_ten_seconds() { app_.replay_menus_->replay_forward_ten_seconds(); }
void App::Ports::restart_replay_playback() { app_.replay_menus_->restart_replay_playback(); }
void App::Ports::stop_replay() { app_.replay_menus_->stop_replay(); }

void App::Ports::answer_recording_confirm(std::uint8_t answer) {
    // The replay host receives this port's loop before the menus run, so whatever they do through
    // the host during the call finds the current one.
    app_.replay_host_->loop = loop;
    app_.replay_menus_->answer_recording_confirm(answer);
}

void App::Ports::quit_or_confirm_recording() {
    // As with the confirm answer, the loop has to be in place before the call that may need it.
    app_.replay_host_->loop = loop;
    app_.replay_menus_->quit_or_confirm_recording();
}

bool App::InputHost::replay_at_end() const { return app_.replay_menus_->complete(); }

std::optional<std::uint8_t> App::InputHost::replay_speed_index() const { return app_.replay_menus_->speed(); }

// Maps the replay actions to the same menu methods the ports call, so keys and menu rows act
// alike. Any other tag falls to the default and does nothing, so a caller need not filter its
// actions first.
void App::InputHost::replay_control(ui::ActionTag action) {
    frontend::ReplayMenus& m = *app_.replay_menus_;
    switch (action) {
        case ui::ActionTag::ReplayPause: m.toggle_replay_pause(); return;
        case ui::ActionTag::ReplayStep: m.request_replay_step(); return;
        case ui::ActionTag::ReplayBackward: m.replay_back_ten_seconds(); return;
        case ui::ActionTag::ReplayForward: m.replay_forward_ten_seconds(); return;
        // The sign is the direction: -1 is one step slower, 1 one step faster.
        case ui::ActionTag::ReplaySlower: m.step_replay_speed(-1); return;
        case ui::ActionTag::ReplayFaster: m.step_replay_speed(1); return;
        default: return;
    }
}

}  // namespace tovek::client
