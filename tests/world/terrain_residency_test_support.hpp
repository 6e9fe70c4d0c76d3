#pragma once
// Builders for streaming tests: a page region from a voxel function, and
// placement of such regions into a tree through installation.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "world/terrain_residency.hpp"
#include "world/terrain_test_support.hpp"

namespace tovek::world {

inline constexpr std::uint32_t kStone = kSolidBit | 0x808080u;

// The region of the page slot at the origin, its voxels given by absolute cell.
inline TerrainRegion region_from(const Terrain& t, const TerrainCell& origin,
                                 const std::function<Voxel(std::uint64_t, std::uint64_t, std::uint64_t)>& voxel) {
    const PageDims dims = t.slot_dims(origin);
    std::vector<Voxel> voxels;
    voxels.reserve(dims.voxels());
    for (std::uint32_t z = 0; z < dims.z; ++z)
        for (std::uint32_t y = 0; y < dims.y; ++y)
            for (std::uint32_t x = 0; x < dims.x; ++x)
                voxels.push_back(voxel(origin[0] + x, origin[1] + y, origin[2] + z));
    auto region = TerrainPage::from_voxels(origin, dims, voxels);
    EXPECT_TRUE(region.has_value());
    return region ? *region : TerrainRegion{nullptr, origin, dims};
}

// Installs a region the way the members of Terrain do: tree and material
// payload together. Returns false when refused.
inline bool install(Terrain& t, TerrainRegion region, std::size_t material_count,
                    std::int64_t* payload_change = nullptr) {
    const auto change =
        install_region_node(TerrainProbe::root(t), t.levels(), t.extents(), std::move(region), material_count);
    if (payload_change && change) *payload_change = *change;
    return change.has_value();
}

// Every subtree counter equals a recount (the material payload total is the
// members' business and is checked through the returned changes instead).
inline void expect_tree_exact(const Terrain& t) {
    std::string fault;
    recount(t.root(), t.levels(), &fault);
    EXPECT_EQ(fault, "");
}

}  // namespace tovek::world
