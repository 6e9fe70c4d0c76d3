#pragma once
// Bounds of the view angles that aimed requests carry: the f32 values
// nearest to pi and to 1.54, compared on absolute values, inclusive.

#include <cmath>

namespace tovek::protocol {

inline constexpr float YAW_LIMIT = 3.1415927f;
inline constexpr float PITCH_LIMIT = 1.54f;

// NaN fails every comparison, so it is refused along with the infinities.
inline bool yaw_in_range(float yaw) noexcept { return std::fabs(yaw) <= YAW_LIMIT; }
inline bool pitch_in_range(float pitch) noexcept { return std::fabs(pitch) <= PITCH_LIMIT; }
inline bool view_angles_valid(float yaw, float pitch) noexcept { return yaw_in_range(yaw) && pitch_in_range(pitch); }

}  // namespace tovek::protocol
