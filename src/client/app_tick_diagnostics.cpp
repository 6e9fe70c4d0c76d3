// The per-tick diagnostics lines: the local player's combat state on ticks
// that changed it, and the viewed body's steps up and down.

#include "client/app.hpp"
#include "client/tick_diagnostics.hpp"

namespace tovek::client {

void App::note_state_before_tick() {
    const net::SessionRecord& r = session_.record();
    combat_before_tick_ = combat_snapshot(r.own_player.held_tool, r.combat);
}

void App::print_tick_lines() {
    const net::SessionRecord& r = session_.record();
    const std::uint64_t tick = session_.tick();
    const CombatSnapshot after = combat_snapshot(r.own_player.held_tool, r.combat);
    if (auto line = combat_stats_line(tick, combat_before_tick_, after, r.combat.reload_ticks, r.body)) diagnostic(*line);
    if (auto line = step_stats_line(tick, session_.viewed_body())) diagnostic(*line);
}

}  // namespace tovek::client
