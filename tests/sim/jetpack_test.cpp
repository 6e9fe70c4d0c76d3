/*
 * Checks how a jetpack burns, waits for and regains fuel, one simulation tick per call. Each
 * stepping test builds a definition, a state and a body, and the step changes the state and the
 * vertical velocity depending on whether the jetpack is held and usable. State carries over
 * between calls, so later expectations rest on earlier ticks. The last test goes through the whole
 * body step, where water decides whether thrust is allowed.
 */
#include "sim/jetpack.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sim/body_step.hpp"
#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// The arguments share one integer type, so a swapped pair still compiles; the order is ignition,
// fuel, delay, recharge. By default an empty tank refills in 30 ticks with no wait first.
defs::JetpackDef jetpack(std::uint32_t ignition = 3, std::uint32_t fuel = 100, std::uint32_t delay = 0,
                         std::uint32_t recharge = 30) {
    defs::JetpackDef d;
    d.action = "mod.example.pack/1.boost";
    d.acceleration = 60.0f;
    d.max_rise_speed = 5.0f;
    d.fuel_ticks = fuel;
    d.ignition_ticks = ignition;
    d.recharge_delay_ticks = delay;
    d.recharge_ticks = recharge;
    d.mount.scale = 1.0f;
    return d;
}

TEST(Jetpack, ThrustStartsAfterIgnitionAndStopsAtTheRiseSpeed) {
    const world::World w = flat_world();
    const defs::JetpackDef d = jetpack(3);
    JetpackState s{100, 0, 0, 0, 0, false};
    PlayerBody b = standing_at(at({0, 10, 0}, {0.5f, 0.0f, 0.5f}), false);
    const JetpackRef held{&d, &s, true};
    // Three held ticks only raise ignition from 0 to 3; thrust needs a fourth. Velocity staying at
    // 0 in mid-air also shows that jetpack_step applies no gravity.
    for (int tick = 1; tick <= 3; ++tick) {
        jetpack_step(held, b, true, w);
        EXPECT_FALSE(s.active) << tick;
        EXPECT_EQ(s.ignition, static_cast<std::uint32_t>(tick));
        EXPECT_EQ(b.velocity[1], 0.0f);
    }
    jetpack_step(held, b, true, w);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.fuel, 99u);
    // An acceleration of 60 over a tick of about 1/60 s gives roughly 1.0. The comparison is
    // exact, so the product is taken in double and rounded once.
    EXPECT_EQ(b.velocity[1], static_cast<float>(60.0 * static_cast<double>(0.016666668f)));
    // At or above the rise speed thrust adds nothing and takes nothing.
    b.velocity[1] = 7.0f;
    jetpack_step(held, b, true, w);
    EXPECT_EQ(b.velocity[1], 7.0f);
    // 4.5 plus the tick's 1.0 would be 5.5, so the result is cut to max_rise_speed.
    b.velocity[1] = 4.5f;
    jetpack_step(held, b, true, w);
    EXPECT_EQ(b.velocity[1], 5.0f);
    EXPECT_TRUE(jetpack_state_valid(s, d));
    // One tick released starts the ignition again from zero.
    jetpack_step(JetpackRef{&d, &s, false}, b, true, w);
    EXPECT_EQ(s.ignition, 0u);
    EXPECT_FALSE(s.active);
    jetpack_step(held, b, true, w);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.ignition, 1u);
}

TEST(Jetpack, RechargeCarriesItsRemainderExactly) {
    const world::World w = flat_world();
    const defs::JetpackDef d = jetpack(0, 100, 0, 30);
    JetpackState s{0, 0, 0, 0, 0, false};
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    std::vector<std::uint32_t> gains;
    int ticks = 0;
    // The cap of 100 ticks ends the loop if fuel never fills, so a broken recharge fails the count
    // below instead of hanging.
    while (s.fuel < 100 && ticks < 100) {
        const std::uint32_t before = s.fuel;
        jetpack_step(JetpackRef{&d, &s, false}, b, true, w);
        gains.push_back(s.fuel - before);
        ++ticks;
    }
    // Three ticks give 3 + 3 + 4 = 10, and ten such rounds make 100 in exactly 30 ticks. Dropping
    // the remainder would give 3 a tick and take 34.
    EXPECT_EQ(ticks, 30);
    EXPECT_EQ((std::vector<std::uint32_t>(gains.begin(), gains.begin() + 6)),
              (std::vector<std::uint32_t>{3, 3, 4, 3, 3, 4}));
    EXPECT_EQ(s.recharge_remainder, 0u);
    // In the air, in water or without support nothing recharges.
    JetpackState air{10, 0, 0, 0, 0, false};
    PlayerBody flying = standing_at(at({0, 10, 0}, {0.5f, 0.0f, 0.5f}), true);
    jetpack_step(JetpackRef{&d, &air, false}, flying, true, w);
    EXPECT_EQ(air.fuel, 10u);
    jetpack_step(JetpackRef{&d, &air, false}, b, false, w);
    EXPECT_EQ(air.fuel, 10u);
}

TEST(Jetpack, RechargeRemainderFollowsTheDivisionAndClearsWhenFull) {
    // 100 fuel over 30 ticks: 100 = 3 x 30 + 10, so the remainder walks
    // 10, 20, 0 and a full tank keeps none of it.
    const world::World w = flat_world();
    const defs::JetpackDef d = jetpack(0, 100, 0, 30);
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    struct Case {
        std::uint32_t fuel, remainder, fuel_after, remainder_after;
    };
    // Each tick adds 10 to the remainder, and every full 30 becomes one extra fuel. From 50 and
    // 29, 39 leaves 9 and fuel gains 3 + 1 to reach 54. From 98 and 10, a gain of 3 would pass
    // 100, so fuel is capped and the leftover 20 dropped.
    for (const Case c : {Case{0, 0, 3, 10}, Case{3, 10, 6, 20}, Case{6, 20, 10, 0}, Case{50, 29, 54, 9},
                         Case{95, 20, 99, 0}, Case{98, 10, 100, 0}, Case{99, 0, 100, 0}, Case{97, 29, 100, 0}}) {
        JetpackState s{c.fuel, 0, 0, c.remainder, 0, false};
        ASSERT_TRUE(jetpack_state_valid(s, d));
        jetpack_step(JetpackRef{&d, &s, false}, b, true, w);
        EXPECT_EQ(s.fuel, c.fuel_after) << c.fuel << " " << c.remainder;
        EXPECT_EQ(s.recharge_remainder, c.remainder_after) << c.fuel << " " << c.remainder;
        EXPECT_TRUE(jetpack_state_valid(s, d));
    }
}

TEST(Jetpack, RecoveryDelaysRechargeAndCountsDownWhileUnusable) {
    const world::World w = flat_world();
    const defs::JetpackDef d = jetpack(2, 100, 4, 10);
    JetpackState s{50, 2, 4, 0, 0, false};
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    // Held but not usable (in water): no thrust, ignition reset, recovery runs.
    jetpack_step(JetpackRef{&d, &s, true}, b, false, w);
    EXPECT_EQ(s, (JetpackState{50, 0, 3, 0, 0, false}));
    // Released: recovery runs down first, then fuel comes back.
    for (int i = 0; i < 3; ++i) jetpack_step(JetpackRef{&d, &s, false}, b, true, w);
    EXPECT_EQ(s.recovery, 0u);
    EXPECT_EQ(s.fuel, 50u);
    jetpack_step(JetpackRef{&d, &s, false}, b, true, w);
    EXPECT_EQ(s.fuel, 60u);
    // Held with an empty tank: ignition stays 0 and recovery counts down.
    JetpackState empty{0, 0, 4, 0, 0, false};
    jetpack_step(JetpackRef{&d, &empty, true}, b, true, w);
    EXPECT_EQ(empty, (JetpackState{0, 0, 3, 0, 0, false}));
    // The last tick of recovery counts down too, held and unusable or held and empty.
    for (const bool usable : {false, true}) {
        // Fuel depends on usable so that each pass has a single reason for no thrust: unusable
        // with 50 fuel, or usable with none.
        JetpackState last{usable ? 0u : 50u, 0, 1, 0, 0, false};
        jetpack_step(JetpackRef{&d, &last, true}, b, usable, w);
        EXPECT_EQ(last.recovery, 0u) << usable;
    }
}

TEST(Jetpack, StateAndDefinitionChecks) {
    const defs::JetpackDef d = jetpack(3, 100, 5, 30);
    struct Case {
        JetpackState s;
        bool valid;
    };
    // Fuel, ignition and recovery may equal their limits of 100, 3 and 5, but the remainder must
    // stay below 30. An active state needs ignition and recovery at exactly 3 and 5, so 2 or 4 is
    // refused although in range.
    const Case cases[] = {
        {{100, 3, 5, 29, 0, false}, true},  {{101, 0, 0, 0, 0, false}, false}, {{0, 4, 0, 0, 0, false}, false},
        {{0, 0, 6, 0, 0, false}, false},    {{0, 0, 0, 30, 0, false}, false},  {{10, 3, 5, 0, 0, true}, true},
        {{10, 2, 5, 0, 0, true}, false},    {{10, 3, 4, 0, 0, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(jetpack_state_valid(c.s, d), c.valid) << c.s.fuel << " " << c.s.ignition;
    // With recharge_ticks at 0 no remainder is below the divisor, so 0 has to be accepted as a
    // case of its own.
    const defs::JetpackDef no_recharge = jetpack(3, 100, 5, 0);
    EXPECT_TRUE(jetpack_state_valid({1, 0, 0, 0, 0, false}, no_recharge));
    EXPECT_FALSE(jetpack_state_valid({1, 0, 0, 1, 0, false}, no_recharge));

    struct DefCase {
        const char* what;
        defs::JetpackDef d;
        bool valid;
    };
    defs::JetpackDef bad_action = d, no_slash = d, no_fuel = d, fast = d, too_quick = d, small_mount = d;
    bad_action.action = "example.pack/1.boost";
    no_slash.action = "mod.example.pack.boost";
    no_fuel.fuel_ticks = 0;
    fast.max_rise_speed = 341.0194f;
    too_quick.acceleration = 20462.0f;  // / 60 above 341.01935
    small_mount.mount.scale = 0.1f;
    defs::JetpackDef edge = d;
    edge.max_rise_speed = 341.01935f;
    // Both limits are inclusive: the rise speed, and the speed gained in one tick (acceleration /
    // 60), may equal 341.01935.
    edge.acceleration = 341.01934814453125f * 60.0f;
    for (const DefCase& c : {DefCase{"valid", d, true}, DefCase{"edge", edge, true},
                             DefCase{"no mod prefix", bad_action, false}, DefCase{"no slash", no_slash, false},
                             DefCase{"no fuel", no_fuel, false}, DefCase{"rise speed", fast, false},
                             DefCase{"acceleration", too_quick, false}, DefCase{"mount", small_mount, false}})
        EXPECT_EQ(c.d.is_valid(), c.valid) << c.what;
}

TEST(Jetpack, BodyStepGivesNoThrustInWater) {
    world::World w = flat_world();
    // Water height counts in 1/256 of a cell: 4 * 256 + 64 is y 4.25, a quarter cell above the
    // feet.
    for (std::int64_t x = -2; x <= 2; ++x)
        for (std::int64_t z = -2; z <= 2; ++z) put_water(w, x, z, 4, 4 * 256 + 64);  // ankle deep
    // Ignition 0 lets thrust begin on the first tick, so one step is enough and ignition can't be
    // what holds thrust back.
    const defs::JetpackDef d = jetpack(0, 100, 5, 30);
    JetpackState s{100, 0, 0, 0, 0, false};
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    resolve_body_collision(b, TickInput{}, w, walking(), {}, JetpackRef{&d, &s, true});
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.fuel, 100u);
    EXPECT_TRUE(b.grounded);
    // On dry ground the same input lifts the body.
    const world::World dry = flat_world();
    PlayerBody c = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    resolve_body_collision(c, TickInput{}, dry, walking(), {}, JetpackRef{&d, &s, true});
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.fuel, 99u);
    EXPECT_GT(c.velocity[1], 0.0f);
}

}  // namespace
}  // namespace tovek::sim
