#pragma once
// How much of the wind reaches a point: the vertical part through five rays
// towards the sky, the horizontal part through eight rays fanned upwind.

#include <array>

#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

using Vec3f = std::array<float, 3>;

// Zero wind for a non-finite wind or a probe length that is not positive
// and finite.
Vec3f wind_exposure(const Vec3f& wind, float length, const world::World& world, const world::Position& p) noexcept;

}  // namespace tovek::sim
