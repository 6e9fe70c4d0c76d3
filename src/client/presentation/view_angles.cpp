/*
 * Turns mouse motion, aim progress and fields of view into the angles, zoom factors and overview
 * camera that a frame is drawn with. The functions hold no state. Angles are in radians and fields
 * of view in degrees, converted where a tangent is taken. Turning and sway wrap the yaw and clamp
 * the pitch, whereas interpolation returns its yaw unwrapped.
 */
#include "client/presentation/view_angles.hpp"

#include "sim/aim_rest.hpp"

#include <algorithm>
#include <cmath>


namespace tovek::client {
namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansPerDegree = 0.017453292f;
}  // namespace

// Shifts by pi, takes the remainder of a whole turn and shifts back: 4.0 becomes 7.1416, then
// 0.8584, then -2.2832. std::fmod keeps the sign of its input, so a negative remainder needs one
// more turn added.
float wrap_yaw(float v) noexcept {
    float r = std::fmod(v + kPi, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    const float wrapped = r - kPi;
    // A tiny negative remainder rounds up to a whole turn: that is -pi.
    return wrapped >= kPi ? -kPi : wrapped;
}

float clamp_pitch(float v) noexcept { return std::clamp(v, -kPitchLimit, kPitchLimit); }

std::array<float, 3> forward_vector(float yaw, float pitch) noexcept {
    const float c = std::cos(pitch);
    return {std::sin(yaw) * c, std::sin(pitch), std::cos(yaw) * c};
}

float mouse_look_gain(float fov_degrees, float zoom, float sensitivity) noexcept {
    const float h = fov_degrees * kRadiansPerDegree * 0.5f;
    // The ratio of the zoomed to the unzoomed half-height of the view, so zoom 1 gives the plain
    // sensitivity. At 90 degrees and zoom 0.5 it is tan(22.5) / tan(45), about 0.414.
    return std::tan(zoom * h) * sensitivity / std::tan(h);
}

LookAngles apply_mouse_look(LookAngles angles, double dx, double dy, float gain) noexcept {
    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    // A positive `dy` lowers the pitch.
    return {wrap_yaw(fx * gain + angles.yaw), clamp_pitch(angles.pitch - fy * gain)};
}

LookAngles interpolate_angles(LookAngles previous, LookAngles current, float fraction) noexcept {
    // Going from 3.0 to -3.0, the difference of -6.0 wraps to 0.283, so halfway gives 3.1416
    // instead of swinging back through 0. The sum can pass pi.
    return {previous.yaw + fraction * wrap_yaw(current.yaw - previous.yaw),
            previous.pitch + fraction * (current.pitch - previous.pitch)};
}

float view_zoom(std::optional<float> fov_scale, float aim_progress) noexcept {
    if (!fov_scale) return 1.0f;
    // A scale of 0.5 at half aim progress gives a zoom of 0.75.
    return 1.0f + (*fov_scale - 1.0f) * aim_progress;
}

float view_model_fov_ratio(const defs::ViewDef& view, float fov_degrees, float aim_progress) noexcept {
    const std::optional<float> aimed = view.sight ? view.sight->fov : std::nullopt;
    if (!view.fov && !aimed) return 1.0f;
    // A sight's field of view is the one "while aiming through the sight":
    // without a view of its own the idle tool keeps the camera's, and the
    // aim blends toward the sight's; a view without a sight keeps its own.
    const float idle = view.fov.value_or(fov_degrees);
    const float tool_fov = idle + (aimed.value_or(idle) - idle) * aim_progress;
    // A camera at 90 degrees with a tool at 60 gives 1 / 0.577, about 1.73. Blending is done on
    // the angle, before the tangent.
    return std::tan(fov_degrees * kRadiansPerDegree * 0.5f) / std::tan(tool_fov * kRadiansPerDegree * 0.5f);
}

std::optional<OverviewView> overview_view(const world::Position& region_corner, double dx, double dy, double dz,
                                          double aspect, float fov_degrees) noexcept {
    // Brings the width to the scale of the vertical field of view: at an aspect of 0.5625 a width
    // of 160 needs as much view as a depth of 90.
    const double wide = aspect * dx;
    // A NaN in the comparison keeps the width term.
    const double span = dz > wide ? dz : wide;
    // Half the span would just fill the view; 0.55 leaves a tenth to spare. At 90 degrees a span
    // of 100 gives a distance of 55, which is measured from the region's top and not its floor.
    const double r = span * 0.55 / std::tan(static_cast<double>(fov_degrees * kRadiansPerDegree * 0.5f));
    const auto eye = region_corner.translate({0.5 * dx, dy + r, 0.5 * dz});
    if (!eye) return std::nullopt;
    // No corner of the region lies farther from the point below the eye on its top than the
    // diagonal, so diagonal plus height reaches all of it.
    return OverviewView{*eye, static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) + r)};
}

std::optional<OverviewView> region_overview(const world::World& world, const world::TerrainBox& region,
                                            double aspect, float fov_degrees) noexcept {
    const world::TerrainCell& extent = world.extents();
    world::Cell3 corner{};
    std::array<double, 3> size{};
    for (int a = 0; a < 3; ++a) {
        // Tested on each axis before the corner is added up, since the addition below relies on
        // it.
        if (region.min[a] >= extent[a]) return std::nullopt;
        // Below the extent, so the sum stays inside the world's bounds.
        corner[a] = static_cast<std::int64_t>(static_cast<std::uint64_t>(world.bounds.min[a]) + region.min[a]);
        size[a] = static_cast<double>(region.max[a]) - static_cast<double>(region.min[a]);
    }
    return overview_view(world::Position{corner, {}}, size[0], size[1], size[2], aspect, fov_degrees);
}

std::pair<float, float> sight_sway_offsets(float aim_progress, const sim::PlayerBody* own_body,
                                           const defs::WeaponDef* weapon, float rest) noexcept {
    if (aim_progress == 0.0f || own_body == nullptr || weapon == nullptr || !weapon->firearm) return {0.0f, 0.0f};
    return sim::weapon_sway_offset(*own_body, aim_progress, rest, weapon->firearm->sway);
}

float view_aim_probe(const world::World* world, const sim::PlayerBody& body, const defs::WeaponDef* weapon,
                     LookAngles view, float aim_progress) noexcept {
    if (world == nullptr || weapon == nullptr || !weapon->firearm) return 0.0f;
    return sim::rest_factor(*world, body, view.yaw, view.pitch, aim_progress, *weapon->firearm);
}

LookAngles aimed_angles(LookAngles interpolated, std::pair<float, float> sway) noexcept {
    // The interpolated yaw may already lie past pi, and sway can push either angle over its limit.
    return {wrap_yaw(interpolated.yaw + sway.first), clamp_pitch(interpolated.pitch + sway.second)};
}

}  // namespace tovek::client
