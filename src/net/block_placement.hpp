#pragma once
// Whether the local player may place one block in a cell, and the view
// angles under which the server will see the placement land exactly there:
// a ray from the eye must enter a supporting face that borders the cell.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/player_body.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::net {

struct PlacementAim {
    float yaw = 0.0f;    // 0 looks along +z, pi/2 along +x
    float pitch = 0.0f;  // positive looks up
    friend bool operator==(const PlacementAim&, const PlacementAim&) = default;
};

struct PlacementRayHit {
    world::Cell3 cell{};
    // Face through which the ray entered, pointing back to the origin; all
    // zero when the ray started inside the cell.
    std::array<std::int32_t, 3> normal{};
    float distance = 0.0f;
    // Whether the cell can carry a placed block.
    bool usable = false;
    friend bool operator==(const PlacementRayHit&, const PlacementRayHit&) = default;
};

// A voxel walk clipped to [min, max), which must lie inside the world's
// bounds (the program stops otherwise); pending cells count as built.
std::optional<PlacementRayHit> cast_placement_ray(const world::Position& origin, const std::array<float, 3>& direction,
                                                  float max_distance, const world::Cell3& min,
                                                  const world::Cell3& max, const world::World& world,
                                                  std::span<const world::Cell3> pending);

std::optional<PlacementAim> check_block_placement(const world::World& world, const sim::PlayerBody& body,
                                                  const world::Cell3& target, std::span<const world::Cell3> pending,
                                                  float reach);

}  // namespace tovek::net
