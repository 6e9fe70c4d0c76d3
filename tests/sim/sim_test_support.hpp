#pragma once
// Small worlds and definitions for the simulation tests: a box of cells
// with a solid floor, blocks, water columns and unknown terrain, and a
// walking movement that passes its bounds.

#include <gtest/gtest.h>

#include <memory>

#include "sim/player_body.hpp"
#include "sim_definitions.hpp"
#include "world/world.hpp"

namespace tovek::sim::test {

inline constexpr std::uint32_t kSolid = 0x01336699u;
inline constexpr std::int64_t kFloorTop = 4;  // floor cells y 0..3, feet at y 4

inline world::Position at(const world::Cell3& cell, const world::Offset3& offset = {0.0f, 0.0f, 0.0f}) {
    auto p = world::Position::create(cell, offset);
    EXPECT_TRUE(p.has_value());
    return p.value_or(world::Position{});
}

inline void put_block(world::World& w, const world::Cell3& c, std::uint32_t value = kSolid,
                      std::uint16_t material = 0) {
    ASSERT_TRUE(w.set_voxel(c, value | (std::uint64_t{material} << 32))) << c[0] << " " << c[1] << " " << c[2];
}

inline void fill(world::World& w, const world::Cell3& lo, const world::Cell3& hi, std::uint16_t material = 0) {
    for (std::int64_t y = lo[1]; y < hi[1]; ++y)
        for (std::int64_t z = lo[2]; z < hi[2]; ++z)
            for (std::int64_t x = lo[0]; x < hi[0]; ++x) put_block(w, {x, y, z}, kSolid, material);
}

// Cells x, z in [-8, 8), y in [0, 32); a solid floor below y = 4.
inline world::World flat_world() {
    auto w = world::World::create({{-8, 0, -8}, {8, 32, 8}});
    EXPECT_TRUE(w.has_value());
    fill(*w, {-8, 0, -8}, {8, kFloorTop, 8});
    return std::move(*w);
}

// Water in one absolute column from the floor up to `surface` cells above
// the world's bottom (in 1/256 cell), flowing at (fx, fz) / 256 cells per second.
inline void put_water(world::World& w, std::int64_t x, std::int64_t z, std::uint64_t bottom, core::u128 top,
                      std::int16_t fx = 0, std::int16_t fz = 0) {
    world::WaterRegion r;
    r.x0 = static_cast<std::uint64_t>(x - w.bounds.min[0]);
    r.z0 = static_cast<std::uint64_t>(z - w.bounds.min[2]);
    r.x1 = r.x0 + 1;
    r.z1 = r.z0 + 1;
    r.bottom = bottom;
    r.top = top;
    r.flow = {fx, fz};
    ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
}

inline PlayerBody standing_at(const world::Position& p, bool grounded = true) {
    PlayerBody b;
    b.position = p;
    b.grounded = grounded;
    return b;
}

}  // namespace tovek::sim::test
