#include "sim/body_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sim/clock.hpp"
#include "sim/record_checks.hpp"
#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

TickInput forward_along_x(float pitch = 0.0f) {
    TickInput in;
    in.forward = 1;
    in.yaw = 1.5707964f;  // looking along +x
    in.pitch = pitch;
    return in;
}

float step(PlayerBody& b, const TickInput& in, const world::World& w, const defs::Movement& m = walking()) {
    return resolve_body_collision(b, in, w, m, {0.0f, 0.0f, 0.0f}, std::nullopt);
}

double x_of(const PlayerBody& b) { return b.position.relative_to({0, 0, 0})[0]; }
double y_of(const PlayerBody& b) { return b.position.relative_to({0, 0, 0})[1]; }

TEST(BodyStep, InvalidInputLeavesEverythingAsItWas) {
    const world::World w = flat_world();
    const PlayerBody start = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    defs::Movement no_gravity = walking();
    no_gravity.gravity = 0.0f;
    PlayerBody fast = start;
    fast.velocity[0] = 341.0194f;
    struct Case {
        const char* what;
        TickInput input;
        PlayerBody body;
        defs::Movement movement;
        Vec3f wind;
    };
    TickInput axes;
    axes.strafe = 2;
    TickInput pitch;
    pitch.pitch = 1.55f;
    TickInput yaw;
    yaw.yaw = std::nanf("");
    TickInput turned;
    turned.yaw = 3.1416f;
    const Case cases[] = {
        {"axis 2", axes, start, walking(), {}},
        {"pitch 1.55", pitch, start, walking(), {}},
        {"NaN yaw", yaw, start, walking(), {}},
        {"yaw beyond pi", turned, start, walking(), {}},
        {"body too fast", TickInput{}, fast, walking(), {}},
        {"movement out of bounds", TickInput{}, start, no_gravity, {}},
        {"wind too strong", TickInput{}, start, walking(), {181.1f, 0.0f, 0.0f}},
        {"wind not finite", TickInput{}, start, walking(), {0.0f, INFINITY, 0.0f}},
    };
    for (const Case& c : cases) {
        PlayerBody b = c.body;
        EXPECT_EQ(resolve_body_collision(b, c.input, w, c.movement, c.wind, std::nullopt), 0.0f) << c.what;
        EXPECT_EQ(b, c.body) << c.what;
    }
    // A body in unknown terrain is not moved; a released jetpack is put out.
    auto unknown = world::World::create_uncovered({{-8, 0, -8}, {8, 32, 8}});
    ASSERT_TRUE(unknown.has_value());
    defs::JetpackDef def;
    def.action = "mod.example.pack/1.boost";
    def.acceleration = 60.0f;
    def.max_rise_speed = 10.0f;
    def.fuel_ticks = 100;
    def.ignition_ticks = 2;
    def.recharge_delay_ticks = 5;
    def.mount.scale = 1.0f;
    JetpackState state{50, 2, 5, 0, 0, true};
    PlayerBody b = start;
    EXPECT_EQ(resolve_body_collision(b, TickInput{}, *unknown, walking(), {}, JetpackRef{&def, &state, false}), 0.0f);
    EXPECT_EQ(b, start);
    EXPECT_EQ(state, (JetpackState{50, 0, 5, 0, 0, false}));
}

TEST(BodyStep, RestingOnFlatGroundStaysPutAndLandsEveryTick) {
    const world::World w = flat_world();
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    const defs::Movement m = walking();
    for (int tick = 0; tick < 120; ++tick) {
        EXPECT_EQ(step(b, TickInput{}, w), m.gravity * kTickSeconds) << tick;
        ASSERT_TRUE(b.grounded);
    }
    EXPECT_EQ(b.position, at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(b.velocity, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(b.steady_time, 2.0f, 1e-4f);
}

TEST(BodyStep, TerminalFallMovesHalfACellPerTickAndLandsAtThirty) {
    const world::World w = flat_world();
    PlayerBody b = standing_at(at({0, 10, 0}, {0.5f, 0.0f, 0.5f}), false);
    b.velocity[1] = -30.0f;
    const double start = y_of(b);
    EXPECT_EQ(step(b, TickInput{}, w), 0.0f);
    EXPECT_NEAR(start - y_of(b), 0.5, 1e-5);
    float landing = 0.0f;
    int ticks = 1;
    while (landing == 0.0f && ticks < 100) {
        landing = step(b, TickInput{}, w);
        ++ticks;
    }
    // Twelve ticks end exactly on the floor; the thirteenth meets it.
    EXPECT_EQ(ticks, 13);
    EXPECT_EQ(landing, 30.0f);
    EXPECT_TRUE(b.grounded);
    EXPECT_NEAR(y_of(b), 4.0, 1e-6);
    EXPECT_FALSE(body_box_blocked(w, b));
}

TEST(BodyStep, WalkingIntoAWallStopsAgainstIt) {
    world::World w = flat_world();
    fill(w, {3, 4, -8}, {4, 8, 8});  // two cells too high to step onto
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    for (int tick = 0; tick < 120; ++tick) step(b, forward_along_x(), w);
    EXPECT_NEAR(x_of(b), 3.0 - 0.45, 1e-6);
    EXPECT_FALSE(body_box_blocked(w, b));
    EXPECT_TRUE(b.grounded);
    EXPECT_EQ(b.velocity[0], 0.0f);
}

TEST(BodyStep, StepsUpALedgeUnlessLookingDownOrSprinting) {
    struct Case {
        const char* what;
        TickInput input;
        bool climbs;
    };
    TickInput sprint = forward_along_x();
    sprint.sprint = true;
    const Case cases[] = {
        {"walking", forward_along_x(), true},
        {"looking down 31 degrees", forward_along_x(-0.541f), false},
        {"looking down 29 degrees", forward_along_x(-0.506f), true},
        {"sprinting", sprint, false},
    };
    for (const Case& c : cases) {
        world::World w = flat_world();
        fill(w, {2, 4, -8}, {8, 5, 8});  // a one-cell ledge from x = 2
        PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
        int climbed_at = -1;
        for (int tick = 0; tick < 60; ++tick) {
            step(b, c.input, w);
            if (climbed_at < 0 && y_of(b) > 4.5) {
                climbed_at = tick;
                EXPECT_EQ(b.step_offset, 1.0f) << c.what;
            }
        }
        EXPECT_EQ(climbed_at >= 0, c.climbs) << c.what;
        EXPECT_FALSE(body_box_blocked(w, b)) << c.what;
        if (c.climbs) {
            EXPECT_NEAR(y_of(b), 5.0, 1e-6) << c.what;
            EXPECT_EQ(b.step_offset, 0.0f) << c.what;  // eased back within 0.1 s
        } else {
            EXPECT_NEAR(x_of(b), 2.0 - 0.45, 1e-6) << c.what;
        }
    }
}

TEST(BodyStep, StepOffsetEasesBackOverTheSmoothingTime) {
    world::World w = flat_world();
    fill(w, {1, 4, -8}, {8, 5, 8});
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    b.velocity[0] = 4.0f;
    TickInput in = forward_along_x();
    for (int i = 0; i < 10 && b.step_offset == 0.0f; ++i) step(b, in, w);
    ASSERT_EQ(b.step_offset, 1.0f);
    float previous = 1.0f;
    int ticks = 0;
    while (b.step_offset > 0.0f && ticks < 20) {
        step(b, in, w);
        EXPECT_LT(b.step_offset, previous);
        previous = b.step_offset;
        ++ticks;
    }
    EXPECT_EQ(ticks, 6);  // 0.1 s at 1/60 s
}

TEST(BodyStep, SnapsDownALedgeWhileGrounded) {
    world::World w = flat_world();
    fill(w, {-8, 4, -8}, {1, 5, 8});  // upper floor for x < 1
    PlayerBody b = standing_at(at({0, 5, 0}, {0.3f, 0.0f, 0.5f}));
    bool snapped = false;
    for (int tick = 0; tick < 60; ++tick) {
        step(b, forward_along_x(), w);
        if (!snapped && y_of(b) < 4.5) {
            snapped = true;
            EXPECT_TRUE(b.grounded) << tick;
            EXPECT_NEAR(y_of(b), 4.0, 1e-6);
            EXPECT_EQ(b.step_offset, -1.0f);
        }
        ASSERT_TRUE(b.grounded) << tick;
    }
    EXPECT_TRUE(snapped);
}

TEST(BodyStep, StaysCrouchedUnderALowCeiling) {
    world::World w = flat_world();
    fill(w, {-8, 6, -8}, {8, 7, 8});
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    TickInput crouch;
    crouch.crouch = true;
    step(b, crouch, w);
    EXPECT_TRUE(b.crouched);
    for (int i = 0; i < 10; ++i) step(b, TickInput{}, w);
    EXPECT_TRUE(b.crouched);
    EXPECT_FALSE(body_box_blocked(w, b));
    // In the open the body stands up as soon as crouch is released.
    world::World open = flat_world();
    PlayerBody c = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    step(c, crouch, open);
    step(c, TickInput{}, open);
    EXPECT_FALSE(c.crouched);
}

TEST(BodyStep, WadingHalvesTheWalkSpeedAndDeepWaterSwims) {
    world::World w = flat_world();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(w, x, z, 4, 4 * 256 + 192);  // 0.75 deep
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    TickInput in;
    in.forward = 1;  // along +z
    for (int i = 0; i < 30; ++i) step(b, in, w);
    EXPECT_FALSE(b.swimming);
    EXPECT_EQ(b.velocity[2], 2.0f);
    EXPECT_TRUE(b.grounded);

    world::World lake = flat_world();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(lake, x, z, 4, 20 * 256);
    PlayerBody s = standing_at(at({0, 8, 0}, {0.5f, 0.0f, 0.5f}), false);
    for (int i = 0; i < 60; ++i) step(s, in, lake);
    EXPECT_TRUE(s.swimming);
    EXPECT_NEAR(s.velocity[2], 3.0f, 1e-5f);  // swim speed
    // Fully submerged with buoyancy 1: no net vertical force, the damping
    // brings the vertical speed to rest.
    EXPECT_NEAR(s.velocity[1], 0.0f, 1e-3f);
}

TEST(BodyStep, WaterCurrentCarriesASwimmer) {
    world::World lake = flat_world();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(lake, x, z, 4, 20 * 256, 256, 0);  // 1 cell/s along +x
    PlayerBody s = standing_at(at({0, 8, 0}, {0.5f, 0.0f, 0.5f}), false);
    for (int i = 0; i < 60; ++i) step(s, TickInput{}, lake);
    EXPECT_NEAR(s.velocity[0], 1.0f, 1e-5f);
}

TEST(BodyStep, AirDragPullsTowardsTheWindAndShelterBlocksIt) {
    const world::World w = flat_world();
    defs::Movement m = walking();
    m.air_drag = 2.0f;
    PlayerBody b = standing_at(at({0, 20, 0}, {0.5f, 0.0f, 0.5f}), false);
    resolve_body_collision(b, TickInput{}, w, m, {10.0f, 0.0f, 0.0f}, std::nullopt);
    EXPECT_GT(b.velocity[0], 0.0f);
    // Without drag the wind does nothing.
    PlayerBody c = standing_at(at({0, 20, 0}, {0.5f, 0.0f, 0.5f}), false);
    resolve_body_collision(c, TickInput{}, w, walking(), {10.0f, 0.0f, 0.0f}, std::nullopt);
    EXPECT_EQ(c.velocity[0], 0.0f);
    // apply_air_drag never reverses the relative speed.
    const Vec3f v = apply_air_drag({100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 32.0f);
    EXPECT_GT(v[0], 0.0f);
    EXPECT_LT(v[0], 100.0f);
    EXPECT_EQ(apply_air_drag({1.0f, 2.0f, 3.0f}, {5.0f, 5.0f, 5.0f}, 0.0f), (Vec3f{1.0f, 2.0f, 3.0f}));
}

TEST(BodyStep, IdlePhaseTurnsOnceEveryTwoHundredFiftyTicksAndSwayEasesTowardsItsTarget) {
    const world::World w = flat_world();
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    b.sway = {0.8f, -0.4f};
    // A body at rest has no sway target: each tick keeps 65 % of the sway.
    step(b, TickInput{}, w);
    EXPECT_NEAR(b.sway[0], 0.52f, 1e-6f);
    EXPECT_NEAR(b.sway[1], -0.26f, 1e-6f);
    step(b, TickInput{}, w);
    EXPECT_NEAR(b.sway[0], 0.338f, 1e-6f);
    EXPECT_NEAR(b.sway[1], -0.169f, 1e-6f);
    // The idle cycle lasts 250 ticks: half way round after 125.
    for (int tick = 2; tick < 125; ++tick) step(b, TickInput{}, w);
    EXPECT_NEAR(b.idle_phase, 3.14159265f, 2e-5f);
    // It wraps back past zero instead of growing.
    b.idle_phase = 6.27f;
    step(b, TickInput{}, w);
    EXPECT_NEAR(b.idle_phase, 6.27 + 6.283185307 / 250.0 - 6.283185307, 1e-5);
}

TEST(BodyStep, WaterSlowsAFallByTheDragOfTheSubmergedShare) {
    // Water 0.75 deep everywhere: a body falling with its feet 0.25 above the
    // floor wades but does not swim, and the part of its box under water at
    // the middle of the sub-step slows its fall.
    world::World w = flat_world();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(w, x, z, 4, 4 * 256 + 192);
    defs::Movement m = walking();
    m.water_fall_drag = 4.0f;
    struct Case {
        float fall;  // cells per second, downwards
    };
    for (const Case c : {Case{6.0f}, Case{11.0f}}) {
        PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.25f, 0.5f}), false);
        b.velocity[1] = -c.fall;
        EXPECT_EQ(step(b, TickInput{}, w, m), 0.0f) << c.fall;
        EXPECT_FALSE(b.swimming);
        EXPECT_FALSE(b.grounded);
        // One sub-step (under 0.2 cell); gravity first, then the drag with the
        // water share of the standing box (0.9 x 0.9 x 2.7) whose feet are half
        // a sub-step lower.
        const double v0 = -c.fall - 30.0 / 60.0;
        const double probe_feet = 0.25 + v0 / 60.0 / 2.0;
        const double share = 0.9 * 0.9 * (0.75 - probe_feet) / (0.9 * 0.9 * 2.7);
        const double v1 = v0 / (1.0 - share * 4.0 * v0 / 60.0);
        EXPECT_NEAR(b.velocity[1], v1, 1e-4) << c.fall;
        EXPECT_NEAR(b.position.offset[1], 0.25 + v1 / 60.0, 1e-5) << c.fall;
    }
}

TEST(BodyStep, AFastFallTakesTheWaterDragAtEachSubStep) {
    // Water 0.75 deep; feet 0.6 above the floor falling at 20.5 cells/s after
    // gravity: 0.34 cell this tick, two sub-steps. Each takes the drag of the
    // box's share under water half a sub-step below, then moves.
    world::World w = flat_world();
    for (std::int64_t x = -8; x < 8; ++x)
        for (std::int64_t z = -8; z < 8; ++z) put_water(w, x, z, 4, 4 * 256 + 192);
    defs::Movement m = walking();
    m.water_fall_drag = 4.0f;
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.6f, 0.5f}), false);
    b.velocity[1] = -20.0f;
    EXPECT_EQ(step(b, TickInput{}, w, m), 0.0f);
    double v = -20.0 - 30.0 / 60.0;
    double feet = 0.6;
    for (int sub = 0; sub < 2; ++sub) {
        const double probe = feet + v / 60.0 / 2.0 / 2.0;
        const double share = std::clamp((0.75 - probe) / 2.7, 0.0, 1.0);
        v = v / (1.0 - share * 4.0 * v / 60.0 / 2.0);
        feet += v / 60.0 / 2.0;
    }
    EXPECT_NEAR(b.velocity[1], v, 1e-4);
    EXPECT_NEAR(b.position.offset[1], feet, 1e-5);
}

// Sprinting needs a sprint speed above the walking speed.
TEST(BodyStep, SprintingOnlyWhenItIsFaster) {
    const world::World w = flat_world();
    TickInput in = forward_along_x();
    in.sprint = true;
    for (const float sprint_speed : {7.0f, 4.0f}) {
        defs::Movement m = walking();
        m.sprint_speed = sprint_speed;
        PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
        step(b, in, w, m);
        EXPECT_EQ(b.sprinting, sprint_speed > 4.0f) << sprint_speed;
    }
}

TEST(BodyStep, LeavingTheRepresentableWorldStopsThatAxis) {
    // The margin box reaches 3.7 cells above the feet: a body rising towards
    // the largest cell loses its vertical speed before its head leaves it.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    auto w = world::World::create({{-8, kMax - 32, -8}, {8, kMax, 8}});
    ASSERT_TRUE(w.has_value());
    PlayerBody b = standing_at(at({0, kMax - 3, 0}, {0.5f, 0.0f, 0.5f}), false);
    b.velocity[1] = 20.0f;
    ASSERT_TRUE(body_state_valid(b));
    EXPECT_EQ(step(b, TickInput{}, *w), 0.0f);
    EXPECT_EQ(b.velocity[1], 0.0f);
    EXPECT_EQ(b.position.cell[1], kMax - 3);
    EXPECT_NEAR(b.position.offset[1], 19.5f / 60.0f / 2.0f, 1e-6f);
    EXPECT_TRUE(body_state_valid(b));
}

TEST(BodyStep, RandomWorldsNeverLeaveABodyInsideABlock) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        world::World w = flat_world();
        std::uniform_int_distribution<int> cell(-8, 7), height(4, 9);
        for (int i = 0; i < 60; ++i) put_block(w, {cell(rng), height(rng), cell(rng)});
        PlayerBody b = standing_at(at({0, 12, 0}, {0.5f, 0.0f, 0.5f}), false);
        if (body_box_blocked(w, b)) continue;
        std::uniform_int_distribution<int> axis(-1, 1), coin(0, 3);
        std::uniform_real_distribution<float> yaw(-3.14f, 3.14f), pitch(-1.5f, 1.5f);
        for (int tick = 0; tick < 600; ++tick) {
            TickInput in;
            in.forward = static_cast<std::int8_t>(axis(rng));
            in.strafe = static_cast<std::int8_t>(axis(rng));
            in.jump = coin(rng) == 0;
            in.crouch = coin(rng) == 0;
            in.sprint = coin(rng) == 0;
            in.yaw = yaw(rng);
            in.pitch = pitch(rng);
            step(b, in, w);
            ASSERT_FALSE(body_box_blocked(w, b)) << "seed " << seed << " tick " << tick;
            ASSERT_TRUE(body_state_valid(b)) << "seed " << seed << " tick " << tick;
        }
    }
}

}  // namespace
}  // namespace tovek::sim

namespace tovek::sim {
namespace {

// From rest, walking along +x towards 4 cells/s: the speed change per tick is
// capped at acceleration / 60 (60 on the ground: 1, 2, 3, 4, 4; 10 in the
// air: 1/6 per tick). The first tick's move of 1/60 cell advances the stride
// by 1.8 per cell, and the sway moves 35 % towards its target
// 0.55 * min(speed / 5, 1.3) * sin(stride) across the walking direction.
TEST(BodyStep, WalkingFromRestGainsSpeedByTheAccelerationAndStrides) {
    struct Row {
        const char* what;
        bool grounded;
        std::array<double, 5> speeds;
    };
    const double air = 10.0 / 60.0;
    const Row rows[] = {
        {"on the ground", true, {1.0, 2.0, 3.0, 4.0, 4.0}},
        {"in the air", false, {air, 2 * air, 3 * air, 4 * air, 5 * air}},
    };
    for (const Row& row : rows) {
        const world::World w = flat_world();
        PlayerBody b = standing_at(at({0, row.grounded ? 4 : 20, 0}, {0.5f, 0.0f, 0.5f}), row.grounded);
        for (std::size_t tick = 0; tick < row.speeds.size(); ++tick) {
            step(b, forward_along_x(), w);
            EXPECT_NEAR(b.velocity[0], row.speeds[tick], 1e-5) << row.what << " tick " << tick;
            if (tick == 0 && row.grounded) {
                const double stride = 1.8 / 60.0;
                EXPECT_NEAR(b.stride_phase, stride, 1e-6);
                EXPECT_NEAR(b.sway[1], 0.35 * 0.55 * (1.0 / 5.0) * std::sin(stride), 1e-7);
                EXPECT_NEAR(b.sway[0], 0.0, 1e-7);
            }
        }
    }
}

// Without step smoothing a climbed ledge leaves no eye offset to ease out.
TEST(BodyStep, WithoutSmoothingAStepLeavesNoOffset) {
    world::World w = flat_world();
    fill(w, {1, 4, -8}, {8, 5, 8});
    defs::Movement m = walking();
    m.step_smoothing = 0.0f;
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    b.velocity[0] = 4.0f;
    for (int i = 0; i < 10; ++i) {
        step(b, forward_along_x(), w, m);
        EXPECT_EQ(b.step_offset, 0.0f) << i;
    }
    EXPECT_NEAR(y_of(b), 5.0, 1e-6);  // it did climb
}

// Swimming up or down moves the vertical speed towards +-swim speed (times
// 1/sqrt 2 while also swimming across) by at most swim acceleration / 60;
// with neither held it follows (v + (submersion * buoyancy - 1) * g / 60) /
// (swim acceleration / swim speed / 60 + 1). Movement: swim speed 3,
// acceleration 20, gravity 30.
TEST(BodyStep, SwimmingVerticalSpeedRisesSinksAndFloats) {
    struct Row {
        const char* what;
        bool jump, crouch, forward;
        float submersion, buoyancy, vy;
        double expected;
    };
    const Row rows[] = {
        {"rising close to the swim speed", true, false, false, 1.0f, 1.0f, 2.9f, 3.0},
        {"rising from rest, capped", true, false, false, 1.0f, 1.0f, 0.0f, 20.0 / 60.0},
        {"rising while swimming across", true, false, true, 1.0f, 1.0f, 2.0f, 3.0 * 0.70710678},
        {"diving", false, true, false, 1.0f, 1.0f, -2.9f, -3.0},
        // Half under with buoyancy 2 the weight is carried: only the damping.
        {"floating, weight carried", false, false, false, 0.5f, 2.0f, -1.0f, -1.0 / (20.0 / 3.0 / 60.0 + 1.0)},
        {"floating, half carried", true, true, false, 0.5f, 1.0f, -1.0f,
         (-1.0 + (0.5 - 1.0) * 30.0 / 60.0) / (20.0 / 3.0 / 60.0 + 1.0)},
    };
    for (const Row& row : rows) {
        defs::Movement m = walking();
        m.water_buoyancy = row.buoyancy;
        PlayerBody b;
        b.velocity[1] = row.vy;
        TickInput in;
        in.jump = row.jump;
        in.crouch = row.crouch;
        in.forward = row.forward ? 1 : 0;
        swim_vertical_step(b, in, row.submersion, m);
        EXPECT_NEAR(b.velocity[1], row.expected, 1e-5) << row.what;
    }
}

// An updraft that drag turns into lift takes grip from the feet: traction is
// 1 - (the vertical speed drag added) / (a tick of gravity), within [0, 1],
// and scales the ground acceleration (60 cells/s², one cell/s per tick).
// Standing in open air the body feels the whole vertical wind w: with
// k = 1 the drag leaves w - w / (1 + |w| / 60) upward speed.
TEST(BodyStep, AnUpdraftTakesTractionFromTheFeet) {
    const world::World w = flat_world();
    for (const float updraft : {0.0f, 2.0f, -2.0f, 6.0f}) {
        defs::Movement m = walking();
        m.air_drag = 1.0f;
        PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
        resolve_body_collision(b, forward_along_x(), w, m, {0.0f, updraft, 0.0f}, std::nullopt);
        const double lifted = updraft - updraft / (1.0 + std::fabs(updraft) / 60.0);
        const double traction = std::clamp(1.0 - lifted * 60.0 / 30.0, 0.0, 1.0);
        EXPECT_NEAR(b.velocity[0], traction, 1e-5) << updraft;
    }
}

// Quadratic drag: the speed relative to the air r becomes r / (1 + k |r| / 60).
TEST(AirVelocity, DragDividesTheRelativeSpeedByOnePlusItsShare) {
    const Vec3f v{10.0f, -3.0f, 0.0f};
    const Vec3f air{2.0f, 0.0f, -1.0f};
    const double r[3] = {8.0, -3.0, 1.0};
    const double f = 1.0 + 0.3 * std::sqrt(64.0 + 9.0 + 1.0) / 60.0;
    const Vec3f out = apply_air_drag(v, air, 0.3f);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(out[a], air[a] + r[a] / f, 1e-5) << a;
}

TEST(AirVelocity, ShelterAndClosedCellsTakeTheWindAway) {
    using test::at;
    world::World w = test::flat_world();
    const world::Position open = at({0, 6, 0}, {0.5f, 0.5f, 0.5f});
    const Vec3f wind{3.0f, 2.0f, -1.0f};
    EXPECT_EQ(air_velocity_at(w, open, wind, 8.0f), wind);
    EXPECT_EQ(air_velocity_at(w, open, {0.0f, 0.0f, 0.0f}, 8.0f), (Vec3f{0, 0, 0}));
    // Inside the floor: closed.
    EXPECT_EQ(air_velocity_at(w, at({0, 2, 0}, {0.5f, 0.5f, 0.5f}), wind, 8.0f), (Vec3f{0, 0, 0}));
    // Under a wide roof every upward ray is blocked, the level fan is not.
    test::fill(w, {-8, 9, -8}, {8, 10, 8});
    const Vec3f roofed = air_velocity_at(w, open, wind, 8.0f);
    EXPECT_EQ(roofed[1], 0.0f);
    EXPECT_GT(roofed[0], 0.0f);
    EXPECT_LT(roofed[0], 3.0f);  // the raised half of the fan is blocked too
    // A probe length that is not positive gives no wind.
    EXPECT_EQ(wind_exposure(wind, 0.0f, w, open), (Vec3f{0, 0, 0}));
    EXPECT_EQ(wind_exposure({NAN, 0.0f, 0.0f}, 8.0f, w, open), (Vec3f{0, 0, 0}));
}

}  // namespace
}  // namespace tovek::sim
