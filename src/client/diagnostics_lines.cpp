/*
 * Formats the own player's state and the placement preview as one line each. The frame line joins
 * several sources: the session's record for combat values, its viewed body for position and eye,
 * the caller's angles for the aim, and the replicated players and objectives for peers and scores.
 * Both functions only read what they are given.
 */
#include "client/diagnostics_lines.hpp"

#include <cstdio>

#include "core/printed_form.hpp"
#include "net/session/session_record.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {
namespace {

std::string fixed3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Takes any range of numbers, a cell's coordinates included. std::to_string widens 8-bit values to
// int, so they print as digits and not as characters.
template <class Range>
std::string numbers(const Range& values) {
    std::string out;
    core::append_printed_list(out, values, [](std::string& o, const auto& v) { o += std::to_string(v); });
    return out;
}

std::string loadout(const std::optional<sim::LoadoutChoice>& choice) {
    return core::printed_option(choice, [](const sim::LoadoutChoice& c) {
        return "LoadoutChoice { index: " + std::to_string(c.index) + ", item: " + std::to_string(c.item) + " }";
    });
}

}  // namespace

std::string frame_stats_line(std::uint32_t fps, std::uint64_t ticks, const net::ClientSession& session,
                             LookAngles aimed) {
    const net::SessionRecord& r = session.record();
    const sim::CombatState& c = r.combat;
    const sim::PlayerBody& body = session.viewed_body();
    // Grenades: the stock of each throwable the content defines, in weapon order.
    std::vector<std::uint8_t> grenades;
    // The index into the magazine list is also the weapon index, and a weapon without a definition
    // is skipped. With magazine [30, 0, 2] and throwables at 1 and 2 the result is [0, 2]: an
    // empty stock keeps its place.
    for (std::size_t w = 0; w < c.magazine.size(); ++w) {
        const defs::WeaponDef* def = session.weapon_def(w);
        if (def != nullptr && def->loadout == defs::LoadoutSlot::Throwable) grenades.push_back(c.magazine[w]);
    }
    std::size_t peers = 0;
    // The own player may be among the replicated players, so it is left out by id.
    for (const auto& p : net::replicated_players(session)) peers += p.id != session.own_player_id() ? 1 : 0;
    std::vector<std::uint16_t> scores;
    // Without objectives the score list stays empty, but its key is still printed.
    if (const auto objectives = net::match_objectives(session))
        for (const auto& t : objectives->teams) scores.push_back(t.score);
    return "frame_stats fps=" + std::to_string(fps) + " ticks=" + std::to_string(ticks) +
           " server_tick=" + std::to_string(session.tick()) + " position=" + world::to_string(body.position) +
           " eye=" + world::to_string(sim::player_eye(body)) + " body_height=" + fixed3(sim::body_height(body.crouched)) +
           " yaw=" + fixed3(aimed.yaw) + " pitch=" + fixed3(aimed.pitch) + " revision=" + std::to_string(r.world_revision) +
           " status=" + std::string(net::session_phase_name(session.state())) + " team=" + std::to_string(c.team) +
           " health=" + std::to_string(c.health) + " tool=" + core::printed_newtype("WeaponId", r.own_player.held_tool) +
           " ammo=" + numbers(c.magazine) + " grenades=" + numbers(grenades) + " life=" + std::to_string(c.life) +
           " peers=" + std::to_string(peers) + " scores=" + numbers(scores) + " kills=" + std::to_string(c.kills) +
           " deaths=" + std::to_string(c.deaths) + " blocks=" + std::to_string(c.blocks) +
           " reserve=" + numbers(c.reserve) + " loadout=" + loadout(c.loadout) +
           " next_loadout=" + loadout(c.next_loadout) + " cargo=" + std::to_string(c.cargo);
}

std::string building_stats_line(const std::optional<net::PlacementPlan>& preview) {
    if (!preview) return "building_stats cells=[] valid=false dragging=false";
    std::string cells;
    // Each cell is itself printed as a list, so the result is a list of lists.
    core::append_printed_list(cells, preview->cells, [](std::string& o, const world::Cell3& cell) { o += numbers(cell); });
    return "building_stats cells=" + cells + " valid=" + (preview->valid ? "true" : "false") +
           " dragging=" + (preview->dragging ? "true" : "false");
}

}  // namespace tovek::client
