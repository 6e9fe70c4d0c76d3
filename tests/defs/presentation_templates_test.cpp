/*
 * Pins down the placeholder rules for event texts, sound roles and marker roles, and which weapons
 * a selection screen offers. Each test builds its own inputs and calls the helpers directly,
 * without a whole presentation.
 */
#include <gtest/gtest.h>

#include <string>

#include "defs/presentation.hpp"
#include "defs/presentation_templates.hpp"

namespace tovek::defs {
namespace {

TEST(PresentationTemplates, EventTemplates) {
    // A lone closing brace is plain text, but an opening one must be closed after it. In
    // "{a{team}" the name runs to the first closing brace, giving "a{team", so it is unknown.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{actor} took the flag", "ok"},
        {"{actor} hit {target} with {weapon}", "ok"},
        {"{team} scored {value}", "ok"},
        {"plain } text", "ok"},
        {"", "ok"},
        {"{player} joined", "unknown event template field"},
        {"score {value", "unterminated event template"},
        {"} and {", "unterminated event template"},
        {"{Team}", "unknown event template field"},
        {"{}", "unknown event template field"},
        {"{a{team}", "unknown event template field"},
    };
    for (const auto& [text, expected] : cases) {
        const auto r = validate_event_template(text);
        EXPECT_EQ(r.ok() ? std::string("ok") : r.error().message(), expected) << text;
    }
}

TEST(PresentationTemplates, SoundAndMarkerRoles) {
    EXPECT_TRUE(is_valid_sound_role("weapon.{weapon}.fire_sound"));
    EXPECT_TRUE(is_valid_sound_role("team.{team}.{team}.{weapon}"));
    EXPECT_FALSE(is_valid_sound_role("Weapon.{weapon}"));
    EXPECT_FALSE(is_valid_sound_role("weapon..{team}"));
    EXPECT_FALSE(is_valid_sound_role("weapon.{id}"));
    // Markers accept {team} but refuse {weapon}, which sounds allow.
    EXPECT_TRUE(is_valid_marker_role("flag.{team}"));
    EXPECT_FALSE(is_valid_marker_role("flag.{weapon}"));
}

TEST(PresentationTemplates, WeaponChoices) {
    WeaponDef w;
    w.loadout = LoadoutSlot::Primary;
    w.mechanism = WeaponMechanism::Ballistic;
    // An empty choice list sets no limit on the mechanism.
    SelectionUi all{"T", "W", {}, false};
    SelectionUi hitscan{"T", "W", {WeaponMechanism::Hitscan}, false};
    SelectionUi both{"T", "W", {WeaponMechanism::Hitscan, WeaponMechanism::Ballistic}, false};
    EXPECT_TRUE(weapon_choice_allows(all, w));
    EXPECT_FALSE(weapon_choice_allows(hitscan, w));
    EXPECT_TRUE(weapon_choice_allows(both, w));
    WeaponDef utility = w;
    utility.mechanism = WeaponMechanism::Utility;
    // Utility is refused even when the list names it.
    SelectionUi with_utility{"T", "W", {WeaponMechanism::Utility}, false};
    EXPECT_FALSE(weapon_choice_allows(with_utility, utility));
    // The unrestricted list is used here, so the slot alone causes the refusal.
    for (auto slot : {LoadoutSlot::Shared, LoadoutSlot::Sidearm, LoadoutSlot::Throwable}) {
        WeaponDef other = w;
        other.loadout = slot;
        EXPECT_FALSE(weapon_choice_allows(all, other));
    }
    // A primary weapon must also be selectable.
    WeaponDef hidden = w;
    hidden.loadout_selectable = false;
    EXPECT_FALSE(weapon_choice_allows(all, hidden));
}

}  // namespace
}  // namespace tovek::defs
