#pragma once
// One typed piece of gameplay content that a session or a mod declares: a
// tagged union of fourteen kinds in a fixed order (the order is the variant
// index).

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "defs/body.hpp"
#include "defs/box.hpp"
#include "defs/loadout.hpp"
#include "defs/map_objects.hpp"
#include "defs/weapon.hpp"
#include "defs/weather.hpp"

namespace tovek::defs {

// The variant without a record of its own.
struct NamedDef {
    std::string system;
    std::string id;
    std::string label;
    friend bool operator==(const NamedDef&, const NamedDef&) = default;
};
void write_fields(Fields& f, const NamedDef& r);

// The weapon and the environment (with its weather) are boxed: each is
// several times larger than all other kinds together.
using Definition = std::variant<ControlPointDef, MapSupplyDef, ResourceBankDef, DamageableTargetDef,
                                Box<EnvironmentDef>, TeamDef, Box<WeaponDef>, LoadoutDef, MovementDef, TerrainDef,
                                HumanoidDef, Navigation, DamagePolicy, NamedDef>;

// The payload of kind T, or null when the definition is of another kind;
// boxed kinds are reached the same way as the others.
template <class T, class V>
struct is_alternative : std::false_type {};
template <class T, class... Ts>
struct is_alternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

template <class T>
const T* payload_if(const Definition& d) noexcept {
    if constexpr (is_alternative<Box<T>, Definition>::value) {
        const auto* b = std::get_if<Box<T>>(&d);
        return b ? &**b : nullptr;
    } else {
        return std::get_if<T>(&d);
    }
}

// The "kind" tag of a definition.
std::string_view kind_name(const Definition& d) noexcept;

// The id and label every definition kind carries, whether held inline or boxed.
const std::string& definition_id(const Definition& d) noexcept;
const std::string& definition_label(const Definition& d) noexcept;

// "{", "kind" and the variant's tag, the payload's fields, "}".
void write(json::Writer& w, const Definition& d);

}  // namespace tovek::defs
