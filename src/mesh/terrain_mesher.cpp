#include "mesh/terrain_mesher.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::mesh {
namespace {

using core::i128;

WideCell plus(const WideCell& c, const std::array<std::int32_t, 3>& d, int sign = 1) noexcept {
    return {c[0] + sign * d[0], c[1] + sign * d[1], c[2] + sign * d[2]};
}

std::array<std::int32_t, 3> corner_delta(const TerrainFace& f, int to) noexcept {
    std::array<std::int32_t, 3> t{};
    for (int a = 0; a < 3; ++a) t[a] = static_cast<std::int32_t>(f.corners[to][a] - f.corners[0][a]);
    return t;
}

std::uint8_t shaded(std::uint8_t channel, float factor) noexcept {
    const float v = std::round(static_cast<float>(channel) / 255.0f * factor * 255.0f);
    return core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

void shade_terrain_face(ChunkMesh& mesh, TerrainReader& reader, const WideCell& cell, int face,
                        std::uint64_t record) {
    const auto value = static_cast<std::uint32_t>(record);
    const Vec3f colour{static_cast<float>(value & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((value >> 16) & 0xFF) / 255.0f};
    const std::uint8_t alpha = damage_alpha(value);
    const TerrainFace& f = TERRAIN_FACES[face];
    Vec3f offset;
    for (int a = 0; a < 3; ++a) offset[a] = static_cast<float>(cell[a] - mesh.origin[a]);
    push_mesh_quad(mesh, offset, {1, 1, 1}, f.corners, colour, 1.0f);
    MeshVertex* v = mesh.vertices.data() + mesh.vertices.size() - 4;
    if (alpha != 255)
        for (int k = 0; k < 4; ++k) v[k].colour[3] = alpha;

    // Occlusion: the cells beside the free cell in front of the face.
    const auto t1 = corner_delta(f, 1);
    const auto t2 = corner_delta(f, 3);
    const WideCell p = plus(cell, f.normal);
    const bool minus1 = reader.occupied(plus(p, t1, -1));
    const bool plus1 = reader.occupied(plus(p, t1));
    const bool minus2 = reader.occupied(plus(p, t2, -1));
    const bool plus2 = reader.occupied(plus(p, t2));
    const auto corner = [&](bool side_a, bool side_b, int s1, int s2) -> int {
        if (side_a && side_b) return 3;
        return int{side_a} + int{side_b} + int{reader.occupied(plus(plus(p, t1, s1), t2, s2))};
    };
    const std::array<int, 4> occlusion{corner(minus1, minus2, -1, -1), corner(plus1, minus2, 1, -1),
                                       corner(plus1, plus2, 1, 1), corner(minus1, plus2, -1, 1)};
    if (occlusion == std::array<int, 4>{}) return;
    for (int k = 0; k < 4; ++k) {
        const float factor = 1.0f - 0.1f * static_cast<float>(occlusion[k]);
        for (int c = 0; c < 3; ++c) v[k].colour[c] = shaded(v[k].colour[c], factor);
        v[k].colour[3] = alpha;
    }
    if (occlusion[0] + occlusion[2] < occlusion[1] + occlusion[3]) {
        // The other diagonal keeps the darker corners from bleeding across.
        std::uint32_t* idx = mesh.indices.data() + mesh.indices.size() - 6;
        const std::uint32_t first = idx[0];
        for (std::uint32_t k : {0u, 1u, 3u, 1u, 2u, 3u}) *idx++ = first + k;
    }
}

void mesh_terrain_page(ChunkMesh& mesh, const world::World& world, const world::Cell3& origin,
                       const std::array<std::int32_t, 3>& size, bool border_faces) {
    mesh.reset(origin);
    if (size[0] < 1 || size[1] < 1 || size[2] < 1) return;
    WideCell lo, hi;
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max<i128>(origin[a], world.bounds.min[a]);
        hi[a] = std::min<i128>(i128{origin[a]} + size[a], world.bounds.max[a]);
        if (lo[a] >= hi[a]) return;
    }
    TerrainReader reader(world);
    WideCell c;
    for (c[2] = lo[2]; c[2] < hi[2]; ++c[2]) {
        for (c[1] = lo[1]; c[1] < hi[1]; ++c[1]) {
            for (c[0] = lo[0]; c[0] < hi[0]; ++c[0]) {
                const world::TerrainCell r = reader.relative(c);
                const world::TerrainPage* page = reader.page_at(r);
                if (!page && !reader.known()) continue;  // unknown: never meshed, still blocks
                const std::uint64_t record = page ? page->voxel(page->index_of(r[0], r[1], r[2])).key() : 0;
                if (record != 0) {
                    for (int face = 0; face < 6; ++face)
                        if (!reader.occupied(plus(c, TERRAIN_FACES[face].normal)))
                            shade_terrain_face(mesh, reader, c, face, record);
                    continue;
                }
                if (!border_faces) continue;
                for (int a = 0; a < 3; ++a) {
                    for (int high = 0; high < 2; ++high) {
                        if (c[a] != (high ? hi[a] - 1 : lo[a])) continue;
                        WideCell n = c;
                        n[a] += high ? 1 : -1;
                        if (!reader.inside(n)) continue;
                        const std::uint64_t outside = reader.record(reader.relative(n));
                        if (outside != 0) shade_terrain_face(mesh, reader, n, 2 * a + high, outside);
                    }
                }
            }
        }
    }
}

}  // namespace tovek::mesh
