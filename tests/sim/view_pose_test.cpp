/*
 * Checks the frames that place a player's view and the things mounted on it, and the test of
 * whether a gun stays inside a cube. view_pose builds a parent frame from offset, yaw, pitch and
 * stance; mount_pose and mount_pose_on_box hang a scaled item on that frame, and pivot_pose turns
 * a part about its own pivot. The pose tests mostly compare points rather than raw origins, using
 * point_of to carry a local point through a frame. The gun test is a table of single points near
 * the limits of gun_fits_cube.
 */
#include "sim/view_pose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sim/gun_fit.hpp"

namespace tovek::sim {
namespace {

constexpr float kTol = 1e-6f;

// The failing axis index is printed, since one call covers three comparisons.
void expect_near3(const Vec3f& a, const Vec3f& b, float tol = kTol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

// The point (u, v, w) of a frame, relative to its cell.
Vec3f point_of(const PoseFrame& f, const Vec3f& p) {
    Vec3f out;
    for (int i = 0; i < 3; ++i) out[i] = f.origin[i] + p[0] * f.x[i] + p[1] * f.y[i] + p[2] * f.z[i];
    return out;
}

TEST(ViewPose, PivotHeightsAndSprintLowering) {
    const Vec3f offset{0.25f, 0.5f, 0.75f};
    const PoseFrame standing = view_pose(offset, 0.0f, 0.0f, false, false);
    // The expected height uses the same float sum as the pose should, so the comparison can be
    // exact.
    EXPECT_EQ(standing.origin, (Vec3f{0.25f, 0.5f + 1.9999999f, 0.75f}));
    EXPECT_EQ(standing.x, (Vec3f{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(standing.y, (Vec3f{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(standing.z, (Vec3f{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(view_pose(offset, 0.0f, 0.0f, true, false).origin[1], 0.5f + 1.1f);
    const PoseFrame sprint = view_pose(offset, 0.0f, 0.0f, false, true);
    // Sprinting at pitch 0 tips the whole frame 0.8 radians down: forward gains a negative y, and
    // up leans forward by the same angle.
    expect_near3(sprint.z, {0.0f, -std::sin(0.8f), std::cos(0.8f)});
    expect_near3(sprint.y, {0.0f, std::cos(0.8f), std::sin(0.8f)});
    // Yaw a quarter turn: looking along +x.
    const PoseFrame turned = view_pose(offset, std::numbers::pi_v<float> / 2.0f, 0.0f, false, false);
    expect_near3(turned.z, {1.0f, 0.0f, 0.0f});
    expect_near3(turned.x, {0.0f, 0.0f, -1.0f});
}

TEST(ViewPose, MountPutsTheScaledPivotOnTheOffsetPoint) {
    const PoseFrame parent = view_pose({0.5f, 0.0f, 0.5f}, 0.7f, -0.3f, false, false);
    defs::HeldDef mount;
    mount.offset = {0.3f, -0.4f, 0.6f};
    mount.pivot = {0.1f, 0.2f, -0.05f};
    mount.scale = 2.0f;
    // The pivot is scaled before it is taken from the offset. In the parent's axes the origin is
    // (0.3, -0.4, 0.6) - 2 * (0.1, 0.2, -0.05) = (0.1, -0.8, 0.7).
    const PoseFrame placed = mount_pose(parent, mount);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placed.x[i], 2.0f * parent.x[i]);
        EXPECT_EQ(placed.z[i], 2.0f * parent.z[i]);
    }
    expect_near3(point_of(placed, mount.pivot), point_of(parent, mount.offset));
}

TEST(ViewPose, BoxMountAnchorsAtTheBackFaceCentre) {
    const PoseFrame parent = view_pose({0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, false, false);
    const defs::HitBox torso{{-0.4f, -1.0f, -0.25f}, {0.4f, 0.0f, 0.25f}};
    defs::HeldDef mount;
    mount.offset = {0.0f, 0.1f, -0.05f};
    mount.pivot = {0.0f, 0.0f, 0.0f};
    mount.scale = 1.0f;
    // The parent stays a standing pose in both passes, so the change in height comes from the
    // crouched argument of the mount alone.
    for (bool crouched : {false, true}) {
        const float h = crouched ? 1.2f : 2.1f;
        const PoseFrame placed = mount_pose_on_box(parent, crouched, torso, mount);
        // The box's centre height is -0.5 and its back face is at z = -0.25. Standing gives y = 2
        // - 0.5 + 2.1 + 0.1 = 3.7, crouched 2.8, both at z = -0.3.
        expect_near3(placed.origin, {0.0f, 1.9999999f + (-0.5f + h) + 0.1f, -0.25f - 0.05f}, 1e-5f);
    }
}

TEST(ViewPose, PivotPoseTurnsAboutThePivot) {
    defs::ViewPart part;
    part.offset = {0.1f, -0.2f, 0.3f};
    part.pivot = {0.05f, 0.1f, -0.2f};
    const PoseFrame still = pivot_pose(part, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(still.x, (Vec3f{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(still.y, (Vec3f{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(still.z, (Vec3f{0.0f, 0.0f, 1.0f}));
    // Without a turn the origin is the part's offset plus the extra shift: 0.1 + 0.5 = 0.6 along
    // x.
    expect_near3(still.origin, {0.6f, -0.2f, 0.3f});

    part.angles = {0.3f, -0.6f, 1.1f};
    const PoseFrame turned = pivot_pose(part, {0.0f, 0.0f, 0.0f}, {0.2f, 0.1f, -0.4f});
    // The pivot stays where the offset puts it.
    expect_near3(point_of(turned, part.pivot), {0.15f, -0.1f, 0.1f});
    // Orthonormal and right-handed.
    const auto dot = [](const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(turned.x, turned.y), 0.0f, kTol);
    EXPECT_NEAR(dot(turned.x, turned.z), 0.0f, kTol);
    EXPECT_NEAR(dot(turned.x, turned.x), 1.0f, kTol);
    const Vec3f xy{turned.x[1] * turned.y[2] - turned.x[2] * turned.y[1],
                   turned.x[2] * turned.y[0] - turned.x[0] * turned.y[2],
                   turned.x[0] * turned.y[1] - turned.x[1] * turned.y[0]};
    // A mirrored frame would pass the dot products above, but its cross product would be -z.
    expect_near3(xy, turned.z);
    // Rz * Ry * Rx: a pure z turn takes x toward +y.
    defs::ViewPart spun;
    // The quarter turns about single axes fix the sign of each rotation: x goes to +y, y to +z,
    // and x to -z.
    const PoseFrame z_turn = pivot_pose(spun, {}, {0.0f, 0.0f, std::numbers::pi_v<float> / 2.0f});
    expect_near3(z_turn.x, {0.0f, 1.0f, 0.0f});
    const PoseFrame x_turn = pivot_pose(spun, {}, {std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f});
    expect_near3(x_turn.y, {0.0f, 0.0f, 1.0f});
    const PoseFrame y_turn = pivot_pose(spun, {}, {0.0f, std::numbers::pi_v<float> / 2.0f, 0.0f});
    expect_near3(y_turn.x, {0.0f, 0.0f, -1.0f});
}

// The point is pitched within plus or minus the limit and yawed through a full circle about the
// pivot, and must stay within the half-size plus 0.0001.
TEST(GunFit, PointsStayInsideTheCube) {
    const float inf = std::numeric_limits<float>::infinity();
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    struct Case {
        const char* what;
        Vec3f point;
        Vec3f pivot;
        float half;
        float limit;
        bool ok;
    };
    // Yaw sweeps a circle, so x and z count together: (0.3, 0.4) has radius 0.5 and fits, (0.35,
    // 0.4) has 0.53 and does not. A pivot 0.3 aside adds to a radius of 0.2 and just fits. Raising
    // the pivot by 0.31 puts the point at 0.51, too high. The last four rows are refused as input,
    // whatever the point.
    const Case cases[] = {
        {"on the surface, unpitched", {0.0f, 0.0f, 0.5f}, {}, 0.5f, 0.0f, true},
        {"just outside", {0.0f, 0.0f, 0.5002f}, {}, 0.5f, 0.0f, false},
        {"within the 0.0001 allowance", {0.0f, 0.0f, 0.5000995f}, {}, 0.5f, 0.0f, true},
        {"just past the allowance", {0.0f, 0.0f, 0.5001005f}, {}, 0.5f, 0.0f, false},
        // Unpitched only the level pose counts, though pitching would raise |z|.
        {"level pose only", {0.0f, -0.3f, 0.5f}, {}, 0.5f, 0.0f, true},
        // Both extrema (|p| = 0.424264 at -45 and 45 degrees) lie inside a limit of 1 radian.
        {"extrema inside a wide limit, cube too small", {0.0f, 0.3f, 0.3f}, {}, 0.42415f, 1.0f, false},
        {"extrema inside a wide limit, cube large enough", {0.0f, 0.3f, 0.3f}, {}, 0.42417f, 1.0f, true},
        // |z| peaks at |p| = 0.39996 when pitched 0.3 down; the ends reach only 0.306 and 0.107.
        {"z extremum inside the limit", {0.0f, 0.1182f, 0.3821f}, {}, 0.39f, 1.0f, false},
        {"corner reached by yaw", {0.3f, 0.0f, 0.4f}, {}, 0.5f, 0.0f, true},
        {"corner beyond the yaw circle", {0.35f, 0.0f, 0.4f}, {}, 0.5f, 0.0f, false},
        {"pitched up to vertical", {0.0f, 0.0f, 0.5f}, {}, 0.5f, 1.5707964f, true},
        {"pitch extremum inside the limit", {0.0f, 0.3f, 0.3f}, {}, 0.43f, quarter, true},
        {"pitch extremum too far", {0.0f, 0.3f, 0.3f}, {}, 0.42f, quarter, false},
        {"pivot raised", {0.0f, 0.2f, 0.0f}, {0.0f, 0.31f, 0.0f}, 0.5f, 0.0f, false},
        {"pivot aside", {0.0f, 0.0f, 0.2f}, {0.3f, 0.0f, 0.0f}, 0.5f, 0.0f, true},
        {"pivot too far aside", {0.0f, 0.0f, 0.2f}, {0.31f, 0.0f, 0.0f}, 0.5f, 0.0f, false},
        {"limit above a right angle", {0.0f, 0.0f, 0.1f}, {}, 0.5f, 1.6f, false},
        {"negative limit", {0.0f, 0.0f, 0.1f}, {}, 0.5f, -0.1f, false},
        {"half-size zero", {0.0f, 0.0f, 0.0f}, {}, 0.0f, 0.0f, false},
        {"infinite point", {inf, 0.0f, 0.0f}, {}, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(gun_fits_cube(c.point, c.pivot, c.half, c.limit), c.ok) << c.what;
}

}  // namespace
}  // namespace tovek::sim
