/*
 * Checks the placeholders in event texts and asset role names, and decides whether a weapon may be
 * chosen under a given selection screen. Event texts are scanned brace by brace, while role names
 * are tested by filling in sample words and judging the result as a content id.
 */
#include "defs/presentation_templates.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "defs/identifiers.hpp"
#include "defs/presentation.hpp"

namespace tovek::defs {

namespace {

constexpr std::array<std::string_view, 5> kTemplateFields{"team", "actor", "value", "target", "weapon"};

// Works in place and steps past the inserted text, so a replacement that contained `from` would
// not be replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

// In "{actor} wins" the brace at 0 closes at 6, the field is "actor" and the scan resumes at 7.
// "{}" is refused as an unknown field, and a "}" without an opening brace is ordinary text.
core::Status<> validate_event_template(std::string_view text) {
    std::size_t at = 0;
    while ((at = text.find('{', at)) != std::string_view::npos) {
        const std::size_t close = text.find('}', at + 1);
        if (close == std::string_view::npos) return core::fail(core::invalid_data(std::string(kUnterminatedEventTemplate)));
        const std::string_view field = text.substr(at + 1, close - at - 1);
        if (std::find(kTemplateFields.begin(), kTemplateFields.end(), field) == kTemplateFields.end()) {
            return core::fail(core::invalid_data(std::string(kUnknownEventTemplateField)));
        }
        at = close + 1;
    }
    return core::ok_unit;
}

bool is_valid_sound_role(std::string_view role) {
    std::string s(role);
    replace_all(s, "{weapon}", "weapon");
    replace_all(s, "{team}", "team");
    return is_valid_content_id(s);
}

bool is_valid_marker_role(std::string_view role) {
    std::string s(role);
    replace_all(s, "{team}", "team");
    return is_valid_content_id(s);
}

// The three exclusions come first, so listing Utility among the choices doesn't make such a weapon
// selectable.
bool weapon_choice_allows(const SelectionUi& selection, const WeaponDef& weapon) noexcept {
    if (!weapon.loadout_selectable) return false;
    if (weapon.mechanism == WeaponMechanism::Utility) return false;
    if (weapon.loadout != LoadoutSlot::Primary) return false;
    const auto& choices = selection.weapon_choices;
    return choices.empty() || std::find(choices.begin(), choices.end(), weapon.mechanism) != choices.end();
}

}  // namespace tovek::defs
