#pragma once
// Loadouts resolved against the teams and weapons of a definition list: the
// indices and stocks that menus, the HUD and the simulation read in a match.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "defs/definition.hpp"

namespace tovek::defs {

struct ResolvedLoadoutItem {
    std::uint16_t reserve_given = 0;  // 1 when the weapon's reserve is finite
    std::uint16_t reserve = 0;
    std::uint16_t weapon = 0;         // index among the weapon definitions
    std::uint8_t primary = 0;         // 1 for a primary-slot weapon
    std::uint8_t rounds = 0;
    friend bool operator==(const ResolvedLoadoutItem&, const ResolvedLoadoutItem&) = default;
};

struct ResolvedLoadout {
    std::string id;
    std::string label;
    std::vector<ResolvedLoadoutItem> items;
    std::optional<std::vector<std::uint16_t>> teams;  // ascending team indices; absent: every team
    std::optional<std::uint16_t> jetpack;             // weapon index of the jetpack item
    float speed_multiplier = 1;
    std::uint8_t health = 0;
    std::uint8_t blocks = 0;
    friend bool operator==(const ResolvedLoadout&, const ResolvedLoadout&) = default;
};

// Every loadout of the list, in list order; teams and weapons are numbered
// by their order among their own kind.
core::Result<std::vector<ResolvedLoadout>> validate_loadouts(std::span<const Definition> definitions);

// Whether `candidate` may be chosen while `selected` is held: only while a
// primary weapon is selected, and then the selected weapon itself or any
// carried weapon of another slot.
bool loadout_allows_choice(const ResolvedLoadout& loadout, std::uint16_t candidate, std::uint16_t selected) noexcept;

}  // namespace tovek::defs
