#pragma once
// Small worlds the benchmarks and fuzz targets share: columns solid from the
// bottom up to a floor height, and single blocks placed from two bytes in
// the 16-cell cube at a world's lowest corner. Nothing here needs a test
// framework.

#include <algorithm>
#include <cstdint>

#include "world/voxel.hpp"
#include "world/world.hpp"

namespace tovek::test {

// A solid voxel of plain stone.
inline constexpr std::uint32_t kTestStone = world::kSolidBit | 0x336699u;

// Every column of `bounds` solid from the bottom up to, not including, the
// height `floor_top(x, z)`.
template <class FloorTop>
world::World floored_world(const world::WorldBounds& bounds, FloorTop floor_top, std::uint32_t voxel = kTestStone) {
    auto w = world::World::create(bounds).value();
    for (std::int64_t z = bounds.min[2]; z < bounds.max[2]; ++z)
        for (std::int64_t x = bounds.min[0]; x < bounds.max[0]; ++x) {
            const std::int64_t top = std::min<std::int64_t>(floor_top(x, z), bounds.max[1]);
            for (std::int64_t y = bounds.min[1]; y < top; ++y) (void)w.set_voxel({x, y, z}, voxel);
        }
    return w;
}

// The same with one floor height everywhere.
inline world::World flat_floored_world(const world::WorldBounds& bounds, std::int64_t floor_top,
                                  std::uint32_t voxel = kTestStone) {
    return floored_world(bounds, [floor_top](std::int64_t, std::int64_t) { return floor_top; }, voxel);
}

// One block in the 16-cell cube at the world's lowest corner: x and y from
// the low and high halves of the first byte, z from the low half of the
// second. A cell the world does not hold is left alone.
inline void put_corner_block(world::World& w, std::uint8_t xy, std::uint8_t z, std::uint32_t voxel = kTestStone) {
    (void)w.set_voxel({w.bounds.min[0] + (xy & 15), w.bounds.min[1] + (xy >> 4), w.bounds.min[2] + (z & 15)}, voxel);
}

}  // namespace tovek::test
