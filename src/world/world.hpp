#pragma once
// The voxel world of one session: a box of cells with fixed bounds, the
// sparse terrain tree inside it, the per-column water store, the materials
// that voxels may name, and two small indexes over the water that summarise
// the whole world's water cheaply.
//
// Anything in the world may still be unknown (a terrain page or water column
// not received yet); every query tells known open, known solid and unknown
// apart so that callers never mistake missing data for empty space. Queries
// take absolute cells and hand the trees cell - min only after the bounds
// test.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "core/result.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"
#include "world/water_columns.hpp"
#include "world/water_scan.hpp"

namespace tovek::world {

// One entry of the world's material list; a voxel's material k names entry k - 1.
struct Material {
    std::string id;
    std::uint16_t resistance = 1;
    std::uint16_t bullet_resistance = 0;
    std::uint16_t blast_resistance = 0;
    std::uint16_t speed = 256;
    std::uint16_t restitution = 0;
    std::uint16_t friction = 0;

    friend bool operator==(const Material&, const Material&) = default;
};

// A box of absolute cells, maximum exclusive.
using CellBox = WorldBounds;

// What a point query knows about a cell.
struct VoxelState {
    enum class Kind : std::uint8_t { Outside, Unknown, Known };
    Kind kind = Kind::Outside;
    Voxel voxel;  // zero unless known

    friend bool operator==(const VoxelState&, const VoxelState&) = default;
};

// Where a ray stopped (world_ray_query.hpp).
struct RayHit {
    Cell3 cell{};
    // Normal of the face through which the ray entered the cell; zero when
    // the ray started in it.
    std::array<std::int32_t, 3> face{};
    float distance = 0.0f;

    friend bool operator==(const RayHit&, const RayHit&) = default;
};

// A ray's answer with its state byte.
struct RayCast {
    static constexpr std::uint8_t kUnknown = 0;  // stopped at unknown data
    static constexpr std::uint8_t kKnown = 1;    // met a known solid cell
    static constexpr std::uint8_t kNoHit = 2;
    RayHit hit;
    std::uint8_t state = kNoHit;
};

struct RayQueryContext;  // world_ray_query.hpp

// How much water fills a box and how it flows there (world_water_query.hpp).
struct WaterSample {
    float volume = 0.0f;                     // cubic cells
    std::array<float, 3> flow{};             // volume-weighted mean, y always 0
    float max_speed_squared = 0.0f;          // among the regions that contributed

    friend bool operator==(const WaterSample&, const WaterSample&) = default;
};

// Where a downward segment meets a water surface, and at which fraction of it.
struct WaterSurfaceHit {
    Position position;
    double fraction = 0.0;
};

class WaterRegionWalk;  // world_water_walk.hpp

struct World {
    using LevelIndex = std::map<core::u128, std::uint64_t>;
    using FlowIndex = std::map<std::uint32_t, std::uint64_t>;
    using Materials = std::vector<Material>;

    // Lowest and highest top level (1/256 cell above the world's bottom) of
    // the indexed regions; absent when none is indexed.
    std::optional<std::pair<core::u128, core::u128>> level_span;
    WorldBounds bounds;
    Terrain terrain;  // addressed by cell - min
    WaterColumns water;  // addressed by (x - min.x, z - min.z)
    // Regions of opacity 255 per top level, and regions per flow speed
    // squared. Shared with snapshots: copied before a change while shared.
    std::shared_ptr<LevelIndex> level_index;
    std::shared_ptr<FlowIndex> flow_index;
    std::shared_ptr<const Materials> materials;
    std::uint64_t region_count = 0;
    // The largest key of flow_index, 0 when it is empty.
    std::uint32_t max_flow_speed_squared = 0;

    // Construction. None when the bounds are empty on any axis: reversed
    // bounds would wrap the unsigned extents the trees are addressed by, and
    // a world without cells on an axis has nothing to hold.
    // Known and empty everywhere: open terrain, dry water.
    static std::optional<World> create(const WorldBounds& bounds);
    // Everything unknown until covered, received or admitted.
    static std::optional<World> create_uncovered(const WorldBounds& bounds);
    // A known-empty world with the same bounds, sharing the materials.
    static World empty_like(const World& world);

    // Cells along each axis (max - min).
    const TerrainCell& extents() const noexcept { return terrain.extents(); }

    // Point queries: read only, never fail, never allocate.
    bool contains(const Cell3& cell) const noexcept {
        return cell[0] >= bounds.min[0] && cell[0] < bounds.max[0] && cell[1] >= bounds.min[1] &&
               cell[1] < bounds.max[1] && cell[2] >= bounds.min[2] && cell[2] < bounds.max[2];
    }
    // cell - min for a cell inside the bounds.
    std::optional<TerrainCell> relative(const Cell3& cell) const noexcept {
        if (!contains(cell)) return std::nullopt;
        return TerrainCell{static_cast<std::uint64_t>(cell[0]) - static_cast<std::uint64_t>(bounds.min[0]),
                           static_cast<std::uint64_t>(cell[1]) - static_cast<std::uint64_t>(bounds.min[1]),
                           static_cast<std::uint64_t>(cell[2]) - static_cast<std::uint64_t>(bounds.min[2])};
    }
    // min + r for a tree-relative cell inside the extents.
    Cell3 absolute(const TerrainCell& r) const noexcept;
    std::optional<Voxel> voxel_at(const Cell3& cell) const noexcept;
    VoxelState voxel_state(const Cell3& cell) const noexcept;
    // Inside and solid, or its terrain or water column unknown.
    bool closed_cell(const Cell3& cell) const noexcept;
    // Whether every terrain cell and water column under an aligned
    // tree-relative box is known; false for a misaligned box.
    bool box_known(const TerrainBox& box) const noexcept;
    // Bytes the installed world holds, saturating.
    std::uint64_t byte_size() const noexcept;
    // Whether the water column of a tree-relative cell is unknown (true
    // outside the water extents). Complete water answers without a descent.
    bool water_column_unknown(std::uint64_t x, std::uint64_t z) const noexcept {
        return !water.complete && water_column_unknown_slow(x, z);
    }
    bool water_column_unknown_slow(std::uint64_t x, std::uint64_t z) const noexcept;

    // Edits: true on success; false, changing nothing, on refusal.
    // The voxel is packed value | material << 32.
    bool set_voxel(const Cell3& cell, std::uint64_t voxel);
    // Little-endian 32-bit values along +x from the first cell, material 0.
    bool write_voxel_run(const Cell3& first, std::span<const std::uint8_t> values);
    bool write_material_run(const Cell3& first, std::span<const std::uint16_t> materials);
    // Replaces the material list; the list is dropped on refusal.
    bool set_materials(Materials list);
    // Whether write_voxel_run accepts a value: 0, flags 0x03, or flags at most
    // 0xFB with the two low flag bits 01.
    static bool valid_run_value(std::uint32_t value) noexcept;

    // Ray and region queries (world_ray_query.hpp).
    // The open box around a cell; none outside, solid or unknown.
    std::optional<CellBox> clipped_region(const Cell3& cell) const noexcept;
    // The first cell along the ray, inside the clip box (which must lie in
    // the bounds), that is solid or whose terrain or water is unknown.
    std::optional<RayHit> query_clipped_region(const Position& start, const std::array<float, 3>& direction,
                                               float max_distance, const CellBox& clip,
                                               RayQueryContext& context) const noexcept;
    RayCast cast_ray_hit(const Position& start, const std::array<float, 3>& direction,
                         float max_distance) const noexcept;

    // Water queries (world_water_query.hpp).
    WaterSample water_in_box(const Position& box_min, const Position& box_max) const noexcept;
    bool water_blocks_cell(const Cell3& cell) const noexcept;
    std::optional<WaterRegion> submerging_region(const Position& position) const noexcept;
    // Absolute column.
    bool column_water_known(std::int64_t x, std::int64_t z) const noexcept;
    // How deep the position lies below the surface of its water; 0 when dry.
    float water_depth_below(const Position& position) const noexcept;
    // The regions a segment passes (world_water_walk.hpp); none when the world
    // holds no water region; an error for a non-finite direction.
    core::Result<std::optional<WaterRegionWalk>> water_regions_along(const Position& start,
                                                                     const Position& end) const;

    // Water edits and summaries.
    // Column (x, z) relative to the minimum corner now holds exactly these
    // regions; false, changing nothing, when they are refused.
    bool replace_water_column(std::uint64_t x, std::uint64_t z, std::span<const WaterRegion> regions);
    // level_span and max_flow_speed_squared from the indexes.
    void refresh_water_summary() noexcept;
    // A scan over an aligned tree-relative box's columns; none when misaligned.
    std::optional<WaterScan> water_scan(const TerrainBox& box) const;
};

// A read cursor for in-order bursts (the mesher, the map encoder) while the
// world does not change: caches the last page and level-1 node.
class WorldCursor {
public:
    explicit WorldCursor(const World& world) noexcept : world_(&world), terrain_(world.terrain) {}

    bool closed_cell(const Cell3& cell) noexcept;
    // Values of the run of out.size() / 4 cells along +x as little-endian
    // bytes; false, copying nothing, when the first cell is outside, the
    // length is not a multiple of 4, the run leaves the bounds or touches
    // unknown terrain.
    bool read_values(const Cell3& first, std::span<std::uint8_t> out) noexcept;

private:
    const World* world_;
    TerrainCursor terrain_;
};

}  // namespace tovek::world
