/*
 * Turns a chunk's float terrain quads into eight-byte vertices, each stamped with the boundary
 * plane its quad lies on, and gives the draw two helpers: wave phases for a cell and a box
 * visibility test. The conversion is one pass that classifies a quad before writing its four
 * vertices. The helpers share no state with it and work relative to a reference position or origin
 * cell.
 */
#include "mesh/compact_terrain.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assert.hpp"

namespace tovek::mesh {
namespace {

constexpr float kChunkTop[3] = {16.0f, 32.0f, 16.0f};

// Returns at most one bit, for the first axis on which all four corners share a boundary value. On
// axis 1, y = 32 gives 1 << 2 and y = 0 gives 1 << 3.
std::uint8_t plane_mask(const MeshVertex* v) noexcept {
    for (int a = 0; a < 3; ++a) {
        const float x = v[0].position[a];
        if (x != kChunkTop[a] && x != 0.0f) continue;
        if (v[1].position[a] == x && v[2].position[a] == x && v[3].position[a] == x)
            return static_cast<std::uint8_t>(1u << (2 * a + (x == 0.0f ? 1 : 0)));
    }
    return 0;
}

std::uint8_t coordinate_byte(float v) noexcept {
    return core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// (position - reference) · rate in cycles, reduced to [0, 1).
double phase_against(const world::Position& at, const world::Position& reference, const world::Vec3d& rate) {
    const auto p = at.wave_phase(reference.cell, rate);
    TOVEK_ASSERT(p.has_value(), "finite wave rate");
    double o = 0.0;
    for (int a = 0; a < 3; ++a) o += std::fmod(rate[a] * static_cast<double>(reference.offset[a]), 1.0);
    double phase = std::fmod(*p - o, 1.0);
    // fmod keeps the sign of its dividend, so the difference can be negative here.
    if (phase < 0.0) phase += 1.0;
    // Adding 1 to a tiny negative value such as -1e-20 rounds to exactly 1, which the half-open
    // range excludes.
    if (phase >= 1.0) phase = 0.0;
    return phase;
}

}  // namespace

std::uint8_t compact_terrain_vertices(const ChunkMesh& mesh, std::vector<CompactTerrainVertex>& out) {
    out.clear();
    // Six indices make a quad: 30 indices with 12 for water leave 3 terrain quads, read from
    // vertices 0 to 11.
    const std::size_t quads = (mesh.indices.size() - mesh.water_index_count) / 6;
    TOVEK_ASSERT(mesh.vertices.size() >= 4 * quads, "terrain quads have their vertices");
    out.reserve(4 * quads);
    std::uint8_t all = 0;
    for (std::size_t q = 0; q < quads; ++q) {
        const MeshVertex* v = mesh.vertices.data() + 4 * q;
        const std::uint8_t mask = plane_mask(v);
        all |= mask;
        for (int k = 0; k < 4; ++k)
            out.push_back({{coordinate_byte(v[k].position[0]), coordinate_byte(v[k].position[1]),
                            coordinate_byte(v[k].position[2]), mask},
                           v[k].colour});
    }
    return all;
}

std::array<float, 2> terrain_wave_phases(const world::Cell3& cell, const world::Position& reference) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const world::Position at{cell, {}};
    // Dividing by 2 pi turns radians per unit of length into cycles; the return statement turns
    // the reduced phase back into radians.
    const double a = phase_against(at, reference, {1.7 / kTwoPi, 0.0, 0.0});
    const double b = phase_against(at, reference, {0.0, 0.0, 1.3 / kTwoPi});
    return {static_cast<float>(kTwoPi * a), static_cast<float>(kTwoPi * b)};
}

bool cell_box_in_view(const std::array<std::array<float, 4>, 4>& m, const world::Cell3& origin,
                      const world::Cell3& minimum, const std::array<std::int32_t, 3>& size) noexcept {
    float r[3];
    for (int a = 0; a < 3; ++a)
        r[a] = static_cast<float>(core::i128{minimum[a]} - origin[a]);
    // Bit p set: every corner so far lies outside plane p.
    unsigned outside_all = 0x3F;
    for (int k = 0; k < 8; ++k) {
        const float p[3] = {r[0] + ((k & 1) ? static_cast<float>(size[0]) : 0.0f),
                            r[1] + ((k & 2) ? static_cast<float>(size[1]) : 0.0f),
                            r[2] + ((k & 4) ? static_cast<float>(size[2]) : 0.0f)};
        float clip[4];
        for (int i = 0; i < 4; ++i) clip[i] = m[0][i] * p[0] + m[1][i] * p[1] + m[2][i] * p[2] + m[3][i];
        const float x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        const unsigned out = (z < 0.0f ? 1u : 0u) | (y > w ? 2u : 0u) | (z > w ? 4u : 0u) | (x < -w ? 8u : 0u) |
                             (x > w ? 16u : 0u) | (y < -w ? 32u : 0u);
        outside_all &= out;
        // The AND can only lose bits, so once it reaches zero no later corner could make the box
        // invisible.
        if (outside_all == 0) return true;
    }
    return outside_all == 0;
}

}  // namespace tovek::mesh
