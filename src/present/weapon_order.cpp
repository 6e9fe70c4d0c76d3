/*
 * Picks the weapon that one step forward or backward through the held weapons lands on. One rule
 * set filters table entries by a prepared loadout, the other by a plain record of choices and
 * stock. Allowed entries become (rank, index) keys with a wrapped flag, and a left fold keeps the
 * best. The seed carries the result of earlier entries, so a table folded in pieces, with the
 * right first index for each piece, gives the same answer as one pass.
 */
#include "present/weapon_order.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>

namespace tovek::present {
namespace {

using defs::LoadoutSlot;
using defs::WeaponMechanism;

// The held weapon's own key equals current, so it counts as wrapped in both directions. Among
// wrapped keys it is the last one either direction would pick, so a step returns it only when no
// other candidate is allowed.
WeaponChoiceFold candidate(const defs::WeaponDef& weapon, std::size_t index, ToolOrderKey current, bool next) {
    const ToolOrderKey key{tool_slot_rank(weapon), index};
    return {next ? key <= current : key >= current, key, static_cast<std::uint8_t>(index)};
}

// Whether a candidate replaces the accumulator; equal keys keep the accumulator.
bool better_next(const WeaponChoiceFold& c, const WeaponChoiceFold& acc) {
    if (c.wrapped != acc.wrapped) return !c.wrapped;
    return c.key < acc.key;
}
// Mirror of better_next: with (2,5) held, (0,0) beats the wrapped (3,1), and only when nothing
// lies below (2,5) does the largest key win.
bool better_previous(const WeaponChoiceFold& c, const WeaponChoiceFold& acc) {
    if (c.wrapped != acc.wrapped) return !c.wrapped;
    return c.key > acc.key;
}

// The seed's wrapped flag is compared as it stands, so it must have been computed for the same
// current key and direction.
template <class Choice, class Allowed>
std::optional<WeaponChoiceFold> fold(std::span<const defs::WeaponDef> rest, std::size_t first,
                                     std::optional<WeaponChoiceFold> acc, ToolOrderKey current, bool next,
                                     const Choice& choice, Allowed allowed) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Rules and keys need the table index, not the position inside this part of the table.
        const std::size_t index = first + i;
        if (!allowed(choice, rest[i], index)) continue;
        const WeaponChoiceFold c = candidate(rest[i], index, current, next);
        if (!acc || (next ? better_next(c, *acc) : better_previous(c, *acc))) acc = c;
    }
    return acc;
}

}  // namespace

std::int32_t tool_slot_rank(const defs::WeaponDef& weapon) noexcept {
    switch (weapon.loadout) {
        case LoadoutSlot::Primary: return 2;
        case LoadoutSlot::Throwable: return 3;
        case LoadoutSlot::Sidearm: return 4;
        // A shared weapon has no slot of its own, so its mechanism decides the rank below.
        case LoadoutSlot::Shared: break;
    }
    switch (weapon.mechanism) {
        case WeaponMechanism::Hitscan:
        case WeaponMechanism::Ballistic: return 2;
        case WeaponMechanism::Melee: return 0;
        case WeaponMechanism::Build: return 1;
        case WeaponMechanism::Projectile: return 3;
        case WeaponMechanism::Utility: return 5;
    }
    return 5;
}

// With items 3 and 7 marked 1, item 9 marked 0 and primary 3, weapons 3 and 9 are allowed and 7 is
// not.
bool weapon_allowed(const LoadoutChoice& choice, const defs::WeaponDef& weapon, std::size_t index) {
    if (weapon.jetpack) return false;
    if (choice.loadouts.empty()) return true;
    // Loadouts exist but none is validly chosen: no weapon may be held. The range test also guards
    // the indexing below.
    if (!choice.profile || *choice.profile >= choice.loadouts.size()) return false;
    const auto& items = choice.loadouts[*choice.profile].items;
    const bool primary_listed = std::any_of(items.begin(), items.end(), [&](const LoadoutChoiceItem& it) {
        return it.weapon == choice.primary && it.choice == 1;
    });
    // A primary that the loadout does not offer as a choice blocks the whole loadout, including
    // the items marked 0.
    if (!primary_listed) return false;
    if (index == choice.primary) return true;
    return std::any_of(items.begin(), items.end(),
                       [&](const LoadoutChoiceItem& it) { return it.weapon == index && it.choice == 0; });
}

bool plain_weapon_allowed(const PlainChoice& choice, const defs::WeaponDef& w, std::size_t index) {
    if (w.jetpack) return false;
    if (w.loadout == LoadoutSlot::Throwable) {
        if (choice.throwable && *choice.throwable == index) return true;
        // An index past the end of the stock span counts as no stock.
        if (index < choice.stock.size() && choice.stock[index] != 0) return true;
        // A remotely activated surface charge stays allowed even with zero stock and when it is
        // not the chosen throwable.
        return w.surface_charge && std::holds_alternative<defs::RemoteActivation>(w.surface_charge->activation);
    }
    if (w.loadout_selectable && w.loadout == LoadoutSlot::Primary && w.mechanism != WeaponMechanism::Utility) {
        const auto& m = choice.weapon_choices;
        // A mechanism that the selection does not offer cannot be chosen there, so its weapons are
        // allowed outright. With choices {Hitscan}, a Ballistic primary passes here, while a
        // Hitscan one must be the chosen primary.
        if (!m.empty() && std::find(m.begin(), m.end(), w.mechanism) == m.end()) return true;
        return choice.primary && *choice.primary == index;
    }
    return true;
}

std::optional<WeaponChoiceFold> next_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                   std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                   const LoadoutChoice& choice) {
    return fold(rest, first, seed, current, true, choice, weapon_allowed);
}

std::optional<WeaponChoiceFold> previous_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                       std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                       const LoadoutChoice& choice) {
    return fold(rest, first, seed, current, false, choice, weapon_allowed);
}

// Walks in table order, not cycling order; plain_fold does the ranking.
std::optional<ToolOrderKey> next_cycle_candidate(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                 const PlainChoice& choice) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (plain_weapon_allowed(choice, rest[i], first + i)) return ToolOrderKey{tool_slot_rank(rest[i]), first + i};
    }
    return std::nullopt;
}

namespace {

std::optional<WeaponChoiceFold> plain_fold(std::span<const defs::WeaponDef> rest, std::size_t first,
                                           std::optional<WeaponChoiceFold> acc, ToolOrderKey current, bool next,
                                           const PlainChoice& choice) {
    for (auto key = next_cycle_candidate(rest, first, choice); key;) {
        const WeaponChoiceFold c{next ? *key <= current : *key >= current, *key, static_cast<std::uint8_t>(key->index)};
        if (!acc || (next ? better_next(c, *acc) : better_previous(c, *acc))) acc = c;
        // The key's index is absolute, while subspan counts from the start of rest. With first 4
        // and a hit at 6, after is 7 and the search resumes at offset 3. A hit on the last entry
        // leaves an empty span, which yields none and ends the loop.
        const std::size_t after = static_cast<std::size_t>(key->index) + 1;
        key = next_cycle_candidate(rest.subspan(after - first), after, choice);
    }
    return acc;
}

}  // namespace

std::optional<WeaponChoiceFold> next_plain_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                         std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                         const PlainChoice& choice) {
    return plain_fold(rest, first, seed, current, true, choice);
}

std::optional<WeaponChoiceFold> previous_plain_weapon_choice(std::span<const defs::WeaponDef> rest,
                                                             std::size_t first,
                                                             std::optional<WeaponChoiceFold> seed,
                                                             ToolOrderKey current, const PlainChoice& choice) {
    return plain_fold(rest, first, seed, current, false, choice);
}

}  // namespace tovek::present
