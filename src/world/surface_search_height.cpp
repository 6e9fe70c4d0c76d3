#include "world/surface_search_height.hpp"

namespace tovek::world {

std::optional<SurfaceHeight> surface_height_at(const World& world, std::int64_t x, std::int64_t z) noexcept {
    const WorldBounds& b = world.bounds;
    if (x < b.min[0] || x >= b.max[0] || z < b.min[2] || z >= b.max[2] || b.min[1] >= b.max[1]) return std::nullopt;
    // Offsets from the minimum corner; the bounds tests above keep them in
    // range, and unsigned arithmetic keeps them defined at the extremes.
    const std::uint64_t rx = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(b.min[0]);
    const std::uint64_t rz = static_cast<std::uint64_t>(z) - static_cast<std::uint64_t>(b.min[2]);
    // Water not yet known hides whatever the terrain holds.
    if (world.water_column_unknown(rx, rz)) return SurfaceHeight{{x, b.max[1] - 1, z}, SurfaceHeight::Kind::Unknown};
    const auto top = world.terrain.top_solid_in_column(rx, rz, world.extents()[1]);
    if (!top) return std::nullopt;
    const auto y = static_cast<std::int64_t>(static_cast<std::uint64_t>(b.min[1]) + top->y);
    return SurfaceHeight{{x, y, z},
                         top->state == CellState::Unknown ? SurfaceHeight::Kind::Unknown : SurfaceHeight::Kind::Solid};
}

}  // namespace tovek::world
