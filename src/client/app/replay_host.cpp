/*
 * Carries the requests of replay playback into the application's parts, which it reaches through
 * app_: sessions, menus, display, screens, audio and shell. The state it changes lives in those
 * parts, so the rest of the client works on the same objects. The resets are separate steps that
 * no method here chains together, so the caller picks which apply and in what order. Time comes
 * from two sources: the application's monotonic time for ticks and the shell's wall clock for
 * unix_seconds.
 */
#include "client/parts/replay_host.hpp"

#include <chrono>

#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/app/interface_host.hpp"
#include "client/frame/world_preparation.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/paths.hpp"
#include "ui/app_screens.hpp"
#include "frontend/screens/front_end.hpp"

namespace tovek::client {

net::ClientSession& ReplayHost::session() { return app_.sessions_->session; }
frontend::ReplayFileWork& ReplayHost::file_work() { return app_.menus_->replay_file_work; }
ui::AppContext ReplayHost::interface() { return app_.ui_context(); }

void ReplayHost::install_session(net::ClientSession session, std::string reason) {
    app_.install_net_client(std::move(session), std::move(reason));
}

void ReplayHost::reset_session_view() { app_.reset_session_view(); }

// The session is a parameter rather than taken from session(), so the policy can also be applied
// to one that is not installed. The policy is read from the settings at the time of the call.
std::optional<std::string> ReplayHost::apply_client_mod_policy(net::ClientSession& session) {
    return app_.sessions_->apply_client_mod_policy(session, app_.screens_->settings.client_mods);
}

// A join leaves traces in the browser, the front end's request flag and the sessions' pending
// request and status. They are cleared together so that no part goes on acting on a join the
// others have dropped.
void ReplayHost::clear_join_state() {
    app_.menus_->browser->clear_join_state();
    app_.menus_->front->join_requested = false;
    app_.sessions_->drop_join_request();
    app_.sessions_->forget_join_status();
}

void ReplayHost::restart_tick_clock() { app_.shell_->restart_ticks(app_.now()); }

float ReplayHost::tick_clock_fraction() const { return app_.shell_->tick_driver().lag_fraction(); }

bool ReplayHost::view_presented() const { return app_.display_->view_presented(); }

// Forgetting the presented view alone would leave view_prepared set for a view that no longer
// stands, so both are cleared.
void ReplayHost::clear_presented_view() {
    app_.display_->forget_presented_view();
    app_.display_->frame.view_context.view_prepared = false;
}

// Stores the subject as it is at this call; a later change of subject is not followed until this
// is called again.
void ReplayHost::sync_view_subject() { app_.display_->frame.view_context.subject = app_.current_view_subject(); }

void ReplayHost::clear_skipped_view_state() {
    // What belonged to the skipped interval: its notices and the map's
    // drag. The other players' histories are the session's, and it records
    // every state it replays on the way.
    app_.present_->view_effects.notice_text.clear();
    app_.screens_->interface.map_view.reset();
}

void ReplayHost::show_joining() {
    app_.menus_->front->enter_joining_screen();
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, ui::Screen::Game);
}

void ReplayHost::show_front_home() { app_.menus_->front->show_screen(ui::FrontScreen::Home); }

void ReplayHost::mixer_set_active(bool active) { app_.audio_->set_audible(active); }
void ReplayHost::mixer_stop_all_voices() { app_.audio_->stop_all_voices(); }
void ReplayHost::mixer_playback_speed(float speed) { app_.audio_->set_playback_speed(speed); }

std::optional<std::filesystem::path> ReplayHost::profile_dir() const { return os::profile_dir(); }

// Whole seconds since the Unix epoch, with fractions cut off: 12.9 s gives 12. A clock set before
// the epoch gives a negative count, which the unsigned cast would turn into a huge number, so it
// becomes 0.
std::uint64_t ReplayHost::unix_seconds() const {
    const auto since = app_.shell_->services().clock->now_wall().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

os::MonotonicTime ReplayHost::now() const { return app_.now(); }

// The ports' loop is preferred and the member loop is the fallback. With both null the call does
// nothing, so no exit is begun.
void ReplayHost::begin_exit() {
    window::ActiveLoop* active = app_.ports_->loop ? app_.ports_->loop : loop;
    if (active) app_.begin_exit(*active);
}

// A recorded fatal error counts as exiting even when the shell itself has not begun to exit.
bool ReplayHost::exiting() const { return app_.shell_->exiting() || app_.shell_->fatal_error().has_value(); }

void ReplayHost::error_line(std::string_view line) { app_.shell_->services().errors->line(std::string(line)); }

}  // namespace tovek::client
