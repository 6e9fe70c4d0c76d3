#pragma once
// Movement and projectile definitions that pass their bounds, shared by the
// simulation tests and benchmarks (so it needs no test framework).

#include "defs/body.hpp"
#include "defs/weapon_body.hpp"

namespace tovek::sim::test {

inline defs::Movement walking() {
    defs::Movement m;
    m.walk_speed = 4.0f;
    m.crouch_speed = 2.0f;
    m.sprint_speed = 7.0f;
    m.step_height = 1.0f;
    m.step_smoothing = 0.1f;
    m.ground_acceleration = 60.0f;
    m.ground_braking = 60.0f;
    m.air_acceleration = 10.0f;
    m.gravity = 30.0f;
    m.jump_speed = 9.0f;
    m.terminal_speed = 30.0f;
    m.safe_fall_speed = 15.0f;
    m.fall_damage_scale = 10.0f;
    m.fall_damage_exponent = 2.0f;
    m.wade_speed_scale = 0.5f;
    m.water_fall_drag = 0.0f;
    m.swim_speed = 3.0f;
    m.swim_acceleration = 20.0f;
    m.water_buoyancy = 1.0f;
    m.air_seconds = 10.0f;
    m.air_recovery = 1.0f;
    m.drowning_damage = 5.0f;
    m.air_drag = 0.0f;
    m.air_shelter = 8.0f;
    return m;
}

inline defs::ProjectileMotion grenade() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 20.0f;
    m.terminal_speed = 40.0f;
    m.restitution = 0.5f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.air_shelter = 4.0f;
    return m;
}

}  // namespace tovek::sim::test
