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

// Installs a region through the terrain's member; the change of the
// terrain's material total comes back through payload_change.
inline bool install(Terrain& t, TerrainRegion region, std::size_t material_count,
                    std::int64_t* payload_change = nullptr) {
    const std::uint64_t before = t.material_payload();
    const bool ok = t.install_region(std::move(region), material_count);
    if (payload_change) {
        *payload_change = static_cast<std::int64_t>(t.material_payload()) - static_cast<std::int64_t>(before);
    }
    return ok;
}

}  // namespace tovek::world
