#pragma once
// The upload form of terrain meshes: a chunk's quads never leave its
// 16 x 32 x 16 box and its boundary planes, so every vertex position fits in
// three bytes relative to the chunk origin. A quad on a boundary plane is in
// both neighbouring chunks' meshes; its plane mask lets the draw keep one.

#include <array>
#include <cstdint>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "world/position.hpp"

namespace tovek::mesh {

struct CompactTerrainVertex {
    std::array<std::uint8_t, 4> local{};   // x, y, z, plane mask of the quad
    std::array<std::uint8_t, 4> colour{};  // the mesh vertex's colour

    friend bool operator==(const CompactTerrainVertex&, const CompactTerrainVertex&) = default;
};
static_assert(sizeof(CompactTerrainVertex) == 8);

// Plane mask bits: the quad lies wholly on that plane of the chunk box.
inline constexpr std::uint8_t kPlaneHighX = 1 << 0;  // x = 16
inline constexpr std::uint8_t kPlaneLowX = 1 << 1;   // x = 0
inline constexpr std::uint8_t kPlaneHighY = 1 << 2;  // y = 32
inline constexpr std::uint8_t kPlaneLowY = 1 << 3;   // y = 0
inline constexpr std::uint8_t kPlaneHighZ = 1 << 4;  // z = 16
inline constexpr std::uint8_t kPlaneLowZ = 1 << 5;   // z = 0

// Converts the terrain quads (those before the water indices) into `out`,
// which is cleared first. Returns the OR of all quads' plane masks.
std::uint8_t compact_terrain_vertices(const ChunkMesh& mesh, std::vector<CompactTerrainVertex>& out);

// The water animation's two wave phases (radians, along x and along z) at a
// cell, exact however far the cell lies from the reference.
std::array<float, 2> terrain_wave_phases(const world::Cell3& cell, const world::Position& reference);

// Conservative clip-space test of the box [minimum, minimum + size): false
// only when all eight corners lie outside one clip plane. The matrix is
// given as four columns and is relative to the origin cell.
bool cell_box_in_view(const std::array<std::array<float, 4>, 4>& view_projection, const world::Cell3& origin,
                      const world::Cell3& minimum, const std::array<std::int32_t, 3>& size) noexcept;

}  // namespace tovek::mesh
