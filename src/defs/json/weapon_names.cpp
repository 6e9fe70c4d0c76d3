/*
 * Turns the names of weapon enums into values. The Cursor readers for mechanism and class look the
 * name up in a name table and return the value, while the three buffered readers go through
 * NamedEnum and fill an out parameter.
 */
#include "defs/json/weapon_names.hpp"

#include "defs/json/value_forms.hpp"
#include "platform/json/kit/names.hpp"

namespace tovek::defs {
namespace {

template <class E>
json::JsonResult<E> read_enum(json::Cursor& c, json::NameSpan names) {
    auto i = json::read_name(c, names);
    if (!i.ok()) return core::fail(std::move(i).error());
    // The index becomes the value, so names must stand in enumerator order from zero: index 2
    // gives the enumerator of value 2.
    return static_cast<E>(*i);
}

}  // namespace

json::JsonResult<WeaponMechanism> read_weapon_mechanism_json(json::Cursor& c) {
    return read_enum<WeaponMechanism>(c, weapon_mechanism_names());
}

json::JsonResult<WeaponClass> read_weapon_class_json(json::Cursor& c) {
    return read_enum<WeaponClass>(c, weapon_class_names());
}

json::JsonStatus read_weapon_mechanism_enum_content(json::BufferedRef v, WeaponMechanism& out) {
    return jsonform::NamedEnum<WeaponMechanism, 6>::read(v, out);
}
json::JsonStatus read_loadout_slot_enum_content(json::BufferedRef v, LoadoutSlot& out) {
    return jsonform::NamedEnum<LoadoutSlot, 4>::read(v, out);
}
json::JsonStatus read_weapon_action_enum_content(json::BufferedRef v, WeaponAction& out) {
    return jsonform::NamedEnum<WeaponAction, 11>::read(v, out);
}

}  // namespace tovek::defs
