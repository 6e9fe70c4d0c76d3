/*
 * Checks how a firearm is steadied: where the sight point lies, how far a surface beneath it
 * supports the weapon, and how much sway is left. The body and firearm helpers fix one geometry,
 * and each test varies it through a table of cases. rest_factor depends on the sight point and
 * gives 0 where there is none. The sway test passes its rest value in directly, so it does not
 * depend on the ledge worlds.
 */
#include "sim/aim_rest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// A body on the floor at z = -0.5 looking along +z; with the rest tests'
// muzzle its sight lands at (0.5, 6.05, 0.3), 0.05 above a ledge block at
// (0, 5, 0) whose top is y = 6.
PlayerBody aiming_body() { return standing_at(at({0, kFloorTop, -1}, {0.2f, 0.0f, 0.5f})); }

// The two muzzle offsets are relative to the eye and differ in height and forward reach but not
// sideways, so a blend between them shows in two axes.
defs::FirearmDef rifle() {
    defs::FirearmDef f;
    f.muzzle = {0.3f, -0.5f, 0.2f};
    f.aimed_muzzle = {0.3f, -0.2f, 0.8f};
    f.support_depth = 0.5f;
    return f;
}

TEST(SightPoint, SlidesFromMuzzleToAimedMuzzle) {
    const PlayerBody body = aiming_body();
    const defs::FirearmDef f = rifle();
    const world::Position eye = player_eye(body);
    struct Case {
        float zoom;
        Vec3f expected;
    };
    // Zoom is clamped to 0..1 before blending: -1 gives the muzzle and 5 the aimed muzzle. At 0.5
    // the height is (-0.5 - 0.2) / 2 = -0.35 and the reach (0.2 + 0.8) / 2 = 0.5.
    const Case cases[] = {{-1.0f, f.muzzle}, {0.0f, f.muzzle}, {5.0f, f.aimed_muzzle}, {1.0f, f.aimed_muzzle},
                          {0.5f, {0.3f, -0.35f, 0.5f}}};
    for (const Case& c : cases) {
        const auto sight = sight_point(body, 0.0f, 0.0f, c.zoom, f.muzzle, f.aimed_muzzle);
        ASSERT_TRUE(sight) << c.zoom;
        const world::Vec3d d = sight->difference(eye);
        // With yaw and pitch 0 the view axes coincide with the world axes, so the difference from
        // the eye can be compared with the offset directly.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.expected[i], 1e-6) << c.zoom << " axis " << i;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not clamped like other out-of-range zooms; it yields no point.
    EXPECT_FALSE(sight_point(body, 0.0f, 0.0f, nan, f.muzzle, f.aimed_muzzle));
    EXPECT_FALSE(sight_point(body, nan, 0.0f, 1.0f, f.muzzle, f.aimed_muzzle));
    EXPECT_FALSE(sight_point(body, 0.0f, std::numeric_limits<float>::infinity(), 1.0f, f.muzzle, f.aimed_muzzle));
    PlayerBody edge = body;
    // Feet two cells below the largest cell index leave no representable sight point. rest_factor
    // must turn that into 0.
    edge.position.cell[1] = std::numeric_limits<std::int64_t>::max() - 2;
    EXPECT_FALSE(sight_point(edge, 0.0f, 0.0f, 1.0f, f.muzzle, f.aimed_muzzle));
    EXPECT_EQ(rest_factor(flat_world(), edge, 0.0f, 0.0f, 1.0f, f), 0.0f);
    // Turned a quarter to the right (+x is forward at yaw pi/2).
    const auto turned = sight_point(body, std::numbers::pi_v<float> / 2.0f, 0.0f, 1.0f, f.muzzle, f.aimed_muzzle);
    ASSERT_TRUE(turned);
    const world::Vec3d d = turned->difference(eye);
    // The forward reach of 0.8 now lies along +x, and the 0.3 to the right points along -z.
    EXPECT_NEAR(d[0], 0.8, 1e-6);
    EXPECT_NEAR(d[2], -0.3, 1e-6);
}

TEST(RestFactor, RestsOnlyOnAnUpwardFaceBelowTheSight) {
    world::World ledge = flat_world();
    put_block(ledge, {0, 5, 0});
    world::World open = flat_world();
    world::World walled = flat_world();
    put_block(walled, {0, 5, 0});
    put_block(walled, {0, 6, 0});  // the sight itself is inside a block
    world::World hanging = flat_world();
    // This block's underside is at y = 7, above the sight at 6.05, so it offers nothing to rest
    // on.
    put_block(hanging, {0, 7, 0});

    // Below 1 so that a full rest, which returns the zoom itself, can be told from a constant 1.
    const float zoom = 0.75f;
    struct Case {
        const char* what;
        const world::World* world;
        PlayerBody body;
        float zoom;
        float support_depth;
        float expected;
    };
    // Each moving body also falls at 3 cells/s, so these cases hold only if horizontal speed alone
    // counts.
    auto moving = [](float vx, float vz) {
        PlayerBody b = aiming_body();
        b.velocity = {vx, -3.0f, vz};
        return b;
    };
    auto flagged = [](bool grounded, bool sprinting) {
        PlayerBody b = aiming_body();
        b.grounded = grounded;
        b.sprinting = sprinting;
        return b;
    };
    // Support fades linearly with horizontal speed and is gone at 0.5: (0.15, 0.2) is a speed of
    // 0.25, which halves the factor to 0.375. The ledge top is 0.05 below the sight, so a support
    // depth of 0.04 misses it and 0.5 reaches it.
    const Case cases[] = {
        {"at rest on the ledge", &ledge, aiming_body(), zoom, 0.5f, zoom},
        {"half aimed", &ledge, aiming_body(), 0.5f, 0.5f, 0.5f},
        {"vertical speed does not count", &ledge, moving(0.0f, 0.0f), zoom, 0.5f, zoom},
        {"moving slowly", &ledge, moving(0.15f, 0.2f), zoom, 0.5f, zoom * 0.5f},
        {"moving at 0.5", &ledge, moving(0.3f, 0.4f), zoom, 0.5f, 0.0f},
        {"not aiming", &ledge, aiming_body(), 0.0f, 0.5f, 0.0f},
        {"airborne", &ledge, flagged(false, false), zoom, 0.5f, 0.0f},
        {"sprinting", &ledge, flagged(true, true), zoom, 0.5f, 0.0f},
        {"no support depth", &ledge, aiming_body(), zoom, 0.0f, 0.0f},
        {"ledge beyond the support depth", &ledge, aiming_body(), zoom, 0.04f, 0.0f},
        {"nothing below", &open, aiming_body(), zoom, 0.5f, 0.0f},
        {"sight behind a wall", &walled, aiming_body(), zoom, 0.5f, 0.0f},
        {"only a block above the sight", &hanging, aiming_body(), zoom, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        defs::FirearmDef f = rifle();
        // Equal muzzles keep the sight in place whatever the zoom. With the offsets from rifle(),
        // a zoom of 0.75 would lower it to 6.25 - 0.275 = 5.975, inside the ledge block.
        f.muzzle = {0.3f, -0.2f, 0.8f};
        f.aimed_muzzle = f.muzzle;
        f.support_depth = c.support_depth;
        EXPECT_NEAR(rest_factor(*c.world, c.body, 0.0f, 0.0f, c.zoom, f), c.expected, 1e-6f) << c.what;
    }
    // The face must lie more than 0.001 below the point: 0.0005 is too close.
    defs::FirearmDef low = rifle();
    // The eye is at y = 6.25, so this puts the point at 6.0005; the -0.248 below puts it at 6.002,
    // just far enough above the ledge top.
    low.muzzle = {0.3f, -0.2495f, 0.8f};
    low.aimed_muzzle = low.muzzle;
    EXPECT_EQ(rest_factor(ledge, aiming_body(), 0.0f, 0.0f, 1.0f, low), 0.0f);
    low.muzzle[1] = low.aimed_muzzle[1] = -0.248f;
    EXPECT_EQ(rest_factor(ledge, aiming_body(), 0.0f, 0.0f, 1.0f, low), 1.0f);
}

TEST(WeaponSway, ScalesWithAimExertionRestAndCrouch) {
    defs::SwayDef sway;
    sway.angle = {0.02f, 0.01f};
    sway.exertion_scale = 3.0f;
    sway.recovery_seconds = 2.0f;
    sway.crouched_scale = 0.5f;
    sway.rested_scale = 0.25f;
    PlayerBody body = aiming_body();
    body.idle_phase = std::numbers::pi_v<float> / 4.0f;  // sin(2 phi) = 1
    body.steady_time = 60.0f;
    // Pitch follows sin(phi), about 0.707 here, while yaw follows sin(2 phi), so the two
    // expectations below differ by this factor.
    const float s = std::sin(body.idle_phase);
    struct Case {
        const char* what;
        float steady;
        bool crouched;
        bool grounded;
        float zoom;
        float rest;
        float scale;
    };
    // Exertion falls linearly from 3 to 1 over the 2 recovery seconds: after 1 s the scale is 3 -
    // 2 * 1 / 2 = 2. Zoom multiplies the result, a full rest brings it to 0.25, and crouching
    // halves it only on the ground.
    const Case cases[] = {
        {"steady and aimed", 60.0f, false, true, 1.0f, 0.0f, 1.0f},
        {"not aiming", 60.0f, false, true, 0.0f, 0.0f, 0.0f},
        {"just stopped", 0.0f, false, true, 1.0f, 0.0f, 3.0f},
        {"half recovered", 1.0f, false, true, 1.0f, 0.0f, 2.0f},
        {"nearly recovered", 1.99f, false, true, 1.0f, 0.0f, 1.01f},
        {"rested", 60.0f, false, true, 1.0f, 1.0f, 0.25f},
        {"crouched", 60.0f, true, true, 1.0f, 0.0f, 0.5f},
        {"crouched in the air", 60.0f, true, false, 1.0f, 0.0f, 1.0f},
        {"half aimed", 60.0f, false, true, 0.5f, 0.0f, 0.5f},
    };
    // One body serves all cases, so each pass sets all three varying fields and nothing carries
    // over from the case before.
    for (const Case& c : cases) {
        body.steady_time = c.steady;
        body.crouched = c.crouched;
        body.grounded = c.grounded;
        const auto [yaw, pitch] = weapon_sway_offset(body, c.zoom, c.rest, sway);
        EXPECT_NEAR(yaw, 0.02f * c.scale, 1e-7f) << c.what;
        EXPECT_NEAR(pitch, s * 0.01f * c.scale, 1e-7f) << c.what;
    }
}

}  // namespace
}  // namespace tovek::sim
