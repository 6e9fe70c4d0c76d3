// The water segments along a ray.

#include "world/world_water_walk.hpp"

#include <algorithm>
#include <utility>

#include "world/world_water_query.hpp"

namespace tovek::world {
namespace {

// Cells of the walk, each stepped past and then examined, up to the next
// one whose water the ray crosses. With a budget, each examined cell takes
// one unit; none left ends the call before the cell is looked at.
std::variant<WaterSegment, WaterWalkEnd> walk(const World& world, std::optional<VoxelRay>& held,
                                              std::uint64_t* budget) noexcept {
    if (!held) return WaterWalkEnd::Finished;
    VoxelRay& ray = *held;
    while (ray.walking()) {
        const Cell3 left = ray.cell;
        const double previous = ray.parameter;
        const double q = std::min({ray.next_boundary[0], ray.next_boundary[1], ray.next_boundary[2]});
        ray.step();
        if (budget != nullptr) {
            if (*budget == 0) return WaterWalkEnd::BudgetExhausted;
            --*budget;
        }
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
    return WaterWalkEnd::Finished;
}

}  // namespace

std::optional<WaterSegment> WaterRegionWalk::next() noexcept {
    auto step = walk(*world_, ray_, nullptr);
    if (auto* segment = std::get_if<WaterSegment>(&step)) return std::move(*segment);
    return std::nullopt;
}

std::variant<WaterSegment, WaterWalkEnd> WaterRegionWalk::next_within(std::uint64_t& budget) noexcept {
    return walk(*world_, ray_, &budget);
}

}  // namespace tovek::world
