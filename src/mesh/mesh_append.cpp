/*
 * Stamps copies of a template mesh into a larger one, moving and tinting the vertices and shifting
 * the indices to match. The append grows the target, then hands its vertex array to the same
 * transform loop that callers can use directly on a span of their own.
 */
#include "mesh/mesh_append.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::mesh {
namespace {

MeshVertex transformed(const MeshVertex& v, const MeshPlacement& pl) noexcept {
    MeshVertex out;
    const auto& p = v.position;
    for (int i = 0; i < 3; ++i)
        out.position[i] = p[0] * pl.basis[0][i] + p[1] * pl.basis[1][i] + p[2] * pl.basis[2][i] + pl.translation[i];
    for (int c = 0; c < 3; ++c) {
        // The scale may push a channel beyond a byte: 200 scaled by 1.5 gives 300, which is
        // clamped to 255. The template's fourth channel is ignored.
        const float scaled = static_cast<float>(v.colour[c]) * pl.colour_scale[c];
        out.colour[c] = core::saturating_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
    }
    out.colour[3] = 255;
    return out;
}

}  // namespace

void transform_mesh_vertices(std::span<const MeshVertex> templ, const MeshPlacement& placement,
                             std::span<MeshVertex> out, std::size_t& length) {
    TOVEK_ASSERT(length <= out.size() && templ.size() <= out.size() - length, "room for transformed vertices");
    for (const MeshVertex& v : templ) out[length++] = transformed(v, placement);
}

void append_transformed_mesh(ChunkMesh& target, std::span<const MeshVertex> vertices,
                             std::span<const std::uint32_t> indices, const MeshPlacement& placement) {
    std::size_t length = target.vertices.size();
    // Taken before the resize, this is where the copy begins: with 100 vertices present, template
    // index 2 becomes 102. The input spans must not view the target's own vectors, since resizing
    // may move their storage.
    const auto base = static_cast<std::uint32_t>(length);
    target.vertices.resize(length + vertices.size());
    transform_mesh_vertices(vertices, placement, target.vertices, length);
    const std::size_t first = target.indices.size();
    target.indices.resize(first + indices.size());
    std::uint32_t* out = target.indices.data() + first;
    for (std::size_t i = 0; i < indices.size(); ++i) out[i] = indices[i] + base;
}

}  // namespace tovek::mesh
