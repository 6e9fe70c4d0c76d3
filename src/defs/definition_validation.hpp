#pragma once
// Whether one definition may enter a match: its identity and label, then
// the rules of its kind. The first rule that fails gives the one message.

#include "core/result.hpp"
#include "defs/definition.hpp"

namespace tovek::defs {

// Relative fog factors of an environment stand for this absolute range.
inline constexpr float kEnvironmentFogLimit = 512;

core::Status<> validate_definition(const Definition& definition);

// The weapon steps alone (the kind layer of a weapon definition).
core::Status<> validate_weapon(const WeaponDef& weapon);

// Whether a weapon may carry the reserve it gives (true when it gives none).
bool reserve_allowed(const WeaponDef& weapon) noexcept;

}  // namespace tovek::defs
