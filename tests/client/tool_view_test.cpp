/*
 * Drives a ToolView by hand and checks the animation state it keeps in now. Weapon events and
 * spectator syncs start or restart animations, step_tick moves them on by one tick of 1/60 second,
 * and sample blends the last two ticks for drawing. The first event or tick also binds the view to
 * a slot and weapon, which starts the draw animation. Restarts are counted in generations, which
 * let advance skip a channel that restarted after the snapshot was taken.
 */
#include "client/presentation/tool_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovek::client {
namespace {

defs::ChargeDef charge(std::uint16_t ticks) {
    defs::ChargeDef c;
    c.ticks = ticks;
    return c;
}

defs::WeaponDef weapon() { return defs::WeaponDef{}; }

// The blend moves by 0.14 a tick, up while reloading and down otherwise. The age is 0 on the first
// reloading tick and gains 1/60 on each of the next two, then stays at 2/60 while the blend falls.
TEST(ToolView, ReloadBlendRisesAndFallsByFixedStepsAndKeepsTheReloadAge) {
    const defs::WeaponDef w = weapon();
    ToolView v;
    const float expected[] = {0.14f, 0.28f, 0.42f, 0.28f, 0.14f, 0.0f};
    for (int tick = 0; tick < 6; ++tick) {
        const bool reloading = tick < 3;
        v.step_tick(0, w, true, false, reloading);
        EXPECT_NEAR(v.now.reload_blend, expected[tick], 1e-6) << tick;
        EXPECT_EQ(v.now.reloading, reloading) << tick;
    }
    EXPECT_NEAR(v.now.reload_age, 2.0f / 60.0f, 1e-6);
}

TEST(ToolView, AnOldUseEventStartsItsAnimationPartWayThrough) {
    defs::WeaponDef w = weapon();
    w.use_animation = charge(12);  // 0.2 s
    ToolView v;
    // An age of 0.1 s out of 0.2 s leaves 1 - 0.1 / 0.2 = 0.5, or 6/12. Each tick then takes 1/12,
    // so the first expected value is 5/12.
    v.apply_weapon_event(1, w, 0, 0.1f);
    EXPECT_NEAR(v.now.use_remaining, 0.5f, 1e-6);
    EXPECT_TRUE(v.now.using_);
    const float expected[] = {5.0f / 12, 4.0f / 12, 3.0f / 12, 2.0f / 12, 1.0f / 12, 0.0f};
    for (float e : expected) {
        v.step_tick(1, w, true, false, false);
        EXPECT_NEAR(v.now.use_remaining, e, 1e-5);
    }
    // The end is compared exactly: repeated subtraction must not leave a rounding remainder that
    // keeps the use showing.
    EXPECT_EQ(v.now.use_remaining, 0.0f);
}

TEST(ToolView, DrawAnimationRunsOverTheWeaponsDrawTicks) {
    defs::WeaponDef w = weapon();
    w.draw_ticks = 30;
    ToolView v;
    v.step_tick(0, w, true, false, false);  // binds (draw 1), then one tick
    EXPECT_NEAR(v.now.draw_remaining, 29.0f / 30.0f, 1e-6);
    for (int i = 0; i < 29; ++i) v.step_tick(0, w, true, false, false);
    EXPECT_EQ(v.now.draw_remaining, 0.0f);
    // Switching slots draws again; a weapon without a draw time starts drawn.
    defs::WeaponDef instant = weapon();
    v.apply_weapon_event(2, instant, 3, 0.0f);
    EXPECT_EQ(v.now.draw_remaining, 0.0f);
    // An event binds without stepping a tick, so the draw is still at its full 1.0 here, not at
    // 29/30 as after the first step_tick.
    v.apply_weapon_event(0, w, 3, 0.0f);
    EXPECT_EQ(v.now.draw_remaining, 1.0f);
}

TEST(ToolView, EventsWithABadAgeChangeNothingAndPrimeNeedsAPrimeAnimation) {
    const defs::WeaponDef w = weapon();
    // Each age gets a fresh view, and an unbound view at generation 0 shows that the event is
    // rejected before it binds. NaN needs its own case because a test such as age < 0 is false for
    // it.
    for (float age : {-0.01f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        ToolView v;
        v.apply_weapon_event(3, w, 0, age);
        EXPECT_FALSE(v.bound) << age;
        EXPECT_EQ(v.generation, 0u) << age;
    }
    ToolView v;
    v.apply_weapon_event(3, w, 2, 0.0f);
    EXPECT_TRUE(v.bound);
    EXPECT_FALSE(v.priming);
    EXPECT_EQ(v.generation, 1u);  // the rebind only
}

TEST(ToolView, PrimingChargeWaitsForTheUseAnimationThenGrowsToFull) {
    defs::WeaponDef w = weapon();
    w.use_animation = charge(2);
    w.prime_animation = charge(4);
    ToolView v;
    v.apply_weapon_event(0, w, 0, 0.0f);  // use: remaining 1
    v.apply_weapon_event(0, w, 2, 0.0f);  // prime: remaining 0, charge 0
    EXPECT_TRUE(v.priming);
    // Set by hand because the prime event has just cleared it. With a use of 2 ticks it falls to
    // 0.5 and then 0, and the charge gains its first 1/4 in the same tick that reaches 0.
    v.now.use_remaining = 1.0f;           // a use still showing
    v.step_tick(0, w, true, false, false);
    EXPECT_EQ(v.now.charge, 0.0f);        // remaining 0.5 > 0
    v.step_tick(0, w, true, false, false);
    EXPECT_EQ(v.now.use_remaining, 0.0f);
    EXPECT_EQ(v.now.charge, 0.25f);
    // Three ticks would fill the charge from 0.25; the two extra ones show that it stops at 1.0.
    for (int i = 0; i < 5; ++i) v.step_tick(0, w, true, false, false);
    EXPECT_EQ(v.now.charge, 1.0f);
    // Sprinting (tool not ready) drops priming and charge.
    v.step_tick(0, w, false, false, false);
    EXPECT_FALSE(v.priming);
    EXPECT_EQ(v.now.charge, 0.0f);
}

TEST(ToolView, SampleInterpolatesAndShowsNoUseAsAnInfiniteAge) {
    defs::WeaponDef w = weapon();
    w.draw_ticks = 2;
    ToolView v;
    v.step_tick(0, w, true, false, false);
    const ToolAnimation mid = v.sample(0.5f);
    EXPECT_TRUE(std::isinf(mid.use_age));
    EXPECT_TRUE(std::isinf(mid.reload_age));
    // The draw is blended first and squared after: (0.75)^2 = 0.5625. Blending the squares would
    // give 0.625 instead.
    EXPECT_NEAR(mid.lower, 0.75f * 0.75f, 1e-6);  // draw 1 -> 0.5, squared at the middle
    EXPECT_EQ(v.sample(-3.0f).lower, v.sample(0.0f).lower);
    EXPECT_EQ(v.sample(7.0f).lower, v.sample(1.0f).lower);
    EXPECT_EQ(mid.scale, 1.0f);
}

TEST(ToolView, DroppedTimeAdvancesOnlyChannelsNotRestartedMeanwhile) {
    defs::WeaponDef w = weapon();
    w.use_animation = charge(60);
    w.draw_ticks = 60;
    ToolView v;
    v.apply_weapon_event(0, w, 0, 0.0f);
    const ToolView before = v;
    for (float e : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // The snapshot is fresh, so no channel counts as restarted and only the elapsed time can
        // be what stops the advance.
        v.advance(e, v.snapshot(), w);
        EXPECT_EQ(v.now, before.now) << e;
    }
    // Must be taken before the event below, so that the reload generation differs from it. Use and
    // draw both last 60 ticks, so 0.5 s takes half of each, while the reload stays at 0.
    const ToolGenerations snap = v.snapshot();
    v.apply_weapon_event(0, w, 3, 0.0f);  // the reload channel restarts during the step
    v.advance(0.5f, snap, w);
    EXPECT_NEAR(v.now.use_remaining, 0.5f, 1e-6);
    EXPECT_NEAR(v.now.draw_remaining, 0.5f, 1e-6);
    EXPECT_EQ(v.now.reload_age, 0.0f);
    EXPECT_EQ(v.now.reload_blend, 0.0f);
}

TEST(ToolView, SpectatingFollowsTheObservedUsesAndPriming) {
    defs::WeaponDef grenade = weapon();
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    grenade.prime_animation = charge(10);
    ToolView v;
    v.lowered = true;
    // The first sync takes the use count 5 as its baseline, so uses made before watching began are
    // not played.
    v.sync({7, 1, 5, 4, false}, grenade);
    EXPECT_FALSE(v.lowered);
    EXPECT_EQ(v.generation, 2u);  // a full resync
    EXPECT_FALSE(v.now.using_);
    v.sync({7, 1, 6, 4, true}, grenade);  // one more use, and now priming
    EXPECT_TRUE(v.now.using_);
    EXPECT_TRUE(v.priming);
    v.sync({7, 1, 6, 4, false}, grenade);
    EXPECT_FALSE(v.priming);
    // No tick has run since the use began, so only the resync can have ended it.
    v.sync({7, 2, 6, 4, false}, grenade);  // a new life resyncs without a use
    EXPECT_FALSE(v.now.using_);
}

}  // namespace
}  // namespace tovek::client
