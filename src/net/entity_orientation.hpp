#pragma once
// Orientation of a thrown object from a direction.

#include <array>

#include "net/entity_tracks.hpp"

namespace tovek::net {

// The shortest-arc rotation taking +Z to the direction d (normalised first);
// the identity when d has no usable length.
Quaternion shortest_arc_from_z(const std::array<float, 3>& d) noexcept;

}  // namespace tovek::net
