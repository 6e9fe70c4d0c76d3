#pragma once
// Weapon mechanism and weapon class names read from JSON text: the name as a
// string, or an object whose one key is the name and whose value is null.

#include "defs/weapon.hpp"
#include "platform/json/cursor.hpp"

namespace tovek::defs {

// Leading white space is skipped. An unknown name is "unknown variant `{}`,
// expected one of ..." with the names in variant order; any value other than
// a string or an object, the end of the text, or nesting too deep is the
// JSON reader's own error.
json::JsonResult<WeaponMechanism> read_weapon_mechanism_json(json::Cursor& c);
json::JsonResult<WeaponClass> read_weapon_class_json(json::Cursor& c);

}  // namespace tovek::defs
