#pragma once
// The canonical compact JSON of a material table, the body of the
// "tovek.materials" section: an array of objects with the keys id,
// resistance, bullet_resistance and blast_resistance (each only when not 0),
// speed, restitution and friction, in that order.

#include <string>

#include "world/world.hpp"

namespace tovek::map {

std::string write_materials_json(const world::World::Materials& materials);

}  // namespace tovek::map
