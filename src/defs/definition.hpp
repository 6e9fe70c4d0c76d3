#pragma once
// One typed piece of gameplay content that a session or a mod declares: a
// tagged union of fourteen kinds in a fixed order (the order is the variant
// index).

#include <string>
#include <string_view>
#include <variant>

#include "defs/body.hpp"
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

using Definition = std::variant<ControlPointDef, MapSupplyDef, ResourceBankDef, DamageableTargetDef, EnvironmentDef,
                                TeamDef, WeaponDef, LoadoutDef, MovementDef, TerrainDef, HumanoidDef, Navigation,
                                DamagePolicy, NamedDef>;

// The "kind" tag of a definition.
std::string_view kind_name(const Definition& d) noexcept;

// "{", "kind" and the variant's tag, the payload's fields, "}".
void write(json::Writer& w, const Definition& d);

}  // namespace tovek::defs
