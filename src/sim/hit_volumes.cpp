/*
 * Poses a body's hit boxes and a held shield, and tests rays and swept cubes against them. A pose
 * becomes oriented boxes whose origins are relative to one cell, and callers' positions are
 * brought into that cell before any arithmetic, which keeps the numbers small far from the world's
 * origin. The radius and reach functions bound the posed boxes by distance, and SweptBoxBounds
 * gathers boxes into one range per axis, so that a cube's path can be ruled out before the full
 * sweep. Sweeps run in double, the ray test in float.
 */
#include "sim/hit_volumes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/numeric.hpp"

namespace tovek::sim {
namespace {

using world::Cell3;
using world::Position;

constexpr float kStandingLegPivot = 1.15f;
constexpr float kCrouchedLegPivot = 0.65f;
constexpr float kLegSide = 0.27f;
// Below this a ray counts as running along a pair of faces, which avoids dividing by a tiny
// number.
constexpr float kParallel = 1e-6f;
constexpr float kPitchBound = 1.54f;

// Holds the sine and cosine so that one evaluation serves a whole pose. Forward (0, 0, 1) maps to
// (s, 0, c), so yaw 0 faces +z.
struct Yaw {
    float s, c;
    // (x cy + z sy, y, -x sy + z cy)
    Vec3f apply(const Vec3f& v) const noexcept { return {v[0] * c + v[2] * s, v[1], -v[0] * s + v[2] * c}; }
};

// A positive angle turns y towards z; in rotate_z it turns x towards y.
Vec3f rotate_x(const Vec3f& v, float s, float c) noexcept { return {v[0], v[1] * c - v[2] * s, v[1] * s + v[2] * c}; }
Vec3f rotate_z(const Vec3f& v, float s, float c) noexcept { return {v[0] * c - v[1] * s, v[0] * s + v[1] * c, v[2]}; }

Vec3f add(const Vec3f& a, const Vec3f& b) noexcept { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
float dot(const Vec3f& a, const Vec3f& b) noexcept { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
Vec3f cross(const Vec3f& a, const Vec3f& b) noexcept {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

using Vec3d = std::array<double, 3>;
double dot(const Vec3d& a, const Vec3d& b) noexcept { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
Vec3d cross(const Vec3d& a, const Vec3d& b) noexcept {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3d widen(const Vec3f& v) noexcept { return {v[0], v[1], v[2]}; }

bool finite(const Vec3f& v) noexcept { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A leg or foot frame: the yaw applied to a swing about x, then a tilt about z.
void leg_frame(PartBox& box, const Yaw& yaw, float side, float pivot, float sz, float cz, float sx, float cx,
               const Vec3f& offset) noexcept {
    // The hip is turned by the yaw along with the body, while the offset is added afterwards
    // because it is already in world directions. The axes are the turned basis vectors, and the
    // order of swing, tilt and yaw matters since rotations do not commute.
    box.origin = add(yaw.apply({side, pivot, 0.0f}), offset);
    const Vec3f basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3f* axes[3] = {&box.x_axis, &box.y_axis, &box.z_axis};
    for (int i = 0; i < 3; ++i) *axes[i] = yaw.apply(rotate_z(rotate_x(basis[i], sx, cx), sz, cz));
}

// An oriented box as the swept-cube test reads it: its axes, the centre
// relative to its cell and its half extents; none when the box is not
// finite or inverted, which the test never meets.
struct BoxFrame {
    Vec3d axes[3];
    Vec3d centre;
    Vec3d half;
};

std::optional<BoxFrame> box_frame(const Vec3f& origin, const std::array<float, 9>& ax,
                                  const defs::HitBox& bounds) noexcept {
    if (!finite(origin) || !finite(bounds.min) || !finite(bounds.max)) return std::nullopt;
    for (float a : ax)
        if (!std::isfinite(a)) return std::nullopt;
    // Equality is admitted, so a flat box still counts; the negated form refuses NaN too.
    for (int a = 0; a < 3; ++a)
        if (!(bounds.min[a] <= bounds.max[a])) return std::nullopt;
    BoxFrame f{{{ax[0], ax[1], ax[2]}, {ax[3], ax[4], ax[5]}, {ax[6], ax[7], ax[8]}}, {}, {}};
    Vec3d mid;
    for (int a = 0; a < 3; ++a) {
        mid[a] = (static_cast<double>(bounds.min[a]) + static_cast<double>(bounds.max[a])) / 2.0;
        f.half[a] = (static_cast<double>(bounds.max[a]) - static_cast<double>(bounds.min[a])) / 2.0;
    }
    // The origin is the pivot and need not be the middle of the box, so the midpoint is carried
    // through the axes. Bounds of 0 to 2 along x give a half extent of 1 and a centre one x axis
    // away from the origin.
    for (int i = 0; i < 3; ++i)
        f.centre[i] = static_cast<double>(origin[i]) + f.axes[0][i] * mid[0] + f.axes[1][i] * mid[1] +
                      f.axes[2][i] * mid[2];
    return f;
}

// The next float above a radius; zero becomes the smallest subnormal.
float radius_from_squared(double r2) noexcept {
    // std::max(0.0, NaN) yields 0, which would turn an unknown distance into a tiny radius, so NaN
    // has to leave first.
    if (std::isnan(r2)) return std::numeric_limits<float>::quiet_NaN();
    const float r = static_cast<float>(std::sqrt(std::max(0.0, r2)));
    // Narrowing to float may round down; one step up keeps the farthest corner inside the radius.
    return std::nextafter(r, std::numeric_limits<float>::infinity());
}

// Largest squared distance from p to the eight corners; NaN stays NaN.
template <class Corner>
double farthest_corner(const defs::HitBox& b, const Vec3d& p, Corner corner) noexcept {
    // Distance to a point is convex, so its largest value over a box lies at a corner. The three
    // low bits of i choose max or min per axis: i = 5 takes max x, min y and max z.
    double r2 = 0.0;
    for (int i = 0; i < 8; ++i) {
        const Vec3d c = corner((i & 1) ? b.max[0] : b.min[0], (i & 2) ? b.max[1] : b.min[1],
                               (i & 4) ? b.max[2] : b.min[2]);
        const Vec3d d{c[0] - p[0], c[1] - p[1], c[2] - p[2]};
        const double d2 = dot(d, d);
        // std::max would drop a NaN second operand, so it is returned at once.
        if (std::isnan(d2)) return d2;
        r2 = std::max(r2, d2);
    }
    return r2;
}

Vec3d relative(const Position& position, const Cell3& cell) noexcept { return position.relative_to(cell); }

}  // namespace

// Fills the eight slots in a fixed order: head, torso, two arms, two legs, two feet. The ray and
// sweep tests keep the earlier slot when two boxes are met equally soon, so reordering the slots
// changes which part is reported.
HitModel pose_hit_model(const BodyPose& pose, const defs::HumanoidDef& h) noexcept {
    const PlayerBody& body = pose.body;
    const int c = body.crouched ? 1 : 0;
    const Yaw yaw{std::sin(pose.yaw), std::cos(pose.yaw)};
    const float sa = std::sin(body.sway[0]), ca = std::cos(body.sway[0]);
    const float sb = std::sin(body.sway[1]), cb = std::cos(body.sway[1]);
    const Vec3f& offset = body.position.offset;
    const float upper = body.crouched ? kCrouchedUpperBody : kStandingUpperBody;
    const float leg_pivot = body.crouched ? kCrouchedLegPivot : kStandingLegPivot;

    HitModel m;
    m.cell = body.position.cell;
    // Head and torso follow the yaw alone, neither pitch nor sway, and pivot at the upper-body
    // height above the feet.
    auto upper_box = [&](PartBox& box, const defs::HitBox& b, BodyPart part) {
        box.min = b.min;
        box.max = b.max;
        box.origin = add({0.0f, upper, 0.0f}, offset);
        box.x_axis = {yaw.c, 0.0f, -yaw.s};
        box.y_axis = {0.0f, 1.0f, 0.0f};
        box.z_axis = {yaw.s, 0.0f, yaw.c};
        box.part = part;
    };
    upper_box(m.boxes[0], h.head, BodyPart::Head);
    upper_box(m.boxes[1], h.torso[c], BodyPart::Torso);
    // The arms take the frame of the view, so they follow pitch and sprinting as the upper boxes
    // do not.
    const PoseFrame view = view_pose(offset, pose.yaw, pose.pitch, body.crouched, body.sprinting);
    for (int i = 0; i < 2; ++i) {
        PartBox& box = m.boxes[2 + i];
        box.min = h.arms[i].min;
        box.max = h.arms[i].max;
        box.origin = view.origin;
        box.x_axis = view.x;
        box.y_axis = view.y;
        box.z_axis = view.z;
        box.part = BodyPart::Arm;
    }
    // One leg box is cut in two at the foot's height above its lower end. With a lower end of -1
    // and a foot height of 0.2, the foot runs from -1 to -0.8 and the leg starts at -0.8.
    defs::HitBox leg = h.legs[c];
    leg.min[1] = h.legs[c].min[1] + h.foot_height[c];
    defs::HitBox foot = h.legs[c];
    foot.max[1] = h.legs[c].min[1] + h.foot_height[c];
    for (int i = 0; i < 2; ++i) {
        // The first leg tilts by -alpha and swings by beta; the second mirrors both.
        const float side = i == 0 ? -kLegSide : kLegSide;
        const float sz = i == 0 ? -sa : sa;
        const float sx = i == 0 ? sb : -sb;
        PartBox& l = m.boxes[4 + i];
        leg_frame(l, yaw, side, leg_pivot, sz, ca, sx, cb, offset);
        l.min = leg.min;
        l.max = leg.max;
        l.part = BodyPart::Leg;
        PartBox& f = m.boxes[6 + i];
        // The foot copies the leg's whole frame, so both turn rigidly about the hip and stay
        // joined at the cut.
        f = l;
        f.min = foot.min;
        f.max = foot.max;
        f.part = BodyPart::Foot;
    }
    return m;
}

// Bounds the distance from the body's position to the model's boxes over both stances, with a
// separate formula for each way a part can turn. The result is an upper bound rather than the
// exact reach, and is NaN when a measure is not finite.
double hit_model_reach(const defs::HumanoidDef& h) noexcept {
    // The largest of f over a box's eight corners.
    const auto farthest = [](const defs::HitBox& b, auto f) {
        double most = 0.0;
        for (int i = 0; i < 8; ++i) {
            most = std::max(most, f(static_cast<double>(i & 1 ? b.max[0] : b.min[0]),
                                    static_cast<double>(i & 2 ? b.max[1] : b.min[1]),
                                    static_cast<double>(i & 4 ? b.max[2] : b.min[2])));
        }
        return most;
    };
    const double uppers[2] = {kStandingUpperBody, kCrouchedUpperBody};
    const double pivots[2] = {kStandingViewPivot, kCrouchedViewPivot};
    // The hip's sideways and upward distances are simply added. Standing, this gives 1.42 where
    // the true distance is about 1.18, so the bound errs on the large side.
    const double legs[2] = {kLegSide + kStandingLegPivot, kLegSide + kCrouchedLegPivot};
    double reach = 0.0;
    for (int c = 0; c < 2; ++c) {
        // The head and torso turn about the vertical through the feet.
        const auto upright = [&](double x, double y, double z) { return std::sqrt(x * x + z * z + (uppers[c] + y) * (uppers[c] + y)); };
        reach = std::max(reach, farthest(h.head, upright));
        reach = std::max(reach, farthest(h.torso[c], upright));
        // The arms' x axis stays level; y and z turn with the pitch.
        const auto arm = [&](double x, double y, double z) {
            // The longest case has the y-z part pointing straight up from the pivot, whatever
            // pitch brings it there.
            const double up = pivots[c] + std::sqrt(y * y + z * z);
            return std::sqrt(x * x + up * up);
        };
        for (const defs::HitBox& b : h.arms) reach = std::max(reach, farthest(b, arm));
        // The legs and feet turn any way about their hips; they split the
        // leg box at the foot's height.
        defs::HitBox leg = h.legs[c];
        const float split = h.legs[c].min[1] + h.foot_height[c];
        // A negative foot height, or one above the leg's own height, puts the cut outside the leg
        // box, and one of the two boxes then stretches out to it. For a leg from -1 to 0 and a
        // foot height of 1.2, the cut is at 0.2 and the box must grow to there.
        leg.min[1] = std::min(leg.min[1], split);
        leg.max[1] = std::max(leg.max[1], split);
        const auto swung = [&](double x, double y, double z) { return legs[c] + std::sqrt(x * x + y * y + z * z); };
        reach = std::max(reach, farthest(leg, swung));
    }
    // These tests cannot be dropped in favour of the result: std::max above passes over a NaN
    // operand and would return a finite reach.
    for (const auto& box : {h.head, h.torso[0], h.torso[1], h.arms[0], h.arms[1], h.legs[0], h.legs[1]}) {
        if (!finite(box.min) || !finite(box.max)) return std::numeric_limits<double>::quiet_NaN();
    }
    if (!std::isfinite(h.foot_height[0]) || !std::isfinite(h.foot_height[1])) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return reach;
}

// Places the shield through the view frame and the weapon's mount, and gives up with none as soon
// as a value would make the box or its inverse meaningless. The box keeps both the axes, which
// lead from shield to cell coordinates, and the inverse, which leads back.
std::optional<ShieldBox> pose_shield_box(const BodyPose& pose, const defs::WeaponDef& weapon) noexcept {
    if (!weapon.shield) return std::nullopt;
    const defs::HitBox& bounds = weapon.shield->bounds;
    for (int a = 0; a < 3; ++a) {
        // The extent needs its own finite test: -3e38 and 3e38 are both finite floats, but their
        // difference overflows.
        if (!std::isfinite(bounds.min[a]) || !std::isfinite(bounds.max[a]) || !(bounds.min[a] < bounds.max[a]) ||
            !std::isfinite(bounds.max[a] - bounds.min[a]))
            return std::nullopt;
    }
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch) || std::fabs(pose.yaw) > kPi ||
        std::fabs(pose.pitch) > kPitchBound)
        return std::nullopt;
    const defs::HeldDef& held = weapon.held;
    if (!finite(held.offset) || !finite(held.pivot) || !std::isfinite(held.scale) || !(held.scale > 0.0f))
        return std::nullopt;
    const PoseFrame frame = view_pose(pose.body.position.offset, pose.yaw, pose.pitch, pose.body.crouched,
                                      pose.body.sprinting);
    const PoseFrame placed = mount_pose(frame, held);
    if (!finite(placed.origin) || !finite(placed.x) || !finite(placed.y) || !finite(placed.z)) return std::nullopt;
    // The rows of the inverse are the cross products of pairs of axes divided by the determinant.
    // Unlike a plain transpose, this also holds for axes that are scaled.
    const float det = dot(placed.z, cross(placed.x, placed.y));
    const float inv_det = 1.0f / det;
    const Vec3f columns[3] = {cross(placed.y, placed.z), cross(placed.z, placed.x), cross(placed.x, placed.y)};
    ShieldBox s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Stored column by column, like the axes: local coordinate j is the sum over i of
            // inverse[i * 3 + j] times component i. A zero determinant shows up here as an
            // infinity or NaN and is refused.
            s.inverse[i * 3 + j] = columns[j][i] * inv_det;
            if (!std::isfinite(s.inverse[i * 3 + j])) return std::nullopt;
        }
    }
    s.cell = pose.body.position.cell;
    s.bounds = bounds;
    s.origin = placed.origin;
    s.axes = {placed.x[0], placed.x[1], placed.x[2], placed.y[0], placed.y[1], placed.y[2],
              placed.z[0], placed.z[1], placed.z[2]};
    return s;
}

// The radius about the position that takes in all eight posed corners, worked out in double and
// rounded up by radius_from_squared.
float part_box_radius(const Cell3& cell, const Vec3f& origin, const std::array<float, 9>& ax,
                      const defs::HitBox& bounds, const Position& position) noexcept {
    const Vec3d p = relative(position, cell);
    const double r2 = farthest_corner(bounds, p, [&](double cx, double cy, double cz) {
        Vec3d c;
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<double>(origin[i]) + static_cast<double>(ax[i]) * cx +
                   static_cast<double>(ax[3 + i]) * cy + static_cast<double>(ax[6 + i]) * cz;
        return c;
    });
    return radius_from_squared(r2);
}

// Takes the largest radius over the boxes. A box whose radius is NaN is passed over, and the
// result is NaN only when no box gave a number.
float hit_model_radius(const HitModel& model, const Position& position) noexcept {
    float best = 0.0f;
    bool any = false;
    for (const PartBox& b : model.boxes) {
        const std::array<float, 9> axes{b.x_axis[0], b.x_axis[1], b.x_axis[2], b.y_axis[0], b.y_axis[1],
                                        b.y_axis[2], b.z_axis[0], b.z_axis[1], b.z_axis[2]};
        const float r = part_box_radius(model.cell, b.origin, axes, {b.min, b.max}, position);
        if (std::isnan(r)) continue;
        if (!any || r > best) best = r;
        any = true;
    }
    return any ? best : std::numeric_limits<float>::quiet_NaN();
}

float shield_box_radius(const ShieldBox& s, const Position& position) noexcept {
    const Vec3d p = relative(position, s.cell);
    const auto& ax = s.axes;
    const double r2 = farthest_corner(s.bounds, p, [&](double cx, double cy, double cz) {
        const float fx = static_cast<float>(cx), fy = static_cast<float>(cy), fz = static_cast<float>(cz);
        Vec3d c;
        // The corner is summed in float and widened afterwards, unlike in part_box_radius, so the
        // two can differ in the last digits for the same box.
        for (int i = 0; i < 3; ++i) c[i] = s.origin[i] + ax[i] * fx + ax[3 + i] * fy + ax[6 + i] * fz;
        return c;
    });
    return radius_from_squared(r2);
}

// Clips the ray against the three pairs of faces of each box and keeps the nearest entry. Without
// a hit the part is None and the distance stays at max_distance. The distance is in multiples of
// the direction's length, so it is a true distance for a unit direction.
PartHit ray_hit_model(const Position& origin, const Vec3f& direction, const HitModel& model,
                      float max_distance) noexcept {
    PartHit best{BodyPart::None, max_distance};
    Vec3f start;
    // The cells are subtracted as 128-bit integers before anything becomes floating point, so
    // nearby cells far out still differ exactly.
    for (int i = 0; i < 3; ++i)
        start[i] = static_cast<float>(core::i128_to_double(core::i128{origin.cell[i]} - model.cell[i]) +
                                      static_cast<double>(origin.offset[i]));
    for (const PartBox& box : model.boxes) {
        const Vec3f rel{start[0] - box.origin[0], start[1] - box.origin[1], start[2] - box.origin[2]};
        // Starting at zero makes a ray that begins inside a box hit it at distance 0. Capping at
        // the best so far lets farther boxes drop out.
        float tmin = 0.0f, tmax = best.at;
        bool missed = false;
        const Vec3f* axes[3] = {&box.x_axis, &box.y_axis, &box.z_axis};
        for (int a = 0; a < 3 && !missed; ++a) {
            const float p = dot(*axes[a], rel);
            const float q = dot(*axes[a], direction);
            if (std::fabs(q) >= kParallel) {
                // With faces at -0.2 and 0.2, a start at -1 and q = 1, the ray is between them
                // from 0.8 to 1.2. The min and max put the two in order when q is negative.
                const float t1 = (box.min[a] - p) / q, t2 = (box.max[a] - p) / q;
                tmin = std::max(tmin, std::min(t1, t2));
                tmax = std::min(tmax, std::max(t1, t2));
            } else if (p < box.min[a] || p > box.max[a]) {
                missed = true;
            }
        }
        // The strict comparison gives a tie to the earlier box, and an entry at exactly
        // max_distance is no hit.
        if (!missed && tmin <= tmax && tmin < best.at) best = {box.part, tmin};
    }
    return best;
}

// A separating-axis test for a moving, world-aligned cube against an oriented box. On each axis
// the two overlap during one interval of the motion, and they meet when all these intervals share
// a moment within the displacement. The fraction returned is the start of that shared interval,
// from 0 to 1. Input that is not finite, a negative size or an inverted box gives no hit; a half
// size of 0 sweeps a point.
CubeHit sweep_cube_box(const Position& start, const Vec3f& displacement, float half_size, const Cell3& cell,
                       const Vec3f& origin, const std::array<float, 9>& ax, const defs::HitBox& bounds) noexcept {
    if (!std::isfinite(half_size) || half_size < 0.0f) return {};
    if (!finite(displacement)) return {};
    const auto frame = box_frame(origin, ax, bounds);
    if (!frame) return {};
    const auto& box_axes = frame->axes;
    const Vec3d& e = frame->half;
    const Vec3d& centre = frame->centre;
    const Vec3d s0 = start.relative_to(cell);
    // The cube's start as seen from the box's centre, so on each axis overlap means a projected
    // distance below the sum of both reaches.
    const Vec3d delta{s0[0] - centre[0], s0[1] - centre[1], s0[2] - centre[2]};
    const Vec3d disp = widen(displacement);
    const double h = static_cast<double>(half_size);

    // The candidate separating axes in their order: the world's, the box's,
    // then each world axis crossed with each box axis. Each is formed only
    // when its turn comes, since most misses are settled by the first few.
    const Vec3d world_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto candidate = [&](int k) {
        if (k < 3) return world_axes[k];
        if (k < 6) return box_axes[k - 3];
        // Index 7, for example, is world axis 0 crossed with box axis 1.
        return cross(world_axes[(k - 6) / 3], box_axes[(k - 6) % 3]);
    };

    double enter = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 15; ++k) {
        const Vec3d l = candidate(k);
        // Parallel edges give a zero cross product. It separates nothing, but would reach the
        // touching test below with every term 0 and wrongly report a miss.
        if (l[0] == 0.0 && l[1] == 0.0 && l[2] == 0.0) continue;
        // How far cube and box together reach along l. The axis need not have unit length, because
        // rho, c and s all grow with it alike.
        const double rho = h * (std::fabs(l[0]) + std::fabs(l[1]) + std::fabs(l[2])) +
                           e[0] * std::fabs(dot(l, box_axes[0])) + e[1] * std::fabs(dot(l, box_axes[1])) +
                           e[2] * std::fabs(dot(l, box_axes[2]));
        const double c = dot(l, delta);
        const double s = dot(l, disp);
        if (s != 0.0) {
            // The times at which the centres come within rho and part again. For rho = 1, c = -3
            // and s = 4 they are 0.5 and 1.
            const double t0 = (-rho - c) / s, t1 = (rho - c) / s;
            enter = std::max(enter, std::min(t0, t1));
            exit = std::min(exit, std::max(t0, t1));
            if (exit < enter) return {};
        } else if (c <= -rho || c >= rho) {
            return {};
        }
    }
    // Contact at the very end of the path counts, while contact that ends at the start does not,
    // so a cube leaving a face is free to go. A cube that already overlaps has a negative entry
    // and reports fraction 0.
    if (enter <= 1.0 && enter <= exit && exit > 0.0) return {true, static_cast<float>(std::max(enter, 0.0))};
    return {};
}

PartHit sweep_cube_hit_model(const Position& start, const Vec3f& displacement, float half_size,
                             const HitModel& model) noexcept {
    PartHit best;
    for (const PartBox& b : model.boxes) {
        const std::array<float, 9> axes{b.x_axis[0], b.x_axis[1], b.x_axis[2], b.y_axis[0], b.y_axis[1],
                                        b.y_axis[2], b.z_axis[0], b.z_axis[1], b.z_axis[2]};
        const CubeHit h = sweep_cube_box(start, displacement, half_size, model.cell, b.origin, axes, {b.min, b.max});
        // Testing for None first accepts the first hit whatever the starting value of the
        // fraction; afterwards only a strictly earlier one replaces it.
        if (h.hit && (best.part == BodyPart::None || h.fraction < best.at)) best = {b.part, h.fraction};
    }
    return best;
}

void SweptBoxBounds::add_box(const Cell3& cell, const Vec3f& origin, const std::array<float, 9>& axes,
                             const defs::HitBox& bounds) noexcept {
    // A box refused here is refused by sweep_cube_box through the same function, so leaving it out
    // cannot hide a hit.
    const auto frame = box_frame(origin, axes, bounds);
    if (!frame) return;
    for (int i = 0; i < 3; ++i) {
        // The box's reach along world axis i, as the test's own separating
        // axis i adds it to the cube's.
        const double reach = frame->half[0] * std::fabs(frame->axes[0][i]) +
                             frame->half[1] * std::fabs(frame->axes[1][i]) +
                             frame->half[2] * std::fabs(frame->axes[2][i]);
        // The centre is moved from the box's cell to the one these bounds are kept in, so boxes
        // from different cells can share one range.
        const double at = core::i128_to_double(core::i128{cell[i]} - cell_[i]) + frame->centre[i];
        low_[i] = any_ ? std::min(low_[i], at - reach) : at - reach;
        high_[i] = any_ ? std::max(high_[i], at + reach) : at + reach;
    }
    any_ = true;
}

void SweptBoxBounds::add_model(const HitModel& model) noexcept {
    for (const PartBox& b : model.boxes)
        add_box(model.cell, b.origin,
                {b.x_axis[0], b.x_axis[1], b.x_axis[2], b.y_axis[0], b.y_axis[1], b.y_axis[2], b.z_axis[0],
                 b.z_axis[1], b.z_axis[2]},
                {b.min, b.max});
}

// A quick filter ahead of the sweep. False has to mean that no added box can be met, so doubt
// answers true and leaves the decision to the full test, while bounds that are known but empty
// answer false.
bool SweptBoxBounds::cube_path_may_meet(const Position& start, const Vec3f& displacement,
                                        float half_size) const noexcept {
    if (!known_) return true;
    if (!any_) return false;
    if (!std::isfinite(half_size) || !finite(displacement)) return true;
    const Vec3d s0 = start.relative_to(cell_);
    const double h = half_size;
    for (int i = 0; i < 3; ++i) {
        const double s1 = s0[i] + static_cast<double>(displacement[i]);
        // The test meets a box only where the cube's centre comes within
        // the two reaches of the box's centre along this axis; what it
        // rounds on the way (its own cell, a quotient per face) is far
        // below this slack of one part in 2^32 of every magnitude.
        const double slack = 0x1p-32 * (std::fabs(s0[i]) + std::fabs(static_cast<double>(displacement[i])) + h +
                                        std::max(std::fabs(low_[i]), std::fabs(high_[i])) + 1.0);
        // The cube's path is taken as its range along one axis. Moving from 0 to 4 with half size
        // 0.5 it reaches 4.5, which misses boxes that begin at 5; one such axis is enough.
        if (std::max(s0[i], s1) + h < low_[i] - slack || std::min(s0[i], s1) - h > high_[i] + slack) return false;
    }
    return true;
}

// Projects p onto the line through a and b and limits the result to the segment, working from a so
// that the floats hold differences rather than world coordinates.
std::optional<Position> closest_point_on_segment(const Position& a, const Position& b, const Position& p) noexcept {
    const world::Vec3d dd = b.difference(a), ww = p.difference(a);
    const Vec3f d{static_cast<float>(dd[0]), static_cast<float>(dd[1]), static_cast<float>(dd[2])};
    const Vec3f w{static_cast<float>(ww[0]), static_cast<float>(ww[1]), static_cast<float>(ww[2])};
    // The floor keeps the division defined when a and b coincide; d is then zero, so t is 0 and
    // the answer is a.
    float t = dot(w, d) / std::max(dot(d, d), 1e-12f);
    // std::clamp would pass a NaN through, so it is replaced by the segment's start.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    return a.translate({static_cast<double>(t * d[0]), static_cast<double>(t * d[1]), static_cast<double>(t * d[2])});
}

}  // namespace tovek::sim
