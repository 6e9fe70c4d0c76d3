#pragma once
// The player's look angles and the view values derived from them: yaw kept
// in [-pi, pi), pitch in [-1.54, 1.54], the mouse-look gain that keeps a
// zoomed view turning as much per unit of screen as an unzoomed one, the
// zoom of an aimed weapon and the overview camera shown when there is
// nobody to view.

#include <array>
#include <optional>
#include <utility>

#include "defs/weapon.hpp"
#include "sim/player_body.hpp"
#include "world/world.hpp"
#include "world/position.hpp"

namespace tovek::client {

inline constexpr float kPitchLimit = 1.54f;
inline constexpr float kStartPitch = -0.08f;

struct LookAngles {
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const LookAngles&, const LookAngles&) = default;
};

// Into [-pi, pi).
float wrap_yaw(float v) noexcept;
float clamp_pitch(float v) noexcept;

// The forward unit vector of a yaw and pitch.
std::array<float, 3> forward_vector(float yaw, float pitch) noexcept;

// Radians of turn per mouse unit at a vertical field of view (degrees) and a
// zoom factor.
float mouse_look_gain(float fov_degrees, float zoom, float sensitivity) noexcept;
// Raw mouse motion turns the view; the caller has checked both components
// are finite.
LookAngles apply_mouse_look(LookAngles angles, double dx, double dy, float gain) noexcept;

// Angles between two replayed ticks; yaw takes the short way across +-pi.
LookAngles interpolate_angles(LookAngles previous, LookAngles current, float fraction) noexcept;

inline float interpolate_progress(float previous, float current, float fraction) noexcept {
    return previous + fraction * (current - previous);
}
// The field-of-view factor of an aimed weapon (1 without an aim record).
float view_zoom(std::optional<float> fov_scale, float aim_progress) noexcept;
// How much wider or narrower the held tool is drawn than the camera would
// draw it, so that it keeps the screen size its own field of view gives it
// whatever the camera's (`fov_degrees`, vertical, zoom included):
// tan(camera half angle) / tan(tool half angle). The tool's field of view
// blends by the aim progress from the view's (the camera's without one)
// to the sight's (the view's without one); 1 when it gives neither.
float view_model_fov_ratio(const defs::ViewDef& view, float fov_degrees, float aim_progress) noexcept;

// The sway of the own aimed firearm's sight, (yaw, pitch) in radians: none
// unless aiming (a nonzero aim progress) at the own body's view with a
// firearm, else the firearm's figure eight, steadier while the weapon rests
// on a surface (`rest` in [0, 1]).
std::pair<float, float> sight_sway_offsets(float aim_progress, const sim::PlayerBody* own_body,
                                           const defs::WeaponDef* weapon, float rest) noexcept;
// The rest weight of the aimed firearm on the world's surfaces; 0 without a
// world or firearm.
float view_aim_probe(const world::World* world, const sim::PlayerBody& body, const defs::WeaponDef* weapon,
                     LookAngles view, float aim_progress) noexcept;
// The view angles with the sway added: yaw wrapped, pitch clamped.
LookAngles aimed_angles(LookAngles interpolated, std::pair<float, float> sway) noexcept;

// The overview camera looks down, tipped a thousandth towards +z so that
// its up direction stays defined: the unit vector of (0, -1, 0.001).
inline constexpr std::array<float, 3> kOverviewForward{0.0f, -0.9999995f, 0.0009999996f};

// The frame's camera: the eye, the direction it looks in, the view angles
// with sway, the roll of the death camera, and whether the eye could be
// placed.
struct CameraView {
    world::Position eye;
    std::array<float, 3> forward{0.0f, 0.0f, 1.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    bool usable = true;
};

struct OverviewView {
    world::Position eye;
    float far_distance = 0.0f;
};
// The camera above the centre of a map region looking down: far enough up
// that the region fills the view at the window's aspect (height / width).
// None when the eye would leave the coordinate range.
std::optional<OverviewView> overview_view(const world::Position& region_corner, double dx, double dy, double dz,
                                          double aspect, float fov_degrees) noexcept;
// The overview of a map region given in cells from the world's lower
// corner (maximum exclusive): none when the region begins beyond the world
// on an axis, or as above.
std::optional<OverviewView> region_overview(const world::World& world, const world::TerrainBox& region,
                                            double aspect, float fov_degrees) noexcept;

}  // namespace tovek::client
