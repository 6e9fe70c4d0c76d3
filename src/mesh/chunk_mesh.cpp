/*
 * Appends one coloured quad to a chunk mesh as four vertices and two triangles.
 */
#include "mesh/chunk_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"

namespace tovek::mesh {
namespace {

// Clamping comes before the cast: 0.8 at brightness 2 gives 408 and is stored as 255, while 0.5 at
// brightness 1 gives 127.5 and rounds to 128.
std::uint8_t colour_byte(float channel, float brightness) noexcept {
    const float v = std::round(channel * brightness * 255.0f);
    return core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

std::uint32_t push_mesh_quad(ChunkMesh& mesh, const Vec3f& offset, const Vec3f& scale,
                             const std::array<Vec3f, 4>& corners, const Vec3f& colour, float brightness) {
    // Keeps first + 3, the quad's highest index, within 32 bits.
    TOVEK_ASSERT(mesh.vertices.size() <= 0xFFFFFFFFu - 3u, "bounded mesh vertices");
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    const std::array<std::uint8_t, 4> bytes{colour_byte(colour[0], brightness), colour_byte(colour[1], brightness),
                                            colour_byte(colour[2], brightness), 255};
    for (const Vec3f& c : corners)
        mesh.vertices.push_back({{c[0] * scale[0] + offset[0], c[1] * scale[1] + offset[1], c[2] * scale[2] + offset[2]},
                                 bytes});
    // Both triangles share the diagonal from corner 0 to 2. With 8 vertices already present the
    // indices are 8, 9, 10, 8, 10, 11, and 11 is returned.
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + k);
    return first + 3;
}

}  // namespace tovek::mesh
