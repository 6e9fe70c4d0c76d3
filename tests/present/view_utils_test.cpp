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

TEST(ProjectilePose, NewestOfAnOwnerWinsAcrossSequenceWrap) {
    std::vector<ProjectileRecord> all(4, flying());
    all[0].sequence = 0xFFFFFFFFu;
    all[1].sequence = 1;           // newer than 0xFFFFFFFF by the signed difference
    all[2].sequence = 5;
    all[2].owner = 8;              // another owner
    all[3].sequence = 6;
    all[3].kind = 1;               // another kind
    const auto newest = newest_projectile_pose(all, 0.5f, ProjectileOwner{7, 2}, std::nullopt);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->sequence, 1u);
    // Without an owner the seed comes back unchanged.
    const ProjectilePose seed{Position{}, {0, 0, 0, 1}, 1, 99, 0, 0};
    EXPECT_EQ(newest_projectile_pose(all, 0.5f, std::nullopt, seed), seed);
}

TEST(ViewUtilities, MarkerRowsAreExactFarFromTheCamera) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const std::vector<Position> at{Position{{big, 3, -4}, {0.5f, 0.25f, 0}}};
    std::vector<InstanceRow> rows;
    marker_instance_rows(at, {-big - 1, 1, -5}, 2.0f, rows);
    ASSERT_EQ(rows.size(), 1u);
    // x: 2^64 - 1 + 0.5 in cells, nearest float 2^64.
    EXPECT_EQ(rows[0], (InstanceRow{1, {18446744073709551616.0f, 4.25f, 1.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}));
}

TEST(ViewUtilities, FrontFaceCentreOfToolModels) {
    std::vector<assets::NativeModel> models(3);
    models[0].voxels = {{0, 0, 0}, {1, 2, 5}, {3, 4, 5}, {2, 9, 4}};
    models[1].voxels = {{7, 8, 2}};
    std::vector<Vec3f> centres;
    const std::size_t wanted[] = {0, 1};
    model_face_centres(models, wanted, centres);
    EXPECT_EQ(centres, (std::vector<Vec3f>{{2, 3, 5}, {7, 8, 2}}));
    const std::size_t empty[] = {2};
    EXPECT_DEATH(model_face_centres(models, empty, centres), "validated nonempty model");
}

TEST(ViewUtilities, HitTestAndPalette) {
    std::array<HitRect, 7> layout{};
    layout[0] = {10, 10, 20, 10};
    layout[1] = {0, 0, 100, 100};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::size_t count;
        float x, y;
        std::optional<std::size_t> hit;
    } cases[] = {
        {0, 15, 15, std::nullopt},  // nothing tested
        {2, 15, 15, 0},             // the first holding rectangle wins
        {2, 10, 10, 0},             // left and top edges are inside
        {2, 30, 15, 1},             // right edge of the first is outside it
        {2, 15, 20, 1},             // so is its bottom edge
        {1, 30, 15, std::nullopt},
        {2, nan, 15, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hit_test_rects(layout, c.count, {c.x, c.y}), c.hit) << c.x << "," << c.y;

    const std::array<std::uint8_t, 3> palette[] = {{50, 50, 50}, {10, 0, 0}, {0, 10, 0}, {255, 255, 255}};
    EXPECT_EQ(nearest_palette_colour(palette, {5, 5, 0}, 99), 1u);  // 1 and 2 tie at 50: the first
    EXPECT_EQ(nearest_palette_colour(palette, {200, 240, 255}, 99), 3u);
    EXPECT_EQ(nearest_palette_colour({}, {1, 2, 3}, 99), 99u);
}

}  // namespace
}  // namespace tovek::present
