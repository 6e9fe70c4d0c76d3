#include "present/tool_pose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tovek::present::tool_pose_test {
namespace {

defs::ToolFrame frame(float at, float x, bool visible) {
    defs::ToolFrame f;
    f.at = at;
    f.offset = {x, 2 * x, 0};
    f.angles = {0, 0, x};
    f.visible = visible;
    return f;
}

void expect_near(const Vec3f& a, const Vec3f& b, float tol = 1e-6f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

TEST(ToolTrack, BlendsBetweenFramesAndSwitchesVisibilityAtAFrameTime) {
    const std::vector<defs::ToolFrame> track{frame(0.0f, 0.0f, true), frame(0.5f, 1.0f, false), frame(1.0f, 3.0f, true)};
    struct Case {
        float t;
        float x;
        bool visible;
    } cases[] = {
        {-1.0f, 0.0f, true},   // before the first frame
        {0.25f, 0.5f, true},   // halfway, the earlier frame's flag
        {0.5f, 1.0f, false},   // at a frame's time its flag holds
        {0.75f, 2.0f, false},
        {2.0f, 3.0f, true},    // after the last
    };
    for (const Case& c : cases) {
        const auto s = sample_tool_track(track, c.t);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->offset[0], c.x, 1e-6f) << c.t;
        EXPECT_NEAR(s->offset[1], 2 * c.x, 1e-6f) << c.t;
        EXPECT_NEAR(s->angles[2], c.x, 1e-6f) << c.t;
        EXPECT_EQ(s->visible, c.visible) << c.t;
    }
    // One frame sampled at its own time: no division by zero.
    const std::vector<defs::ToolFrame> one{frame(0.0f, 4.0f, true)};
    const auto s = sample_tool_track(one, 0.0f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->offset[0], 4.0f);
    EXPECT_FALSE(sample_tool_track({}, 0.0f));
}

defs::WeaponDef plain_tool() {
    defs::WeaponDef w;
    w.view.offset = {0.3f, -0.2f, 0.5f};
    w.view.angles = {0, 0, 0};
    w.view.pivot = {0, 0, 0};
    w.view.scale = 0.05f;
    return w;
}

TEST(ToolPose, AnOffsetFrameMovesAlongTheGivenAxesAndNormalisesThem) {
    // Axes of lengths 2, 3 and 5, not in x, y, z order.
    const AxisFrame frame{{1, 2, 3}, {Vec3f{2, 0, 0}, Vec3f{0, 0, 3}, Vec3f{3, 4, 0}}};
    const std::array<Vec3f, 3> unit{Vec3f{1, 0, 0}, Vec3f{0, 0, 1}, Vec3f{0.6f, 0.8f, 0}};
    struct Case {
        Vec3f a, b, origin;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
        // Both offsets count: o = (1.5, 1, -1) along the unnormalised axes.
        {{1, 0, 0}, {0.5f, 1, -1}, {1 + 3 - 3, 2 - 4, 3 + 3}},
        {{0, 0, 1}, {0, 0, 0}, {4, 6, 3}},
    };
    for (const Case& c : cases) {
        const AxisFrame moved = offset_frame(frame, c.a, c.b);
        expect_near(moved.origin, c.origin);
        for (int k = 0; k < 3; ++k) expect_near(moved.axes[k], unit[k]);
    }
}

TEST(ToolPose, WithoutKickOrTurnTheToolLiesAlongTheCameraAxes) {
    const defs::WeaponDef w = plain_tool();
    const float yaw = 0.3f, pitch = 0.2f;
    const Vec3f F{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    // The camera's right and up for these angles.
    const Vec3f X{std::cos(yaw), 0.0f, -std::sin(yaw)};
    const Vec3f Y{-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
    HeldToolMotion m;
    m.fov_ratio = 0.8f;
    const Vec3f cam{0.25f, 0.5f, 0.75f};
    const auto pose = first_person_tool_pose(w, m, true, cam, F);
    ASSERT_TRUE(pose);
    const float wr = 0.8f;
    const Vec3f o = w.view.offset;
    Vec3f t{};
    for (int i = 0; i < 3; ++i) t[i] = cam[i] + o[0] * wr * X[i] + o[1] * wr * Y[i] + o[2] * F[i];
    expect_near(pose->translation, t);
    const float S = w.view.scale;
    expect_near(pose->basis[0], {S * wr * X[0], S * wr * X[1], S * wr * X[2]});
    expect_near(pose->basis[1], {S * wr * Y[0], S * wr * Y[1], S * wr * Y[2]});
    expect_near(pose->basis[2], {S * F[0], S * F[1], S * F[2]});
}

TEST(ToolPose, TurnsAboutThePivotAndPitchesUpWithTheKick) {
    defs::WeaponDef w = plain_tool();
    w.view.offset = {0, 0, 0};
    w.view.scale = 1.0f;
    w.view.pivot = {0, 0, 1};
    w.view.angles = {0, std::numbers::pi_v<float> / 2, 0};
    HeldToolMotion m;
    const Vec3f F{0, 0, 1};
    auto pose = first_person_tool_pose(w, m, true, {0, 0, 0}, F);
    ASSERT_TRUE(pose);
    // A quarter turn about y moves the pivot from (0, 0, 1) to (1, 0, 0), so
    // the model shifts by (-1, 0, 1) to keep it in place.
    expect_near(pose->translation, {-1, 0, 1});
    expect_near(pose->basis[0], {0, 0, -1});
    expect_near(pose->basis[2], {1, 0, 0});

    w.view.angles = {0, 0, 0};
    w.view.pivot = {0, 0, 0};
    m.kick = 0.1f;
    pose = first_person_tool_pose(w, m, true, {0, 0, 0}, F);
    ASSERT_TRUE(pose);
    expect_near(pose->translation, {0, 0, -0.14f});
    // Nose up by 0.2 rad.
    expect_near(pose->basis[2], {0, std::sin(0.2f), std::cos(0.2f)});
    expect_near(pose->basis[1], {0, std::cos(0.2f), -std::sin(0.2f)});
    // Aimed in fully, the kick no longer pitches it.
    m.zoom = 1.0f;
    pose = first_person_tool_pose(w, m, true, {0, 0, 0}, F);
    expect_near(pose->basis[2], {0, 0, 1});
}

// Halfway aimed, the angles lie halfway between the hip and aim poses, and
// they turn the model z, then y (R = Rz * Ry); dip and sway lower it by their
// own weights; a charge track plays only once the charge has begun.
TEST(ToolPose, AimBlendTurnOrderSwayWeightsAndChargeStart) {
    const Vec3f F{0, 0, 1};
    defs::WeaponDef w = plain_tool();
    w.view.offset = {0, 0, 0};
    w.view.scale = 1.0f;
    w.view.angles = {0, 0.3f, 0.2f};
    w.aim = defs::AimDef{};
    w.aim->offset = {0, 0, 0};
    w.aim->angles = {0, 0.3f, 0.8f};
    HeldToolMotion m;
    m.zoom = 0.5f;
    auto pose = first_person_tool_pose(w, m, true, {0, 0, 0}, F);
    ASSERT_TRUE(pose);
    // Angles (0, 0.3, 0.5): the model's x axis turns by 0.3 about y, giving
    // (cos 0.3, 0, -sin 0.3), then by 0.5 about z.
    const float cy = std::cos(0.3f), sy = std::sin(0.3f), cz = std::cos(0.5f), sz = std::sin(0.5f);
    expect_near(pose->basis[0], {cz * cy, sz * cy, -sy}, 1e-5f);

    const defs::WeaponDef plain = [] {
        defs::WeaponDef p = plain_tool();
        p.view.offset = {0, 0, 0};
        return p;
    }();
    struct Row {
        float HeldToolMotion::*field;
        float drop;
    } rows[] = {{&HeldToolMotion::dip, 1.2f}, {&HeldToolMotion::sway_a, 0.18f}, {&HeldToolMotion::sway_b, 0.12f}};
    for (const Row& row : rows) {
        HeldToolMotion sway;
        sway.*row.field = 1.0f;
        pose = first_person_tool_pose(plain, sway, true, {0, 0, 0}, F);
        ASSERT_TRUE(pose);
        expect_near(pose->translation, {0, -row.drop, 0});
    }

    defs::WeaponDef charged = plain;
    charged.secondary_charge = defs::ChargeDef{};
    charged.secondary_charge->frames = {frame(0.0f, 1.0f, true)};
    HeldToolMotion idle;
    pose = first_person_tool_pose(charged, idle, true, {0, 0, 0}, F);
    ASSERT_TRUE(pose);
    expect_near(pose->translation, {0, 0, 0});
}

TEST(ToolPose, HiddenBehindAScopeAnInvisibleKeyOrAnEmptyHand) {
    const Vec3f F{0, 0, 1};
    defs::WeaponDef scoped = plain_tool();
    scoped.view.sight = defs::SightDef{};
    scoped.view.sight->scope = defs::ScopeDef{0.4f};
    HeldToolMotion m;
    m.zoom = 0.8f;
    EXPECT_FALSE(first_person_tool_pose(scoped, m, true, {}, F));
    m.zoom = 0.79f;
    EXPECT_TRUE(first_person_tool_pose(scoped, m, true, {}, F));

    defs::WeaponDef used = plain_tool();
    used.use_animation = defs::ChargeDef{};
    used.use_animation->frames = {frame(0.0f, 0.0f, true), frame(1.0f, 1.0f, false)};
    HeldToolMotion use;
    use.use_progress = 0.5f;  // sampled at 0.5: the earlier key, visible
    EXPECT_TRUE(first_person_tool_pose(used, use, true, {}, F));
    use.use_progress = 1e-9f;  // sampled at 1: the invisible key
    EXPECT_FALSE(first_person_tool_pose(used, use, true, {}, F));

    defs::WeaponDef grenade = plain_tool();
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    HeldToolMotion idle;
    EXPECT_FALSE(first_person_tool_pose(grenade, idle, false, {}, F));
    HeldToolMotion primed;
    primed.primed = true;
    EXPECT_TRUE(first_person_tool_pose(grenade, primed, false, {}, F));
    defs::WeaponDef mine = grenade;
    mine.mine = defs::MineDef{};
    EXPECT_FALSE(first_person_tool_pose(mine, primed, false, {}, F));
    defs::WeaponDef launcher = grenade;
    launcher.launcher = defs::LauncherDef{};
    EXPECT_TRUE(first_person_tool_pose(launcher, idle, false, {}, F));
}

}  // namespace
}  // namespace tovek::present::tool_pose_test
