/*
 * Builds the frames that place a body's view and the models attached to it. Yaw, pitch and stance
 * give a look frame; a mount then hangs a scaled model on a parent frame, either directly or after
 * its offset has been re-anchored to a hit box. View-model parts get a rotation frame about their
 * own pivot. Nothing is kept between calls.
 */
#include "sim/view_pose.hpp"

#include <cmath>

namespace tovek::sim {

PoseFrame view_pose(const Vec3f& offset, float yaw, float pitch, bool crouched, bool sprinting) noexcept {
    const float l = sprinting ? kSprintLowering : 0.0f;
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sl = std::sin(l), cl = std::cos(l);
    const Vec3f y0{-sy * sp, cp, -cy * sp};
    const Vec3f z0{sy * cp, sp, cy * cp};
    PoseFrame f;
    f.x = {cy, 0.0f, -sy};
    for (int i = 0; i < 3; ++i) {
        // Tilting y and z about x by l equals lowering the pitch by l: at yaw 0 and pitch 0 a
        // sprinting z becomes (0, -sin 0.8, cos 0.8).
        f.y[i] = cl * y0[i] + sl * z0[i];
        f.z[i] = cl * z0[i] - sl * y0[i];
    }
    const float pivot = crouched ? kCrouchedViewPivot : kStandingViewPivot;
    f.origin = {offset[0] + 0.0f, offset[1] + pivot, offset[2] + 0.0f};
    return f;
}

PoseFrame mount_pose(const PoseFrame& parent, const defs::HeldDef& mount) noexcept {
    const float s = mount.scale;
    PoseFrame f;
    for (int i = 0; i < 3; ++i) {
        f.x[i] = s * parent.x[i];
        f.y[i] = s * parent.y[i];
        f.z[i] = s * parent.z[i];
    }
    const Vec3f& a = mount.offset;
    const Vec3f& b = mount.pivot;
    for (int i = 0; i < 3; ++i) {
        // The offset is measured along the parent's unscaled axes, the pivot along the scaled
        // ones. With an identity parent, scale 0.5, offset y 1 and pivot y 2, the origin is 1 -
        // 0.5 * 2 = 0.
        f.origin[i] = parent.origin[i] + a[0] * parent.x[i] + a[1] * parent.y[i] + a[2] * parent.z[i] -
                      (b[0] * f.x[i] + b[1] * f.y[i] + b[2] * f.z[i]);
    }
    return f;
}

}  // namespace tovek::sim

namespace tovek::sim {

PoseFrame mount_pose_on_box(const PoseFrame& parent, bool crouched, const defs::HitBox& box,
                            const defs::HeldDef& mount) noexcept {
    const float h = crouched ? kCrouchedUpperBody : kStandingUpperBody;
    // Only the copy's offset changes; scale and pivot pass through to mount_pose.
    defs::HeldDef anchored = mount;
    anchored.offset = {mount.offset[0] + (box.min[0] + box.max[0]) / 2.0f,
                       mount.offset[1] + ((box.min[1] + box.max[1]) / 2.0f + h), mount.offset[2] + box.min[2]};
    return mount_pose(parent, anchored);
}

PoseFrame pivot_pose(const defs::ViewPart& part, const Vec3f& extra_offset, const Vec3f& extra_angles) noexcept {
    const float a = part.angles[0] + extra_angles[0];
    const float b = part.angles[1] + extra_angles[1];
    const float g = part.angles[2] + extra_angles[2];
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sg = std::sin(g), cg = std::cos(g);
    PoseFrame f;
    f.x = {cb * cg, cb * sg, -sb};
    f.y = {sa * sb * cg - ca * sg, sa * sb * sg + ca * cg, sa * cb};
    f.z = {ca * sb * cg + sa * sg, ca * sb * sg - sa * cg, ca * cb};
    const Vec3f& p = part.pivot;
    for (int i = 0; i < 3; ++i) {
        const float turned = f.x[i] * p[0] + f.y[i] * p[1] + f.z[i] * p[2];
        // Subtracting the turned pivot keeps it fixed under rotation; at zero angles the pivot
        // terms cancel and only the offsets remain.
        f.origin[i] = ((extra_offset[i] + part.offset[i]) + p[i]) - turned;
    }
    return f;
}

}  // namespace tovek::sim
