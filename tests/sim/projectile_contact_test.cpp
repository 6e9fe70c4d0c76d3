#include "sim/projectile_contact.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim_test_support.hpp"
#include "world/world_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

world::World open_world() {
    auto w = world::World::create({{-8, 0, -8}, {8, 16, 8}});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

TEST(ProjectileContact, HalfCellCubeCoversExactlyOneCell) {
    world::World w = open_world();
    put_block(w, {1, 5, 0});
    const world::Position centred = at({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(box_blocked(centred, 0.5f, w, false));
    EXPECT_TRUE(box_blocked(at({0, 5, 0}, {0.5001f, 0.5f, 0.5f}), 0.5f, w, false));
    put_block(w, {0, 5, 0});
    EXPECT_TRUE(box_blocked(centred, 0.5f, w, false));
}

TEST(ProjectileContact, OpenSkyAboveTheWorldButNotBesideIt) {
    const world::World w = open_world();
    struct Case {
        world::Cell3 cell;
        bool sky;
        bool blocked;
    };
    for (const Case c : {Case{{0, 20, 0}, true, false}, Case{{0, 20, 0}, false, true}, Case{{8, 20, 0}, true, true},
                         Case{{0, -3, 0}, true, true}, Case{{0, 15, -9}, true, true}, Case{{0, 15, 0}, true, false},
                         Case{{0, 16, 0}, true, false}, Case{{0, 20, -8}, true, false},
                         Case{{-8, 20, 0}, true, false}}) {
        EXPECT_EQ(box_blocked(at(c.cell, {0.5f, 0.5f, 0.5f}), 0.2f, w, c.sky), c.blocked)
            << c.cell[0] << " " << c.cell[1] << " " << c.cell[2] << " " << c.sky;
    }
}

TEST(ProjectileContact, AdmissionNeedsARadiusInRangeAndKnownTerrain) {
    const world::World w = open_world();
    const world::Position p = at({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(box_is_admitted(p, 0.02f, w));
    EXPECT_TRUE(box_is_admitted(p, 0.5f, w));
    EXPECT_FALSE(box_is_admitted(p, 0.0199f, w));
    EXPECT_FALSE(box_is_admitted(p, 0.5001f, w));
    EXPECT_FALSE(box_is_admitted(p, std::nanf(""), w));
    auto unknown = world::World::create_uncovered({{-8, 0, -8}, {8, 16, 8}});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_FALSE(box_is_admitted(p, 0.2f, *unknown));
    // Entirely above or below the world: nothing inside to wait for.
    EXPECT_TRUE(box_is_admitted(at({0, 30, 0}, {0.5f, 0.5f, 0.5f}), 0.2f, *unknown));
    EXPECT_TRUE(box_is_admitted(at({0, -30, 0}, {0.5f, 0.5f, 0.5f}), 0.2f, *unknown));
}

TEST(ProjectileContact, OverlapReportsTheEdgeBeforeAnyVoxel) {
    world::World w = open_world();
    put_block(w, {-8, 3, -8});
    put_block(w, {1, 4, 0});
    put_block(w, {0, 5, 1});
    // Touching the world's low x edge (visited first) and a voxel.
    BoxContact c = classify_box_overlap(at({-8, 3, -8}, {0.3f, 0.5f, 0.5f}), 0.4f, w);
    EXPECT_EQ(c.kind, ContactKind::Boundary);
    EXPECT_EQ(c.detail, kOutsideBounds);
    EXPECT_EQ(c.cell, (world::Cell3{-9, 3, -8}));
    // Two voxels: the first in z, y, x order.
    c = classify_box_overlap(at({0, 4, 0}, {0.9f, 0.9f, 0.9f}), 0.3f, w);
    EXPECT_EQ(c.kind, ContactKind::Voxel);
    EXPECT_EQ(c.cell, (world::Cell3{1, 4, 0}));
    EXPECT_EQ(c.detail, kNoDetail);
    EXPECT_EQ(classify_box_overlap(at({3, 9, 3}, {0.5f, 0.5f, 0.5f}), 0.3f, w).kind, ContactKind::None);
    auto unknown = world::World::create_uncovered({{-8, 0, -8}, {8, 16, 8}});
    ASSERT_TRUE(unknown.has_value());
    c = classify_box_overlap(at({0, 5, 0}, {0.5f, 0.5f, 0.5f}), 0.3f, *unknown);
    EXPECT_EQ(c.kind, ContactKind::Boundary);
    EXPECT_EQ(c.detail, kColumnNotOpen);
}

TEST(ProjectileContact, FirstContactPrefersTheStrongerKindAtEqualTimes) {
    world::World w = open_world();
    put_block(w, {3, 5, 0});
    const world::Position start = at({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    const Vec3f d{5.0f, 0.0f, 0.0f};
    const float r = 0.25f;
    // The block's face is met after 3 - 0.5 - 0.25 = 2.25 of 5 cells.
    const float face_t = 2.25f / 5.0f;
    struct Case {
        const char* what;
        BodyTestResult body;
        ContactKind kind;
        float t;
    };
    const Case cases[] = {
        {"no body", {false, 0.0f}, ContactKind::Voxel, face_t},
        {"body earlier", {true, 0.1f}, ContactKind::Body, 0.1f},
        {"body at the same time", {true, face_t}, ContactKind::Voxel, face_t},
        {"body answer above 1", {true, 1.5f}, ContactKind::Voxel, face_t},
        {"body answer negative", {true, -0.1f}, ContactKind::Voxel, face_t},
        {"body answer NaN", {true, std::nanf("")}, ContactKind::Voxel, face_t},
    };
    for (const Case& c : cases) {
        world::Position p = start;
        const BoxContact got = first_box_contact(p, d, r, w, [&](const world::Position&, const Vec3f&, float) {
            return c.body;
        });
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_NEAR(got.t, c.t, 1e-6f) << c.what;
        if (c.kind == ContactKind::Voxel) {
            EXPECT_EQ(got.cell, (world::Cell3{3, 5, 0}));
            EXPECT_EQ(got.normal, (Vec3f{-1.0f, 0.0f, 0.0f}));
            // Placed on the contact plane: the cell's x minus the radius.
            EXPECT_EQ(p, at({2, 5, 0}, {0.75f, 0.5f, 0.5f})) << c.what;
        }
    }
    // Nothing in the way: moved by the whole displacement.
    world::Position free = at({0, 9, 0}, {0.5f, 0.5f, 0.5f});
    const BoxContact none = first_box_contact(free, d, r, w, nullptr);
    EXPECT_EQ(none.kind, ContactKind::None);
    EXPECT_EQ(free, at({5, 9, 0}, {0.5f, 0.5f, 0.5f}));
}

TEST(ProjectileContact, TheWorldEdgeWinsOverAVoxelAtTheSameTime) {
    // Against the world's edge alone: placed on the plane before it.
    world::World empty = open_world();
    world::Position q = at({6, 5, 0}, {0.5f, 0.5f, 0.5f});
    const BoxContact e = first_box_contact(q, {4.0f, 0.0f, 0.0f}, 0.25f, empty, nullptr);
    EXPECT_EQ(e.kind, ContactKind::Boundary);
    EXPECT_EQ(e.detail, kOutsideBounds);
    EXPECT_EQ(e.cell, (world::Cell3{8, 5, 0}));
    EXPECT_NEAR(e.t, 1.25f / 4.0f, 1e-6f);
    EXPECT_EQ(q, at({7, 5, 0}, {0.75f, 0.5f, 0.5f}));

    // A cube straddling z = 0 meets a voxel and unknown terrain on the plane
    // x = 0 at the same time; whichever the scan meets first, the boundary
    // is reported.
    struct Case {
        const char* what;
        world::TerrainCell unknown;  // tree-relative cell of the unknown page
        world::Cell3 voxel;
    };
    for (const Case c : {Case{"voxel scanned first", {64, 0, 64}, {0, 5, -1}},
                         Case{"boundary scanned first", {64, 0, 48}, {0, 5, 0}}}) {
        auto made = world::World::create({{-64, 0, -64}, {64, 32, 64}});
        ASSERT_TRUE(made.has_value());
        world::World w = std::move(*made);
        world::world_test::make_unknown(w, c.unknown);
        put_block(w, c.voxel);
        world::Position p = at({-3, 5, -1}, {0.5f, 0.5f, 0.9f});
        const BoxContact got = first_box_contact(p, {4.0f, 0.0f, 0.0f}, 0.25f, w, nullptr);
        EXPECT_EQ(got.kind, ContactKind::Boundary) << c.what;
        EXPECT_EQ(got.detail, kColumnNotOpen) << c.what;
        EXPECT_NEAR(got.t, 2.25f / 4.0f, 1e-6f) << c.what;
    }
}

TEST(ProjectileContact, AMoveOfUnderATenThousandthToTheEdgeIsTakenAtTheStart) {
    // A cube of radius 0.25 whose face lies `gap` before the world's edge at
    // x 8: a move to the edge no longer than 0.0001 is taken at t 0.
    const world::World w = open_world();
    struct Case {
        float gap;
        float dx;
        bool at_start;
    };
    for (const Case c : {Case{0.00005f, 1.0f, true}, Case{0.00009f, 4.0f, true}, Case{0.00011f, 0.5f, false},
                         Case{0.0002f, 1.0f, false}, Case{0.0002f, 4.0f, false}, Case{0.00009f, 0.5f, true}}) {
        world::Position p = at({7, 5, 0}, {0.75f - c.gap, 0.5f, 0.5f});
        const BoxContact got = first_box_contact(p, {c.dx, 0.0f, 0.0f}, 0.25f, w, nullptr);
        EXPECT_EQ(got.kind, ContactKind::Boundary) << c.gap;
        if (c.at_start) {
            EXPECT_EQ(got.t, 0.0f) << c.gap;
        } else {
            EXPECT_NEAR(got.t, c.gap / c.dx, 1e-7f) << c.gap;
        }
        EXPECT_EQ(p, at({7, 5, 0}, {0.75f, 0.5f, 0.5f})) << c.gap;
    }
    // A body met just after the start comes first unless the edge counts as
    // met at the start.
    for (const Case c : {Case{0.00005f, 1.0f, true}, Case{0.0002f, 1.0f, false}}) {
        world::Position p = at({7, 5, 0}, {0.75f - c.gap, 0.5f, 0.5f});
        const BoxContact got = first_box_contact(p, {c.dx, 0.0f, 0.0f}, 0.25f, w,
                                                 [](const world::Position&, const Vec3f&, float) {
                                                     return BodyTestResult{true, 0.00001f};
                                                 });
        EXPECT_EQ(got.kind, c.at_start ? ContactKind::Boundary : ContactKind::Body) << c.gap;
    }
}

TEST(ProjectileContact, SweptCubeAgainstOneCell) {
    const world::Cell3 cell{2, 0, 0};
    struct Case {
        const char* what;
        world::Position p;
        Vec3f d;
        bool hit;
        float t;
        std::array<std::int32_t, 3> normal;
    };
    const Case cases[] = {
        {"head on", at({0, 0, 0}, {0.5f, 0.5f, 0.5f}), {4, 0, 0}, true, (2.0f - 0.5f - 0.25f) / 4.0f, {-1, 0, 0}},
        {"from above", at({2, 3, 0}, {0.5f, 0.5f, 0.5f}), {0, -4, 0}, true, (3.5f - 1.25f) / 4.0f, {0, 1, 0}},
        {"grazing along a face", at({0, 1, 0}, {0.5f, 0.25f, 0.5f}), {4, 0, 0}, false, 0.0f, {}},
        {"too short", at({0, 0, 0}, {0.5f, 0.5f, 0.5f}), {1, 0, 0}, false, 0.0f, {}},
        {"already inside", at({2, 0, 0}, {0.5f, 0.5f, 0.5f}), {1, 0, 0}, false, 0.0f, {}},
        // Faces of x and y entered at the same time: x is kept.
        {"x and y together", at({0, -2, 0}, {0.5f, 0.5f, 0.5f}), {2, 2, 0}, true, 0.625f, {-1, 0, 0}},
        // The expanded cell's top is left just as its side is entered: still met.
        {"leaving y as x is entered", at({0, 0, 0}, {0.5f, 0.625f, 0.5f}), {2, 1, 0}, true, 0.625f, {-1, 0, 0}},
        {"entered at 1.005", at({0, 0, 0}, {0.745f, 0.5f, 0.5f}), {1, 0, 0}, false, 0.0f, {}},
    };
    for (const Case& c : cases) {
        const CellContact h = swept_box_cell_contact(c.p, c.d, cell, 0.25f);
        EXPECT_EQ(h.hit, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(h.t, c.t, 1e-6f) << c.what;
            EXPECT_EQ(h.normal, c.normal) << c.what;
        }
    }
}

// The overlap scan uses a cube of half-size radius - 0.0001: a cube whose
// face comes within that margin of its neighbour's face does not touch it.
TEST(ProjectileContact, OverlapCubeIsShrunkByATenThousandth) {
    world::World w = open_world();
    put_block(w, {1, 5, 0});
    struct Case {
        float x;  // centre offset in cell (0, 5, 0)
        float radius;
        ContactKind kind;
    };
    // 0.70009 + 0.2999 ends 0.00001 short of x = 1; 0.7001005 + 0.2999 ends
    // 0.0000005 past it. A half-cell cube centred in its cell stays inside it.
    for (const Case c : {Case{0.70009f, 0.3f, ContactKind::None}, Case{0.7001005f, 0.3f, ContactKind::Voxel},
                         Case{0.5f, 0.5f, ContactKind::None},
                         Case{0.5002f, 0.5f, ContactKind::Voxel}}) {
        const BoxContact got = classify_box_overlap(at({0, 5, 0}, {c.x, 0.5f, 0.5f}), c.radius, w);
        EXPECT_EQ(got.kind, c.kind) << c.x << " radius " << c.radius;
        if (c.kind == ContactKind::Voxel) {
            EXPECT_EQ(got.cell, (world::Cell3{1, 5, 0}));
        }
    }
}

}  // namespace
}  // namespace tovek::sim
