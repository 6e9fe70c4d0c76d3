/*
 * Formats diagnostic lines for combat and for vertical steps, returning nothing when a tick has
 * nothing to report. combat_stats_line compares two results of combat_snapshot, one from before
 * the change and one from after it.
 */
#include "client/tick_diagnostics.hpp"

#include "client/diagnostics_lines.hpp"
#include "core/printed_form.hpp"

namespace tovek::client {

using core::fixed_decimals;
namespace {

const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

CombatSnapshot combat_snapshot(std::uint8_t held_tool, const sim::CombatState& combat) {
    return CombatSnapshot{held_tool, combat.magazine, combat.reserve, combat.loadout};
}

std::optional<std::string> combat_stats_line(std::uint64_t tick, const CombatSnapshot& before,
                                             const CombatSnapshot& after, std::uint16_t reload_ticks,
                                             const sim::PlayerBody& body) {
    // A nonzero reload count gives a line even when both snapshots are equal.
    if (reload_ticks == 0 && before == after) return std::nullopt;
    std::string ammo;
    // std::to_string prints the number; appending the std::uint8_t itself would add a character,
    // such as "A" for 65.
    core::append_printed_list(ammo, after.magazine, [](std::string& o, std::uint8_t v) { o += std::to_string(v); });
    return "combat_stats tick=" + std::to_string(tick) + " tool=" + core::printed_newtype("WeaponId", after.tool) +
           " ammo=" + ammo + " reload=" + std::to_string(reload_ticks) + " sprint=" + flag(body.sprinting) +
           " crouched=" + flag(body.crouched);
}

std::optional<std::string> step_stats_line(std::uint64_t tick, const sim::PlayerBody& body) {
    if (body.step_offset == 0.0f) return std::nullopt;
    // The sign picks the name: an offset of 0.25 gives climb_stats and -0.25 gives descent_stats.
    const char* name = body.step_offset > 0.0f ? "climb_stats" : "descent_stats";
    return std::string(name) + " tick=" + std::to_string(tick) + " body=" + world::to_string(body.position) +
           " eye=" + world::to_string(sim::player_eye(body)) + " offset=" + fixed_decimals(body.step_offset, 6);
}

}  // namespace tovek::client
