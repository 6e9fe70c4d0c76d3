#pragma once
// The terrain page mesher: one quad for every face of a solid voxel that
// borders a free cell, each corner darkened by the solid cells around it,
// each vertex carrying the voxel's colour and, in alpha, how much of the
// block's strength is left.

#include <array>
#include <cstdint>

#include "mesh/chunk_mesh.hpp"
#include "world/world.hpp"

namespace tovek::mesh {

// Rewrites the mesh with the faces of the box [origin, origin + size)
// clipped to the world. With border_faces, the faces of voxels just outside
// the box that look into it are added too, on the box's boundary planes;
// compaction marks them so that only one of two neighbouring chunks draws
// them.
void mesh_terrain_page(ChunkMesh& mesh, const world::World& world, const world::Cell3& origin,
                       const std::array<std::int32_t, 3>& size, bool border_faces);

// Alpha of a voxel value: 255 undamaged, 0 at the highest damage level.
constexpr std::uint8_t damage_alpha(std::uint32_t value) noexcept {
    const std::uint32_t d = (value >> 26) & 0x3F;
    return static_cast<std::uint8_t>(255 - 255 * d / 63);
}

}  // namespace tovek::mesh
