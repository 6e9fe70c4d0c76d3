#pragma once
// Where the held tool sits in front of the camera in one frame: the view
// pose, blended toward the aim pose while zooming, replaced by a keyframed
// track while the tool is used, primed or charged, then laid along the
// camera's axes with kick, dip and sway and pitched by the kick. None when
// no first-person model is drawn.

#include <array>
#include <optional>
#include <span>

#include "defs/weapon.hpp"
#include "present/presentation_view.hpp"

namespace tovek::present {

struct ToolPose {
    Vec3f translation{};             // camera-cell space
    std::array<Vec3f, 3> basis{};    // columns: the model's x, y, z axes, scale included
};

struct TrackSample {
    Vec3f offset{};
    Vec3f angles{};
    bool visible = true;
};

// The track at time t: the two frames around t blended linearly, the
// visible flag switching at a frame's time. An empty track is no track;
// equal frame times take the later frame.
std::optional<TrackSample> sample_tool_track(std::span<const defs::ToolFrame> frames, float t) noexcept;

// Rz(g2) * Ry(g1) * Rx(g0) as rows.
using Matrix3 = std::array<std::array<float, 3>, 3>;
Matrix3 rotation_zyx(const Vec3f& angles) noexcept;

// An origin with three axes, as the held tool is laid out in front of the
// camera.
struct AxisFrame {
    Vec3f origin{};
    std::array<Vec3f, 3> axes{};
};

// The origin moved by a + b along the frame's axes as given (their lengths
// scale the move); the result's axes are the given ones each divided by its
// own length.
AxisFrame offset_frame(const AxisFrame& frame, const Vec3f& a, const Vec3f& b) noexcept;

// camera_offset: the camera's fractional offset inside its cell.
std::optional<ToolPose> first_person_tool_pose(const defs::WeaponDef& weapon, const HeldToolMotion& motion,
                                               bool held_item_available, const Vec3f& camera_offset,
                                               const Vec3f& camera_forward) noexcept;

}  // namespace tovek::present
