#pragma once
// Per-tick diagnostics records: the local player's combat state on ticks
// that changed it, and the viewed body's steps up and down, in the printed
// forms of the other diagnostics lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/object_records.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {

// What a tick may change of the local player's combat state: the held tool,
// the ammunition (loaded and in reserve) and the tool list (the loadout).
struct CombatSnapshot {
    std::uint8_t tool = 0;
    std::vector<std::uint8_t> magazine;
    std::vector<std::uint16_t> reserve;
    std::optional<sim::LoadoutChoice> loadout;
    friend bool operator==(const CombatSnapshot&, const CombatSnapshot&) = default;
};
CombatSnapshot combat_snapshot(std::uint8_t held_tool, const sim::CombatState& combat);

// "combat_stats tick=… tool=WeaponId(n) ammo=[…] reload=… sprint=… crouched=…"
// with the state after the tick, when its reload counter runs or the tick
// changed the snapshot; nothing otherwise.
std::optional<std::string> combat_stats_line(std::uint64_t tick, const CombatSnapshot& before,
                                             const CombatSnapshot& after, std::uint16_t reload_ticks,
                                             const sim::PlayerBody& body);

// "climb_stats tick=… body=… eye=… offset=…" when the body stepped up (a
// positive step offset), "descent_stats …" when it stepped down; nothing on
// level ground.
std::optional<std::string> step_stats_line(std::uint64_t tick, const sim::PlayerBody& body);

}  // namespace tovek::client
