#pragma once
// Whether a point of an emplacement's gun model stays inside the gun's
// admitted cube for every yaw and every pitch within the limit.

#include "sim/view_pose.hpp"

namespace tovek::sim {

inline constexpr float kMaxGunPitchLimit = 1.5707964f;

// point: a model vertex relative to the pitch pivot; pivot_offset: the
// pivot relative to the cube's centre; half_size: the cube's; pitch_limit:
// radians in [0, pi/2]. False on non-finite input or invalid limits.
bool gun_fits_cube(const Vec3f& point, const Vec3f& pivot_offset, float half_size, float pitch_limit) noexcept;

}  // namespace tovek::sim
