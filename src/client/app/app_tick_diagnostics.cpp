// The per-tick diagnostics lines: what the player observes (every 30th
// tick), the local player's combat state on ticks that changed it, the
// viewed body's steps up and down, and every projectile, supply, mine and
// emplacement as the view shows it at this tick's fraction.

#include "client/app/app.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/diagnostics/tick_diagnostics.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

// Turns session and view state into text lines, each printed through diagnostic. This method has
// to run before the tick alters the session: it leaves a combat snapshot with the presentation
// host, and print_tick_lines compares that with one taken afterwards. The line builders there
// return an optional, and an empty one prints nothing. The observer line goes by the shell's tick
// count and its own period instead of by change.
void App::note_state_before_tick() {
    const net::SessionRecord& r = sessions_->session.record();
    present_->note_combat_before_tick(combat_snapshot(r.own_player.held_tool, r.combat));
}

// An observed player counts as alive only when a received state says so; with no state yet, or
// with no subject, the answer is false.
bool App::view_subject_alive() const {
    switch (current_view_subject().kind) {
        case ViewKind::ObservedPlayer: {
            const auto observed = sessions_->session.latest_observed_state();
            return observed && observed->alive;
        }
        case ViewKind::OwnPlayer: return sessions_->session.record().own_player.alive;
        case ViewKind::None: break;
    }
    return false;
}

void App::print_observer_line() {
    // With a period of 30, ticks 0, 30 and 60 print, while tick 31 returns before anything is
    // gathered.
    if (shell_->ticks() % kObserverLinePeriod != 0) return;
    const float fraction = shell_->tick_driver().lag_fraction();
    const ui::Participation participation = screens_->session_interface.participation(sessions_->session);
    const ViewSubject subject = current_view_subject();
    ObserverStats s;
    s.spectator = participation == ui::Participation::Spectating;
    s.unassigned = participation == ui::Participation::None;
    // The target stays unset when the player views their own body or nobody.
    if (subject.kind == ViewKind::ObservedPlayer) s.target = subject.id;
    s.alive = view_subject_alive();
    s.eye = sessions_->session.camera_position(fraction);
    // These angles include the sight sway, as the ones camera_view starts from do.
    const LookAngles aimed = aimed_view_angles();
    s.yaw = aimed.yaw;
    s.pitch = aimed.pitch;
    s.tool = sessions_->session.viewed_weapon_index();
    // An index may have no definition, so the null test has to come before the dereference; such a
    // tool is reported as not deployable.
    const defs::WeaponDef* held = sessions_->session.weapon_def(s.tool);
    s.deployable_held = held != nullptr && places_deployable(*held);
    s.primed = present_->tool_view.priming;
    diagnostic(observer_stats_line(s));
}

void App::print_tick_lines() {
    const net::SessionRecord& r = sessions_->session.record();
    const std::uint64_t tick = sessions_->session.tick();
    // Built from the same two inputs as the snapshot before the tick; if one side changed alone,
    // the comparison would show differences the tick did not make.
    const CombatSnapshot after = combat_snapshot(r.own_player.held_tool, r.combat);
    if (auto line = combat_stats_line(tick, present_->combat_before_tick(), after, r.combat.reload_ticks, r.body)) diagnostic(*line);
    if (auto line = step_stats_line(tick, sessions_->session.viewed_body())) diagnostic(*line);

    // Read once for all the loops below, so that the lines of one tick describe the same moment.
    const float fraction = shell_->tick_driver().lag_fraction();
    const net::EntityCollections& e = r.entities;
    for (const auto& [id, track] : e.grenades.tracks) {
        if (auto line = projectile_stats_line(tick, track, fraction)) diagnostic(*line);
    }
    for (const auto& [id, track] : e.supplies.tracks) {
        if (auto line = equipment_stats_line("supply_stats", tick, track, fraction)) diagnostic(*line);
    }
    for (const auto& [id, track] : e.mines.tracks) {
        if (auto line = equipment_stats_line("mine_stats", tick, track, fraction)) diagnostic(*line);
    }
    const double render_time = e.emplacements.render_time(fraction);
    for (const auto& [id, track] : e.emplacements.tracks) {
        if (auto line = emplacement_stats_line(tick, track, fraction, render_time)) diagnostic(*line);
    }
}

}  // namespace tovek::client
