#pragma once
// One 60 Hz step of a player's body: input to a wish direction, walking,
// crouching, sprinting, wading, swimming, jumping, gravity, wind drag, water
// currents and the jetpack, then a move through the voxel world one axis at
// a time in short sub-steps that step up ledges, snap down steps and push the
// body back out of any cell it would enter. The server steps bodies with the
// same arithmetic, so every constant and order here is shared with it.

#include <optional>

#include "defs/body.hpp"
#include "sim/jetpack.hpp"
#include "sim/player_body.hpp"
#include "sim/tick_input.hpp"
#include "sim/wind_exposure.hpp"
#include "world/world.hpp"

namespace tovek::sim {

// Advances the body by one tick; returns the speed at which it landed this
// tick (0 when it did not land). Invalid input leaves the body and the
// jetpack as they were and returns 0.
float resolve_body_collision(PlayerBody& body, const TickInput& input, const world::World& world,
                             const defs::Movement& movement, const Vec3f& wind,
                             const std::optional<JetpackRef>& jetpack) noexcept;

// The air velocity felt at p: zero without wind or in a closed cell.
Vec3f air_velocity_at(const world::World& world, const world::Position& p, const Vec3f& wind,
                      float air_shelter) noexcept;
// Quadratic drag towards the air's velocity; never reverses the relative speed.
Vec3f apply_air_drag(const Vec3f& v, const Vec3f& air, float k) noexcept;
void swim_vertical_step(PlayerBody& body, const TickInput& input, float submersion,
                        const defs::Movement& movement) noexcept;
// The upward speed with which a swimming body at a wall climbs onto a ledge.
float swim_exit_lift(const world::World& world, const PlayerBody& body, const world::Position& from,
                     const defs::Movement& movement) noexcept;

}  // namespace tovek::sim
