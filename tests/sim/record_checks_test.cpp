/*
 * Exercises predicates that accept or refuse a player body, a resting position against a block
 * face and a movement definition, with values placed on or close to their bounds. Tests walk
 * tables of cases and compare one boolean per row. Rows that change a body or a movement start
 * from a fresh copy of a baseline that the same test checks first, so a refusal comes from that
 * row's change alone.
 */
#include "sim/record_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The rows fix a box around the body's position: 0.45 to either side, 3.7 up and 0.0001 down. At
// kMin an offset of 0.4 puts the low side at 0.4 - 0.45 = -0.05, before the first cell, though the
// position itself can be represented.
TEST(RecordChecks, BodyBoxMustStayInsideTheRepresentableCells) {
    struct Case {
        world::Cell3 cell;
        world::Offset3 offset;
        bool ok;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
        {{kMax, 0, 0}, {0.5f, 0.0f, 0.0f}, true},     // 0.95 into the last cell
        {{kMax, 0, 0}, {0.6f, 0.0f, 0.0f}, false},    // 1.05: past it
        {{kMin, 0, 0}, {0.45f, 0.0f, 0.0f}, true},
        {{kMin, 0, 0}, {0.4f, 0.0f, 0.0f}, false},
        {{0, kMax - 3, 0}, {0.0f, 0.2f, 0.0f}, true},  // 3.7 above reaches kMax + 0.9
        {{0, kMax - 3, 0}, {0.0f, 0.28f, 0.0f}, true},  // 3.98 above: still the last cell
        {{0, kMax - 3, 0}, {0.0f, 0.4f, 0.0f}, false},
        {{0, kMin, 0}, {0.0f, 0.0f, 0.0f}, false},     // 0.0001 below the smallest cell
        {{0, kMin, 0}, {0.0f, 0.001f, 0.0f}, true},
        {{0, 0, kMax}, {0.0f, 0.0f, 0.6f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(body_box_representable(at(c.cell, c.offset)), c.ok)
            << c.cell[0] << " " << c.cell[1] << " " << c.cell[2];
    }
}

TEST(RecordChecks, BodyStateRanges) {
    const PlayerBody good = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    // Stops here if the baseline is refused, since the refused rows below would then pass for the
    // wrong reason.
    ASSERT_TRUE(body_state_valid(good));
    struct Case {
        const char* what;
        void (*change)(PlayerBody&);
        bool ok;
    };
    // The speed bound, steady_time 60 and step_offset -1 are themselves allowed, while
    // stride_phase stops short of 2 pi, the same angle as 0. NaN compares false with everything,
    // so a check that only refuses values above a bound would let it through. The last row reaches
    // the box rule: 0.6 + 0.45 = 1.05 runs past cell kMax.
    const Case cases[] = {
        {"speed at the bound", [](PlayerBody& b) { b.velocity[1] = -341.01935f; }, true},
        {"speed above", [](PlayerBody& b) { b.velocity[0] = 341.0194f; }, false},
        {"NaN speed", [](PlayerBody& b) { b.velocity[2] = std::nanf(""); }, false},
        {"stride 2 pi", [](PlayerBody& b) { b.stride_phase = 6.2831855f; }, false},
        {"stride just below", [](PlayerBody& b) { b.stride_phase = std::nextafter(6.2831855f, 0.0f); }, true},
        {"idle negative", [](PlayerBody& b) { b.idle_phase = -0.0001f; }, false},
        {"steady 60", [](PlayerBody& b) { b.steady_time = 60.0f; }, true},
        {"steady above 60", [](PlayerBody& b) { b.steady_time = 60.001f; }, false},
        {"step offset -1", [](PlayerBody& b) { b.step_offset = -1.0f; }, true},
        {"step offset above 1", [](PlayerBody& b) { b.step_offset = 1.0001f; }, false},
        {"sway above 1", [](PlayerBody& b) { b.sway[1] = 1.0001f; }, false},
        {"sway infinite", [](PlayerBody& b) { b.sway[0] = -INFINITY; }, false},
        {"box not representable", [](PlayerBody& b) { b.position.cell[0] = kMax; b.position.offset[0] = 0.6f; }, false},
    };
    for (const Case& c : cases) {
        PlayerBody b = good;
        c.change(b);
        EXPECT_EQ(body_state_valid(b), c.ok) << c.what;
    }
}

TEST(RecordChecks, RestPositionBands) {
    const world::Cell3 cell{10, 20, 30};
    // The anchor's cell spans y 20 to 21, so an offset in cell 21 is the height above its top
    // face.
    auto above = [&](float height) { return at({10, 21, 30}, {0.5f, height, 0.5f}); };
    struct Case {
        const char* what;
        Anchor anchor;
        world::Position p;
        bool ok;
    };
    // Under the bottom face at y 20 the distance counts downwards: 19.497 is 0.503 away and
    // refused, 19.5 is 0.5 away and allowed. Sideways, the point must stay over the face's square,
    // its edge at x = 11 included. The malformed normals use a height of 0.1, well inside the
    // band, so only the normal can cause the refusal.
    const Case cases[] = {
        {"0.02 above the top face", {cell, {0, 1, 0}}, above(0.02f), true},
        {"0.019 above", {cell, {0, 1, 0}}, above(0.019f), false},
        {"0.5 above", {cell, {0, 1, 0}}, above(0.5f), true},
        // 0.5001 as a float is 0.50010001659..., beyond the band's 1.5000999999974738.
        {"0.5001 above", {cell, {0, 1, 0}}, above(0.5001f), false},
        {"0.50009995 above", {cell, {0, 1, 0}}, above(0.50009995f), true},
        {"0.5002 above", {cell, {0, 1, 0}}, above(0.5002f), false},
        {"below the bottom face", {cell, {0, -1, 0}}, at({10, 19, 30}, {0.5f, 0.7f, 0.5f}), true},
        {"too far below", {cell, {0, -1, 0}}, at({10, 19, 30}, {0.5f, 0.4f, 0.5f}), false},
        {"0.5 below", {cell, {0, -1, 0}}, at({10, 19, 30}, {0.5f, 0.5f, 0.5f}), true},
        {"0.503 below", {cell, {0, -1, 0}}, at({10, 19, 30}, {0.5f, 0.497f, 0.5f}), false},
        {"on the edge of the face's square", {cell, {0, 1, 0}}, at({11, 21, 30}, {0.0f, 0.1f, 0.5f}), true},
        {"0.005 beyond the face's square", {cell, {0, 1, 0}}, at({11, 21, 30}, {0.005f, 0.1f, 0.5f}), false},
        {"beside the face's square", {cell, {0, 1, 0}}, at({11, 21, 30}, {0.5f, 0.1f, 0.5f}), false},
        {"side face", {cell, {1, 0, 0}}, at({11, 20, 30}, {0.1f, 0.5f, 0.5f}), true},
        {"zero normal", {cell, {0, 0, 0}}, above(0.1f), false},
        {"two components", {cell, {1, 1, 0}}, above(0.1f), false},
        {"component 2", {cell, {0, 2, 0}}, above(0.1f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(rest_position_valid(c.anchor, c.p), c.ok) << c.what;
    // Cells far apart: the difference is formed exactly in 128 bits.
    EXPECT_FALSE(rest_position_valid({{kMin, 0, 0}, {0, 1, 0}}, at({kMax, 1, 0}, {0.5f, 0.1f, 0.5f})));
}

TEST(RecordChecks, TestMovementPassesItsBoundsAndBrokenOnesDoNot) {
    EXPECT_TRUE(walking().is_valid());
    struct Case {
        const char* what;
        void (*change)(defs::Movement&);
    };
    const Case refused[] = {
        {"gravity 0", [](defs::Movement& m) { m.gravity = 0.0f; }},
        {"walk NaN", [](defs::Movement& m) { m.walk_speed = std::nanf(""); }},
        {"terminal 31", [](defs::Movement& m) { m.terminal_speed = 31.0f; }},
        {"air seconds negative", [](defs::Movement& m) { m.air_seconds = -1.0f; }},
        {"air seconds huge", [](defs::Movement& m) { m.air_seconds = 1e9f; }},
        {"air shelter 0", [](defs::Movement& m) { m.air_shelter = 0.0f; }},
        {"step height 1.5", [](defs::Movement& m) { m.step_height = 1.5f; }},
    };
    for (const Case& c : refused) {
        defs::Movement m = walking();
        c.change(m);
        EXPECT_FALSE(m.is_valid()) << c.what;
    }
    // Zero is allowed for air_seconds, and -0.0f compares equal to zero, so it passes where -1
    // does not. A check of the sign bit would refuse it.
    defs::Movement zero_air = walking();
    zero_air.air_seconds = -0.0f;
    EXPECT_TRUE(zero_air.is_valid());
}

}  // namespace
}  // namespace tovek::sim
