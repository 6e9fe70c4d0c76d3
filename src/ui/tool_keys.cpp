/*
 * Maps a tool key to a weapon index without changing any state. The key state is first turned into
 * the choices that the present functions take. The spade, block and grenade keys treat the weapon
 * proposed as a request, checked for mechanism and loadout and replaced by the first weapon that
 * qualifies; the other handled keys return the present functions' pick without that check.
 */
#include "ui/tool_keys.hpp"

#include <algorithm>

#include "present/tool_selection.hpp"

namespace tovek::ui {
namespace {

using defs::LoadoutSlot;
using defs::WeaponMechanism;

// A confirmed weapon or grenade is taken over only when its flag is nonzero; otherwise the field
// keeps its default, whatever index the state holds.
present::ToolChoices choices_of(const ToolKeyState& s) {
    present::ToolChoices c;
    if (s.choices != nullptr) {
        if (s.choices->weapon_confirmed != 0) c.primary = s.choices->confirmed_weapon;
        if (s.choices->grenade_confirmed != 0) c.throwable = s.choices->confirmed_grenade;
    }
    c.stock = s.stock;
    if (s.loadout) c.selection = present::LoadoutSelection{s.loadout->loadout, s.loadout->primary};
    return c;
}

// Weapon i as a tool of `mechanism`: neither a primary nor a sidearm, and
// carried under the current loadout when the session has loadouts.
bool weapon_choice_valid(const ToolTable& t, std::size_t i, WeaponMechanism mechanism,
                         const std::optional<CurrentLoadout>& loadout) {
    const auto& weapons = t.tools.weapons;
    // Results are 8-bit indexes, so weapons from 256 on can never be picked.
    if (i >= weapons.size() || i >= 256) return false;
    const defs::WeaponDef& w = weapons[i];
    if (w.loadout == LoadoutSlot::Primary || w.loadout == LoadoutSlot::Sidearm || w.mechanism != mechanism)
        return false;
    // Without any loadouts in the table, slot and mechanism alone decide.
    return t.loadouts.empty() || loadout_allows_tool(t.loadouts, loadout, static_cast<std::uint16_t>(i));
}

std::optional<std::uint8_t> by_mechanism(const ToolTable& t, std::optional<std::uint8_t> requested,
                                         WeaponMechanism mechanism, const ToolKeyState& s) {
    return first_valid_weapon_choice(t, requested, mechanism, s.loadout);
}

}  // namespace

std::optional<std::uint8_t> first_valid_weapon_choice(const ToolTable& table, std::optional<std::uint8_t> choice,
                                                      WeaponMechanism mechanism,
                                                      const std::optional<CurrentLoadout>& loadout) {
    // A valid choice wins over a lower index: when weapons 2 and 5 qualify, a choice of 5 gives 5,
    // while a choice of 3 or none gives 2.
    if (choice && weapon_choice_valid(table, *choice, mechanism, loadout)) return choice;
    const std::size_t n = std::min<std::size_t>(table.tools.weapons.size(), 256);
    for (std::size_t i = 0; i < n; ++i)
        if (weapon_choice_valid(table, i, mechanism, loadout)) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::uint8_t> tool_for_key(const ToolTable& t, ActionTag key, const ToolKeyState& s) {
    const present::PlayerPresentation& p = t.tools;
    const present::ToolChoices c = choices_of(s);
    switch (key) {
        // The confirmed weapon is often of another mechanism or slot; it is then rejected and the
        // table searched from index 0.
        case ActionTag::SelectSpade: return by_mechanism(t, c.primary, WeaponMechanism::Melee, s);
        case ActionTag::SelectBlock: return by_mechanism(t, c.primary, WeaponMechanism::Build, s);
        case ActionTag::SelectGrenade:
            // The proposed grenade may be none or fail the check; the search that follows looks at
            // mechanism, slot and loadout, not at stock.
            return by_mechanism(t, present::next_grenade_tool(p, s.held, c), WeaponMechanism::Projectile, s);
        case ActionTag::NextTool:
        case ActionTag::PreviousTool:
            return present::cycle_tool_by_rank(
                p, s.held, c, key == ActionTag::NextTool ? present::CycleDirection::Next : present::CycleDirection::Previous);
        case ActionTag::SelectWeapon: return present::loadout_item_or_next(p, c);
        case ActionTag::SelectUtility: return present::next_utility_tool(p, s.held, c);
        default: return std::nullopt;
    }
}

std::uint8_t last_tool_without_loadouts(const ToolTable& t, std::uint8_t w, const ToolKeyState& s) {
    const present::PlayerPresentation& p = t.tools;
    const present::ToolChoices c = choices_of(s);
    // Tested before the stock, so a selectable primary never reaches the used-up rule.
    if (present::is_selectable_primary(p, w)) return present::next_allowed_weapon(p, c.primary).value_or(w);
    // The size test guards the table access. An index past the end of the stock counts as zero
    // left: with three stock entries, throwable 3 is used up if it needs stock.
    const bool used_up = w < p.weapons.size() && throwable_needs_stock(p.weapons[w]) && (w >= s.stock.size() || s.stock[w] == 0);
    // With no other throwable to offer, the used-up one stays the answer.
    if (used_up) return present::next_throwable(p, c.throwable, s.stock).value_or(w);
    return w;
}

}  // namespace tovek::ui
