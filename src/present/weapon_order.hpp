#pragma once
// The order in which held weapons are cycled (by tool rank, then weapon
// index) and the folds that find the neighbour of the held weapon among the
// weapons the player may hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "defs/weapon.hpp"

namespace tovek::present {

// Cycling position of a weapon: melee 0, build 1, primary 2, throwable 3,
// sidearm 4, utility 5.
std::int32_t tool_slot_rank(const defs::WeaponDef& weapon) noexcept;

// A weapon's place in the cycling order.
struct ToolOrderKey {
    std::int32_t rank = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const ToolOrderKey&, const ToolOrderKey&) = default;
};

// The folds' accumulator: a candidate with its wrapped flag (whether it lies
// on the far side of the held weapon in the cycling direction).
struct WeaponChoiceFold {
    bool wrapped = false;
    ToolOrderKey key;
    std::uint8_t weapon = 0;  // the weapon to hold
};

// One item of a prepared loadout; choice 1 marks the loadout's primary
// choices, 0 the items it always carries.
struct LoadoutChoiceItem {
    std::uint16_t weapon = 0;
    std::uint8_t choice = 0;
    std::uint8_t stock = 0;
    std::uint16_t reserve = 0;
    friend bool operator==(const LoadoutChoiceItem&, const LoadoutChoiceItem&) = default;
};

struct PreparedLoadout {
    std::optional<std::vector<std::uint8_t>> teams;  // sorted team indices; absent: every team
    std::vector<LoadoutChoiceItem> items;
    std::string id;
    friend bool operator==(const PreparedLoadout&, const PreparedLoadout&) = default;
};

// What the own record chose, for sessions with loadouts.
struct LoadoutChoice {
    std::span<const PreparedLoadout> loadouts;  // empty: the content declares none
    std::optional<std::uint64_t> profile;       // the chosen loadout
    std::uint8_t primary = 0;                   // the chosen primary weapon
};

// What the own record holds, for sessions without loadouts.
struct PlainChoice {
    std::optional<std::uint8_t> throwable;  // resolved throwable choice
    std::optional<std::uint8_t> primary;    // resolved primary choice
    std::span<const std::uint8_t> stock;    // per-weapon stock bytes
    // The selection screen's weapon mechanisms; empty offers every one.
    std::span<const defs::WeaponMechanism> weapon_choices;
};

// Whether the weapon with this table index may be held.
bool weapon_allowed(const LoadoutChoice& choice, const defs::WeaponDef& weapon, std::size_t index);
bool plain_weapon_allowed(const PlainChoice& choice, const defs::WeaponDef& weapon, std::size_t index);
// Steps through the candidates of a session without loadouts: the first
// weapon of `rest` (table indices from `first`) that may be held, as its
// (rank, index); none when no weapon of `rest` may.
std::optional<ToolOrderKey> next_cycle_candidate(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                 const PlainChoice& choice);

// The folds: `rest` are the table's weapons from index `first` on; the seed
// (none: the first allowed candidate) is folded with every allowed candidate
// of `rest`. Next keeps the smallest (wrapped, rank, index), wrapped meaning
// at or before the held weapon: the first weapon after it, else the first of
// the order. Previous keeps, among the least wrapped, the largest (rank,
// index), wrapped meaning at or after the held weapon. Equal keys keep the
// earlier accumulator. None when no candidate is allowed and no seed given.
std::optional<WeaponChoiceFold> next_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                   std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                   const LoadoutChoice& choice);
std::optional<WeaponChoiceFold> previous_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                       std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                       const LoadoutChoice& choice);
std::optional<WeaponChoiceFold> next_plain_weapon_choice(std::span<const defs::WeaponDef> rest, std::size_t first,
                                                         std::optional<WeaponChoiceFold> seed, ToolOrderKey current,
                                                         const PlainChoice& choice);
std::optional<WeaponChoiceFold> previous_plain_weapon_choice(std::span<const defs::WeaponDef> rest,
                                                             std::size_t first,
                                                             std::optional<WeaponChoiceFold> seed,
                                                             ToolOrderKey current, const PlainChoice& choice);

}  // namespace tovek::present
