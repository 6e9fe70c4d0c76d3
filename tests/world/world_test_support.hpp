#pragma once
// Helpers for world tests: worlds with unknown terrain in chosen places and
// with partly unknown water, and packed voxel values.

#include <gtest/gtest.h>

#include <memory>

#include "terrain_test_support.hpp"
#include "water_test_support.hpp"
#include "world/terrain_layout.hpp"
#include "world/world.hpp"

namespace tovek::world::world_test {

// A solid voxel value with a colour, and an open (non-solid) coloured one.
inline constexpr std::uint32_t kSolid = 0x01336699u;
inline constexpr std::uint32_t kOpen = 0x00000000u;

inline World make(const Cell3& min, const Cell3& max) {
    auto w = World::create(WorldBounds{min, max});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

inline std::uint64_t packed(std::uint32_t value, std::uint16_t material = 0) {
    return value | (std::uint64_t{material} << 32);
}

// Makes the root's child that holds a tree-relative cell Unknown. The
// world's root must be Empty or an Interior with no page under that child;
// the terrain must have at least one level.
inline void make_unknown(World& w, const TerrainCell& r) {
    TerrainNode& root = TerrainProbe::root(w.terrain);
    ASSERT_GE(w.terrain.levels(), 1u);
    if (root.is_empty()) root = TerrainNode::interior(std::make_shared<TerrainInterior>());
    TerrainInterior& in = **root.interior_handle();
    TerrainNode& child = in.children[layout::child_slot(r, w.terrain.levels())];
    ASSERT_TRUE(child.is_empty() || child.is_unknown());
    if (child.is_empty()) {
        child = TerrainNode::unknown();
        ++in.unknown_children;
    }
}

// A world whose water columns are all unknown except those set afterwards.
inline void make_water_unknown(World& w) {
    w.water = WaterColumns::all_unknown(w.water.x_extent, w.water.z_extent);
}

}  // namespace tovek::world::world_test
