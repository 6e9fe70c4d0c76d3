// Corner motions of local water surfaces, their attribute records, the
// reach of a changed cell and the shelter smoothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "render/water/water_motion.hpp"

namespace tovek::render {
namespace {

world::Position corner(std::int64_t y, float offset_y) { return world::Position{{3, y, -7}, {0.0f, offset_y, 1.0f - 0x1p-24f}}; }

TEST(WaterMotion, AttributeOffsetsAndTheSplitStartTime) {
    EXPECT_EQ(offsetof(WaterSurfaceAttributes, surface), 0u);
    EXPECT_EQ(offsetof(WaterSurfaceAttributes, previous), 16u);
    EXPECT_EQ(offsetof(WaterSurfaceAttributes, started), 32u);
    EXPECT_EQ(sizeof(WaterSurfaceAttributes), 44u);
    EXPECT_EQ(split_water_time(2049.5), (std::array<float, 2>{2048.0f, 1.5f}));
    EXPECT_EQ(split_water_time(1023.25), (std::array<float, 2>{0.0f, 1023.25f}));

    WaterMotion m{40, 2049.5, 0.25f, {1.0f, 2.0f}, 0.75f, {3.0f, 4.0f}, 0.1f};
    const WaterSurfaceAttributes a = water_surface_attributes(m, 0.5f, 0.8f, 32);
    EXPECT_EQ(a.surface, (std::array<float, 4>{0.5f, 0.8f, 3.0f, 4.0f}));
    EXPECT_EQ(a.previous, (std::array<float, 4>{8.25f, 1.0f, 2.0f, 0.1f}));
    EXPECT_EQ(a.started, (std::array<float, 3>{2048.0f, 1.5f, 8.75f}));
}

TEST(WaterMotion, HeightsFollowTheMemoAndRestartFromTheShownHeight) {
    WaterMotionMemo memo;
    // Memo off: placed at once.
    const WaterMotion at_once = interpolate_water_height(memo, corner(5, 0.6f), {0.1f, 0.0f}, std::nullopt, true);
    EXPECT_EQ(at_once.previous_height, 0.6f);
    EXPECT_EQ(at_once.target_height, 0.6f);
    EXPECT_EQ(at_once.duration, 0.0f);

    // A change at 10 s while the previous animation (9.94 s, 0.12 s long,
    // 0.2 → 0.6) is half way: the new one starts from 0.4, on screen then,
    // and lasts the 0.06 s since the previous start.
    memo.note_change(10.0);
    const WaterMotion previous{5, 9.94, 0.2f, {0.0f, 0.0f}, 0.6f, {1.0f, 0.0f}, 0.12f};
    const WaterMotion second = interpolate_water_height(memo, corner(5, 0.8f), {0.5f, 0.0f}, previous, true);
    EXPECT_NEAR(second.previous_height, 0.4f, 1e-6f);
    EXPECT_NEAR(second.previous_current[0], 0.5f, 1e-6f);
    EXPECT_EQ(second.target_height, 0.8f);
    EXPECT_DOUBLE_EQ(second.start, 10.0);
    EXPECT_NEAR(second.duration, 0.06f, 1e-6f);
    // The current restarts from the blend on screen: 0.2 → 1.0 half way.
    WaterMotion moving = previous;
    moving.previous_current = {0.2f, -0.4f};
    const WaterMotion blended = interpolate_water_height(memo, corner(5, 0.7f), {0.5f, 0.0f}, moving, true);
    EXPECT_NEAR(blended.previous_current[0], 0.6f, 1e-6f);
    EXPECT_NEAR(blended.previous_current[1], -0.2f, 1e-6f);
    // The same corner asked again shares the record.
    EXPECT_EQ(interpolate_water_height(memo, corner(5, 0.8f), {0.5f, 0.0f}, std::nullopt, true), second);

    // Durations clamp to [1/60, 0.12] s; a corner without a source jumps.
    memo.note_change(50.0);
    const WaterMotion long_ago = interpolate_water_height(memo, corner(6, 0.1f), {}, previous, true);
    EXPECT_NEAR(long_ago.duration, 0.12f, 1e-7f);
    EXPECT_NEAR(long_ago.previous_height, 0.6f - 1.0f, 1e-6f) << "re-expressed one row up";
    memo.note_change(9.941);
    const WaterMotion soon = interpolate_water_height(memo, corner(5, 0.9f), {}, previous, false);
    EXPECT_NEAR(soon.duration, 1.0f / 60.0f, 1e-7f);
    EXPECT_EQ(soon.previous_height, 0.9f);
}

TEST(WaterMotion, ChangedCellsReachLocalWater) {
    const WaterBox box{{2.0f, 5.0f, 2.0f}, {10.0f, 5.5f, 10.0f}};
    struct Case {
        float dx, dy, dz;
        bool reaches;
    };
    for (const Case c : {
             Case{10.0f + 8.0f, 5.5f + 3.0f, 5.0f, true},    // 8 across, 3 above the top
             Case{10.0f + 9.0f, 5.0f, 5.0f, false},          // 9 across, low: outside the slope
             Case{10.0f + 9.0f, 20.0f, 5.0f, true},          // aligned in z and within 0.65 × 16
             Case{10.0f + 9.0f, 20.0f, 10.0f + 9.0f, false}, // 9 across on both axes
             Case{5.0f, 2.0f, 5.0f, false},                  // below the box
             Case{5.0f, 4.0f, 5.0f, true},                   // one cell under the bottom, in its columns
             Case{5.0f, 5.0f, -7.005f, false},               // 8.005 across in z, low
             Case{-7.005f, 5.0f, 5.0f, false},               // 8.005 across in x, low
             Case{11.0f, 9.11005f, 11.0f, false},            // just over 3.6 + 0.01 above the top, off both axes
         }) {
        EXPECT_EQ(local_water_affected_by_cell(box, c.dx, c.dy, c.dz), c.reaches) << c.dx << "," << c.dy << "," << c.dz;
    }
    EXPECT_FALSE(local_water_affected_by_cell(std::nullopt, 5.0f, 5.0f, 5.0f)) << "no water, no reach";
}

TEST(WaterMotion, ShelterSmoothingAfterFortyFiveTicks) {
    EXPECT_NEAR(shelter_smoothing(45), 0.6321206f, 1e-7f);
    EXPECT_EQ(shelter_smoothing(0), 0.0f);
}

}  // namespace
}  // namespace tovek::render
