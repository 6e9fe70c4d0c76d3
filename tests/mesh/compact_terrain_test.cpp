// Compact terrain vertices with their boundary-plane masks, the far-from-
// origin wave phases and the clip-space box test.
#include "mesh/compact_terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mesh/terrain_mesher.hpp"
#include "mesh_test_support.hpp"

namespace tovek::mesh {
namespace {

using test::find_quad;
using test::make_world;
using test::put;
using test::solid;

// A quad is four vertices in a row, and the fourth byte of local holds its mask; the first vertex
// stands for the quad.
std::uint8_t mask_of(const std::vector<CompactTerrainVertex>& out, std::size_t q) { return out[4 * q].local[3]; }

TEST(CompactTerrain, TopPlaneAndTheChunkAboveMarkTheSharedFaceDifferently) {
    auto w = make_world({0, 0, 0}, {16, 64, 16});
    // The voxel fills the top layer of the lower page. Its upper face at y = 32 is therefore local
    // 32 there and local 0 in the page above, which holds that face although the voxel lies
    // outside it.
    put(w, {3, 31, 4}, solid(0x102030, 5));
    ChunkMesh low, high;
    mesh_terrain_page(low, w, {0, 0, 0}, {16, 32, 16}, true);
    mesh_terrain_page(high, w, {0, 32, 0}, {16, 32, 16}, true);
    std::vector<CompactTerrainVertex> out;

    const std::uint8_t all_low = compact_terrain_vertices(low, out);
    ASSERT_EQ(out.size(), low.vertices.size());
    const auto top = find_quad(low, {3, 31, 4}, 2);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(mask_of(out, *top), kPlaneHighY);
    // The side faces meet y = 32 with one edge only, which sets no bit, so the union of all masks
    // is just that of the top quad.
    EXPECT_EQ(all_low, kPlaneHighY);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const MeshVertex& v = low.vertices[i];
        EXPECT_EQ(out[i].colour, v.colour);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(out[i].local[a], static_cast<std::uint8_t>(v.position[a]));
    }

    EXPECT_EQ(compact_terrain_vertices(high, out), kPlaneLowY);
    // The vector still held the lower page, so this also shows that the call replaces its content.
    ASSERT_EQ(out.size(), 4u);
    for (const CompactTerrainVertex& v : out) {
        EXPECT_EQ(v.local[1], 0);
        EXPECT_EQ(v.local[3], kPlaneLowY);
    }
}

TEST(CompactTerrain, XPlaneIsTestedBeforeY) {
    auto w = make_world({0, 0, 0}, {32, 32, 16});
    // Sits in the corner of x = 15 and y = 0, so the east face lies in the plane x = 16 and the
    // bottom face in y = 0.
    put(w, {15, 0, 7}, solid(0x102030));
    ChunkMesh m;
    mesh_terrain_page(m, w, {0, 0, 0}, {16, 32, 16}, true);
    std::vector<CompactTerrainVertex> out;
    const std::uint8_t all = compact_terrain_vertices(m, out);
    const auto east = find_quad(m, {15, 0, 7}, 0);  // x = 16, one edge on y = 0
    const auto bottom = find_quad(m, {15, 0, 7}, 3);
    ASSERT_TRUE(east && bottom);
    EXPECT_EQ(mask_of(out, *east), kPlaneHighX);
    EXPECT_EQ(mask_of(out, *bottom), kPlaneLowY);
    // The +z face at z = 8 has an edge on both planes but lies in neither.
    EXPECT_EQ(mask_of(out, *find_quad(m, {15, 0, 7}, 4)), 0);
    EXPECT_EQ(all, kPlaneHighX | kPlaneLowY);
}

TEST(CompactTerrain, WaterQuadsAreLeftOutAndCoordinatesClamp) {
    ChunkMesh m;
    push_mesh_quad(m, {-3, 300, 2.5f}, {1, 1, 1}, TERRAIN_FACES[2].corners, {1, 0, 0}, 1.0f);
    // Three stale entries, to show that the call sets the size itself.
    std::vector<CompactTerrainVertex> out(3);
    EXPECT_EQ(compact_terrain_vertices(m, out), 0);
    ASSERT_EQ(out.size(), 4u);
    // Coordinates are forced into a byte: -3 becomes 0, 301 becomes 255, and 3.5 loses its
    // fraction.
    EXPECT_EQ(out[0].local, (std::array<std::uint8_t, 4>{0, 255, 3, 0}));  // (-3, 301, 3.5)
    // Marks all six indices of the only quad as water, so no vertex is left to convert.
    m.water_index_count = 6;
    EXPECT_EQ(compact_terrain_vertices(m, out), 0);
    EXPECT_TRUE(out.empty());
}

// Phase difference a - b reduced to [0, 2π).
double step(float a, float b) {
    // fmod keeps the sign of the difference: 0.1 - 6.2 gives -6.1, and the full turn added below
    // makes that about 0.18.
    double d = std::fmod(static_cast<double>(a) - b, 2.0 * std::numbers::pi);
    return d < 0 ? d + 2.0 * std::numbers::pi : d;
}

TEST(CompactTerrain, WavePhasesStepEvenlyFarFromTheReference) {
    const world::Position reference{{0, 0, 0}, {0.0f, 0.0f, 0.0f}};
    // Doubles near 2^62 are at least 512 apart, so phases worked out from the rounded coordinate
    // could not tell a cell from its neighbour.
    const std::int64_t far = std::int64_t{1} << 62;
    for (const world::Cell3& c : {world::Cell3{far, 5, -far}, world::Cell3{-far, -7, far - 3}, world::Cell3{3, 0, 9}}) {
        const auto p = terrain_wave_phases(c, reference);
        const auto px = terrain_wave_phases({c[0] + 1, c[1], c[2]}, reference);
        const auto pz = terrain_wave_phases({c[0], c[1], c[2] + 1}, reference);
        const auto py = terrain_wave_phases({c[0], c[1] + 1, c[2]}, reference);
        // One cell along x moves only the first phase, by 1.7, and one along z only the second, by
        // 1.3; a move along y changes neither.
        EXPECT_NEAR(step(px[0], p[0]), 1.7, 1e-5);
        EXPECT_NEAR(step(pz[1], p[1]), 1.3, 1e-5);
        EXPECT_EQ(px[1], p[1]);
        EXPECT_EQ(pz[0], p[0]);
        EXPECT_EQ(py, p);
        for (float v : p) EXPECT_TRUE(v >= 0.0f && v <= 2.0f * std::numbers::pi_v<float>);
    }
    // The reference's own offset counts: half a cell behind along x.
    const auto half = terrain_wave_phases({0, 0, 0}, world::Position{{0, 0, 0}, {0.5f, 0.0f, 0.0f}});
    // Half a cell is 0.5 * 1.7 = 0.85, and -0.85 wraps round to about 5.433.
    EXPECT_NEAR(half[0], 2.0 * std::numbers::pi - 0.85, 1e-5);
    EXPECT_EQ(half[1], 0.0f);
}

TEST(CompactTerrain, CellBoxAgainstTheClipPlanes) {
    // Clip = (x, y, z, 1): the visible volume is |x|, |y| <= 1, 0 <= z <= 1.
    const std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Floats near 2^40 step by 131072, so the offset from origin has to be taken before rounding
    // for boxes of one cell to come out right.
    const world::Cell3 origin{100, -100, 1LL << 40};
    const auto box = [&](std::int64_t x, std::int64_t y, std::int64_t z, std::int32_t sx, std::int32_t sy,
                         std::int32_t sz) {
        // Under the identity matrix a box covers x to x + sx in clip space, and likewise for y and
        // z, so each result can be read off the arguments.
        return cell_box_in_view(m, origin, {origin[0] + x, origin[1] + y, origin[2] + z}, {sx, sy, sz});
    };
    EXPECT_TRUE(box(0, 0, 0, 1, 1, 1));       // touches planes: inside
    EXPECT_FALSE(box(0, 0, -3, 1, 1, 2));     // behind: every z < 0
    EXPECT_TRUE(box(-5, 0, 0, 10, 1, 1));     // straddles both side planes
    EXPECT_FALSE(box(2, 0, 0, 1, 1, 1));      // right of x = w
    EXPECT_FALSE(box(-4, 0, 0, 2, 1, 1));     // left of x = -w
    EXPECT_FALSE(box(0, 3, 0, 1, 1, 1));      // above
    EXPECT_FALSE(box(0, -4, 0, 1, 2, 1));     // below
    EXPECT_FALSE(box(0, 0, 2, 1, 1, 1));      // beyond the far plane
    // Boxes outside that touch a plane with one face count as inside.
    EXPECT_TRUE(box(1, 0, 0, 1, 1, 1));
    EXPECT_TRUE(box(-2, 0, 0, 1, 1, 1));
    EXPECT_TRUE(box(0, 1, 0, 1, 1, 1));
    EXPECT_TRUE(box(0, -2, 0, 1, 1, 1));
    EXPECT_TRUE(box(0, 0, 1, 1, 1, 1));
    EXPECT_TRUE(box(0, 0, -1, 1, 1, 1));
    // The size reaches into view along each axis.
    EXPECT_TRUE(box(-4, 0, 0, 3, 1, 1));
    // -3 + 2 = -1 just touches the lower plane, where -4 + 2 = -2 above stayed outside.
    EXPECT_TRUE(box(0, -3, 0, 1, 2, 1));
    EXPECT_TRUE(box(0, 0, -3, 1, 1, 3));
}

}  // namespace
}  // namespace tovek::mesh
