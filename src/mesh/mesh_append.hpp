#pragma once
// Placing a template mesh many times (the tornado geometry): transformed
// vertices with a tint, and whole templates appended with offset indices.
// Plain loops: the caller reserves memory beforehand and reports a shortage
// itself.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/chunk_mesh.hpp"

namespace tovek::mesh {

struct MeshPlacement {
    Vec3f translation{};
    std::array<Vec3f, 3> basis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // images of the x, y, z axes
    Vec3f colour_scale{1, 1, 1};
};

// Writes one transformed vertex per template vertex after `length` and
// advances it; the output must already hold room for them.
void transform_mesh_vertices(std::span<const MeshVertex> templ, const MeshPlacement& placement,
                             std::span<MeshVertex> out, std::size_t& length);

void append_transformed_mesh(ChunkMesh& target, std::span<const MeshVertex> vertices,
                             std::span<const std::uint32_t> indices, const MeshPlacement& placement);

}  // namespace tovek::mesh
