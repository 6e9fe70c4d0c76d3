// The water segments along a ray.

#include "world/world_water_walk.hpp"

#include <algorithm>

#include "world/world_water_query.hpp"

namespace tovek::world {
namespace {

// Cells of the walk, each stepped past and then examined, up to the next
// one whose water the ray crosses.
std::optional<WaterSegment> walk(const World& world, std::optional<VoxelRay>& held) noexcept {
    if (!held) return std::nullopt;
    VoxelRay& ray = *held;
    while (ray.walking()) {
        const Cell3 left = ray.cell;
        const double previous = ray.parameter;
        const double q = std::min({ray.next_boundary[0], ray.next_boundary[1], ray.next_boundary[2]});
        ray.step();
        const auto region = water_region_at(world, left);
        if (!region) continue;
        const double segment_start = previous + ray.offset;
        const double segment_end = std::min(q, ray.limit) + ray.offset;
        // Heights of the region's bottom and surface above the ray's origin.
        const core::i128 bottom_whole =
            core::i128{world.bounds.min[1]} + core::i128(region->bottom) - ray.origin.cell[1];
        const double bottom = core::i128_to_double(bottom_whole) - static_cast<double>(ray.origin.offset[1]);
        const double surface = water_surface_above(world, *region, ray.origin.cell[1], ray.origin.offset[1]);
        const double dy = ray.direction[1];
        double t_in = segment_start;
        double t_out = segment_end;
        if (dy != 0.0) {
            const double tb = bottom / dy + ray.offset;
            const double ts = surface / dy + ray.offset;
            t_in = std::max(std::min(tb, ts), segment_start);
            t_out = std::min(std::max(tb, ts), segment_end);
        } else if (!(bottom <= 0.0 && 0.0 < surface)) {
            continue;
        }
        if (t_out > t_in) return WaterSegment{static_cast<float>(t_in), static_cast<float>(t_out), *region};
    }
    return std::nullopt;
}

}  // namespace

std::optional<WaterSegment> WaterRegionWalk::next() noexcept { return walk(*world_, ray_); }

}  // namespace tovek::world
