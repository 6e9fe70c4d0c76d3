#pragma once
// The water segments a ray crosses, one cell per step: for each cell it
// passes, the part of the ray that lies inside that cell's water region.
// Made by World::water_regions_along on a voxel ray clipped to the bounds.

#include <cstdint>
#include <optional>
#include <variant>

#include "world/voxel_ray.hpp"
#include "world/world.hpp"

namespace tovek::world {

// A stretch of the ray inside one region: distances from the ray's start.
struct WaterSegment {
    float enter = 0.0f;
    float leave = 0.0f;
    WaterRegion region;
};

// Why a budgeted walk stopped without a segment. A walk out of budget has
// already stepped past a cell it did not examine, so callers treat it as the
// end of the walk.
enum class WaterWalkEnd : std::uint8_t { Finished, BudgetExhausted };

class WaterRegionWalk {
public:
    // A walk over the ray; none makes a walk that is already finished (a
    // segment that misses the world). The world must outlive the walk unchanged.
    WaterRegionWalk(const World& world, std::optional<VoxelRay> ray) noexcept : world_(&world), ray_(ray) {}

    // The next segment; none when the ray has left the bounds or passed its limit.
    std::optional<WaterSegment> next() noexcept;
    // The same walk, examining at most `budget` cells over all calls: each
    // cell examined takes one unit of the caller's counter.
    std::variant<WaterSegment, WaterWalkEnd> next_within(std::uint64_t& budget) noexcept;

private:
    const World* world_;
    std::optional<VoxelRay> ray_;
};

}  // namespace tovek::world
