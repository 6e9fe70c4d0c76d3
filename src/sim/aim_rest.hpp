#pragma once
// Where a held firearm's sight sits, whether the aimed weapon rests on a
// surface, and how the sight sways while aiming.

#include <optional>
#include <utility>

#include "defs/weapon_combat.hpp"
#include "sim/player_body.hpp"
#include "sim/view_pose.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

inline constexpr float kSightStepBack = 0.15f;
inline constexpr float kMinimumFloorDistance = 0.001f;
inline constexpr float kRestSpeedFactor = 2.0f;

// zoom is the aim progress (0 not aiming, 1 fully aimed); the muzzle point
// slides from `muzzle` to `aimed_muzzle` with it. None on non-finite angles
// or zoom, for a body whose box cannot be represented, or when the point
// cannot be.
std::optional<world::Position> sight_point(const PlayerBody& body, float yaw, float pitch, float zoom,
                                           const Vec3f& muzzle, const Vec3f& aimed_muzzle) noexcept;
// In [0, 1]: zoom while the aimed weapon rests on an upward face below the
// sight and the body stands still, less as it moves; 0 otherwise.
float rest_factor(const world::World& world, const PlayerBody& body, float yaw, float pitch, float zoom,
                  const defs::FirearmDef& firearm) noexcept;
// Yaw and pitch offsets in radians: a figure eight, twice as fast in yaw.
std::pair<float, float> weapon_sway_offset(const PlayerBody& body, float zoom, float rest,
                                           const defs::SwayDef& sway) noexcept;

}  // namespace tovek::sim
