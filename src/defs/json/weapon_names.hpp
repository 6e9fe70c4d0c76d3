#pragma once
// Weapon mechanism and weapon class names read from JSON text: the name as a
// string, or an object whose one key is the name and whose value is null.

#include "defs/weapon.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// Leading white space is skipped. An unknown name is "unknown variant `{}`,
// expected one of ..." with the names in variant order; any value other than
// a string or an object, the end of the text, or nesting too deep is the
// JSON reader's own error.
json::JsonResult<WeaponMechanism> read_weapon_mechanism_json(json::Cursor& c);
json::JsonResult<WeaponClass> read_weapon_class_json(json::Cursor& c);

// The weapon's unit enumerations read from buffered content, the one step
// their reader shares: a variant name, or a map of one entry from the name
// to null or an empty map. A weapon's `mechanism`, `loadout`, `primary` and
// `secondary` are read through these.
json::JsonStatus read_weapon_mechanism_enum_content(json::BufferedRef v, WeaponMechanism& out);
json::JsonStatus read_loadout_slot_enum_content(json::BufferedRef v, LoadoutSlot& out);
json::JsonStatus read_weapon_action_enum_content(json::BufferedRef v, WeaponAction& out);

}  // namespace tovek::defs
