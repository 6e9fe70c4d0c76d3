#pragma once
// The oriented boxes that projectiles and aim rays are tested against: eight
// boxes posed from the humanoid definition and a player's body and view, an
// optional shield placed where the held weapon sits, their bounding radii,
// and the ray and swept-cube tests themselves. Pure functions on fixed-size
// records.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "defs/body.hpp"
#include "defs/weapon.hpp"
#include "sim/player_body.hpp"
#include "sim/view_pose.hpp"
#include "world/position.hpp"

namespace tovek::sim {

// A body and its view angles, radians.
struct BodyPose {
    PlayerBody body;
    float yaw = 0.0f;
    float pitch = 0.0f;
};

enum class BodyPart : std::uint8_t { Head = 0, Torso = 1, Arm = 2, Leg = 3, Foot = 4, None = 255 };

struct PartBox {
    Vec3f min{};
    Vec3f max{};
    Vec3f origin{};  // relative to the model's cell
    Vec3f x_axis{};
    Vec3f y_axis{};
    Vec3f z_axis{};
    BodyPart part = BodyPart::None;
    friend bool operator==(const PartBox&, const PartBox&) = default;
};

// Head, torso, two arms, two legs, two feet, in this order.
struct HitModel {
    std::array<PartBox, 8> boxes{};
    world::Cell3 cell{};
    friend bool operator==(const HitModel&, const HitModel&) = default;
};

struct ShieldBox {
    world::Cell3 cell{};
    defs::HitBox bounds;
    Vec3f origin{};
    std::array<float, 9> axes{};     // x, y and z axis, scaled by the mount
    std::array<float, 9> inverse{};  // of the matrix whose rows are the axes, row-major
    friend bool operator==(const ShieldBox&, const ShieldBox&) = default;
};

// A part and the distance or fraction at which it is met; BodyPart::None
// when nothing is.
struct PartHit {
    BodyPart part = BodyPart::None;
    float at = 0.0f;
};

struct CubeHit {
    bool hit = false;
    float fraction = 0.0f;
};

HitModel pose_hit_model(const BodyPose& pose, const defs::HumanoidDef& humanoid) noexcept;
// How far from the body's position any point of the hit model pose_hit_model
// builds from `humanoid` may lie, for every finite yaw, pitch and sway, and
// standing or crouched. Not finite when a box is not.
double hit_model_reach(const defs::HumanoidDef& humanoid) noexcept;
std::optional<ShieldBox> pose_shield_box(const BodyPose& pose, const defs::WeaponDef& weapon) noexcept;

float part_box_radius(const world::Cell3& cell, const Vec3f& origin, const std::array<float, 9>& axes,
                      const defs::HitBox& bounds, const world::Position& position) noexcept;
float hit_model_radius(const HitModel& model, const world::Position& position) noexcept;
float shield_box_radius(const ShieldBox& shield, const world::Position& position) noexcept;

// Distances are in multiples of the direction vector; a contact exactly at
// the max distance is not a hit.
PartHit ray_hit_model(const world::Position& origin, const Vec3f& direction, const HitModel& model,
                      float max_distance) noexcept;
CubeHit sweep_cube_box(const world::Position& start, const Vec3f& displacement, float half_size,
                       const world::Cell3& cell, const Vec3f& origin, const std::array<float, 9>& axes,
                       const defs::HitBox& bounds) noexcept;
PartHit sweep_cube_hit_model(const world::Position& start, const Vec3f& displacement, float half_size,
                             const HitModel& model) noexcept;

// Bounds on the world axes, about one cell, of every box added, as the
// swept-cube test reads the boxes: a cube whose path stays clear of them on
// one axis meets none of those boxes. Bounds no box was added to (a box
// the test never meets adds nothing) are met by no path; default bounds
// know nothing and are met by every path.
class SweptBoxBounds {
public:
    SweptBoxBounds() = default;
    explicit SweptBoxBounds(const world::Cell3& cell) noexcept : cell_(cell), known_(true) {}
    void add_box(const world::Cell3& cell, const Vec3f& origin, const std::array<float, 9>& axes,
                 const defs::HitBox& bounds) noexcept;
    void add_model(const HitModel& model) noexcept;
    // False only when `sweep_cube_box` meets none of the boxes added.
    bool cube_path_may_meet(const world::Position& start, const Vec3f& displacement, float half_size) const noexcept;

private:
    world::Cell3 cell_{};
    world::Vec3d low_{};
    world::Vec3d high_{};
    bool known_ = false;
    bool any_ = false;
};
std::optional<world::Position> closest_point_on_segment(const world::Position& a, const world::Position& b,
                                                        const world::Position& p) noexcept;

}  // namespace tovek::sim
