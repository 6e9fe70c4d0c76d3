#include "present/camera_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovek::present::camera_placement_test {
namespace {

using world::Position;
using world::World;

constexpr std::uint64_t kStone = world::kSolidBit | 0x808080u;
constexpr sim::Duration kGenerous{1, 0};
constexpr sim::Duration kNone{};

World open_world(std::int64_t x_max = 64) {
    auto w = World::create(world::WorldBounds{{0, 0, 0}, {x_max, 32, 32}});
    EXPECT_TRUE(w);
    return std::move(*w);
}

// A wall filling the plane x = cell_x.
void wall(World& w, std::int64_t cell_x) {
    for (std::int64_t y = 0; y < 32; ++y) {
        for (std::int64_t z = 0; z < 32; ++z) ASSERT_TRUE(w.set_voxel({cell_x, y, z}, kStone));
    }
}

Position at(double x, double y, double z) {
    const auto p = Position{{0, 0, 0}, {0, 0, 0}}.translate({x, y, z});
    EXPECT_TRUE(p);
    return *p;
}

TEST(CameraPlacement, ClearAnchorAndShortMovesArriveExactly) {
    World w = open_world();
    CameraProbeCache cache;
    const Position anchor = at(8.5, 16.5, 16.5);
    EXPECT_EQ(place_camera(cache, w, 1, anchor, anchor, 0.1f, kGenerous), anchor);
    EXPECT_TRUE(cache.valid);
    // Two cells through open air: one fine sweep, exactly the desired eye.
    const Position desired = at(10.5, 17.25, 16.5);
    EXPECT_EQ(place_camera(cache, w, 1, anchor, desired, 0.1f, kGenerous), desired);
    EXPECT_EQ(cache.probe, desired);
}

TEST(CameraPlacement, AnchorInsideTerrainOrAtTheEdgeHasNoPlace) {
    World w = open_world();
    wall(w, 10);
    CameraProbeCache cache;
    EXPECT_EQ(place_camera(cache, w, 1, at(10.5, 16.5, 16.5), at(5.5, 16.5, 16.5), 0.1f, kGenerous), std::nullopt);
    EXPECT_FALSE(cache.valid);
    // A cube reaching 0.05 past the world's low edge.
    EXPECT_EQ(place_camera(cache, w, 1, at(0.05, 16.5, 16.5), at(5.5, 16.5, 16.5), 0.1f, kGenerous), std::nullopt);
    // An eye held still where its cube overlaps the wall has no place; 0.1 off it, it stays.
    const Position overlapping = at(9.95, 3.5, 3.5), clear = at(9.85, 3.5, 3.5);
    EXPECT_EQ(place_camera(cache, w, 1, overlapping, overlapping, 0.1f, kGenerous), std::nullopt);
    EXPECT_EQ(place_camera(cache, w, 1, clear, clear, 0.1f, kGenerous), clear);
}

TEST(CameraPlacement, StopsShortOfAWallAlongTheStep) {
    World w = open_world();
    wall(w, 10);
    // A wall only from z = 16 up: a cube at z 16.05 overlaps it by 0.05 + r without moving in z.
    World upper = open_world();
    for (std::int64_t y = 0; y < 32; ++y) {
        for (std::int64_t z = 16; z < 32; ++z) ASSERT_TRUE(upper.set_voxel({10, y, z}, kStone));
    }
    const float r = 0.1f;
    struct Case {
        double dx, dy, z;
        const World* world;
    } cases[] = {
        {1.5 + 1.5, 0.0, 16.5, &w},  // straight into the wall (desired 1.5 behind it)
        {2.5, 1.0, 16.5, &w},        // slanted
        {3.0, 0.0, 16.05, &upper},   // the wall's edge row, stationary in z
    };
    for (const Case& c : cases) {
        const Position anchor = at(8.5, 16.5, c.z);
        CameraProbeCache cache;
        const auto got = place_camera(cache, *c.world, 1, anchor, at(8.5 + c.dx, 16.5 + c.dy, c.z), r, kGenerous);
        ASSERT_TRUE(got);
        // Independent: the cube's face touches x = 10 at t = (10 - r - 8.5) / dx; the result is 0.003
        // back along the step from there.
        const double t = (10.0 - double{r} - 8.5) / c.dx;
        const double len = std::hypot(c.dx, c.dy);
        const double back = 0.003 / len;
        const auto d = got->difference(anchor);
        EXPECT_NEAR(d[0], c.dx * (t - back), 2e-6) << c.dx;
        EXPECT_NEAR(d[1], c.dy * (t - back), 2e-6) << c.dx;
        EXPECT_EQ(d[2], 0.0);
        EXPECT_TRUE(cache.valid);
    }
}

TEST(CameraPlacement, TargetIsClampedInsideTheWorld) {
    World w = open_world(16);
    CameraProbeCache cache;
    const float r = 0.125f;
    const Position anchor = at(8.5, 16.5, 16.5);
    const auto got = place_camera(cache, w, 1, anchor, at(40.0, -7.0, 16.5), r, kGenerous);
    ASSERT_TRUE(got);
    // The target is r inside the bounds, (15.875, 0.125); there the cube touches the world's
    // faces, which counts as contact, so the camera stops 0.003 before it along the way.
    const double tx = 16.0 - 0.125 - 8.5, ty = 0.125 - 16.5;
    const double len = std::hypot(tx, ty);
    const auto d = got->difference(anchor);
    EXPECT_NEAR(d[0], tx - tx / len * 0.003, 2e-6);
    EXPECT_NEAR(d[1], ty - ty / len * 0.003, 2e-6);
    // Inside the bounds on an axis the desired coordinate is kept.
    const Position low = at(8.5, 2.0, 16.5);
    EXPECT_EQ(place_camera(cache, w, 1, anchor, low, r, kGenerous), low);
}

TEST(CameraPlacement, ZeroBudgetShowsTheStartAndTheNextFrameResumes) {
    World w = open_world();
    CameraProbeCache cache;
    const Position anchor = at(5.5, 16.5, 16.5), desired = at(55.5, 16.5, 16.5);
    EXPECT_EQ(place_camera(cache, w, 1, anchor, desired, 0.1f, kNone), anchor);
    ASSERT_TRUE(cache.valid);
    EXPECT_EQ(cache.probe, anchor);
    // A probe kept from an earlier frame is where the next frame starts.
    const Position midway = at(30.5, 16.5, 16.5);
    cache.probe = midway;
    EXPECT_EQ(place_camera(cache, w, 1, anchor, desired, 0.1f, kNone), midway);
    // Another world instance, anchor or radius starts again from the anchor.
    cache.probe = midway;
    EXPECT_EQ(place_camera(cache, w, 2, anchor, desired, 0.1f, kNone), anchor);
    cache.probe = midway;
    EXPECT_EQ(place_camera(cache, w, 2, anchor, desired, 0.11f, kNone), anchor);
    // Given time, it arrives.
    EXPECT_EQ(place_camera(cache, w, 2, anchor, desired, 0.11f, kGenerous), desired);
}

TEST(CameraPlacement, LongSweepsStopAtTheFirstObstacle) {
    World w = open_world();
    wall(w, 40);
    // Rubble on the way that the cube passes beside.
    for (std::int64_t x = 12; x < 36; x += 3) ASSERT_TRUE(w.set_voxel({x, 10, 16}, kStone));
    CameraProbeCache cache;
    const auto got = place_camera(cache, w, 1, at(5.5, 16.5, 16.5), at(55.5, 16.5, 16.5), 0.1f, kGenerous);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->difference(at(0, 0, 0))[0], 40.0 - 0.1 - 0.003, 2e-6);
}

TEST(CameraPlacement, TouchingIsNotContactButGrazingIs) {
    World w = open_world();
    const float r = 0.25f;
    CameraProbeCache cache;
    // The cube's top face slides along the bottom of a solid cell (y = 17) without moving
    // in y: touching is no contact, so it passes on to the target.
    ASSERT_TRUE(w.set_voxel({9, 17, 16}, kStone));
    const Position target = at(10.5, 16.75, 16.5);
    EXPECT_EQ(place_camera(cache, w, 1, at(8.5, 16.75, 16.5), target, r, kGenerous), target);
    // Moving diagonally, the cube's corner meets the corner of cell (8, 17) at half the step,
    // where it enters in y just as it leaves in x: that grazing is contact.
    World w2 = open_world();
    ASSERT_TRUE(w2.set_voxel({8, 17, 16}, kStone));
    const Position anchor = at(8.75, 16.25, 16.5);
    const auto got = place_camera(cache, w2, 1, anchor, at(9.75, 17.25, 16.5), r, kGenerous);
    ASSERT_TRUE(got);
    const double t = 0.5 - 0.003 / std::sqrt(2.0);
    const auto d = got->difference(anchor);
    EXPECT_NEAR(d[0], t, 1e-6);
    EXPECT_NEAR(d[1], t, 1e-6);
    // A cell the cube leaves in y (at 0.15 of the step) before it would reach it
    // in x (0.25) is no contact.
    World w3 = open_world();
    ASSERT_TRUE(w3.set_voxel({9, 15, 16}, kStone));
    const Position away = at(9.5, 17.1, 16.5);
    EXPECT_EQ(place_camera(cache, w3, 1, at(8.5, 16.1, 16.5), away, r, kGenerous), away);
}

TEST(CameraPlacement, TerrainChangesNearTheSweptBoxInvalidate) {
    CameraProbeCache cache;
    cache.valid = true;
    cache.anchor = at(5.05, 16.5, 16.5);
    cache.probe = at(10.5, 16.5, 16.5);
    cache.radius = 0.1f;
    struct Case {
        world::Cell3 cell;
        bool invalidates;
    } cases[] = {
        {{10, 16, 16}, true},   // on the probe
        {{4, 16, 16}, true},    // 5.05 - 0.1 reaches into cell 4
        {{3, 16, 16}, false},
        {{11, 16, 16}, false},  // 10.5 + 0.1 stays in cell 10
        {{7, 17, 16}, false},   // 16.6 stays in row 16
        {{7, 16, 15}, false},
    };
    for (const Case& c : cases) {
        CameraProbeCache copy = cache;
        copy.invalidate_for_cell(c.cell);
        EXPECT_EQ(copy.valid, !c.invalidates) << c.cell[0] << "," << c.cell[1] << "," << c.cell[2];
    }
}

TEST(CameraPlacement, ClearanceCoversTheNearRectangle) {
    // 90 degrees at 16:9: h = pi/4, tan h = 1, k = sqrt(1 + (16/9)^2 + 1).
    const double k = std::sqrt((16.0 / 9.0) * (16.0 / 9.0) + 2.0);
    const CameraClearance c = camera_clearance(90.0f, 16.0f / 9.0f);
    EXPECT_NEAR(c.near, std::min(0.222 / k, 0.05), 1e-6);
    EXPECT_NEAR(c.radius, k * std::min(0.222 / k, 0.05) + 0.003, 1e-6);
    // A narrow view keeps the near plane at 0.05.
    EXPECT_NEAR(camera_clearance(10.0f, 1.0f).near, 0.05f, 1e-7);
    // 60 degrees at 2:1: tan h = 1/sqrt(3), k = sqrt(5/3 + 1); the near plane stays at 0.05.
    const double k60 = std::sqrt(5.0 / 3.0 + 1.0);
    EXPECT_NEAR(camera_clearance(60.0f, 2.0f).radius, k60 * 0.05 + 0.003, 1e-6);
    // 170 degrees at 2:1: the near plane comes in to 0.222 / k, so the cube reaches 0.225.
    const double tan85 = std::tan(85.0 * std::acos(-1.0) / 180.0);
    const double k170 = std::sqrt(tan85 * tan85 * 5.0 + 1.0);
    const CameraClearance wide = camera_clearance(170.0f, 2.0f);
    EXPECT_NEAR(wide.near, 0.222 / k170, 1e-5);
    EXPECT_NEAR(wide.radius, 0.225, 1e-5);
}

TEST(CameraPlacement, BoxClearTakesTheCellsFromFloorsOfItsFaces) {
    World w = open_world();
    ASSERT_TRUE(w.set_voxel({10, 5, 5}, kStone));
    struct Case {
        Position centre;
        float radius;
        bool clear;
    };
    const Case cases[] = {
        {at(9.5, 5.5, 5.5), 0.49f, true},
        {at(9.5, 5.5, 5.5), 0.5f, false},   // its high face on the stone's: the stone counts
        {at(10.5, 6.5, 5.5), 0.5f, true},   // its low face on the stone's top: it does not
        {at(10.5, 6.5, 5.5), 0.51f, false},
        {at(0.5, 5.5, 5.5), 0.5f, true},    // on the world's low face, still inside
        {at(0.5, 5.5, 5.5), 0.51f, false},  // past it
        {at(63.5, 5.5, 5.5), 0.49f, true},
        {at(63.5, 5.5, 5.5), 0.5f, false},  // the high face is exclusive
    };
    for (const Case& c : cases)
        EXPECT_EQ(box_clear_of_solids(w, c.centre, c.radius), c.clear)
            << c.centre.cell[0] << "+" << c.centre.offset[0] << "," << c.centre.cell[1] << " r " << c.radius;
}

TEST(CameraPlacement, OffsetPositionsCarryWholeCells) {
    EXPECT_EQ(offset_world_position({5, 5, 5}, {-0.25f, 0.25f, -0.0f}), (Position{{4, 5, 5}, {0.75f, 0.25f, 0.0f}}));
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(offset_world_position({lowest, 0, 0}, {-0.5f, 0, 0}), (Position{{lowest, 0, 0}, {0, 0, 0}}));
}

}  // namespace
}  // namespace tovek::present::camera_placement_test
