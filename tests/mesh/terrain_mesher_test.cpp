// The terrain page mesher on small worlds built through the world's own
// edits: faces toward free cells only, corner occlusion, damage alpha,
// unknown data, world edges and the faces of neighbouring chunks.
#include "mesh/terrain_mesher.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <random>
#include <set>
#include <tuple>

#include "mesh_test_support.hpp"

namespace tovek::mesh {
namespace {

using test::find_quad;
using test::make_world;
using test::put;
using test::quad_cell;
using test::quad_face;
using test::quads;
using test::solid;
using world::Cell3;

// The tests below build a small world, mesh one box of it and look quads up by box-local cell and
// face, comparing vertex colours, positions and index order with exact values. Since shading and
// damage change the colour bytes separately, most single-voxel tests share this one colour. Its
// three channels all differ, so a swapped channel order would show.
constexpr std::uint32_t kColour = 0x336699;  // red 0x99, green 0x66, blue 0x33
// The vertex bytes run red, green, blue, alpha, so the low byte of kColour comes first.
constexpr std::array<std::uint8_t, 4> kPlain{0x99, 0x66, 0x33, 255};
// round(channel / 255 · f · 255) for f = 0.9 and 0.7.
constexpr std::array<std::uint8_t, 4> kShade09{138, 92, 46, 255};
// For 0.7, 153 gives 107.1 and so 107, 102 gives 71.4 and so 71, 51 gives 35.7 and so 36.
// Occlusion scales the colour channels and leaves alpha at 255.
constexpr std::array<std::uint8_t, 4> kShade07{107, 71, 36, 255};

// Splits the quad along the diagonal from corner 0 to corner 2. The flipped order splits it from 1
// to 3. Both go round the corners in the same direction, so flipping never turns a face inside
// out.
const std::array<std::uint32_t, 6> kDefaultOrder{0, 1, 2, 0, 2, 3};
const std::array<std::uint32_t, 6> kFlippedOrder{0, 1, 3, 1, 2, 3};

// Relies on quad q owning vertices 4q to 4q + 3 and indices 6q to 6q + 5. For q = 2 the indices 8,
// 9, 10, 8, 10, 11 become 0, 1, 2, 0, 2, 3. An index below the quad's own range wraps to a huge
// unsigned value and fails the comparison.
std::array<std::uint32_t, 6> order_of(const ChunkMesh& m, std::size_t q) {
    std::array<std::uint32_t, 6> o;
    for (int k = 0; k < 6; ++k) o[k] = m.indices[6 * q + k] - static_cast<std::uint32_t>(4 * q);
    return o;
}

// The default size exactly covers the worlds from -8 to 8 when the origin is their lower corner.
// Neighbours' faces into the box are left out unless border is set.
ChunkMesh mesh_box(const world::World& w, const Cell3& origin, std::array<std::int32_t, 3> size = {16, 16, 16},
                   bool border = false) {
    ChunkMesh m;
    mesh_terrain_page(m, w, origin, size, border);
    return m;
}

TEST(TerrainMesher, SingleVoxelInOpenAirGivesSixPlainQuads) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    put(w, {2, 3, -4}, solid(kColour));
    const ChunkMesh m = mesh_box(w, {-8, -8, -8});
    ASSERT_EQ(m.vertices.size(), 24u);
    ASSERT_EQ(m.indices.size(), 36u);
    for (int face = 0; face < 6; ++face) {
        // Lookups use box-local cells: world (2, 3, -4) minus the origin (-8, -8, -8) is (10, 11,
        // 4).
        const auto q = find_quad(m, {10, 11, 4}, face);
        ASSERT_TRUE(q.has_value()) << face;
        EXPECT_EQ(*q, static_cast<std::size_t>(face));  // faces in table order
        EXPECT_EQ(order_of(m, *q), kDefaultOrder);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(m.vertices[4 * *q + k].colour, kPlain);
            const float local[3] = {10, 11, 4};
            // Exact float comparison is fine here, since corners and cell coordinates are small
            // whole numbers.
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(m.vertices[4 * *q + k].position[a], TERRAIN_FACES[face].corners[k][a] + local[a]);
        }
    }
    // Positions are relative to the box, so the mesh has to carry its origin for them to be placed
    // in the world.
    EXPECT_EQ(m.origin, (Cell3{-8, -8, -8}));
    EXPECT_FALSE(m.water_extent.has_value());
    EXPECT_EQ(m.water_index_count, 0u);
}

// The cross product of corner 1 - corner 0 and corner 2 - corner 0 must equal the normal, length
// included. For the top face these are (1, 0, 0) and (1, 0, -1), giving (0, 1, 0). Reordering a
// face's corners the other way round would flip the sign.
TEST(TerrainMesher, FaceTableWindsOutward) {
    for (const TerrainFace& f : TERRAIN_FACES) {
        const auto& c = f.corners;
        const float a[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const float b[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(n[i], static_cast<float>(f.normal[i]));
    }
}

TEST(TerrainMesher, FloorAroundAVoxelsFootIsDarkenedAtTheTouchingCorners) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    for (std::int64_t x = 0; x < 3; ++x)
        for (std::int64_t z = 0; z < 3; ++z) put(w, {x, 0, z}, solid(kColour));
    put(w, {1, 1, 1}, solid(kColour));
    // The box starts at the floor's own edge, so occlusion at the outer corners depends on cells
    // outside the box.
    const ChunkMesh m = mesh_box(w, {0, 0, 0});
    // Top of the floor cell west of the foot: its corners 1 and 2 lie on x = 1.
    const auto q = find_quad(m, {0, 0, 1}, 2);
    ASSERT_TRUE(q.has_value());
    // Corners 1 and 2 each touch one solid cell in the layer above, the voxel at (1, 1, 1), which
    // gives the 0.9 step. With one darkened corner on each diagonal the sums tie, and a tie keeps
    // the default order.
    const std::array<std::array<std::uint8_t, 4>, 4> expected{kPlain, kShade09, kShade09, kPlain};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.vertices[4 * *q + k].colour, expected[k]) << k;
    EXPECT_EQ(order_of(m, *q), kDefaultOrder);
    // The floor under the voxel is covered: no top face there.
    EXPECT_FALSE(find_quad(m, {1, 0, 1}, 2).has_value());
}

// The walls stand on two sides of corner 1 while the cell diagonally above it stays open, so two
// occluders are enough for the 0.7 step.
TEST(TerrainMesher, InnerCornerBetweenTwoWallsIsDarkest) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    put(w, {0, 0, 0}, solid(kColour));
    put(w, {1, 1, 0}, solid(kColour));  // wall along +x
    put(w, {0, 1, 1}, solid(kColour));  // wall along +z
    const ChunkMesh m = mesh_box(w, {0, 0, 0});
    const auto q = find_quad(m, {0, 0, 0}, 2);
    ASSERT_TRUE(q.has_value());
    // Corner 1 of the top face is (1, 1, 1): between both walls.
    EXPECT_EQ(m.vertices[4 * *q + 1].colour, kShade07);
    // Corner 0 touches just the +z wall and corner 2 just the +x wall, so each takes a single
    // step.
    EXPECT_EQ(m.vertices[4 * *q + 0].colour, kShade09);
    EXPECT_EQ(m.vertices[4 * *q + 2].colour, kShade09);
    EXPECT_EQ(m.vertices[4 * *q + 3].colour, kPlain);
}

TEST(TerrainMesher, DiagonalFollowsTheOcclusionSums) {
    // The top face of a voxel at the origin: corner 0 lies toward (-x, +z),
    // 1 toward (+x, +z), 2 toward (+x, -z), 3 toward (-x, -z); a solid cell
    // diagonally above a corner occludes only that corner.
    const Cell3 toward[4] = {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}};
    struct Case {
        std::array<bool, 4> occluded;
        std::array<std::uint32_t, 6> order;
    };
    // The split runs through the more occluded pair of opposite corners. With corner 1 alone dark,
    // the pair 1 and 3 outweighs 0 and 2, so the order flips; with corner 0 alone dark it stays.
    const Case cases[] = {
        {{true, false, true, false}, kDefaultOrder},
        {{false, true, false, true}, kFlippedOrder},
        {{false, true, false, false}, kFlippedOrder},
        {{true, false, false, false}, kDefaultOrder},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the previous case's occluders from adding up.
        auto w = make_world({-8, -8, -8}, {8, 8, 8});
        put(w, {0, 0, 0}, solid(kColour));
        for (int k = 0; k < 4; ++k)
            if (c.occluded[k]) put(w, toward[k], solid(kColour));
        const ChunkMesh m = mesh_box(w, {-8, -8, -8});
        const auto q = find_quad(m, {8, 8, 8}, 2);
        ASSERT_TRUE(q.has_value());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.vertices[4 * *q + k].colour, c.occluded[k] ? kShade09 : kPlain) << k;
        EXPECT_EQ(order_of(m, *q), c.order);
    }
}

TEST(TerrainMesher, DamageSetsAlphaAndKeepsThePlainColour) {
    // Damage 63 gives alpha 0, yet the faces must still be in the mesh: the lookups below require
    // them.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {{0, 255}, {32, 126}, {63, 0}};
    for (auto [damage, alpha] : cases) {
        auto w = make_world({-8, -8, -8}, {8, 8, 8});
        put(w, {0, 0, 0}, solid(kColour, damage));
        put(w, {1, 1, 1}, solid(kColour));  // occludes one corner of the top face
        const ChunkMesh m = mesh_box(w, {-8, -8, -8});
        const auto side = find_quad(m, {8, 8, 8}, 3);  // bottom face: nothing around it
        const auto top = find_quad(m, {8, 8, 8}, 2);
        ASSERT_TRUE(side && top);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(m.vertices[4 * *side + k].colour, (std::array<std::uint8_t, 4>{0x99, 0x66, 0x33, alpha}));
            EXPECT_EQ(m.vertices[4 * *top + k].colour[3], alpha);
        }
        // Corner 1 is the occluded one: its red is 153 · 0.9, rounded to 138, whatever the damage.
        // Shading and damage do not mix.
        EXPECT_EQ(m.vertices[4 * *top + 1].colour[0], 138);
    }
}

TEST(TerrainMesher, ZeroValueWithAMaterialIsMeshedBlack) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    // The material list is set first because the cell at the origin is written with material 1.
    ASSERT_TRUE(w.set_materials({world::Material{"stone"}}));
    put(w, {-8, -8, -8}, solid(kColour));  // an open page cell can carry a material only inside a page
    put(w, {0, 0, 0}, 0, 1);
    const ChunkMesh m = mesh_box(w, {-8, -8, -8});
    // Six faces for each of two separate voxels. The one in the world's lower corner also shows
    // the three faces that look out of the world.
    ASSERT_EQ(quads(m), 12u);
    // Shading black keeps it black.
    auto shaded = make_world({-8, -8, -8}, {8, 8, 8});
    // Colour 0 here belongs to a solid voxel, in contrast to the zero value with a material above.
    // The voxel at (1, 1, 1) darkens one top corner, and 0 · 0.9 is still 0.
    put(shaded, {0, 0, 0}, solid(0));
    put(shaded, {1, 1, 1}, solid(kColour));
    const ChunkMesh s = mesh_box(shaded, {-8, -8, -8});
    const auto top = find_quad(s, {8, 8, 8}, 2);
    ASSERT_TRUE(top.has_value());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.vertices[4 * *top + k].colour, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    for (int face = 0; face < 6; ++face) {
        const auto q = find_quad(m, {8, 8, 8}, face);
        ASSERT_TRUE(q.has_value());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.vertices[4 * *q + k].colour, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    }
}

TEST(TerrainMesher, NoFaceTowardAnUnknownWaterColumnUntilEveryColumnIsKnown) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {4, 4, 4}, solid(kColour));
    // Starts again with no column known, at the same extents. The loop then marks all columns but
    // (5, 4) as known and without water.
    w.water = world::WaterColumns::all_unknown(w.water.x_extent, w.water.z_extent);
    for (std::uint64_t x = 0; x < 16; ++x)
        for (std::uint64_t z = 0; z < 16; ++z)
            if (x != 5 || z != 4) w.water.set_column_regions(x, z, {});
    ASSERT_FALSE(w.water.complete);
    ChunkMesh m = mesh_box(w, {0, 0, 0}, {16, 32, 16});
    EXPECT_EQ(quads(m), 5u);
    // The +x neighbour (5, 4, 4) lies in the unknown column, so whether it is free cannot be told
    // and the face is withheld.
    EXPECT_FALSE(find_quad(m, {4, 4, 4}, 0).has_value());
    // A face whose corner looks into the unknown column is darkened.
    const auto top = find_quad(m, {4, 4, 4}, 2);
    ASSERT_TRUE(top.has_value());
    // Corner 1 has the cell (5, 5, 4) beside it, in the unknown column, which therefore counts as
    // an occluder.
    EXPECT_NE(m.vertices[4 * *top + 1].colour, kPlain);

    // Filling in the last column makes the water complete, and the withheld face appears on the
    // next mesh.
    w.water.set_column_regions(5, 4, {});
    ASSERT_TRUE(w.water.complete);
    m = mesh_box(w, {0, 0, 0}, {16, 32, 16});
    EXPECT_EQ(quads(m), 6u);
}

TEST(TerrainMesher, UnknownTerrainIsNeverMeshedAndBlocksFaces) {
    auto w = make_world({0, 0, 0}, {32, 32, 16});
    ASSERT_EQ(w.terrain.levels(), 1u);
    put(w, {15, 3, 3}, solid(kColour));
    // The voxel sits in the last cell before x = 16, so its +x face would look straight into the
    // region made unknown here.
    world::world_test::make_unknown(w, {16, 0, 0});
    const ChunkMesh left = mesh_box(w, {0, 0, 0}, {16, 32, 16}, true);
    EXPECT_EQ(quads(left), 5u);
    EXPECT_FALSE(find_quad(left, {15, 3, 3}, 0).has_value());
    const ChunkMesh right = mesh_box(w, {16, 0, 0}, {16, 32, 16}, true);
    // Border faces are switched on, but the left voxel's face into (16, 3, 3) must not be drawn
    // from this side either, because that cell is unknown.
    EXPECT_EQ(quads(right), 0u);
}

TEST(TerrainMesher, WorldsUpperBoundShowsItsFace) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    put(w, {7, 0, 0}, solid(kColour));
    // The box reaches far past the world, whose upper bound 8 is exclusive. Cell 7 is the last
    // one, and what lies beyond counts as free.
    const ChunkMesh m = mesh_box(w, {-8, -8, -8}, {100, 100, 100});
    EXPECT_EQ(quads(m), 6u);
    const auto q = find_quad(m, {15, 8, 8}, 0);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(m.vertices[4 * *q].position[0], 16.0f);
}

TEST(TerrainMesher, BorderFaceOfTheNeighbourLandsOnThePlaneXZero) {
    auto w = make_world({-16, 0, 0}, {32, 32, 16});
    put(w, {-1, 5, 5}, solid(kColour));
    // The box starts at x = 0, so the voxel at x = -1 belongs to the neighbour and the one quad
    // here is its +x face.
    const ChunkMesh with = mesh_box(w, {0, 0, 0}, {16, 32, 16}, true);
    ASSERT_EQ(quads(with), 1u);
    EXPECT_EQ(quad_face(with, 0), 0);
    for (const MeshVertex& v : with.vertices) EXPECT_EQ(v.position[0], 0.0f);
    // The quad still belongs to the solid cell, so its local x is -1, outside the box. This is how
    // border quads can be told from the box's own.
    EXPECT_EQ(quad_cell(with, 0), (std::array<std::int64_t, 3>{-1, 5, 5}));
    EXPECT_EQ(quads(mesh_box(w, {0, 0, 0}, {16, 32, 16}, false)), 0u);
    // The neighbour's own mesh holds the same face at its x = 16.
    const ChunkMesh own = mesh_box(w, {-16, 0, 0}, {16, 32, 16}, true);
    const auto q = find_quad(own, {15, 5, 5}, 0);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(own.vertices[4 * *q].position[0], 16.0f);
}

TEST(TerrainMesher, EmptyOrOutsideBoxesLeaveAnEmptyMeshWithItsOrigin) {
    auto w = make_world({-8, -8, -8}, {8, 8, 8});
    put(w, {0, 0, 0}, solid(kColour));
    ChunkMesh m = mesh_box(w, {-8, -8, -8});
    ASSERT_GT(quads(m), 0u);
    const std::size_t capacity = m.vertices.capacity();
    // A zero extent in one axis makes the box empty. The old quads must be cleared even though
    // there is nothing to mesh.
    mesh_terrain_page(m, w, {-8, -8, -8}, {16, 0, 16}, true);
    EXPECT_TRUE(m.vertices.empty() && m.indices.empty());
    EXPECT_EQ(m.vertices.capacity(), capacity);  // reused, not freed
    mesh_terrain_page(m, w, {100, 0, 0}, {16, 32, 16}, true);
    EXPECT_TRUE(m.vertices.empty());
    // The origin is updated even when the box misses the world, so a reused mesh does not keep the
    // old one.
    EXPECT_EQ(m.origin, (Cell3{100, 0, 0}));
    // Near the end of the signed range: no overflow on the upper end.
    auto far = make_world({INT64_MAX - 20, 0, 0}, {INT64_MAX, 8, 8});
    put(far, {INT64_MAX - 1, 0, 0}, solid(kColour));
    // Origin plus size would be INT64_MAX + 6, so the box's end has to be limited without forming
    // that sum. The voxel is in the world's last cell and still shows all six faces.
    mesh_terrain_page(m, far, {INT64_MAX - 10, 0, 0}, {16, 8, 8}, true);
    EXPECT_EQ(quads(m), 6u);
}

// Random known pages: every quad inside the chunk is an exposed face of a
// naive mesher over a dense copy, and the rest are the neighbours' faces
// into the chunk's empty boundary cells.
TEST(TerrainMesher, MatchesANaiveCulledFaceMesherOnRandomPages) {
    // A fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 6; ++round) {
        auto w = make_world({-16, -32, -16}, {48, 64, 32});
        // Runs from 0.15 in round 0 to 0.90 in round 5, from sparse pages to nearly solid ones.
        const double fill = 0.15 + 0.15 * round;
        // Cells from -2 to 33 (x, y) and -2 to 17 (z); the rest stays open.
        std::vector<bool> dense(36 * 36 * 20, false);
        // Valid just for cells inside the margin: (-2, -2, -2) maps to 0 and (33, 33, 17) to
        // 25919, the last element. The lookup below checks the range first.
        const auto index = [](std::int64_t x, std::int64_t y, std::int64_t z) {
            return static_cast<std::size_t>((x + 2) + 36 * ((y + 2) + 36 * (z + 2)));
        };
        std::uniform_real_distribution<double> unit(0, 1);
        for (std::int64_t z = -2; z < 18; ++z)
            for (std::int64_t y = -2; y < 34; ++y)
                for (std::int64_t x = -2; x < 34; ++x) {
                    if (unit(rng) >= fill) continue;
                    // Odd rounds use few values so that compacted pages take a palette.
                    const std::uint32_t colour = round % 2 ? 0x102030 * (rng() % 4) : rng() & 0xFFFFFF;
                    // Odd rounds have three possible flag bytes, 0x01, 0x03 and 0x05, and four
                    // colours, so at most 12 distinct values. Colour 0 can occur, and such a cell
                    // still counts as solid because its flags are not zero.
                    const std::uint32_t flags =
                        (rng() % 4 == 0) ? 0x03 : (1u | ((rng() % (round % 2 ? 2 : 63)) << 2));
                    const std::uint32_t v = colour | (flags << 24);
                    ASSERT_TRUE(world::World::valid_run_value(v));
                    // Shifts write the low byte first whatever the host's byte order.
                    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                                   static_cast<std::uint8_t>(v >> 16),
                                                   static_cast<std::uint8_t>(v >> 24)};
                    ASSERT_TRUE(w.write_voxel_run({x, y, z}, bytes));
                    dense[index(x, y, z)] = true;
                }
        // Cells outside the margin were never written, so open is the true answer for them.
        const auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            if (x < -2 || x >= 34 || y < -2 || y >= 34 || z < -2 || z >= 18) return false;
            return static_cast<bool>(dense[index(x, y, z)]);
        };
        if (round % 2 == 1) {
            // Compact pages answer through their palettes.
            for (std::uint64_t z = 0; z < 48; z += 16)
                for (std::uint64_t y = 0; y < 96; y += 32)
                    for (std::uint64_t x = 0; x < 64; x += 16) w.terrain.compact_page_at({x, y, z});
            // Page coordinates count from the world's lower corner (-16, -32, -16), so (16, 32,
            // 16) is the page at world (0, 0, 0), the chunk meshed below.
            const auto region = w.terrain.region_at({16, 32, 16});
            ASSERT_TRUE(region && region->page);
            EXPECT_NE(region->page->values().index(), 0u);  // no longer dense
        }
        const ChunkMesh m = mesh_box(w, {0, 0, 0}, {16, 32, 16}, true);

        std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t, int>> naive, inner, border;
        for (std::int64_t z = 0; z < 16; ++z)
            for (std::int64_t y = 0; y < 32; ++y)
                for (std::int64_t x = 0; x < 16; ++x) {
                    if (!at(x, y, z)) continue;
                    for (int f = 0; f < 6; ++f) {
                        const auto& n = TERRAIN_FACES[f].normal;
                        // The neighbour may lie outside the chunk; the two-cell margin holds its
                        // real content, so faces at the chunk's edge are judged correctly.
                        if (!at(x + n[0], y + n[1], z + n[2])) naive.insert({x, y, z, f});
                    }
                }
        std::size_t expected_border = 0;
        // Walks the one-cell shell around the chunk. Its edge and corner cells add nothing, since
        // one step along a normal cannot bring them inside.
        for (std::int64_t z = -1; z <= 16; ++z)
            for (std::int64_t y = -1; y <= 32; ++y)
                for (std::int64_t x = -1; x <= 16; ++x) {
                    const bool inside = x >= 0 && x < 16 && y >= 0 && y < 32 && z >= 0 && z < 16;
                    if (inside || !at(x, y, z)) continue;
                    for (int f = 0; f < 6; ++f) {
                        const auto& n = TERRAIN_FACES[f].normal;
                        const std::int64_t ix = x + n[0], iy = y + n[1], iz = z + n[2];
                        if (ix >= 0 && ix < 16 && iy >= 0 && iy < 32 && iz >= 0 && iz < 16 && !at(ix, iy, iz))
                            ++expected_border;
                    }
                }
        // The box origin is zero, so local cells equal world cells and can be looked up directly.
        for (std::size_t q = 0; q < quads(m); ++q) {
            const auto c = quad_cell(m, q);
            const bool in = c[0] >= 0 && c[0] < 16 && c[1] >= 0 && c[1] < 32 && c[2] >= 0 && c[2] < 16;
            EXPECT_TRUE(at(c[0], c[1], c[2]));
            (in ? inner : border).insert({c[0], c[1], c[2], quad_face(m, q)});
        }
        EXPECT_EQ(inner, naive) << "fill " << fill;

        // A two-chunk box goes through the tree cursor instead of the chunk
        // grid: every quad of it matches, shading and diagonal included, the
        // same quad of the chunk meshes, which see the same neighbours.
        const ChunkMesh wide = mesh_box(w, {0, 0, 0}, {32, 32, 16}, true);
        const ChunkMesh right = mesh_box(w, {16, 0, 0}, {16, 32, 16}, true);
        using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t, int>;
        using Look = std::pair<std::array<std::array<std::uint8_t, 4>, 4>, std::array<std::uint32_t, 6>>;
        // Keys each quad by world cell and face, with corner colours and index order as the value.
        // The shift turns local x into world x, and the range drops border quads, which would
        // otherwise differ: the chunk meshes have them at x = 16, inside the wide box.
        const auto looks = [](const ChunkMesh& mesh, std::int64_t shift, std::int64_t x_lo, std::int64_t x_hi) {
            std::map<Key, Look> out;
            for (std::size_t q = 0; q < quads(mesh); ++q) {
                const auto c = quad_cell(mesh, q);
                const std::int64_t x = c[0] + shift;
                if (x < x_lo || x >= x_hi || c[1] < 0 || c[1] >= 32 || c[2] < 0 || c[2] >= 16) continue;
                Look l;
                for (int k = 0; k < 4; ++k) l.first[k] = mesh.vertices[4 * q + k].colour;
                for (int k = 0; k < 6; ++k) l.second[k] = mesh.indices[6 * q + k] - static_cast<std::uint32_t>(4 * q);
                out[{x, c[1], c[2], quad_face(mesh, q)}] = l;
            }
            return out;
        };
        // The two x ranges do not overlap, so the merge drops no quad.
        auto halves = looks(m, 0, 0, 16);
        halves.merge(looks(right, 16, 16, 32));
        EXPECT_EQ(looks(wide, 0, 0, 32), halves) << "fill " << fill;
        // Keeps the comparison above from passing on two empty maps.
        EXPECT_GT(halves.size(), 0u);
        EXPECT_EQ(border.size(), expected_border);
        // The sets would swallow a quad emitted twice; comparing the raw quad count catches it.
        EXPECT_EQ(quads(m), naive.size() + expected_border);
    }
}

}  // namespace
}  // namespace tovek::mesh
