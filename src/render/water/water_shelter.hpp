#pragma once
// The local water of one chunk: one record per distinct water surface corner
// of the chunk's water mesh, carrying the corner's height animation, its
// water current and its shelter values across rebuilds of the mesh, and the
// 44-byte attribute record per water vertex that is uploaded beside the
// mesh. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/vertex_layouts.hpp"
#include "render/water/water_motion.hpp"
#include "world/world.hpp"

namespace tovek::render {

// The mesher's record of the water region a corner belongs to; compared only
// as a whole.
using WaterSurfaceSource = mesh::WaterQuad;

// How open a corner is to the wind and to the sky, smoothed over time.
struct WaterShelterState {
    bool initialised = false;
    std::uint32_t stamp = 0;  // tick of the last smoothing step
    std::array<float, 2> smoothed{};  // wind exposure, sky openness
    std::array<float, 2> target{};
    std::array<float, 3> wind_key{};  // upwind direction of the last probe

    friend bool operator==(const WaterShelterState&, const WaterShelterState&) = default;
};

struct LocalWaterVertex {
    bool has_source = false;
    WaterSurfaceSource source{};
    WaterMotion motion;
    WaterShelterState shelter;
    // The shelter's change counter at the last sky probe; none forces one.
    std::optional<std::uint64_t> sky_generation;
    std::array<float, 2> current{};  // mean horizontal flow under the corner
    std::array<float, 3> position{};  // relative to the shelter's origin
};

struct WaterShelter {
    world::Cell3 origin{};
    std::vector<LocalWaterVertex> vertices;  // in corner order
    std::vector<std::uint32_t> corner_index;  // per water vertex of the mesh
    std::vector<WaterSurfaceAttributes> attributes;  // per water vertex, mesh order
    std::optional<WaterBox> box;  // none without vertices
    // Grows when a changed cell may alter this water; makes the probes
    // recast their sky rays.
    std::uint64_t change_counter = 0;
    std::uint32_t change_stamp = 0;
    bool needs_sort = false;  // vertex heights were changed in place
    std::size_t probe_cursor = 0;
    std::uint64_t probe_rays = 0;
    std::uint32_t probe_due_tick = 0;  // compared by signed difference

    std::size_t probe_count() const noexcept { return vertices.size(); }
    void reset() { *this = WaterShelter{}; }
};

// The grouping order of corners: raw bits of x, then z, then y, as unsigned
// integers; at equal positions the corner without a source first.
bool water_corner_less(const LocalWaterVertex& a, const LocalWaterVertex& b) noexcept;
bool same_water_corner(const LocalWaterVertex& a, const LocalWaterVertex& b) noexcept;

// The source of water vertex `v` (counted from the first water vertex).
std::optional<WaterSurfaceSource> water_vertex_source(const mesh::ChunkMesh& mesh, std::size_t v);

// The first water vertex of a mesh: water quads come last.
std::size_t first_water_vertex(const mesh::ChunkMesh& mesh) noexcept;

// The absolute position of a position relative to a chunk origin; stops
// with `what` when it leaves the cell range.
world::Position absolute_corner(const world::Cell3& origin, const std::array<float, 3>& relative, const char* what);

// A fresh record for each corner (mesh vertex indices, counted from the
// first water vertex): its source, position and unanimated height.
void build_local_water_vertices(std::span<const std::uint32_t> corners, const mesh::ChunkMesh& mesh,
                                const world::Cell3& origin, std::vector<LocalWaterVertex>& out);

// Rebuilds the chunk's corners and attributes after the chunk was meshed,
// carrying state over from matching old corners; with keep false their
// motion is not continued and heights are placed at once.
void build_shelter_water_vertices(WaterShelter& shelter, const world::World& world, const mesh::ChunkMesh& mesh,
                                  std::uint32_t tick, WaterMotionMemo& memo, bool keep);

// The attribute record of a corner.
WaterSurfaceAttributes corner_attributes(const LocalWaterVertex& v, std::int64_t origin_y) noexcept;

// Recomputes the attribute records from their corners; true when one changed.
bool rewrite_water_attributes(WaterShelter& shelter);

// The range [first, last) of sorted corners with the x and z bits of `p`.
std::pair<std::size_t, std::size_t> water_column_range(std::span<const LocalWaterVertex> sorted,
                                                       const std::array<float, 3>& p) noexcept;

// Minimum and maximum of the corner positions; none without corners.
std::optional<WaterBox> water_corner_box(std::span<const LocalWaterVertex> vertices) noexcept;

// Whether a change at the cell can alter this chunk's local water.
bool local_water_affected_by_cell(const WaterShelter& shelter, const world::Cell3& cell) noexcept;

}  // namespace tovek::render
