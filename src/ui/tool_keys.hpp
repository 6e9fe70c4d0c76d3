#pragma once
// Which weapon a tool key picks: the melee and building keys by mechanism,
// the grenade, utility and weapon keys, next and previous tool by rank, and
// the last tool of a session without loadouts. Pure queries over the
// session's weapon table, the confirmed choices, the own stock and the
// current loadout; selecting the weapon is the caller's.

#include <cstdint>
#include <optional>
#include <span>

#include "defs/loadout_resolution.hpp"
#include "defs/weapon.hpp"
#include "present/player_presentation.hpp"
#include "ui/input_action.hpp"
#include "ui/input_actions.hpp"
#include "ui/interface_state.hpp"

namespace tovek::ui {

// What the own player holds and carries when the key is pressed.
struct ToolKeyState {
    std::uint8_t held = 0;
    const SelectionState* choices = nullptr;  // the confirmed weapon and grenade
    std::span<const std::uint8_t> stock;       // per weapon index
    std::optional<CurrentLoadout> loadout;
};

// The session's weapon table as the keys read it: the weapons, the loadouts
// in both forms and the selection screens' mechanism rule.
struct ToolTable {
    present::PlayerPresentation tools;  // weapons, loadouts and ui.selection only
    std::vector<defs::ResolvedLoadout> loadouts;
};

// Weapon `choice` when it is a valid tool of `mechanism` (not a primary or
// sidearm, carried under the current loadout), else the first weapon that
// is; none when no weapon qualifies.
std::optional<std::uint8_t> first_valid_weapon_choice(const ToolTable& table, std::optional<std::uint8_t> choice,
                                                      defs::WeaponMechanism mechanism,
                                                      const std::optional<CurrentLoadout>& loadout);

// The weapon a tool key picks, none when it picks nothing. Keys other than
// spade, block, grenade, weapon, utility and next/previous tool pick nothing.
std::optional<std::uint8_t> tool_for_key(const ToolTable& table, ActionTag key, const ToolKeyState& state);

// The last-tool key without loadouts: the primary choice when `w` is a
// selectable primary, the next throwable when `w` is a used-up throwable,
// else `w`.
std::uint8_t last_tool_without_loadouts(const ToolTable& table, std::uint8_t w, const ToolKeyState& state);

}  // namespace tovek::ui
