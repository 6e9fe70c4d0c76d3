#pragma once
// Small worlds for mesher tests and ways to read quads back out of a mesh:
// the face a quad shows (from its winding) and the cell it belongs to.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "mesh/chunk_mesh.hpp"
#include "world/world.hpp"
#include "world/world_test_support.hpp"

namespace tovek::mesh::test {

using world::Cell3;

inline world::World make_world(const Cell3& min, const Cell3& max) {
    auto w = world::World::create(world::WorldBounds{min, max});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

// A solid voxel value: colour 0xBBGGRR, damage level 0..63.
constexpr std::uint32_t solid(std::uint32_t bgr, std::uint32_t damage = 0) {
    return (bgr & 0xFFFFFF) | world::kSolidBit | (damage << 26);
}

inline void put(world::World& w, const Cell3& c, std::uint32_t value, std::uint16_t material = 0) {
    ASSERT_TRUE(w.set_voxel(c, value | (std::uint64_t{material} << 32))) << c[0] << "," << c[1] << "," << c[2];
}

// The quads a mesh draws: six indices each, as the renderer submits them.
inline std::size_t quads(const ChunkMesh& m) { return m.indices.size() / 6; }

// The face a quad shows: the axis and sign of (v1 - v0) x (v2 - v0).
inline int quad_face(const ChunkMesh& m, std::size_t q) {
    const auto& p0 = m.vertices[4 * q].position;
    const auto& p1 = m.vertices[4 * q + 1].position;
    const auto& p2 = m.vertices[4 * q + 2].position;
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    for (int axis = 0; axis < 3; ++axis)
        if (n[axis] != 0) return 2 * axis + (n[axis] > 0 ? 0 : 1);
    return -1;
}

// The mesh-local cell whose face the quad is: behind the face's centre.
inline std::array<std::int64_t, 3> quad_cell(const ChunkMesh& m, std::size_t q) {
    const int face = quad_face(m, q);
    std::array<std::int64_t, 3> c{};
    for (int a = 0; a < 3; ++a) {
        const double centre = (m.vertices[4 * q].position[a] + m.vertices[4 * q + 2].position[a]) / 2.0;
        const double inward = (face / 2 == a) ? ((face % 2 == 0) ? -0.5 : 0.5) : 0.0;
        c[a] = static_cast<std::int64_t>(std::floor(centre + inward));
    }
    return c;
}

// The quad of a mesh-local cell's face, if the mesh holds it.
inline std::optional<std::size_t> find_quad(const ChunkMesh& m, const std::array<std::int64_t, 3>& cell, int face) {
    for (std::size_t q = 0; q < quads(m); ++q)
        if (quad_face(m, q) == face && quad_cell(m, q) == cell) return q;
    return std::nullopt;
}

}  // namespace tovek::mesh::test
