/*
 * Formats the diagnostics lines as text: a line name followed by key=value pairs separated by
 * single spaces. The functions return strings and print nothing, so the caller decides when a line
 * is written. The frame line reads its values from the session, while the others work on the
 * values handed to them. Shared helpers keep lists, optional values and decimals in one form
 * across the lines, so a change to a helper shows in several of them.
 */
#include "client/diagnostics/diagnostics_lines.hpp"

#include "core/printed_form.hpp"
#include "net/session/log_line.hpp"
#include "net/session/session_record.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {
namespace {

using core::fixed_decimals;

std::string fixed3(double v) { return fixed_decimals(v, 3); }

// Elements go through std::to_string, so byte values print as numbers and not as characters. Any
// range of numbers will do, such as magazines, scores or the coordinates of a cell.
template <class Range>
std::string numbers(const Range& values) {
    std::string out;
    core::append_printed_list(out, values, [](std::string& o, const auto& v) { o += std::to_string(v); });
    return out;
}

// An absent choice is left to printed_option, so the lambda runs only with a value.
std::string loadout(const std::optional<sim::LoadoutChoice>& choice) {
    return core::printed_option(choice, [](const sim::LoadoutChoice& c) {
        return "LoadoutChoice { index: " + std::to_string(c.index) + ", item: " + std::to_string(c.item) + " }";
    });
}

// The local player's grenades: the counts (one byte per weapon definition,
// in definition order; missing ones count 0) of the hand-thrown projectiles,
// the projectile weapons without a launcher.
std::uint16_t grenade_count(const net::ClientSession& session, std::span<const std::uint8_t> counts) {
    // Sixteen bits hold the sum of up to 257 full counts of 255; a larger sum would wrap.
    std::uint16_t sum = 0;
    for (std::size_t w = 0; w < counts.size(); ++w) {
        const defs::WeaponDef* def = session.weapon_def(w);
        // An index without a definition is skipped rather than ending the loop. For counts 30, 2
        // and 1 belonging to a non-projectile weapon, a hand-thrown projectile and a launcher's
        // projectile, only the 2 is added.
        if (def == nullptr || def->mechanism != defs::WeaponMechanism::Projectile || def->launcher) continue;
        sum = static_cast<std::uint16_t>(sum + counts[w]);
    }
    return sum;
}

}  // namespace

std::string frame_stats_line(std::uint32_t fps, std::uint64_t ticks, const net::ClientSession& session,
                             LookAngles aimed) {
    const net::SessionRecord& r = session.record();
    const sim::CombatState& c = r.combat;
    // The local player's own body, also while another player is watched.
    const sim::PlayerBody& body = r.body;
    std::size_t peers = 0;
    // The own id is left out wherever it stands in the list: five replicated players including the
    // local one give 4, and five without it give 5.
    for (const auto& p : net::replicated_players(session)) peers += p.id != session.own_player_id() ? 1 : 0;
    std::vector<std::uint16_t> scores;
    // Without objectives the scores stay an empty list and the key is still printed. Otherwise
    // they follow the order of the teams.
    if (const auto objectives = net::match_objectives(session))
        for (const auto& t : objectives->teams) scores.push_back(t.score);
    // Position, eye and body height come from the local body, but yaw and pitch are the angles
    // passed in. The ammo list and the grenade count both read the magazines: the list shows each
    // entry, the count sums the hand-thrown ones.
    return "frame_stats fps=" + std::to_string(fps) + " ticks=" + std::to_string(ticks) +
           " server_tick=" + std::to_string(session.tick()) + " position=" + world::to_string(body.position) +
           " eye=" + world::to_string(sim::player_eye(body)) + " body_height=" + fixed3(sim::body_height(body.crouched)) +
           " yaw=" + fixed3(aimed.yaw) + " pitch=" + fixed3(aimed.pitch) + " revision=" + std::to_string(r.world_revision) +
           " status=" + std::string(net::session_phase_name(session.state())) + " team=" + std::to_string(c.team) +
           " health=" + std::to_string(c.health) + " tool=" + core::printed_newtype("WeaponId", r.own_player.held_tool) +
           " ammo=" + numbers(c.magazine) + " grenades=" + std::to_string(grenade_count(session, c.magazine)) + " life=" + std::to_string(c.life) +
           " peers=" + std::to_string(peers) + " scores=" + numbers(scores) + " kills=" + std::to_string(c.kills) +
           " deaths=" + std::to_string(c.deaths) + " blocks=" + std::to_string(c.blocks) +
           " reserve=" + numbers(c.reserve) + " loadout=" + loadout(c.loadout) +
           " next_loadout=" + loadout(c.next_loadout) + " cargo=" + std::to_string(c.cargo);
}

// Without a preview the line keeps the same three keys with an empty list and false flags, so a
// reader of the line needs no special case.
std::string building_stats_line(const std::optional<net::PlacementPlan>& preview) {
    if (!preview) return "building_stats cells=[] valid=false dragging=false";
    std::string cells;
    // Each cell is itself printed as a list, which makes the value a list of lists.
    core::append_printed_list(cells, preview->cells, [](std::string& o, const world::Cell3& cell) { o += numbers(cell); });
    return "building_stats cells=" + cells + " valid=" + (preview->valid ? "true" : "false") +
           " dragging=" + (preview->dragging ? "true" : "false");
}

std::string weapon_stats_line(const WeaponStats& w) {
    std::string out = "weapon_stats aim=" + fixed_decimals(w.aim, 4) + " support=" + fixed_decimals(w.support, 4) + " sway=[";
    core::append_printed(out, w.sway.first);
    out += ", ";
    core::append_printed(out, w.sway.second);
    return out + "] settled=" + fixed3(w.settled) + " reload_ticks=" + std::to_string(w.reload_ticks);
}

std::string overview_stats_line(const world::Position& eye, const std::array<float, 3>& direction, float far) {
    std::string out = "overview_stats eye=" + world::to_string(eye) + " direction=";
    core::append_printed_list(out, direction, [](std::string& o, float v) { core::append_printed(o, v); });
    return out + " far=" + fixed3(far);
}

// Gives the settled share from 0 to 1: 0.3 seconds steady with a recovery of 0.6 gives 0.5, and
// 0.9 is capped at 1.
float sway_settled(float steady_time, float recovery_seconds) noexcept {
    const float settled = steady_time / recovery_seconds;
    // A NaN (no recovery time) counts as settled.
    return settled < 0.0f ? 0.0f : settled < 1.0f ? settled : 1.0f;
}

std::string water_stats_line(const WaterStats& w) {
    return std::string("water_stats swimming=") + flag_text(w.swimming) + " submerged=" + flag_text(w.submerged) +
           " air=" + fixed3(w.air) + " level_q8=" +
           core::printed_option(w.level_q8, [](std::uint32_t v) { return std::to_string(v); });
}

// The team list has one entry per element of the span, in its order, and an empty span still
// prints the key.
std::string roster_stats_line(std::size_t players, std::span<const std::uint64_t> ready_per_team,
                              std::size_t pending_team_choices) {
    return "roster_stats players=" + std::to_string(players) + " teams=" + numbers(ready_per_team) +
           " pending=" + std::to_string(pending_team_choices);
}

// Target and wear are independent options, so one can be present while the other is not.
std::string voxel_stats_line(const std::optional<world::Cell3>& target, const std::optional<std::uint32_t>& wear) {
    return "voxel_stats target=" + core::printed_option(target, [](const world::Cell3& c) { return numbers(c); }) +
           " wear=" + core::printed_option(wear, [](std::uint32_t v) { return std::to_string(v); });
}

std::string help_stats_line(bool introduction, bool open) {
    return std::string("help_stats introduction=") + flag_text(introduction) + " open=" + flag_text(open);
}

std::string menu_stats_line(const MenuStats& m) {
    // The four numbers are joined by commas without spaces, so a rectangle stays one value in a
    // line whose pairs are split at spaces.
    const auto rect = [](const std::array<float, 4>& r) {
        return fixed_decimals(r[0], 1) + "," + fixed_decimals(r[1], 1) + "," + fixed_decimals(r[2], 1) + "," + fixed_decimals(r[3], 1);
    };
    std::string out = "menu_stats screen=";
    out += m.screen;
    return out + " panel=" + rect(m.panel) + " first_row=" + rect(m.first_row) + " row_step=" + fixed_decimals(m.row_step, 1) +
           " rows=" + std::to_string(m.rows) + " scroll=" + std::to_string(m.scroll) +
           " entries=" + std::to_string(m.entries);
}

std::string ui_stats_line(const UiStats& u) {
    std::string out = "ui_stats screen=";
    out += u.screen;
    out += " selected=" + std::to_string(u.selected) + " entries=" + std::to_string(u.entries) +
           " editor_bytes=" + std::to_string(u.editor_bytes) +
           " binding=" + core::printed_option(u.binding, [](std::uint64_t v) { return std::to_string(v); }) +
           " scoreboard=" + flag_text(u.scoreboard) + " full_map=" + flag_text(u.full_map) + " minimap=" + flag_text(u.minimap) +
           " map_zoom=" + std::to_string(u.map_zoom) + " crouched=" + flag_text(u.crouched) +
           " rounds=" + std::to_string(u.rounds) + " round_ticks=" + std::to_string(u.round_ticks) +
           " match_over=" + flag_text(u.match_over) + " map=";
    // The map's text goes through the printed form instead of being appended raw, unlike the
    // screen name above.
    core::append_printed(out, u.map);
    out += " aim=" + fixed3(u.aim) + " color=" + numbers(u.color) + " notice=";
    // The notice may carry a server's or a mod's text: printed inert.
    out += u.notice.empty() ? std::string("None") : "Some(" + net::escape_log_text(u.notice) + ")";
    out += std::string(" map_open=") + flag_text(u.map_open) + " team_pending=" + flag_text(u.team_pending) +
           " weapon_pending=" + flag_text(u.weapon_pending) + " focused=" + flag_text(u.focused) +
           " text_selected=" + flag_text(u.text_selected) + " history_selected=" + flag_text(u.history_selected);
    return out;
}

}  // namespace tovek::client
