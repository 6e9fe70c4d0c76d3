#pragma once
// Whether a thrown grenade of a replicated state makes sense for the weapon
// it names: the weapon throws projectiles, the fuse is one the weapon can
// produce and within its limits, and a grenade resting on a face really
// rests there.

#include <array>

#include "defs/weapon.hpp"
#include "sim/object_records.hpp"

namespace tovek::sim {

bool grenade_matches_weapon(const ThrownGrenade& grenade, const defs::WeaponDef& weapon) noexcept;
// radius: that of the weapon's projectile motion.
bool anchored_grenade_at_rest(const Anchor& anchor, const world::Position& position,
                              const std::array<float, 3>& velocity, const defs::WeaponDef& weapon,
                              float radius) noexcept;

}  // namespace tovek::sim
