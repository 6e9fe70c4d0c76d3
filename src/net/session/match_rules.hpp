#pragma once
// The local rules that the player's match requests share: the held weapon,
// the loadout rule, stock, liveness and cooldown of the own player's
// record, the view reach and the predicted action reference.

#include <array>
#include <cstdint>

#include "defs/weapon.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

// The held tool's weapon definition; none without content or definition.
const defs::WeaponDef* held_weapon(const SessionRecord& r) noexcept;
// Whether the own player may use weapon `w` under the chosen loadout;
// always without loadouts.
bool loadout_allows(const SessionRecord& r, std::uint8_t w) noexcept;
// Uses or charges left of a weapon; an index beyond the record's list
// counts as none.
std::uint8_t stock_of(const SessionRecord& r, std::uint8_t w) noexcept;
bool own_alive(const SessionRecord& r) noexcept;
// Client ticks since the own record arrived (0 when the clock went back).
std::uint64_t ticks_since_record(const SessionRecord& r) noexcept;
// min(held weapon's range, 6) cells; 6 without a held weapon.
float reach_of(const SessionRecord& r) noexcept;
// Whether the action at `index` among the actions the enabled modules
// declare (module order, then declaration order) aims at a point.
bool accepts_point_target(const SessionContent& content, std::uint8_t index) noexcept;
// The most cells a line plan may hold at a reach: longer lines have none.
std::uint64_t line_cell_limit(float reach) noexcept;
// The reference pair a new choice builds on: the last pending team
// request, else the confirmed pair with a pending choice's id in second
// place.
std::array<std::uint32_t, 2> predicted_reference(const SessionRecord& r) noexcept;

}  // namespace tovek::net
