#pragma once
// Whether the own player's combat record in a replicated state agrees with
// the session's definitions: teams, loadouts, weapons and their ammunition,
// the jetpack, the resource bank. A disagreeing record means the server (or
// the wire) is not playing the match the client was given, so the session
// refuses the whole state.
//
// The record's jetpack fields: `action` absent is the "no jetpack" state;
// present, `active` tells ignition under way from idle, and its four
// counters (fuel, ignition, recovery, recharge remainder) are bounded by the
// definition's. The u16 `life` is the jetpack's enable word.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "defs/definition.hpp"
#include "net/indexed_definitions.hpp"
#include "sim/object_records.hpp"

namespace tovek::net {

bool check_combat_state(const sim::CombatState& combat, const IndexedDefinitions& definitions) noexcept;

// Whether the loadout at `profile` (counting loadout definitions) lists the
// primary weapon at `primary` (counting weapon definitions) and, when asked,
// is open to the team at `team`.
bool check_loadout_slot(const IndexedDefinitions& definitions, std::uint16_t profile, std::uint8_t primary,
                        bool check_team, std::uint8_t team) noexcept;

// True when some weapon holds more stock or reserve than its limits allow,
// with the limits of `loadout` when there is one.
bool check_stock(std::span<const std::uint8_t> stock, std::span<const std::uint16_t> reserve,
                 const IndexedDefinitions& definitions, const defs::LoadoutDef* loadout,
                 const sim::CombatState& combat) noexcept;

}  // namespace tovek::net
