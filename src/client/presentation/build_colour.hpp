#pragma once
// Small input rules: stepping the colour of placed blocks through the
// match's palette as it is shown (rows of `columns` entries, wrapping at
// both ends), whether the player sprints in a way that keeps the held tool
// from being used, and which held tools act again every tick.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "defs/presentation.hpp"
#include "defs/values.hpp"
#include "defs/weapon.hpp"
#include "present/view_utils.hpp"

namespace tovek::client {

enum class ColourStep : std::uint8_t { Left, Right, Up, Down };

// The entry with the smallest squared RGB distance; the first on ties.
inline std::size_t nearest_palette_colour(std::span<const defs::Colour> colours, defs::Colour colour) {
    return present::nearest_palette_colour(colours, colour, 0);
}

// The palette's `selected` entry, the colour placed blocks start with;
// black without a palette. A palette whose entries do not reach its
// selection (refused by validation) gives its first entry, an empty one
// black.
defs::Colour selected_colour(const std::optional<defs::Palette>& palette) noexcept;

// The palette entry one step from the entry nearest `current`; none for an
// empty palette.
std::optional<defs::Colour> step_palette_colour(const defs::Palette& palette, defs::Colour current,
                                                ColourStep step) noexcept;

// How far colour sampling reaches with a weapon of this range: at most 6
// cells.
inline float colour_sample_reach(std::uint16_t weapon_range) noexcept {
    return weapon_range < 6 ? static_cast<float>(weapon_range) : 6.0f;
}

struct HeldMovement {
    bool forward = false;
    bool backward = false;
    bool left = false;
    bool right = false;
    bool sprint = false;
    bool crouch = false;
};

struct SprintSpeeds {
    float walk = 0.0f;
    float sprint = 0.0f;
};

// Sprinting that blocks the held tool: the tool says so, sprinting is faster
// than walking (after the loadout's multiplier; none when the selected
// loadout does not exist), Sprint is held without crouching, and one
// direction is held.
bool sprint_blocks_tool(const defs::WeaponDef* held_weapon, std::optional<SprintSpeeds> speeds,
                        std::optional<float> loadout_multiplier, bool loadout_missing, const HeldMovement& held,
                        bool body_crouching) noexcept;

// Tools whose held primary action goes on by being raised again each tick:
// repair, and the repeating actions that are no shot, placement or use.
bool primary_repeats_while_held(const defs::WeaponDef& weapon) noexcept;

}  // namespace tovek::client
