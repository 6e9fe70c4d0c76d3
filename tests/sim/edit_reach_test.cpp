/*
 * Checks which block edits a player may make, given where they stand and look. edit_reach_check
 * casts a ray from the eye and compares the cell it meets, or for placing the cell in front of the
 * face it meets, with the cell the request names; the result is empty when the edit is allowed and
 * a refusal otherwise. The later tests cover cell_overlaps_body, the box test that decides whether
 * a cell is taken up by the player. Standing bodies have their eye 2.25 above their feet, and yaw
 * 0 looks along +z.
 */
#include "sim/edit_reach.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// Nearly straight down, yet inside the pitch limit that refuses 1.55 below. Over the 2.25 cells to
// the floor the ray drifts about 0.07 sideways, so from the middle of a cell it stays in that
// column.
constexpr float kDown = -1.54f;

TEST(EditReach, RemovingAndPlacingAlongTheEyeRay) {
    world::World w = flat_world();
    put_block(w, {0, 6, 2});                                   // at eye height, 1.5 cells ahead
    put_block(w, {3, 4, 0}, 0x03336699u);                      // protected
    const PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    // A quarter turn, which points the ray along +x. With pitch -0.6 it falls 2.5 * tan 0.6 = 1.71
    // on the way to x 3 and enters the protected cell at y 4.54.
    const float east = 1.5707964f;
    using R = std::optional<EditRefusal>;
    struct Case {
        const char* what;
        bool placing;
        world::Cell3 cell;
        float yaw, pitch, reach;
        R expected;
    };
    // The eye is at z 0.5 and the block's near face at z 2, so reach 6 finds it and reach 1 ends
    // in the air. Looking down, the ray meets floor cell (0, 3, 0); placing on it would fill (0,
    // 4, 0), where the player's feet are.
    const Case cases[] = {
        {"remove ahead", false, {0, 6, 2}, 0.0f, 0.0f, 6.0f, std::nullopt},
        {"out of reach", false, {0, 6, 2}, 0.0f, 0.0f, 1.0f, EditRefusal::NothingInReach},
        {"other cell", false, {0, 6, 3}, 0.0f, 0.0f, 6.0f, EditRefusal::NotTheTarget},
        {"place on its near face", true, {0, 6, 1}, 0.0f, 0.0f, 6.0f, std::nullopt},
        {"place where it is", true, {0, 6, 2}, 0.0f, 0.0f, 6.0f, EditRefusal::NotTheTarget},
        {"place into own body", true, {0, 4, 0}, 0.0f, kDown, 6.0f, EditRefusal::Occupied},
        {"remove floor below", false, {0, 3, 0}, 0.0f, kDown, 6.0f, std::nullopt},
        {"pitch 1.55", false, {0, 6, 2}, 0.0f, 1.55f, 6.0f, EditRefusal::InvalidRequest},
        {"NaN yaw", false, {0, 6, 2}, std::nanf(""), 0.0f, 6.0f, EditRefusal::InvalidRequest},
        {"outside the world", false, {0, 40, 2}, 0.0f, 0.0f, 6.0f, EditRefusal::InvalidRequest},
        {"protected", false, {3, 4, 0}, east, -0.6f, 6.0f, EditRefusal::Protected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_reach_check(w, b, c.placing, c.cell, c.yaw, c.pitch, c.reach), c.expected) << c.what;
    }
    // The same request passes with the intact body in the first case, so the refusal here comes
    // from the body's own state.
    PlayerBody broken = b;
    broken.steady_time = 61.0f;
    EXPECT_EQ(edit_reach_check(w, broken, false, {0, 6, 2}, 0.0f, 0.0f, 6.0f), EditRefusal::InvalidRequest);
}

// Looking down and aside: the eye ray (sin yaw cos pitch, sin pitch, cos yaw
// cos pitch) from 2.25 above the floor meets it 4.693 cells out, at x 2.83,
// z 3.90, so the cell it names is (2, 3, 3).
TEST(EditReach, TheEyeRayTiltsWithYawAndPitch) {
    const world::World w = flat_world();
    const PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    const double yaw = 0.6, pitch = -0.5;
    // Worked out in double, apart from the code under test. The hit lies at least 0.1 from a cell
    // border, so float rounding of the angles cannot change the cell.
    const double t = 2.25 / -std::sin(pitch);
    const world::Cell3 hit{static_cast<std::int64_t>(std::floor(0.5 + std::sin(yaw) * std::cos(pitch) * t)), 3,
                           static_cast<std::int64_t>(std::floor(0.5 + std::cos(yaw) * std::cos(pitch) * t))};
    EXPECT_EQ(hit, (world::Cell3{2, 3, 3}));
    EXPECT_EQ(edit_reach_check(w, b, false, hit, 0.6f, -0.5f, 6.0f), std::nullopt);
    EXPECT_EQ(edit_reach_check(w, b, false, {3, 3, 3}, 0.6f, -0.5f, 6.0f), EditRefusal::NotTheTarget);
}

TEST(EditReach, BottomRowAndWaterAreProtected) {
    auto made = world::World::create({{-8, 0, -8}, {8, 32, 8}});
    ASSERT_TRUE(made.has_value());
    world::World w = std::move(*made);
    fill(w, {-8, 0, -8}, {8, 1, 8});
    // Feet at y 1, on the world's lowest layer: digging there is refused although the ray does
    // meet the named cell.
    const PlayerBody b = standing_at(at({0, 1, 0}, {0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(edit_reach_check(w, b, false, {0, 0, 0}, 0.0f, kDown, 6.0f), EditRefusal::Protected);

    world::World lake = flat_world();
    put_water(lake, 0, 2, 4, 7 * 256);  // cells y 4..6 of column (0, 2) hold water
    const PlayerBody c = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    const float pitch = -std::atan2(2.25f, 2.0f);  // onto the floor at z 2.5
    // The ray passes through water cell (0, 4, 2) and still lands on the floor below it, so water
    // does not stop it. Filling the wet cell is refused, while removing the floor under it is
    // allowed. The third check turns half round to dry ground at z -1.5, cell -2, to show that the
    // water is the cause.
    EXPECT_EQ(edit_reach_check(lake, c, true, {0, 4, 2}, 0.0f, pitch, 6.0f), EditRefusal::Protected);
    EXPECT_EQ(edit_reach_check(lake, c, false, {0, 3, 2}, 0.0f, pitch, 6.0f), std::nullopt);
    EXPECT_EQ(edit_reach_check(lake, c, true, {0, 4, -2}, 3.1415927f, pitch, 6.0f), std::nullopt);
}

TEST(EditReach, CellOverlapLeavesSlackAlongFaces) {
    // The box is 0.45 to each side, so at x 0.55 it spans 0.1 to 1.0 and just touches cell x 1.
    // Standing it is 2.7 high, reaching y 6.7 in cell 6.
    const PlayerBody b = standing_at(at({0, 4, 0}, {0.55f, 0.0f, 0.5f}));
    struct Case {
        world::Cell3 cell;
        bool overlaps;
    };
    for (const Case c : {Case{{0, 4, 0}, true}, Case{{1, 4, 0}, false}, Case{{0, 6, 0}, true},
                         Case{{0, 7, 0}, false}, Case{{0, 3, 0}, false}, Case{{-1, 4, 0}, false}}) {
        EXPECT_EQ(cell_overlaps_body(b, c.cell), c.overlaps) << c.cell[0] << " " << c.cell[1];
    }
    PlayerBody crouched = b;
    // Crouching lowers the box to 1.8, so its top is at y 5.8 and cell 6 is free.
    crouched.crouched = true;
    EXPECT_TRUE(cell_overlaps_body(crouched, {0, 5, 0}));
    EXPECT_FALSE(cell_overlaps_body(crouched, {0, 6, 0}));
}

TEST(EditReach, AnOverlapOfLessThanATenThousandthDoesNotCount) {
    // The body box reaching 0.00005 into a neighbouring cell leaves it free;
    // 0.0002 into it occupies it. Every face of the box, both heights.
    struct Case {
        const char* face;
        world::Offset3 offset;
        bool crouched;
        world::Cell3 cell;
        bool overlaps;
    };
    // Each row moves the body until one face crosses a border by the named amount. For the head,
    // feet at 3.3002 plus 2.7 give 6.0002, which is 0.0002 into cell 6; crouched, 3.2002 plus 1.8
    // give 5.0002.
    const Case cases[] = {
        {"-x 0.00005", {0.44995f, 0.5f, 0.5f}, false, {-1, 3, 0}, false},
        {"-x 0.0002", {0.4498f, 0.5f, 0.5f}, false, {-1, 3, 0}, true},
        // 0.44989997 + 1 - 0.45 is exactly the float 0.9999: an overlap of exactly the slack.
        {"-x exactly 0.0001", {0.44989997f, 0.5f, 0.5f}, false, {-1, 3, 0}, false},
        {"+x 0.00005", {0.55005f, 0.5f, 0.5f}, false, {1, 3, 0}, false},
        {"+x 0.0002", {0.5502f, 0.5f, 0.5f}, false, {1, 3, 0}, true},
        {"-z 0.00005", {0.5f, 0.5f, 0.44995f}, false, {0, 3, -1}, false},
        {"-z 0.0002", {0.5f, 0.5f, 0.4498f}, false, {0, 3, -1}, true},
        {"+z 0.00005", {0.5f, 0.5f, 0.55005f}, false, {0, 3, 1}, false},
        {"+z 0.0002", {0.5f, 0.5f, 0.5502f}, false, {0, 3, 1}, true},
        {"feet 0.00005", {0.5f, 0.99995f, 0.5f}, false, {0, 3, 0}, false},
        {"feet 0.0002", {0.5f, 0.9998f, 0.5f}, false, {0, 3, 0}, true},
        {"head 0.00005", {0.5f, 0.30005f, 0.5f}, false, {0, 6, 0}, false},
        {"head 0.0002", {0.5f, 0.3002f, 0.5f}, false, {0, 6, 0}, true},
        {"crouched head 0.00005", {0.5f, 0.20005f, 0.5f}, true, {0, 5, 0}, false},
        {"crouched head 0.0002", {0.5f, 0.2002f, 0.5f}, true, {0, 5, 0}, true},
    };
    for (const Case& c : cases) {
        // The feet are in cell y 3: the feet rows test the cell they stand in.
        PlayerBody b = standing_at(at({0, 3, 0}, c.offset));
        b.crouched = c.crouched;
        EXPECT_EQ(cell_overlaps_body(b, c.cell), c.overlaps) << c.face;
    }
}

}  // namespace
}  // namespace tovek::sim
