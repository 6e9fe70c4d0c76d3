// The Terrain members of a streamed world's loading: coverage of Unknown
// regions and installation of decoded regions. The tree surgery itself lives
// with coverage and residency; these only bind it to the terrain's root and
// keep the material total.

#include "world/terrain.hpp"
#include "world/terrain_cover.hpp"
#include "world/terrain_residency.hpp"

namespace tovek::world {

bool Terrain::cover(const TerrainCell& cell, std::uint32_t target, const TerrainCell& extents, std::uint64_t& budget) {
    // Coverage splits nodes by the world's own extents; any other extents
    // would mark cells outside the world open or leave cells inside unknown.
    if (extents != extents_) return false;
    return cover_terrain_node(root_, levels_, extents, cell, target, budget);
}

bool Terrain::install_region(TerrainRegion region, std::size_t material_count) {
    const auto change = install_region_node(root_, levels_, extents_, std::move(region), material_count);
    if (!change) return false;
    add_payload(*change);
    return true;
}

}  // namespace tovek::world
