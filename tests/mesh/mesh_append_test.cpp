// Template placement: transformed positions, truncated and clamped tints,
// alpha forced opaque, and indices raised by the target's vertex count.
#include "mesh/mesh_append.hpp"

#include <gtest/gtest.h>

namespace tovek::mesh {
namespace {

// The alphas 7, 0 and 255 differ, so a copied alpha would show against the forced 255.
const std::vector<MeshVertex> kTemplate{{{1, 2, 3}, {200, 255, 10, 7}}, {{0, 0, 1}, {0, 128, 255, 0}},
                                        {{-1, 0.5f, 0}, {1, 2, 3, 255}}};
// The second triangle runs backwards, so a changed index order would be noticed.
const std::vector<std::uint32_t> kIndices{0, 1, 2, 2, 1, 0};

TEST(MeshAppend, IdentityCopiesAndForcesAlpha) {
    ChunkMesh m;
    append_transformed_mesh(m, kTemplate, kIndices, MeshPlacement{});
    ASSERT_EQ(m.vertices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.vertices[i].position, kTemplate[i].position);
        EXPECT_EQ(m.vertices[i].colour, (std::array<std::uint8_t, 4>{kTemplate[i].colour[0], kTemplate[i].colour[1],
                                                                     kTemplate[i].colour[2], 255}));
    }
    EXPECT_EQ(m.indices, kIndices);
}

TEST(MeshAppend, PlacementAndTintWithASecondCopyOffset) {
    MeshPlacement p;
    p.translation = {10, 20, 30};
    p.basis = {{{0, 2, 0}, {-1, 0, 0}, {0, 0, 0.5f}}};  // x → 2y, y → -x, z → z / 2
    p.colour_scale = {2.0f, 0.5f, 0.0f};
    ChunkMesh m;
    append_transformed_mesh(m, kTemplate, kIndices, p);
    // This copy starts at vertex 3, so its indices are those of the template plus 3.
    append_transformed_mesh(m, kTemplate, kIndices, p);
    ASSERT_EQ(m.vertices.size(), 6u);
    // From (1, 2, 3): the basis gives (-2, 2, 1.5), and the translation is added after it, which
    // makes (8, 22, 31.5).
    EXPECT_EQ(m.vertices[0].position, (Vec3f{8, 22, 31.5f}));
    EXPECT_EQ(m.vertices[2].position, (Vec3f{9.5f, 18, 30}));
    // 200 · 2 clamps to 255; 255 · 0.5 truncates to 127; 128 · 0.5 is 64.
    EXPECT_EQ(m.vertices[0].colour, (std::array<std::uint8_t, 4>{255, 127, 0, 255}));
    EXPECT_EQ(m.vertices[1].colour, (std::array<std::uint8_t, 4>{0, 64, 0, 255}));
    EXPECT_EQ(m.vertices[3], m.vertices[0]);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0, 3, 4, 5, 5, 4, 3}));

    const ChunkMesh before = m;
    // Empty input has to leave the earlier vertices and indices as they were.
    append_transformed_mesh(m, {}, {}, p);
    EXPECT_EQ(m.vertices, before.vertices);
    EXPECT_EQ(m.indices, before.indices);
}

TEST(MeshAppend, TransformIntoAnOutputRun) {
    std::vector<MeshVertex> out(5);
    // Serves as both write position and running count: three vertices go to slots 1 to 3 and it
    // ends at 4. The output must already have room, and slot 4 stays untouched.
    std::size_t length = 1;
    transform_mesh_vertices(kTemplate, MeshPlacement{}, out, length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(out[1].position, kTemplate[0].position);
    EXPECT_EQ(out[3].colour[3], 255);
    EXPECT_EQ(out[4], MeshVertex{});
}

}  // namespace
}  // namespace tovek::mesh
