#pragma once
// The materials a map's terrain is made of, as its materials section lists
// them, and the check that every hydrology soil names one of the world's
// materials.

#include <vector>

#include "core/result.hpp"
#include "map/hydrology.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/writer.hpp"
#include "world/world.hpp"

namespace tovek::map {

using MaterialList = std::vector<world::Material>;

struct MaterialListForm {
    using value_type = MaterialList;
    static json::JsonStatus read(json::Cursor& c, MaterialList& out);
};

// An array of compact objects: id, resistance, bullet_resistance and
// blast_resistance (each only when not 0), speed, restitution, friction.
void write(json::Writer& w, const MaterialList& materials);

// Every rain soil, in name order, must name a material of the world's
// table; the first that does not fails with "hydrology soil references
// unknown material " and its name.
core::Status<> check_hydrology_soils(const Hydrology& hydrology, const world::World& world);

}  // namespace tovek::map
