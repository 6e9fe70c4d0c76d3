#include "sim/projectile_sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sim/projectile_contact.hpp"
#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

world::World room() {
    // Floor below y 4, world top at y 16.
    auto w = world::World::create({{-8, 0, -8}, {8, 16, 8}});
    EXPECT_TRUE(w.has_value());
    fill(*w, {-8, 0, -8}, {8, 4, 8});
    return std::move(*w);
}

// A cube sunk into the floor goes up by the first of 0.1001, 0.2001, ...
// that frees it and loses only its speed into the floor; one buried deeper
// than 2.0001 cells stops where it is.
TEST(ProjectileSweep, AnEmbeddedCubeIsPushedOutAlongTheFirstFreeOffset) {
    const world::World w = room();
    struct Row {
        const char* what;
        float y;  // centre height above the floor top (y 4)
        Vec3f velocity;
        CubeFreeing outcome;
        double rise;
        Vec3f after;
    };
    const Row rows[] = {
        {"clear of the floor", 0.2f, {1.0f, -5.0f, 2.0f}, CubeFreeing::Clear, 0.0, {1.0f, -5.0f, 2.0f}},
        {"sunk 0.15, falling", -0.05f, {1.0f, -5.0f, 2.0f}, CubeFreeing::Freed, 0.2001, {1.0f, 0.0f, 2.0f}},
        {"sunk 0.15, rising", -0.05f, {1.0f, 3.0f, 2.0f}, CubeFreeing::Freed, 0.2001, {1.0f, 3.0f, 2.0f}},
        {"buried 2.5 deep", -2.4f, {1.0f, -5.0f, 2.0f}, CubeFreeing::Stuck, 0.0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        const world::Position start = at({0, 4, 0}, {0.5f, 0.0f, 0.5f}).translate({0.0, row.y, 0.0}).value();
        world::Position p = start;
        Vec3f v = row.velocity;
        EXPECT_EQ(free_embedded_cube(p, v, 0.1f, w, false), row.outcome) << row.what;
        const world::Vec3d moved = p.difference(start);
        EXPECT_NEAR(moved[0], 0.0, 1e-9) << row.what;
        EXPECT_NEAR(moved[1], row.rise, 1e-6) << row.what;
        EXPECT_NEAR(moved[2], 0.0, 1e-9) << row.what;
        EXPECT_EQ(v, row.after) << row.what;
    }
}

TEST(ProjectileSweep, InvalidInputLeavesTheObjectAlone) {
    const world::World w = room();
    const world::Position start = at({0, 8, 0}, {0.5f, 0.5f, 0.5f});
    struct Case {
        const char* what;
        defs::ProjectileMotion motion;
        Vec3f velocity;
        Vec3f wind;
        bool stepped;
    };
    defs::ProjectileMotion tiny = grenade();
    tiny.radius = 0.01f;
    const Case cases[] = {
        {"valid", grenade(), {1, 0, 0}, {}, true},
        {"radius 0.01", tiny, {1, 0, 0}, {}, false},
        {"wind at the limit", grenade(), {1, 0, 0}, {181.02034f, 0, 0}, true},
        {"wind above", grenade(), {1, 0, 0}, {181.0204f, 0, 0}, false},
        {"wind NaN", grenade(), {1, 0, 0}, {0, NAN, 0}, false},
        {"speed at the limit", grenade(), {425.01935f, 0, 0}, {}, true},
        {"speed above", grenade(), {0, 0, -425.0194f}, {}, false},
    };
    for (const Case& c : cases) {
        world::Position p = start;
        Vec3f v = c.velocity;
        const SweepReport r = sweep_projectile(p, v, w, c.motion, c.wind);
        EXPECT_EQ(p != start || v != c.velocity, c.stepped) << c.what;
        if (!c.stepped) {
            EXPECT_EQ(r, SweepReport{}) << c.what;
        }
    }
}

TEST(ProjectileSweep, FreesAnOverlapUpwardsFirstAndKeepsUpwardSpeed) {
    world::World w = room();
    world::Position p = at({0, 3, 0}, {0.5f, 0.95f, 0.5f});  // 0.05 into the floor's top row
    Vec3f v{0.0f, -3.0f, 0.0f};
    const SweepReport r = sweep_projectile(p, v, w, grenade(), {});
    EXPECT_TRUE(r.touched);
    EXPECT_FALSE(r.stuck);
    EXPECT_FALSE(box_blocked(p, 0.1f - 0.0001f, w, true));
    EXPECT_GT(p.relative_to({0, 0, 0})[1], 4.0);
    EXPECT_LE(v[1], 0.0f);  // the downward speed was removed, then gravity acted
    EXPECT_GT(v[1], -1.0f);

    world::Position q = at({0, 3, 0}, {0.5f, 0.95f, 0.5f});
    Vec3f up{0.0f, 3.0f, 0.0f};
    sweep_projectile(q, up, w, grenade(), {});
    EXPECT_GT(up[1], 2.0f);
}

TEST(ProjectileSweep, ABuriedObjectIsStuck) {
    auto made = world::World::create({{-8, 0, -8}, {8, 16, 8}});
    ASSERT_TRUE(made.has_value());
    world::World w = std::move(*made);
    fill(w, {-8, 0, -8}, {8, 14, 8});
    world::Position p = at({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    Vec3f v{1.0f, 2.0f, 3.0f};
    const SweepReport r = sweep_projectile(p, v, w, grenade(), {});
    EXPECT_TRUE(r.touched);
    EXPECT_TRUE(r.stuck);
    EXPECT_EQ(v, (Vec3f{0, 0, 0}));
    EXPECT_EQ(p, at({0, 5, 0}, {0.5f, 0.5f, 0.5f}));
}

TEST(ProjectileSweep, OpenSkyForDebrisAndACeilingForSupplies) {
    const world::World w = room();
    const world::Position start = at({0, 15, 0}, {0.5f, 0.5f, 0.5f});
    world::Position debris = start, supply = start;
    Vec3f dv{0.0f, 30.0f, 0.0f}, sv{0.0f, 30.0f, 0.0f};
    sweep_projectile(debris, dv, w, grenade(), {});
    const SweepReport r = sweep_projectile_in_bounds(supply, sv, w, grenade(), {});
    EXPECT_GT(debris.relative_to({0, 0, 0})[1], 15.9);
    EXPECT_GT(dv[1], 0.0f);
    EXPECT_TRUE(r.touched);
    // Bounced off the top and already on its way down within the tick.
    EXPECT_LT(supply.relative_to({0, 0, 0})[1], 15.9);
    EXPECT_LT(sv[1], 0.0f);
}

TEST(ProjectileSweep, FallsBouncesAndComesToRestOnTheFloor) {
    const world::World w = room();
    world::Position p = at({0, 6, 0}, {0.5f, 0.5f, 0.5f});
    Vec3f v{2.0f, 0.0f, 0.0f};
    bool touched = false;
    for (int tick = 0; tick < 600; ++tick) {
        const SweepReport r = sweep_projectile(p, v, w, grenade(), {});
        touched = touched || r.touched;
        ASSERT_FALSE(r.stuck);
        ASSERT_FALSE(box_blocked(p, 0.1f - 0.0001f, w, true)) << tick;
    }
    EXPECT_TRUE(touched);
    EXPECT_NEAR(p.relative_to({0, 0, 0})[1], 4.1, 1e-3);
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
}

TEST(ProjectileSweep, BounceVelocityRespectsRestSpeedAndFriction) {
    const Vec3f up{0.0f, 1.0f, 0.0f};
    // Fast approach: bounces with restitution, friction takes tangential speed.
    Vec3f v = bounce_velocity({2.0f, -4.0f, 0.0f}, up, 0.5f, 0.25f, 1.0f, kNeutralSurface);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    EXPECT_FLOAT_EQ(v[0], 2.0f - (2.0f + 4.0f) * 0.25f);
    // Slower than the rest speed: no bounce, friction in proportion to the approach.
    v = bounce_velocity({2.0f, -0.5f, 0.0f}, up, 0.5f, 0.25f, 1.0f, kNeutralSurface);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[0], 2.0f - 0.5f * 0.25f);
    // The surface pair scales both: half restitution, double friction.
    v = bounce_velocity({2.0f, -4.0f, 0.0f}, up, 0.5f, 0.25f, 1.0f, (512u << 16) | 128u);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_FLOAT_EQ(v[0], std::max(2.0f - (1.0f + 4.0f) * 0.25f * 2.0f, 0.0f));
    EXPECT_EQ(drag_toward({1, 2, 3}, {0, 0, 0}, 0.0f, 0.1f), (Vec3f{1, 2, 3}));
}

TEST(ProjectileSweep, TwoFloorMaterialsMetTogetherCombineTheirResponses) {
    world::World w = room();
    world::World::Materials materials(2);
    materials[0] = {"rubber", 1, 0, 0, 256, 256, 64};
    materials[1] = {"stone", 1, 0, 0, 256, 64, 256};
    ASSERT_TRUE(w.set_materials(materials));
    put_block(w, {0, 3, 0}, kSolid, 1);
    put_block(w, {1, 3, 0}, kSolid, 2);
    EXPECT_EQ(surface_response(w, {0, 3, 0}), (64u << 16) | 256u);
    EXPECT_EQ(surface_response(w, {5, 3, 0}), kNeutralSurface);
    EXPECT_EQ(surface_response(w, {50, 3, 0}), kNeutralSurface);
    // Falling onto the seam between them: restitution of the stone (64/256),
    // friction of the stone too (the larger).
    world::Position p = at({1, 4, 0}, {0.0f, 0.2f, 0.5f});
    Vec3f v{0.0f, -20.0f, 0.0f};
    defs::ProjectileMotion m = grenade();
    m.friction = 0.0f;
    sweep_projectile(p, v, w, m, {});
    ASSERT_GT(v[1], 0.0f);
    Vec3f alone = bounce_velocity({0.0f, -20.0f - 20.0f / 60.0f, 0.0f}, {0, 1, 0}, 0.5f, 0.0f, 1.0f,
                                  (256u << 16) | 64u);
    EXPECT_NEAR(v[1], alone[1], 0.1f);

    // Sliding along the seam: friction takes the stone's scale (256/256, the
    // larger). Approach vn = -(20 + 20/60), bounce b = 64/256 * 0.5 * -vn;
    // the tangential 3 cells/s loses (b - vn) * 0.1 * 1.0 = 2.2875.
    world::Position q = at({1, 4, 0}, {0.0f, 0.2f, 0.5f});
    Vec3f u{0.0f, -20.0f, 3.0f};
    m.friction = 0.1f;
    sweep_projectile(q, u, w, m, {});
    ASSERT_GT(u[1], 0.0f);
    const double vn = -(20.0 + 20.0 / 60.0);
    const double b = 64.0 / 256.0 * (0.5 * -vn);
    EXPECT_NEAR(u[2], 3.0 - (b - vn) * 0.1 * (256.0 / 256.0), 1e-3);
}

TEST(ProjectileSweep, AnchorHoldsWhileItsCellHoldsAVoxel) {
    world::World w = room();
    put_block(w, {0, 4, 0});
    const world::Position resting = at({0, 5, 0}, {0.5f, 0.1001f, 0.5f});
    std::optional<Anchor> anchor = Anchor{{0, 4, 0}, {0, 1, 0}};
    world::Position p = resting;
    Vec3f v{0.5f, 0.0f, 0.0f};
    EXPECT_EQ(sweep_anchored_projectile(p, v, anchor, w, grenade(), {}), SweepReport{});
    EXPECT_EQ(p, resting);
    EXPECT_EQ(v, (Vec3f{0, 0, 0}));
    ASSERT_TRUE(anchor.has_value());
    // Dug away: the anchor goes and the object falls.
    ASSERT_TRUE(w.set_voxel({0, 4, 0}, 0));
    sweep_anchored_projectile(p, v, anchor, w, grenade(), {});
    EXPECT_FALSE(anchor.has_value());
    EXPECT_LT(v[1], 0.0f);
    // An anchor outside the world is dropped too.
    std::optional<Anchor> outside = Anchor{{0, 40, 0}, {0, 1, 0}};
    world::Position q = resting;
    Vec3f u{};
    sweep_anchored_projectile(q, u, outside, w, grenade(), {});
    EXPECT_FALSE(outside.has_value());
}

TEST(ProjectileSweep, AdhesiveGrenadeSticksToAWallAndWaitsAtTheEdge) {
    world::World w = room();
    fill(w, {3, 4, -8}, {4, 10, 8});
    std::optional<Anchor> anchor;
    world::Position p = at({0, 7, 0}, {0.5f, 0.5f, 0.5f});
    Vec3f v{20.0f, 0.0f, 0.0f};
    SweepReport r;
    for (int tick = 0; tick < 20 && !anchor; ++tick) r = sweep_adhesive_projectile(anchor, p, v, w, grenade(), {});
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(anchor->normal, (std::array<std::int32_t, 3>{-1, 0, 0}));
    EXPECT_EQ(anchor->cell[0], 3);
    EXPECT_TRUE(r.touched);
    EXPECT_EQ(v, (Vec3f{0, 0, 0}));
    EXPECT_NEAR(p.relative_to({0, 0, 0})[0], 3.0 - 0.1, 1e-5);
    EXPECT_TRUE(rest_position_valid(*anchor, p));

    // Against the world's edge it stops at the face and keeps its speed.
    const world::World open = room();
    std::optional<Anchor> none;
    world::Position q = at({7, 7, 0}, {0.5f, 0.5f, 0.5f});
    Vec3f u{20.0f, 0.0f, 0.0f};
    for (int tick = 0; tick < 2; ++tick) sweep_adhesive_projectile(none, q, u, open, grenade(), {});
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(u[0], 20.0f);
    EXPECT_NEAR(q.relative_to({0, 0, 0})[0], 8.0 - 0.1, 1e-5);
    // Pressed against it, the next step leaves it where it was.
    const world::Position pressed = q;
    const Vec3f pressed_v = u;
    sweep_adhesive_projectile(none, q, u, open, grenade(), {});
    EXPECT_EQ(q, pressed);
    EXPECT_EQ(u, pressed_v);
}

TEST(ProjectileSweep, AnAdhesiveGrenadeWithinATenThousandthOfTheEdgeWaits) {
    // Radius 0.1, flying at 6 cells per second towards the world's edge at
    // x 8 with its face `gap` before it. A move of at most 0.0001 to the edge
    // counts as pressed against it: it is set on the face with the velocity
    // and height it had, gravity undone. A longer one stops on the face after
    // gravity acted.
    const world::World w = room();
    for (const float gap : {0.00005f, 0.00009f, 0.00012f, 0.0002f}) {
        std::optional<Anchor> none;
        world::Position p = at({7, 7, 0}, {0.9f - gap, 0.5f, 0.5f});
        Vec3f v{6.0f, 0.0f, 0.0f};
        sweep_adhesive_projectile(none, p, v, w, grenade(), {});
        EXPECT_FALSE(none.has_value());
        EXPECT_NEAR(p.relative_to({0, 0, 0})[0], 7.9, 1e-6) << gap;
        EXPECT_EQ(p.offset[2], 0.5f) << gap;
        if (gap < 0.0001f) {
            EXPECT_EQ(p.offset[1], 0.5f) << gap;
            EXPECT_EQ(v, (Vec3f{6.0f, 0.0f, 0.0f})) << gap;
        } else {
            const double vy = -20.0 / 60.0;
            EXPECT_NEAR(v[1], vy, 1e-6) << gap;
            EXPECT_EQ(v[0], 6.0f) << gap;
            // It travelled gap / 0.1 of the tick's move.
            EXPECT_NEAR(p.relative_to({0, 0, 0})[1], 7.5 + vy / 60.0 * (gap / 0.1), 1e-6) << gap;
        }
    }
}

TEST(ProjectileSweep, WaterEntryAndSubmergedObjectsSlowDown) {
    world::World w = room();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(w, x, z, 4, 8 * 256);
    defs::ProjectileMotion m = grenade();
    m.water_drag = 4.0f;
    m.water_buoyancy = 0.5f;
    world::Position p = at({0, 9, 0}, {0.5f, 0.5f, 0.5f});
    Vec3f v{0.0f, -20.0f, 0.0f};
    std::optional<world::Position> entry;
    for (int tick = 0; tick < 10 && !entry; ++tick) entry = sweep_projectile(p, v, w, m, {}).water_entry;
    ASSERT_TRUE(entry.has_value());
    EXPECT_NEAR(entry->relative_to({0, 0, 0})[1], 8.0, 1e-4);
    for (int tick = 0; tick < 5; ++tick) sweep_projectile(p, v, w, m, {});
    EXPECT_GT(v[1], -10.0f);
}

TEST(ProjectileSweep, SubstepsInWaterCoverTheGravityMarginAndTheFastestFlowNearby) {
    // A cube at rest deep under water, buoyancy 2: each substep adds the net
    // lift, then the quadratic water drag pulls towards the local flow. The
    // result depends on how many substeps the tick is cut into, which follows
    // from the gravity margin (1 + buoyancy) x gravity / 3600 and from the
    // fastest flow within 2.1333 cells of the tick's bounds.
    struct Case {
        const char* what;
        float radius;
        float offset_x;
        std::int16_t own_flow, flow_at_3, flow_at_4;  // 1/256 cells per second along x
        std::uint32_t substeps;
    };
    const Case cases[] = {
        // 3 x 60 / 3600 = 0.05 over 0.02: 2.5.
        {"still water", 0.02f, 0.5f, 0, 0, 0, 3},
        // (0.05 + 1 / 60) / 0.1: 0.67.
        {"slow flow only", 0.1f, 0.8f, 256, 0, 0, 1},
        // The bounds end at x 0.9; the column at x 3 lies 2.1 cells away,
        // the one at x 4 beyond reach: (0.05 + 40 / 60) / 0.1 = 7.17.
        {"fast flow 2.1 cells away", 0.1f, 0.8f, 256, 40 * 256, 0, 8},
        {"faster flow 3.1 cells away", 0.1f, 0.8f, 256, 40 * 256, 100 * 256, 8},
        // Bounds ending at x 0.85 leave the column at x 3 just out of reach.
        {"fast flow 2.15 cells away", 0.1f, 0.75f, 256, 40 * 256, 0, 1},
    };
    for (const Case& c : cases) {
        world::World w = room();
        for (std::int64_t x = -8; x < 8; ++x)
            for (std::int64_t z = -8; z < 8; ++z) {
                const std::int16_t fx = x == 0             ? c.own_flow
                                        : x == 3 && z == 0 ? c.flow_at_3
                                        : x == 4 && z == 0 ? c.flow_at_4
                                                           : 0;
                put_water(w, x, z, 4, 15 * 256, fx, 0);
            }
        defs::ProjectileMotion m = grenade();
        m.radius = c.radius;
        m.gravity = 60.0f;
        m.water_buoyancy = 2.0f;
        m.water_drag = 8.0f;
        m.air_drag = 0.0f;
        world::Position p = at({0, 10, 0}, {c.offset_x, 0.5f, 0.5f});
        Vec3f v{0.0f, 0.0f, 0.0f};
        const SweepReport report = sweep_projectile(p, v, w, m, {});
        EXPECT_FALSE(report.touched) << c.what;
        // The same tick by hand, fully submerged throughout.
        const double flow = c.own_flow / 256.0;
        const double dt = 1.0 / 60.0 / c.substeps;
        double vx = 0.0, vy = 0.0, x = c.offset_x, y = 0.5;
        for (std::uint32_t i = 0; i < c.substeps; ++i) {
            vy += (2.0 - 1.0) * 60.0 * dt;
            const double ux = vx - flow;
            const double f = std::sqrt(ux * ux + vy * vy) * 8.0 * dt + 1.0;
            vx = flow + ux / f;
            vy /= f;
            x += vx * dt;
            y += vy * dt;
        }
        EXPECT_NEAR(v[0], vx, 2e-5) << c.what;
        EXPECT_NEAR(v[1], vy, 2e-5) << c.what;
        EXPECT_NEAR(p.offset[0], x, 1e-6) << c.what;
        EXPECT_NEAR(p.offset[1], y, 1e-6) << c.what;
    }
}

TEST(ProjectileSweep, RandomWorldsNeverLeaveACubeInsideABlock) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        world::World w = room();
        std::uniform_int_distribution<int> cell(-8, 7), height(4, 12);
        for (int i = 0; i < 80; ++i) put_block(w, {cell(rng), height(rng), cell(rng)});
        world::Position p = at({0, 13, 0}, {0.5f, 0.5f, 0.5f});
        std::uniform_real_distribution<float> speed(-30.0f, 30.0f);
        Vec3f v{speed(rng), speed(rng), speed(rng)};
        defs::ProjectileMotion m = grenade();
        m.restitution = 0.8f;
        m.rest_speed = 0.0f;
        for (int tick = 0; tick < 300; ++tick) {
            const SweepReport r = sweep_projectile_in_bounds(p, v, w, m, {});
            if (r.stuck) break;
            ASSERT_FALSE(box_blocked(p, m.radius - 0.0001f, w, false)) << "seed " << seed << " tick " << tick;
        }
    }
}

}  // namespace
}  // namespace tovek::sim
