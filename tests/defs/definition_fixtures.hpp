#pragma once
// Valid definitions of every kind and every weapon mechanism, for the
// validation tests to break one field at a time.

#include <vector>

#include "defs/definition.hpp"

namespace tovek::defs::fixtures {

ProjectileMotion thrown_motion();
ProjectileMotion placed_motion();
ChargeDef charge(std::uint16_t ticks = 30);
BulletFlight flight();

WeaponDef rifle();           // hitscan, magazine, handling, aim with a sight
WeaponDef marksman();        // ballistic with flight and firearm
WeaponDef spade();           // melee with secondary excavation
WeaponDef block_tool();      // build with a stencil
WeaponDef grenade();         // projectile, thrown, sticks to terrain
WeaponDef smoke_grenade();   // projectile with smoke
WeaponDef launcher();        // projectile launcher
WeaponDef charge_weapon();   // remote surface charge
WeaponDef mine();
WeaponDef emplacement();
WeaponDef medkit();          // utility treatment
WeaponDef repair_tool();     // utility repair
WeaponDef supply_crate();    // utility supply
WeaponDef recon_station();   // utility recon
WeaponDef shield();          // utility shield
WeaponDef jetpack();         // utility jetpack

std::vector<WeaponDef> all_weapons();

Weather weather();           // one profile, no optional parts
Weather rich_weather();      // every optional part, a tornado, a surge and a tsunami
TornadoProfile tornado();
CoastalProfile surge();
CoastalProfile tsunami();

// A list holding every kind, that passes every check.
std::vector<Definition> composition();

// The first payload of kind T in the composition.
template <class T>
T first_of() {
    for (const Definition& d : composition()) {
        if (const T* p = payload_if<T>(d)) return *p;
    }
    return T{};
}

}  // namespace tovek::defs::fixtures
