#include "present/view_utils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovek::present {
namespace {

using world::Position;

constexpr std::array<Vec3f, 3> kIdentity{Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};

// One real plane (x >= -offset); the other five accept everything.
Frustum one_plane(float offset) {
    Frustum f;
    f.bounds.push_back({{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
    f.planes[0] = {{1, 0, 0}, offset};
    return f;
}

TEST(Frustum, ToleranceGrowsWithTheCoordinates) {
    // Near the origin the tolerance is 2^-19 x (0 + 1) ~ 1.9e-6 of a cell.
    const Frustum near = one_plane(0.0f);
    EXPECT_TRUE(near.intersects_box(0, {-0.5f, 0, 0}, kIdentity));          // touching
    EXPECT_TRUE(near.intersects_box(0, {-0.501f + 0.000999f, 0, 0}, kIdentity));  // 1e-6 outside
    EXPECT_FALSE(near.intersects_box(0, {-0.500004f, 0, 0}, kIdentity));    // 4e-6 outside
    // 100,000 cells away the same plane shape tolerates 2^-19 x ~200,000 ~ 0.38.
    const Frustum far = one_plane(100000.0f);
    EXPECT_TRUE(far.intersects_box(0, {-100000.5f - 0.25f, 0, 0}, kIdentity));
    EXPECT_FALSE(far.intersects_box(0, {-100000.5f - 0.5f, 0, 0}, kIdentity));
    // A rotated basis moves the local centre: (2, 0, 0) turned about z lands at (0, 2, 0).
    Frustum turned;
    turned.bounds.push_back({{2, 0, 0}, {0.5f, 0.5f, 0.5f}});
    turned.planes[0] = {{0, -1, 0}, 0.0f};  // y <= 0
    const std::array<Vec3f, 3> quarter{Vec3f{0, 1, 0}, Vec3f{-1, 0, 0}, Vec3f{0, 0, 1}};
    EXPECT_FALSE(turned.intersects_box(0, {0, 0, 0}, quarter));
    EXPECT_TRUE(turned.intersects_box(0, {0, -1.5f, 0}, quarter));
}

ProjectileRecord flying() {
    ProjectileRecord r;
    r.start = Position{{0, 0, 0}, {0, 0, 0}};
    r.position = Position{{10, 0, 0}, {0, 0, 0}};
    r.owner = 7;
    r.sequence = 3;
    r.kind = 2;
    r.selected = 9;
    return r;
}

TEST(ProjectilePose, EndedRestingAndInterpolated) {
    ProjectileRecord r = flying();
    r.ended = true;
    r.end_time = 0.4f;
    EXPECT_FALSE(projectile_view_pose(0.5f, r));
    EXPECT_FALSE(projectile_view_pose(0.4f, r));
    const auto mid = projectile_view_pose(0.2f, r);  // half way to the end
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->position, (Position{{5, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(mid->selected, 0);  // the flag is clear
    const auto last = projectile_view_pose(std::nextafter(0.4f, 0.0f), r);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->position.difference(r.position)[0], 0.0, 1e-5);
    // A peer's end time that is not a positive finite number gives no pose instead of stopping.
    for (float end : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -1.0f}) {
        r.end_time = end;
        EXPECT_FALSE(projectile_view_pose(0.1f, r)) << end;
    }
    ProjectileRecord rest = flying();
    rest.resting = true;
    rest.has_selected = true;
    rest.rotation = {0, 1, 0, 0};
    for (float t : {0.0f, 0.5f, 1.0f}) {
        const auto p = projectile_view_pose(t, rest);
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, (ProjectilePose{rest.position, {0, 1, 0, 0}, 7, 3, 2, 9}));
    }
}

TEST(ProjectilePose, RotationTakesTheShorterArc) {
    ProjectileRecord r = flying();
    // The current rotation is a quarter turn about y written with the opposite
    // sign (dot -0.707): half way is an eighth turn, not three eighths.
    const float h = std::sqrt(0.5f);
    r.start_rotation = {0, 0, 0, 1};
    r.rotation = {0, -h, 0, -h};
    const auto p = projectile_view_pose(0.5f, r);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->rotation[1], 0.38268343f, 1e-6f);  // sin 22.5 degrees
    EXPECT_NEAR(p->rotation[3], 0.92387953f, 1e-6f);  // cos 22.5 degrees
    // Opposite signs of one rotation (dot -1) stay that rotation.
    r.rotation = {0, 0, 0, -1};
    const auto same = projectile_view_pose(0.3f, r);
    ASSERT_TRUE(same);
    EXPECT_NEAR(same->rotation[3], 1.0f, 1e-6f);
}

TEST(ViewUtilities, NearestPaletteColour) {
    const std::array<std::uint8_t, 3> palette[] = {{50, 50, 50}, {10, 0, 0}, {0, 10, 0}, {255, 255, 255}};
    EXPECT_EQ(nearest_palette_colour(palette, {5, 5, 0}, 99), 1u);  // 1 and 2 tie at 50: the first
    EXPECT_EQ(nearest_palette_colour(palette, {200, 240, 255}, 99), 3u);
    EXPECT_EQ(nearest_palette_colour({}, {1, 2, 3}, 99), 99u);
}

}  // namespace
}  // namespace tovek::present
