/*
 * Answers the interface's questions by reading the App's session, screens, display and menus at
 * the moment of the call, and passes a few requests on to them. Nothing is stored here, so an
 * answer is as fresh as the part behind it and two calls can differ once a handler has changed
 * something in between. The Ports methods serve the interface's operations and the InputHost
 * methods the pressed actions. Where both offer the same question, they read the same source or
 * one forwards to the other; session ids and held weapons are the exceptions, as noted below.
 */
#include "client/app/interface_host.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "audio/interface_run.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/presentation/map_feed.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/view_angles.hpp"
#include "net/session/session_record.hpp"
#include "frontend/browser/server_browser.hpp"
#include "ui/events/presentation_events.hpp"

// The answers that each read one part.
namespace tovek::client {

ui::SessionState App::Ports::state() const { return app_.sessions_->session.state(); }
std::optional<std::uint64_t> App::Ports::session_id() const { return app_.sessions_->session.session_id(); }
bool App::Ports::replay_viewed() const { return app_.replay_playing(); }
const defs::Presentation* App::Ports::presentation() const { return app_.screens_->session_interface.presentation(app_.sessions_->session); }
// Only whether the pointer is null matters here. InputHost answers the same question with the same
// call, so a change to one belongs in both.
bool App::Ports::declares_navigation() const { return session_navigation(app_.sessions_->session) != nullptr; }
ui::Participation App::Ports::participation() const { return app_.screens_->session_interface.participation(app_.sessions_->session); }
std::span<const ui::RosterEntry> App::Ports::roster() const { return app_.screens_->session_interface.roster(app_.sessions_->session); }
// The own record's team while the player is on one; a team the server
// accepted counts before any view or roster has said so.
std::optional<std::uint8_t> App::Ports::own_team() const {
    if (!app_.playing()) return std::nullopt;
    const ui::Participation role = participation();
    // With participation None, a chosen team is enough to count: the record's team is returned
    // before the roster catches up. Any other participation gives no team, even if team_chosen is
    // still set.
    if (role == ui::Participation::OnTeam || (role == ui::Participation::None && app_.screens_->interface.team_chosen))
        return app_.sessions_->session.record().combat.team;
    return std::nullopt;
}
std::optional<std::uint8_t> App::Ports::team_index() const {
    if (!app_.playing()) return std::nullopt;
    // A pending team wins over the present one: with combat.team 0 and next_team 1 the answer is
    // 1. The test is for presence, so a pending team 0 counts too.
    if (const auto& pending = app_.sessions_->session.record().combat.next_team) return pending;
    return own_team();
}
bool App::Ports::player_viewed() const { return app_.current_view_subject().kind != ViewKind::None; }
// This is the own body even while another player is observed, so player_viewed can be true when
// this is false.
bool App::Ports::own_body_alive() const { return app_.sessions_->session.record().own_player.alive; }
bool App::Ports::viewed_player_carries_marker() const {
    const auto& objective = app_.sessions_->session.record().objective_state;
    const ViewSubject viewed = app_.current_view_subject();
    // The kind is tested before any carrier is compared, so the id of an empty view is never
    // matched against a team's flag.
    return objective && viewed.kind != ViewKind::None &&
           std::ranges::any_of(objective->record.teams, [&](const auto& t) { return t.flag.carrier == viewed.id; });
}
void App::Ports::disconnect(std::string_view reason) { app_.sessions_->session.disconnect_with_message(std::string(reason)); }
bool App::Ports::awaiting_session_view() const { return app_.awaiting_session_view(); }
void App::Ports::clear_join_state() { app_.menus_->browser->clear_join_state(); }
// A menu's confirm or cancel sound, each event's variant for the own held
// weapon and team, as the chat lines choose theirs.
void App::Ports::play_local_cue(defs::LocalCue cue) {
    // Without an installed presentation the pointer is null and goes on to local_cue_sounds as it
    // is.
    const present::PlayerPresentation* player = app_.present_->installed ? app_.present_->installed->player() : nullptr;
    const net::SessionRecord& r = app_.sessions_->session.record();
    const std::vector<present::AudioId> sounds =
        ui::events::local_cue_sounds(player, cue, r.own_player.held_tool, r.combat.team);
    // A cue with no sounds ends here, before a run is built on the mixer.
    if (sounds.empty()) return;
    // Each cue gets a run of its own, unlike the feed's chat lines, which share one run while
    // their sounds stay the same.
    app_.audio_->play_interface_run(audio::InterfaceRun(app_.audio_->mixer(), sounds));
}
void App::Ports::replace_mixer() { app_.audio_->replace_mixer(); }
bool App::Ports::window_focused() const { return app_.display_->focused(); }
bool App::Ports::minimap_visible() const { return app_.minimap_visible(); }
bool App::Ports::cursor_captured() const { return app_.display_->cursor_captured(); }
// The query above reads the display directly, but a change goes through the App's own method.
void App::Ports::update_cursor_capture(bool capture, bool forced) { app_.update_cursor_capture(capture, forced); }
bool App::Ports::presented_view_current() const { return app_.display_->view_presented(); }
std::uint32_t App::Ports::refresh_millihertz() const { return app_.display_->refresh_millihertz(); }
os::MonotonicTime App::Ports::animation_start() const { return app_.shell_->started_at(); }
bool App::Ports::has_renderer() const { return app_.display_->renderer != nullptr; }
bool App::InputHost::playing() const { return app_.playing(); }
bool App::InputHost::replay_viewed() const { return app_.replay_playing(); }
bool App::InputHost::own_alive() const { return app_.sessions_->session.record().own_player.alive; }
bool App::InputHost::has_content() const { return app_.sessions_->session.record().content.has_value(); }
bool App::InputHost::declares_navigation() const { return session_navigation(app_.sessions_->session) != nullptr; }
// Reads the viewed player's session, not session_id() as Ports does, so the two need not agree.
bool App::InputHost::session_id_known() const { return app_.sessions_->session.viewed_player_session().has_value(); }
bool App::InputHost::viewed_present() const { return app_.current_view_subject().kind != ViewKind::None; }
// This is the viewed player's weapon; play_local_cue uses the own record's held_tool instead,
// which can differ while observing.
std::uint8_t App::InputHost::held_weapon() const { return app_.sessions_->session.viewed_weapon_index(); }
std::span<const defs::ResolvedLoadout> App::InputHost::loadouts() const { return app_.ports_->loadouts(); }
// The conversion to the private base is allowed only inside the class, so this is how callers
// outside reach the request methods.
ui::ToolRequestSink& App::InputHost::tool_requests() { return *this; }
bool App::InputHost::cursor_captured() const { return app_.display_->cursor_captured(); }
bool App::InputHost::sprint_active() const { return app_.sprint_active(); }
// Forwarded because the loop of the event being handled is kept in Ports, not here.
void App::InputHost::exit_with_error(std::string text) { app_.ports_->exit_with_error(std::move(text)); }
void App::InputHost::toggle_diagnostics() { app_.screens_->interface.diagnostics_overlay = !app_.screens_->interface.diagnostics_overlay; }
void App::InputHost::apply_colour_action(ui::ActionTag action) { app_.apply_colour_action(action); }
bool App::InputHost::replay_file_busy() const { return app_.menus_->replay_file_work.has_job(); }

}  // namespace tovek::client
