#pragma once
// The view frame of a body (the eyes' pivot and where it looks, lowered
// while sprinting) and the placement of a model on a parent frame through a
// mount. Both work in 32-bit floats relative to a cell the caller keeps.

#include <array>

#include "defs/body.hpp"
#include "defs/weapon_view.hpp"

namespace tovek::sim {

using Vec3f = std::array<float, 3>;

// The point (u, v, w) of a frame lies at cell + origin + u x + v y + w z.
struct PoseFrame {
    Vec3f origin{};
    Vec3f x{};
    Vec3f y{};
    Vec3f z{};
    friend bool operator==(const PoseFrame&, const PoseFrame&) = default;
};

inline constexpr float kSprintLowering = 0.8f;
inline constexpr float kStandingViewPivot = 1.9999999f;  // the largest float below 2
inline constexpr float kCrouchedViewPivot = 1.1f;

// offset: the body position's offset.
PoseFrame view_pose(const Vec3f& offset, float yaw, float pitch, bool crouched, bool sprinting) noexcept;
// The mount's pivot, scaled, lands on the mount's offset point in the parent.
PoseFrame mount_pose(const PoseFrame& parent, const defs::HeldDef& mount) noexcept;

inline constexpr float kStandingUpperBody = 2.1f;
inline constexpr float kCrouchedUpperBody = 1.2f;

// As mount_pose, anchored at the centre of the box's back face (minimum z)
// in the upper-body frame: how a jetpack sits on the torso.
PoseFrame mount_pose_on_box(const PoseFrame& parent, bool crouched, const defs::HitBox& box,
                            const defs::HeldDef& mount) noexcept;
// A view-model part turned about its own pivot by its angles plus the
// animated extras (x, y, z radians; rotation Rz * Ry * Rx), moved by its
// offset plus the animated extra offset.
PoseFrame pivot_pose(const defs::ViewPart& part, const Vec3f& extra_offset, const Vec3f& extra_angles) noexcept;

}  // namespace tovek::sim
