/*
 * Reads a material list through a field table, writes it by hand in the same key order, and checks
 * the hydrology's soils against the world's materials. Reader and writer share no field list, so a
 * new field has to be added to both the table and write().
 */
#include "map/materials_section.hpp"

#include <set>
#include <string_view>

#include "platform/json/kit/forms.hpp"

namespace tovek::map {

namespace {

using json::field;
using json::Presence;
namespace form = json::form;

// The two fields marked Presence::Default are the ones write() leaves out at 0, so a list it wrote
// has to be readable without them.
constexpr json::FieldDesc kMaterialFields[] = {
    field<&world::Material::id, form::Str>("id"),
    field<&world::Material::resistance, form::U16>("resistance"),
    field<&world::Material::bullet_resistance, form::U16>("bullet_resistance", Presence::Default),
    field<&world::Material::blast_resistance, form::U16>("blast_resistance", Presence::Default),
    field<&world::Material::speed, form::U16>("speed"),
    field<&world::Material::restitution, form::U16>("restitution"),
    field<&world::Material::friction, form::U16>("friction"),
};
constexpr json::RecordOf<world::Material> kMaterial{{"Material", {}, kMaterialFields}};

}  // namespace

json::JsonStatus MaterialListForm::read(json::Cursor& c, MaterialList& out) {
    return form::List<form::Rec<&kMaterial>>::read(c, out);
}

void write(json::Writer& w, const MaterialList& materials) {
    w.begin_array();
    for (const world::Material& m : materials) {
        w.begin_object();
        w.key("id");
        w.string(m.id);
        w.key("resistance");
        w.u64(m.resistance);
        if (m.bullet_resistance != 0) {
            w.key("bullet_resistance");
            w.u64(m.bullet_resistance);
        }
        if (m.blast_resistance != 0) {
            w.key("blast_resistance");
            w.u64(m.blast_resistance);
        }
        w.key("speed");
        w.u64(m.speed);
        w.key("restitution");
        w.u64(m.restitution);
        w.key("friction");
        w.u64(m.friction);
        w.end_object();
    }
    w.end_array();
}

core::Status<> check_hydrology_soils(const Hydrology& hydrology, const world::World& world) {
    // The views point into the world's own strings, which outlive this local set. Without a
    // material table the set stays empty and the first soil fails.
    std::set<std::string_view> ids;
    if (world.materials) {
        for (const world::Material& m : *world.materials) ids.insert(m.id);
    }
    // No rain means no soils to check.
    if (!hydrology.rain) return core::ok_unit;
    for (const auto& entry : hydrology.rain->soils) {
        if (!ids.contains(entry.first)) {
            return core::fail(core::invalid_data("hydrology soil references unknown material " + entry.first));
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::map
