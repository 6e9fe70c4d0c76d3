/*
 * Checks the camera's small movements against numbers worked out by hand: a test sets fields of a
 * ViewMotion, runs its steps and compares the result. State carries over between steps, so sprint
 * progress and bob weight build up and scale the bob, while kick, landing dip and view offset
 * shrink. Tolerances are 1e-6 or tighter, so changing a motion constant means working out the
 * expected numbers again.
 */
#include "client/presentation/view_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovek::client {
namespace {

TEST(ViewMotion, HardLandingsDipTheCameraUpToACap) {
    struct Case {
        bool before, after;
        float speed;
        float dip;
    };
    // A dip needs the flag to turn from false to true and enough downward speed: -3 gives none,
    // -10 gives 0.08, and -20 stops at the cap of 0.12. The last two rows keep -10 but take away
    // the change of flag.
    for (const Case c : {Case{false, true, -10.0f, 0.08f}, Case{false, true, -20.0f, 0.12f},
                         Case{false, true, -3.0f, 0.0f}, Case{true, true, -10.0f, 0.0f},
                         Case{false, false, -10.0f, 0.0f}}) {
        ViewMotion m;
        m.land(c.before, c.after, c.speed);
        EXPECT_NEAR(m.landing_dip, c.dip, 1e-6) << c.speed;
    }
}

// The eye's lift: |sin phase| x weight x 0.024 x (1 - 0.9 aim) with the bob
// on, nothing of it with the bob off, and the landing dip taken off either
// way. Worked by hand: sin(pi/2) = 1 and |sin(3 pi/2)| = 1; sin(pi/6) = 0.5,
// so weight 0.5 at half aim gives 0.5 x 0.5 x 0.024 x 0.55 = 0.0033; full
// aim keeps a tenth, 0.0024.
TEST(ViewMotion, TheEyeRisesWithTheBobAndDropsByTheLandingDipEvenWithTheBobOff) {
    struct Row {
        const char* what;
        bool bob_on;
        float phase, weight, aim, dip;
        float lift;
    };
    const Row rows[] = {
        {"full bob", true, 1.5707964f, 1.0f, 0.0f, 0.0f, 0.024f},
        {"the bob's other half lifts too", true, 4.712389f, 1.0f, 0.0f, 0.0f, 0.024f},
        {"part weight, half aimed", true, 0.5235988f, 0.5f, 0.5f, 0.0f, 0.0033f},
        {"aimed, after a landing", true, 1.5707964f, 1.0f, 1.0f, 0.05f, 0.0024f - 0.05f},
        {"bob off", false, 1.5707964f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"bob off, after a landing", false, 1.5707964f, 1.0f, 0.0f, 0.05f, -0.05f},
    };
    for (const Row& r : rows) {
        ViewMotion m;
        m.bob_phase = r.phase;
        m.bob_weight = r.weight;
        m.aim_progress = r.aim;
        m.landing_dip = r.dip;
        EXPECT_NEAR(m.eye_lift(r.bob_on), r.lift, 1e-7f) << r.what;
    }
}

TEST(ViewMotion, DroppedTicksDecayAsManyTicksWould) {
    ViewMotion dropped, ticked;
    // Pointers let one loop give both objects the same start; copies would leave the originals at
    // their defaults.
    for (ViewMotion* m : {&dropped, &ticked}) {
        m->kick = 0.3f;
        m->landing_dip = 0.1f;
        m->view_offset = {0.02f, -0.04f};
        m->offset_half_life_ms = 50;
    }
    dropped.decay_dropped(10 * 0.016666668);
    for (int i = 0; i < 10; ++i) ticked.decay_tick();
    // Ten ticks leave about 0.0085 of the kick and 0.0107 of the dip. The offset goes by time:
    // 166.7 ms is 3.33 half-lives of 50 ms, which leaves about a tenth.
    EXPECT_NEAR(dropped.kick, 0.3 * std::pow(0.7, 10), 1e-7);
    EXPECT_NEAR(dropped.landing_dip, 0.1 * std::pow(0.8, 10), 1e-7);
    EXPECT_NEAR(dropped.kick, ticked.kick, 1e-6);
    EXPECT_NEAR(dropped.view_offset[1], -0.04 * std::exp2(-1000.0 * 10 * 0.016666668 / 50), 1e-7);
    EXPECT_NEAR(dropped.view_offset[1], ticked.view_offset[1], 1e-6);
}

TEST(ViewMotion, ATinyViewOffsetSettlesToZero) {
    ViewMotion m;
    m.view_offset = {1e-7f, 0.0f};
    m.decay_tick();
    // Exactly zero with no half-life set, so the settling does not depend on the halving.
    EXPECT_EQ(m.view_offset[0], 0.0f);
}

TEST(ViewMotion, SprintProgressMovesByAtMostOneStepPerTick) {
    ViewMotion m;
    m.aim_progress = 0.4f;
    m.step_sprint(true);
    EXPECT_NEAR(m.sprint_progress, 0.12f, 1e-6);
    EXPECT_EQ(m.aim_previous, 0.4f);
    // At 0.12 a step the ninth would pass 1; the steps after it check that progress stays at
    // exactly 1.
    for (int i = 0; i < 20; ++i) m.step_sprint(true);
    EXPECT_EQ(m.sprint_progress, 1.0f);
    m.step_sprint(false);
    EXPECT_NEAR(m.sprint_progress, 0.88f, 1e-6);
}

TEST(ViewMotion, WalkBobBuildsUpWhileWalkingAndFades) {
    ViewMotion m;
    m.bob(true, 4.0f, true);
    EXPECT_NEAR(m.bob_weight, 0.2f, 1e-6);
    EXPECT_NEAR(m.bob_phase, 4.0f * 0.016666668f * 1.8f, 1e-6);
    EXPECT_NEAR(m.bob_offset[0], std::sin(m.bob_phase) * 0.012f * 0.2f, 1e-7);
    // The weight loses a fifth in one tick, 0.2 to 0.16, once the last flag is false.
    m.bob(true, 4.0f, false);
    EXPECT_NEAR(m.bob_weight, 0.16f, 1e-6);
    // A tick adds 50 x 0.016666668 x 1.8 = 1.5 to the phase, about 15000 in all, so only wrapping
    // keeps it within one turn.
    for (int i = 0; i < 10000; ++i) m.bob(true, 50.0f, true);
    EXPECT_GE(m.bob_phase, 0.0f);
    EXPECT_LT(m.bob_phase, 6.2831855f);
}

TEST(ViewMotion, SprintWidensTheBobOnBothAxes) {
    ViewMotion m;
    m.sprint_progress = 0.5f;
    m.bob(true, 3.0f, true);
    // weight 0.2, phase 3 × 0.016666668 × 1.8 = 0.09, scale 0.2 × (1 + 0.4 × 0.5) = 0.24.
    EXPECT_NEAR(m.bob_offset[0], 0.00025885025f, 1e-9);  // sin(0.09) × 0.012 × 0.24
    // The vertical bob uses twice the phase, so it swings twice for each sideways swing.
    EXPECT_NEAR(m.bob_offset[1], 0.0021251023f, 1e-9);   // cos(0.18) × 0.009 × 0.24
    // Exactly 0.1 cells per second is standing still: the bob fades.
    m.bob(true, 0.1f, true);
    EXPECT_NEAR(m.bob_weight, 0.16f, 1e-6);
}

TEST(ViewMotion, TheViewOffsetHalvesOverItsHalfLife) {
    ViewMotion m;
    m.offset_half_life_ms = 100;
    m.view_offset = {1.0f, -2.0f};
    m.decay_tick();
    // exp2(-16.666668 / 100) = 2^(-1/6) per tick.
    EXPECT_NEAR(m.view_offset[0], 0.8908987f, 1e-6);
    EXPECT_NEAR(m.view_offset[1], -1.7817974f, 1e-6);
    // Without a half-life the offset stays.
    ViewMotion still;
    still.view_offset = {1.0f, -2.0f};
    still.decay_tick();
    EXPECT_EQ(still.view_offset, (std::array<float, 2>{1.0f, -2.0f}));
}

}  // namespace
}  // namespace tovek::client
