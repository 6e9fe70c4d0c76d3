// Chunk water: surface quads at smoothed corner heights with their fade,
// side quads where water stands above open air, joins to a lower surface,
// and the single-corner sample. The world's lowest row is y = -8, so
// relative rows are y + 8 and levels count 256 per cell from there.
#include "mesh/water_surface.hpp"

#include <gtest/gtest.h>

#include "mesh_test_support.hpp"
#include "world/water_test_support.hpp"

namespace tovek::mesh {
namespace {

using test::make_world;
using test::put;
using test::quad_face;
using test::quads;
using test::solid;
using world::Cell3;

constexpr std::int64_t kBase = -8;  // the world's lowest row

world::World pond_world() { return make_world({0, kBase, 0}, {16, kBase + 32, 16}); }

// Water in column (x, z) from relative row `bottom` up to `level` (1/256 cell).
void water(world::World& w, std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 level,
           std::uint8_t opacity = 255) {
    const world::WaterRegion r = world::water_test::region(x, z, bottom, level, opacity);
    ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
}

// Solid cells of a column over relative rows [from, to).
void wall(world::World& w, std::int64_t x, std::int64_t z, std::int64_t from, std::int64_t to) {
    for (std::int64_t y = from; y < to; ++y) put(w, {x, kBase + y, z}, solid(0x808080));
}

ChunkMesh mesh_water(const world::World& w, std::int64_t low = kBase, std::int64_t high = kBase + 32) {
    ChunkMesh m;
    m.reset({0, kBase, 0});
    mesh_wet_columns(m, w, {0, kBase, 0}, {16, 32, 16}, low, high);
    return m;
}

// The surface quad of a column, found by its corner x and z.
const MeshVertex* surface_of(const ChunkMesh& m, float x, float z) {
    for (std::size_t q = 0; q < quads(m); ++q) {
        if (quad_face(m, q) != 2 && !(m.vertices[4 * q].position[0] == x && m.vertices[4 * q + 3].position[0] == x &&
                                      m.vertices[4 * q].position[2] == z + 1 && m.vertices[4 * q + 2].position[2] == z))
            continue;
        const MeshVertex* v = &m.vertices[4 * q];
        // Face row 2: corner 0 at (x, z + 1), 1 at (x + 1, z + 1), 2 at (x + 1, z), 3 at (x, z).
        if (v[3].position[0] == x && v[3].position[2] == z && v[1].position[0] == x + 1 && v[1].position[2] == z + 1)
            return v;
    }
    return nullptr;
}

std::size_t surface_count(const ChunkMesh& m) { return m.water_quads.size() - m.water_sides.size(); }

TEST(WaterSurface, ConnectedLevelsMeetAtTheirMeanAndTerrainSeparates) {
    auto w = pond_world();
    for (std::int64_t x = 0; x < 6; ++x) wall(w, x, 1, 0, 1);
    water(w, 1, 1, 1, 576);  // 2.25
    water(w, 2, 1, 1, 704);  // 2.75
    water(w, 3, 1, 1, 896);  // 3.5, but a ceiling over column 2 cuts it off
    wall(w, 2, 1, 3, 4);
    const ChunkMesh m = mesh_water(w);
    const MeshVertex* a = surface_of(m, 1, 1);
    const MeshVertex* b = surface_of(m, 2, 1);
    const MeshVertex* c = surface_of(m, 3, 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_FLOAT_EQ(a[3].position[1], 2.25f);  // x = 1: its own column only
    EXPECT_FLOAT_EQ(a[1].position[1], 2.5f);   // x = 2, shared with column 2
    EXPECT_FLOAT_EQ(a[2].position[1], 2.5f);
    EXPECT_FLOAT_EQ(b[0].position[1], 2.5f);
    EXPECT_FLOAT_EQ(b[1].position[1], 2.75f);  // x = 3: column 3 does not join
    EXPECT_FLOAT_EQ(c[0].position[1], 3.5f);
    EXPECT_EQ(m.water_index_count, 6 * m.water_quads.size());
    ASSERT_TRUE(m.water_extent.has_value());
    EXPECT_EQ(*m.water_extent, (std::pair<std::int64_t, std::int64_t>{kBase + 1, kBase + 4}));
    // Surface quads come first per region, each followed by its sides.
    EXPECT_EQ(m.water_quads[0], (WaterQuad{576, 1, 1, 1}));
}

TEST(WaterSurface, FlatPondIsLevelAndOpaqueWhereItStandsOverWater) {
    auto w = pond_world();
    for (std::uint64_t x = 4; x < 7; ++x)
        for (std::uint64_t z = 4; z < 7; ++z) {
            wall(w, static_cast<std::int64_t>(x), static_cast<std::int64_t>(z), 0, 1);
            water(w, x, z, 1, 640, 200);  // 2.5 cells over a floor
        }
    const ChunkMesh m = mesh_water(w);
    EXPECT_EQ(surface_count(m), 9u);
    EXPECT_EQ(m.water_sides.size(), 12u);  // the pond's outer edge only
    for (std::size_t q = 0; q < quads(m); ++q) {
        if (quad_face(m, q) != 2) continue;
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(m.vertices[4 * q + k].position[1], 2.5f);
            EXPECT_EQ(m.vertices[4 * q + k].colour, (std::array<std::uint8_t, 4>{10, 20, 30, 200}));
        }
    }
}

TEST(WaterSurface, FilmOverAFloorFadesByItsDepth) {
    for (std::uint8_t opacity : {std::uint8_t{200}, std::uint8_t{255}}) {
        auto w = pond_world();
        wall(w, 5, 5, 0, 1);
        water(w, 5, 5, 1, 320, opacity);  // a quarter cell over the floor
        const ChunkMesh m = mesh_water(w);
        const MeshVertex* s = surface_of(m, 5, 5);
        ASSERT_TRUE(s);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(s[k].position[1], 1.25f);
            EXPECT_EQ(s[k].colour[3], opacity == 255 ? 255 : 50);  // round(0.25 · 200); 255 is a hard cut
        }
    }
}

TEST(WaterSurface, WholeCellLevelNeedsTheCellAboveEmpty) {
    auto w = pond_world();
    wall(w, 5, 5, 0, 1);
    water(w, 5, 5, 1, 768);  // exactly 3 cells: the surface is in row 2
    EXPECT_EQ(surface_count(mesh_water(w)), 1u);
    EXPECT_FLOAT_EQ(surface_of(mesh_water(w), 5, 5)[0].position[1], 3.0f);
    wall(w, 5, 5, 3, 4);
    EXPECT_EQ(surface_count(mesh_water(w)), 0u);
}

TEST(WaterSurface, RowRangeDecidesTheSurfaceButNotTheExtentOrSides) {
    auto w = pond_world();
    wall(w, 5, 5, 0, 1);
    water(w, 5, 5, 1, 896);
    const ChunkMesh clipped = mesh_water(w, kBase, kBase + 3);  // levels up to 768
    EXPECT_EQ(surface_count(clipped), 0u);
    EXPECT_EQ(clipped.water_sides.size(), 4u);
    ASSERT_TRUE(clipped.water_extent.has_value());
    for (const MeshVertex& v : clipped.vertices) EXPECT_LE(v.position[1], 3.0f);
    // A chunk whose rows do not hold the surface gets nothing.
    ChunkMesh above;
    above.reset({0, kBase + 16, 0});
    mesh_wet_columns(above, w, {0, kBase + 16, 0}, {16, 16, 16}, kBase, kBase + 32);
    EXPECT_TRUE(above.vertices.empty());
    EXPECT_FALSE(above.water_extent.has_value());
}

TEST(WaterSides, PillarWallsNeighboursAndTheWorldsEdge) {
    struct Case {
        const char* name;
        void (*build)(world::World&);
        std::size_t sides;
    };
    const Case cases[] = {
        {"pillar in air", [](world::World& w) { water(w, 5, 5, 1, 896); }, 4},
        {"two full columns side by side",
         [](world::World& w) {
             water(w, 5, 5, 1, 896);
             water(w, 6, 5, 1, 896);
         },
         6},
        {"beside a wall",
         [](world::World& w) {
             water(w, 5, 5, 1, 896);
             wall(w, 6, 5, 0, 32);
         },
         3},
        {"at the world's edge", [](world::World& w) { water(w, 0, 5, 1, 896); }, 4},
        // The world's first column and row are inside it: a wall there hides the side.
        {"beside a wall in the world's first column",
         [](world::World& w) {
             water(w, 1, 5, 1, 896);
             wall(w, 0, 5, 0, 32);
         },
         3},
        {"beside a wall in the world's first row",
         [](world::World& w) {
             water(w, 5, 1, 1, 896);
             wall(w, 5, 0, 0, 32);
             wall(w, 5, 1, 0, 1);
         },
         3},
        {"next to a column not received yet",
         [](world::World& w) {
             water(w, 5, 5, 1, 896);
             w.water = world::WaterColumns::all_unknown(16, 16);
             for (std::uint64_t x = 0; x < 16; ++x)
                 for (std::uint64_t z = 0; z < 16; ++z)
                     if (x != 6 || z != 5) w.water.set_column_regions(x, z, {});
             const world::WaterRegion r = world::water_test::region(5, 5, 1, 896);
             w.water.set_column_regions(5, 5, std::span(&r, 1));
         },
         3},
    };
    for (const Case& c : cases) {
        auto w = pond_world();
        for (std::int64_t x = 0; x < 16; ++x) wall(w, x, 5, 0, 1);
        c.build(w);
        const ChunkMesh m = mesh_water(w);
        EXPECT_EQ(m.water_sides.size(), c.sides) << c.name;
        for (std::size_t i = 0; i < m.water_sides.size(); ++i) {
            const WaterSide& s = m.water_sides[i];
            const std::size_t q = quads(m) - m.water_quads.size() + s.quad_index;
            EXPECT_NE(quad_face(m, q), 2) << c.name;
            float low = 1e9f, high = -1e9f;
            for (int k = 0; k < 4; ++k) {
                low = std::min(low, m.vertices[4 * q + k].position[1]);
                high = std::max(high, m.vertices[4 * q + k].position[1]);
            }
            EXPECT_FLOAT_EQ(low, 1.0f) << c.name;
            EXPECT_FLOAT_EQ(high, 3.5f) << c.name;
            EXPECT_EQ(s.joined_level, 0) << c.name;
            EXPECT_EQ(s.lower_mask, 0) << c.name;
            EXPECT_NE(s.upper_mask, 0) << c.name;
        }
    }
}

TEST(WaterSides, StepDownJoinsTheLowerOpenSurface) {
    for (bool open : {true, false}) {
        auto w = pond_world();
        for (std::int64_t x = 0; x < 16; ++x) wall(w, x, 5, 0, 1);
        wall(w, 5, 5, 1, 3);      // the upper pool stands on a ledge
        water(w, 5, 5, 3, 1280);  // level 5
        water(w, 6, 5, 1, 768);   // level 3
        // A whole-cell surface needs the cell above empty; closing it also
        // hides that row of the side.
        if (!open) wall(w, 6, 5, 3, 4);
        const ChunkMesh m = mesh_water(w);
        const WaterSide* step = nullptr;
        std::size_t quad = 0;
        for (const WaterSide& s : m.water_sides) {
            const std::size_t q = quads(m) - m.water_quads.size() + s.quad_index;
            if (quad_face(m, q) == 0 && m.vertices[4 * q].position[0] == 6.0f) step = &s, quad = q;
        }
        ASSERT_TRUE(step) << open;
        float low = 1e9f, high = -1e9f;
        for (int k = 0; k < 4; ++k) {
            low = std::min(low, m.vertices[4 * quad + k].position[1]);
            high = std::max(high, m.vertices[4 * quad + k].position[1]);
        }
        EXPECT_FLOAT_EQ(low, open ? 3.0f : 4.0f);
        EXPECT_FLOAT_EQ(high, 5.0f);
        if (open) {
            EXPECT_EQ(step->joined_level, 768);
            EXPECT_EQ(step->joined_x, 6);
            EXPECT_EQ(step->joined_bottom, 1);
            EXPECT_EQ(step->joined_z, 5);
            EXPECT_EQ(step->lower_mask, 0b0001 | 0b1000);  // corners 0 and 3 are the lower ones
        } else {
            EXPECT_EQ(step->joined_level, 0);
            EXPECT_EQ(step->lower_mask, 0);
        }
        EXPECT_EQ(step->upper_mask, 0b0110);
        EXPECT_EQ(m.water_quads[step->quad_index], (WaterQuad{1280, 5, 3, 5}));
    }
}

TEST(WaterSides, CornerSampleFindsTheCurrentRegion) {
    auto w = pond_world();
    wall(w, 5, 5, 0, 1);
    water(w, 5, 5, 1, 896);
    const WaterQuad record{896, 5, 1, 5};
    const auto s = sample_water_corner(w, record, 6, 5, kBase);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->record, record);
    EXPECT_FLOAT_EQ(s->height, 3.5f);
    // The region rose: the record still finds it, open between the levels.
    water(w, 5, 5, 1, 1000);
    const auto risen = sample_water_corner(w, record, 5, 6, kBase + 1);
    ASSERT_TRUE(risen.has_value());
    EXPECT_EQ(risen->record, (WaterQuad{1000, 5, 1, 5}));
    EXPECT_FLOAT_EQ(risen->height, 1000.0f / 256.0f - 1.0f);
    EXPECT_FALSE(sample_water_corner(w, record, 7, 5, kBase).has_value());           // not its corner
    EXPECT_FALSE(sample_water_corner(w, {896, 5, 4, 5}, 5, 5, kBase).has_value());  // empty span
    EXPECT_FALSE(sample_water_corner(w, {896, 16, 1, 5}, 16, 5, kBase).has_value());  // outside
    wall(w, 5, 5, 3, 4);  // the surface row is closed now
    EXPECT_FALSE(sample_water_corner(w, record, 6, 5, kBase).has_value());
}

}  // namespace
}  // namespace tovek::mesh

namespace tovek::mesh {
namespace {

TEST(WaterSurface, CornerMeanIsCappedByACeilingOverAJoinedColumn) {
    for (bool ceiling : {false, true}) {
        auto w = pond_world();
        for (std::int64_t x = 1; x < 5; ++x)
            for (std::int64_t z = 1; z < 5; ++z) wall(w, x, z, 0, 1);
        water(w, 2, 3, 1, 576);   // A: 2.25, its column closed at row 3 when `ceiling`
        water(w, 3, 3, 1, 704);   // B: 2.75, joins A along x
        water(w, 3, 2, 1, 1152);  // C: 4.5, joins B along z
        if (ceiling) wall(w, 2, 3, 3, 4);
        const ChunkMesh m = mesh_water(w);
        const MeshVertex* a = surface_of(m, 2, 3);
        ASSERT_TRUE(a);
        // Vertex 2 of A's quad is the corner (3, 3) shared by A, B and C.
        EXPECT_FLOAT_EQ(a[2].position[1], ceiling ? 3.0f : (576.0f + 704.0f + 1152.0f) / 3.0f / 256.0f);
    }
}

TEST(WaterSurface, NeighbourWithTwoRegionsJoinsByTheNearestLevel) {
    auto w = pond_world();
    for (std::int64_t x = 4; x < 7; ++x) wall(w, x, 5, 0, 1);
    water(w, 5, 5, 1, 896);  // 3.5
    const world::WaterRegion two[2] = {world::water_test::region(6, 5, 1, 576),
                                       world::water_test::region(6, 5, 3, 1024)};
    ASSERT_TRUE(w.replace_water_column(6, 5, two));
    const ChunkMesh m = mesh_water(w);
    const MeshVertex* s = surface_of(m, 5, 5);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s[1].position[1], (896.0f + 1024.0f) / 2.0f / 256.0f);  // corner (6, 6)
    EXPECT_FLOAT_EQ(s[3].position[1], 3.5f);                               // corner (5, 5): its own only
}

TEST(WaterSurface, ChunkOriginRowRangeAndSizeEdges) {
    auto w = pond_world();
    wall(w, 5, 7, 0, 1);
    water(w, 5, 7, 1, 768);  // 3 cells
    // A one-column chunk away from the world's corner; the level equals the
    // top of the row range, which still draws it.
    ChunkMesh m;
    m.reset({5, kBase + 1, 7});
    mesh_wet_columns(m, w, {5, kBase + 1, 7}, {1, 31, 1}, kBase, kBase + 3);
    const MeshVertex* s = surface_of(m, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s[0].position[1], 2.0f);  // three cells above the world's base, two above the chunk's
    EXPECT_EQ(surface_count(m), 1u);
    // An empty row range or chunk size draws nothing and records no extent.
    ChunkMesh none;
    none.reset({0, kBase, 0});
    mesh_wet_columns(none, w, {0, kBase, 0}, {16, 32, 16}, kBase + 2, kBase + 2);
    mesh_wet_columns(none, w, {0, kBase, 0}, {16, 0, 16}, kBase, kBase + 32);
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_FALSE(none.water_extent.has_value());
}


// The same water placed far from the world's lowest corner and meshed in a
// frame whose origin row is not the world's lowest row: every vertex moves
// with the frame, the records stay counted from the world's corner, and
// fades, joins and sides come out the same. The base scene sits at the
// corner with the origin row at the world's lowest row, where corner and
// frame offsets are all zero and cannot show.
TEST(WaterSurface, MeshMovesWithTheWorldsCornerAndTheFramesRow) {
    struct Placement {
        Cell3 min;
        std::int64_t origin_row;  // above the world's lowest row
    };
    const auto scene = [](const Placement& p) {
        auto w = make_world(p.min, {p.min[0] + 16, p.min[1] + 32, p.min[2] + 16});
        // Relative cells (x, row, z) of this world.
        const auto floor = [&](std::int64_t x, std::int64_t z, std::int64_t from, std::int64_t to) {
            for (std::int64_t y = from; y < to; ++y) put(w, {p.min[0] + x, p.min[1] + y, p.min[2] + z}, solid(0x808080));
        };
        const auto pool = [&](std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 level,
                              std::uint8_t opacity) {
            const world::WaterRegion r = world::water_test::region(x, z, bottom, level, opacity);
            ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
        };
        for (std::int64_t x = 2; x < 13; ++x)
            for (std::int64_t z = 2; z < 12; ++z) floor(x, z, 0, 1);
        for (std::uint64_t x = 3; x < 6; ++x)
            for (std::uint64_t z = 3; z < 6; ++z) pool(x, z, 1, 640, 200);  // a pond 2.5 cells deep
        floor(6, 4, 1, 5);                                                 // a wall beside it
        pool(8, 8, 1, 320, 200);                                           // a quarter-cell film
        pool(8, 10, 1, 512, 200);                                          // one whole cell
        floor(10, 3, 1, 3);
        pool(10, 3, 3, 1280, 255);  // a ledge pool at level 5 ...
        pool(11, 3, 1, 768, 255);   // ... stepping down to level 3
        ChunkMesh m;
        const world::Cell3 origin{p.min[0], p.min[1], p.min[2]};
        m.reset({origin[0], p.min[1] + p.origin_row, origin[2]});
        mesh_wet_columns(m, w, origin, {16, 32, 16}, p.min[1], p.min[1] + 32);
        return m;
    };
    const Placement base{{0, kBase, 0}, 0};
    const ChunkMesh a = scene(base);
    ASSERT_GE(surface_count(a), 12u);
    ASSERT_GE(a.water_sides.size(), 12u);
    // Spot values of the base scene: the film fades to a quarter of its
    // alpha, the whole cell of water keeps all of it.
    const MeshVertex* film = surface_of(a, 8, 8);
    const MeshVertex* cell = surface_of(a, 8, 10);
    ASSERT_TRUE(film && cell);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(film[k].colour[3], 50) << k;
        EXPECT_FLOAT_EQ(cell[k].position[1], 2.0f) << k;
        EXPECT_EQ(cell[k].colour[3], 200) << k;
    }

    for (const Placement& p : {Placement{{-40, 100, 24}, 5}, Placement{{1000, -70, -333}, -3},
                               Placement{{-16, kBase, 48}, 0}}) {
        const ChunkMesh b = scene(p);
        const std::string where = std::to_string(p.min[0]) + "," + std::to_string(p.min[1]) + "," +
                                  std::to_string(p.min[2]) + " row " + std::to_string(p.origin_row);
        ASSERT_EQ(b.vertices.size(), a.vertices.size()) << where;
        ASSERT_EQ(b.indices, a.indices) << where;
        for (std::size_t i = 0; i < a.vertices.size(); ++i) {
            EXPECT_EQ(b.vertices[i].colour, a.vertices[i].colour) << where << " vertex " << i;
            EXPECT_EQ(b.vertices[i].position[0], a.vertices[i].position[0]) << where << " vertex " << i;
            EXPECT_FLOAT_EQ(b.vertices[i].position[1] + static_cast<float>(p.origin_row), a.vertices[i].position[1])
                << where << " vertex " << i;
            EXPECT_EQ(b.vertices[i].position[2], a.vertices[i].position[2]) << where << " vertex " << i;
        }
        EXPECT_EQ(b.water_quads, a.water_quads) << where;
        EXPECT_EQ(b.water_sides, a.water_sides) << where;
        EXPECT_EQ(b.water_index_count, a.water_index_count) << where;
        ASSERT_TRUE(b.water_extent.has_value()) << where;
        EXPECT_EQ(b.water_extent->first - p.min[1], a.water_extent->first - kBase) << where;
        EXPECT_EQ(b.water_extent->second - p.min[1], a.water_extent->second - kBase) << where;
    }
}

}  // namespace
}  // namespace tovek::mesh
