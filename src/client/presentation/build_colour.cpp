/*
 * Pure functions over palette data, weapon definitions and held input; nothing is stored between
 * calls. Palette stepping works out its index from the current colour on each call, so a colour
 * outside the palette steps from its nearest entry. The two tool rules start from the weapon
 * definition and refuse early, and a missing weapon or missing speeds means sprinting does not
 * block.
 */
#include "client/presentation/build_colour.hpp"

namespace tovek::client {

defs::Colour selected_colour(const std::optional<defs::Palette>& palette) noexcept {
    if (!palette || palette->colors.empty()) return defs::Colour{};
    // An out-of-range selection falls back to index 0, which exists because the empty palette has
    // already returned.
    const std::size_t i = palette->selected < palette->colors.size() ? palette->selected : 0;
    return palette->colors[i];
}

std::optional<defs::Colour> step_palette_colour(const defs::Palette& palette, defs::Colour current,
                                                ColourStep step) noexcept {
    const auto n = static_cast<std::int64_t>(palette.colors.size());
    if (n == 0) return std::nullopt;
    const auto i = static_cast<std::int64_t>(nearest_palette_colour(palette.colors, current));
    const std::int64_t row = palette.columns;
    std::int64_t delta = 0;
    switch (step) {
        case ColourStep::Left: delta = -1; break;
        case ColourStep::Right: delta = 1; break;
        case ColourStep::Up: delta = -row; break;
        case ColourStep::Down: delta = row; break;
    }
    // Adding n turns a negative remainder into a valid index: with 10 entries in rows of 4, Up
    // from entry 1 gives -3, then 7. The wrap runs over the whole list, so a partly filled last
    // row shifts the column.
    const std::int64_t j = ((i + delta) % n + n) % n;
    return palette.colors[static_cast<std::size_t>(j)];
}

bool sprint_blocks_tool(const defs::WeaponDef* held_weapon, std::optional<SprintSpeeds> speeds,
                        std::optional<float> loadout_multiplier, bool loadout_missing, const HeldMovement& held,
                        bool body_crouching) noexcept {
    if (held_weapon == nullptr || !held_weapon->sprint_blocks_use) return false;
    if (!speeds || loadout_missing) return false;
    float walk = speeds->walk, sprint = speeds->sprint;
    if (loadout_multiplier) {
        walk *= *loadout_multiplier;
        sprint *= *loadout_multiplier;
    }
    // Tested after the multiplier, so a multiplier of 0 makes the speeds equal and does not block;
    // the negated form also refuses NaN.
    if (!(sprint > walk)) return false;
    if (!held.sprint || held.crouch || body_crouching) return false;
    // Opposite keys cancel on their axis, so forward with backward leaves the decision to left and
    // right.
    if (held.forward != held.backward) return true;
    return held.left != held.right;
}

bool primary_repeats_while_held(const defs::WeaponDef& weapon) noexcept {
    using A = defs::WeaponAction;
    // Repair is decided before the automatic flag, so it repeats even when that flag is off.
    if (weapon.primary == A::Repair) return true;
    if (!weapon.automatic) return false;
    switch (weapon.primary) {
        case A::Fire:
        case A::Place:
        case A::PlaceLine:
        case A::UseAlly:
        case A::UseSelf:
        case A::PlaceStencil: return false;
        default: return true;
    }
}

}  // namespace tovek::client
