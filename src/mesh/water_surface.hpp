#pragma once
// The water of one chunk: a surface quad for every region whose surface lies
// in the chunk, its corners at a height shared with the connected water of
// the neighbouring columns and faded where the water is only a film over
// terrain, plus the side faces where water stands higher than its
// neighbour. Levels are in 1/256 cell above the world's lowest row; rows
// and bottoms count from that row too.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/numeric.hpp"
#include "mesh/chunk_mesh.hpp"
#include "world/world.hpp"

namespace tovek::mesh {

// A region together with the absolute column that holds it.
struct ColumnRegion {
    const world::WaterRegion* region = nullptr;
    std::int64_t x = 0;
    std::int64_t z = 0;
};

// Appends the water of the chunk box [origin, origin + size) whose surfaces
// lie in the world rows [low, high). The mesh's origin is already set.
void mesh_wet_columns(ChunkMesh& mesh, const world::World& world, const world::Cell3& origin,
                      const std::array<std::int32_t, 3>& size, std::int64_t low, std::int64_t high);

// The surface height of a region at one of its column's corners (cx, cz),
// in cells above the origin row: the mean level of the connected regions of
// the four columns around the corner, kept between the terrain that bounds
// them.
float water_corner_height(const world::World& world, const ColumnRegion& region, std::int64_t cx, std::int64_t cz,
                          std::int64_t origin_row);

// The water around a corner as seen from one region, before it becomes a
// height: the connected regions of the columns (cx − 1, cz − 1), (cx, cz − 1),
// (cx − 1, cz), (cx, cz), and their level sum kept between the terrain, or
// `own_level` where the terrain leaves the corner at the region's own level.
struct WaterCornerLevel {
    std::array<const world::WaterRegion*, 4> slots{};
    // Regions in each joined neighbour's column (0 for the starting column,
    // whose list is not read).
    std::array<std::size_t, 4> column_regions{};
    bool own_level = false;
    core::i128 sum = 0;
    int count = 0;
};
WaterCornerLevel water_corner_level(const world::World& world, const ColumnRegion& region, std::int64_t cx,
                                    std::int64_t cz);
// The height a corner level gives the region `own` in cells above the origin row.
float water_corner_height(const world::World& world, const WaterCornerLevel& level, const world::WaterRegion& own,
                          std::int64_t origin_row);

// Whether a candidate region continues the reference region's water: their
// spans overlap and both columns are open over the rows between their levels.
bool regions_connect(const world::World& world, const ColumnRegion& candidate, const ColumnRegion& reference);

// Among the regions of a column from `first` on that connect to the
// reference, the one whose level is nearest (earlier on ties).
std::size_t nearest_connecting_region(const world::World& world, std::span<const world::WaterRegion> column,
                                      std::int64_t x, std::int64_t z, std::size_t first, const ColumnRegion& reference);

// Appends the side quads of one region of the chunk's water between the
// level bounds lo and hi.
void mesh_water_sides(ChunkMesh& mesh, const world::World& world, const ColumnRegion& region,
                      const WaterQuad& record, core::i128 lo, core::i128 hi);

struct WaterCornerSample {
    WaterQuad record;
    float height = 0.0f;
};

// The current region of a recorded column that continues the recorded water
// and its surface height at one corner; none when the record no longer
// matches exactly one open region.
std::optional<WaterCornerSample> sample_water_corner(const world::World& world, const WaterQuad& record,
                                                     std::int64_t cx, std::int64_t cz, std::int64_t origin_row);

}  // namespace tovek::mesh
