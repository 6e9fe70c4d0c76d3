#pragma once
// The placeholders of event texts and asset roles, and which weapons the
// weapon-selection screen may offer.

#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

struct SelectionUi;
struct WeaponDef;

inline constexpr std::string_view kUnterminatedEventTemplate = "unterminated event template";
inline constexpr std::string_view kUnknownEventTemplateField = "unknown event template field";

// Every "{" opens one of {actor}, {target}, {team}, {weapon} or {value}.
core::Status<> validate_event_template(std::string_view text);

// An event's sound role: a content id once "{weapon}" and "{team}" are
// replaced by plain words.
bool is_valid_sound_role(std::string_view role);
// A marker's model role: the same with "{team}" alone.
bool is_valid_marker_role(std::string_view role);

bool weapon_choice_allows(const SelectionUi& selection, const WeaponDef& weapon) noexcept;

}  // namespace tovek::defs
