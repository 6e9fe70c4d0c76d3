/*
 * Runs one base movement through aim_adjusted_movement for a table of inputs and compares the four
 * resulting values. The aim record counts only while the secondary input is on, the busy flag is
 * off and the player is not sprinting faster than walking. Otherwise these values stay as they are
 * in the base.
 */
#include <gtest/gtest.h>

#include "net/session/aim_movement.hpp"

using namespace tovek;
using namespace tovek::net;

TEST(AimMovement, AppliesOnlyWhileAimingAndNotSprintingFaster) {
    defs::Movement base;
    base.walk_speed = 4;
    base.crouch_speed = 3;
    base.sprint_speed = 6;
    base.swim_speed = 2;
    base.step_height = 0.5f;
    defs::AimDef aim;
    aim.move_speed_scale = 0.5f;
    aim.auto_step = false;

    sim::TickInput aiming;
    aiming.secondary = true;
    sim::TickInput sprinting = aiming;
    sprinting.sprint = true;
    sprinting.forward = 1;
    sim::TickInput idle;

    struct Row {
        const char* name;
        sim::TickInput input;
        std::optional<defs::AimDef> aim;
        bool busy;
        float walk, crouch, swim, step;
    };
    // With the scale of 0.5, walking falls from 4 to 2 and swimming from 2 to 1. Crouching is
    // expected at 2, the same as the scaled walking speed, not at half its own 3.
    const Row rows[] = {
        {"aiming", aiming, aim, false, 2, 2, 1, 0},
        {"not aiming", idle, aim, false, 4, 3, 2, 0.5f},
        {"no aim record", aiming, std::nullopt, false, 4, 3, 2, 0.5f},
        {"reloading", aiming, aim, true, 4, 3, 2, 0.5f},
        {"sprinting faster than walking", sprinting, aim, false, 4, 3, 2, 0.5f},
    };
    for (const auto& row : rows) {
        const auto m = aim_adjusted_movement(base, row.input, row.aim, row.busy);
        EXPECT_FLOAT_EQ(m.walk_speed, row.walk) << row.name;
        EXPECT_FLOAT_EQ(m.crouch_speed, row.crouch) << row.name;
        EXPECT_FLOAT_EQ(m.swim_speed, row.swim) << row.name;
        EXPECT_FLOAT_EQ(m.step_height, row.step) << row.name;
    }
    // Sprinting no faster than walking: the aim applies; auto-step keeps the step.
    base.sprint_speed = 4;
    aim.auto_step = true;
    const auto m = aim_adjusted_movement(base, sprinting, aim, false);
    EXPECT_FLOAT_EQ(m.walk_speed, 2);
    EXPECT_FLOAT_EQ(m.step_height, 0.5f);
}
