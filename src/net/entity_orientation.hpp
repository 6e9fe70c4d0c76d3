#pragma once
// Orientations of thrown objects: from a direction, and the small rotation
// arithmetic that turns them.

#include <array>
#include <optional>

#include "net/entity_tracks.hpp"

namespace tovek::net {

// The shortest-arc rotation taking +Z to the direction d (normalised first);
// none when d has no usable length.
std::optional<Quaternion> arc_from_z(const std::array<float, 3>& d) noexcept;
// The same, the identity when d has no usable length.
Quaternion shortest_arc_from_z(const std::array<float, 3>& d) noexcept;

// a after b (the Hamilton product a b).
Quaternion compose_rotations(const Quaternion& a, const Quaternion& b) noexcept;
// q scaled to unit length; q itself when its length is zero or not finite.
Quaternion normalised_rotation(const Quaternion& q) noexcept;

}  // namespace tovek::net
