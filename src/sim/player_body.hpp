#pragma once
// The simulated body of a player and the world queries asked about it: its
// boxes and eye, whether its box is clear, whether it stands on something,
// whether the world around it is resolved, whether it swims, and what the
// ground under its feet is made of.
//
// A cell is blocked for a body when it lies outside the world, holds a
// voxel with a nonzero value or material, or its terrain is not known yet.

#include <array>
#include <optional>

#include "defs/body.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct PlayerBody {
    world::Position position;          // the feet: centre of the box's bottom face
    std::array<float, 2> sway{};       // each in [-1, 1]
    std::array<float, 3> velocity{};   // cells per second
    float step_offset = 0.0f;          // in [-1, 1]
    float stride_phase = 0.0f;         // in [0, 2 pi)
    float idle_phase = 0.0f;           // in [0, 2 pi)
    float steady_time = 0.0f;          // in [0, 60]
    bool grounded = false;
    bool crouched = false;
    bool sprinting = false;
    bool swimming = false;

    friend bool operator==(const PlayerBody&, const PlayerBody&) = default;
};

inline constexpr float kBodyHalfWidth = 0.45f;
inline constexpr float kCrouchedHeight = 1.8f;
inline constexpr float kStandingHeight = 2.7f;
inline constexpr float kCrouchedEye = 1.35f;
inline constexpr float kStandingEye = 2.25f;
inline constexpr float kSwimProbeHeight = 1.485f;
inline constexpr float kCrouchedSwimProbeHeight = 0.99f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

inline float body_height(bool crouched) noexcept { return crouched ? kCrouchedHeight : kStandingHeight; }
inline float eye_height(bool crouched) noexcept { return crouched ? kCrouchedEye : kStandingEye; }

// Lower and upper corner of a box given as offsets from a position.
struct BoxCorners {
    world::Position lower;
    world::Position upper;
};

// The eye, lowered after a step up and raised after a step down. The body
// must have passed body_state_valid.
world::Position player_eye(const PlayerBody& body) noexcept;
bool eye_under_water(const PlayerBody& body, const world::World& world) noexcept;
bool swimming_at(const world::World& world, const PlayerBody& body, const defs::Movement& movement) noexcept;
// Whether the water surface of the point's column lies above the point.
bool point_under_water(const world::World& world, const world::Position& base, float height) noexcept;

std::optional<BoxCorners> body_box_corners(const world::Position& position, bool crouched) noexcept;
std::optional<BoxCorners> scan_box_corners(const world::Position& position, bool crouched) noexcept;
std::optional<world::Position> with_body_margin(const std::optional<world::Position>& position) noexcept;

// The scan box at a position touches a blocked cell (or cannot be formed).
bool box_blocked_at(const world::World& world, const world::Position& position, bool crouched) noexcept;
bool body_box_blocked(const world::World& world, const PlayerBody& body) noexcept;
bool body_inside_open_space(const world::World& world, const PlayerBody& body) noexcept;
bool supported_below(const world::World& world, const PlayerBody& body) noexcept;
bool supported_at(const world::World& world, const world::Position& position) noexcept;
float footing_factor(const world::World& world, const world::Position& position) noexcept;
// True (blocked) when some sample on the way up from base is blocked.
bool clear_along_rise(const world::World& world, const PlayerBody& body, const world::Position& base, float rise,
                      std::uint32_t n) noexcept;

}  // namespace tovek::sim
