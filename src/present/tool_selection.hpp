#pragma once
// Which weapon the tool keys select: cycling by tool rank (next, previous),
// the grenade, utility and weapon keys, over the presentation's weapon
// table, the own loadout selection, stock and the remembered choices. Pure
// queries: nothing here changes anything.

#include <cstdint>
#include <optional>
#include <span>

#include "present/player_presentation.hpp"

namespace tovek::present {

// The own loadout choice as the session holds it.
struct LoadoutSelection {
    std::uint16_t loadout = 0;
    std::uint16_t primary = 0;
};

struct ToolChoices {
    std::optional<std::uint8_t> primary;    // the last primary the server confirmed
    std::optional<std::uint8_t> throwable;  // the last throwable the server confirmed
    std::span<const std::uint8_t> stock;    // per weapon index; beyond the list counts as 0
    std::optional<LoadoutSelection> selection;
};

enum class CycleDirection : std::uint8_t { Next, Previous };

bool is_selectable_primary(const PlayerPresentation& p, std::size_t weapon);
std::optional<std::uint8_t> next_allowed_weapon(const PlayerPresentation& p, std::optional<std::uint8_t> choice);
std::optional<std::uint8_t> next_throwable(const PlayerPresentation& p, std::optional<std::uint8_t> choice,
                                           std::span<const std::uint8_t> stock);
std::optional<std::uint8_t> loadout_item_or_next(const PlayerPresentation& p, const ToolChoices& choices);
std::optional<std::uint8_t> next_utility_tool(const PlayerPresentation& p, std::uint8_t current,
                                              const ToolChoices& choices);
std::optional<std::uint8_t> next_grenade_tool(const PlayerPresentation& p, std::uint8_t current,
                                              const ToolChoices& choices);
// The weapon to hold; the current one when nothing qualifies.
std::uint8_t cycle_tool_by_rank(const PlayerPresentation& p, std::uint8_t current, const ToolChoices& choices,
                                CycleDirection direction);

}  // namespace tovek::present
