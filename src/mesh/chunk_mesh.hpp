#pragma once
// The CPU mesh that every mesher fills and the renderer uploads: 16-byte
// vertices, six 32-bit indices per quad, and the records that tell the water
// effects which quads are water. One value is reused from chunk to chunk so
// that its lists keep their capacity.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "world/position.hpp"

namespace tovek::mesh {

// Position in cells relative to the mesh's origin cell; colour bytes read as
// normalised values. Terrain carries the block's remaining strength in
// alpha, models a tint key (255 on black voxels), water a fade.
struct MeshVertex {
    std::array<float, 3> position{};
    std::array<std::uint8_t, 4> colour{};

    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};
static_assert(sizeof(MeshVertex) == 16);

// One water surface or side quad: which region it belongs to. Levels are in
// 1/256 cell above the world's lowest row; x, z and bottom are counted from
// the world's minimum corner.
struct WaterQuad {
    core::i128 level = 0;
    std::int64_t x = 0;
    std::int64_t bottom = 0;
    std::int64_t z = 0;

    friend bool operator==(const WaterQuad&, const WaterQuad&) = default;
};

// A water side quad: the neighbour surface its lower edge joins (all zero
// when none), its own entry in water_quads, and which corners took a surface
// height unclamped (bit k for corner k).
struct WaterSide {
    core::i128 joined_level = 0;
    std::int64_t joined_x = 0;
    std::int64_t joined_bottom = 0;
    std::int64_t joined_z = 0;
    std::uint32_t quad_index = 0;
    std::uint8_t upper_mask = 0;
    std::uint8_t lower_mask = 0;

    friend bool operator==(const WaterSide&, const WaterSide&) = default;
};

struct ChunkMesh {
    // World rows spanned by the water regions that reach the chunk: lowest
    // bottom and the row above the highest surface.
    std::optional<std::pair<std::int64_t, std::int64_t>> water_extent;
    std::vector<MeshVertex> vertices;  // 4 per quad
    std::vector<std::uint32_t> indices;  // 6 per quad; terrain quads first
    std::vector<WaterQuad> water_quads;
    std::vector<WaterSide> water_sides;
    world::Cell3 origin{};
    std::uint32_t water_index_count = 0;

    // Empties every list, keeping capacity, and sets the origin.
    void reset(const world::Cell3& new_origin) noexcept {
        water_extent.reset();
        vertices.clear();
        indices.clear();
        water_quads.clear();
        water_sides.clear();
        origin = new_origin;
        water_index_count = 0;
    }
};

// One face of a unit cell: outward normal and its four corners in drawing
// order. With the triangles (0, 1, 2), (0, 2, 3) every face winds
// counter-clockwise seen from outside.
struct TerrainFace {
    std::array<std::int32_t, 3> normal;
    std::array<std::array<float, 3>, 4> corners;
};

// The six faces in the order +x, -x, +y, -y, +z, -z: every face index of the
// renderer (terrain, water sides, models, wetness) means a row of this table.
inline constexpr std::array<TerrainFace, 6> TERRAIN_FACES{{
    {{1, 0, 0}, {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}},
    {{-1, 0, 0}, {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}}},
    {{0, 1, 0}, {{{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}}},
    {{0, -1, 0}, {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}},
    {{0, 0, 1}, {{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}}},
    {{0, 0, -1}, {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}},
}};

using Vec3f = std::array<float, 3>;

// Appends one quad: corners · scale + offset, colour bytes round(channel ·
// brightness · 255) clamped, alpha 255. Returns the index of its last vertex.
std::uint32_t push_mesh_quad(ChunkMesh& mesh, const Vec3f& offset, const Vec3f& scale,
                             const std::array<Vec3f, 4>& corners, const Vec3f& colour, float brightness);

}  // namespace tovek::mesh
