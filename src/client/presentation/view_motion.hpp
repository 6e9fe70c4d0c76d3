#pragma once
// The first-person view's own motion, advanced once per tick: an upward
// kick and a landing dip that decay, a view offset with a half-life, the
// walk bob, and the sprint and aim progress with their previous-tick values
// for interpolation. Time dropped instead of ticked decays them at once.

#include <array>
#include <cstdint>

namespace tovek::client {

struct ViewMotion {
    float kick = 0.0f;
    float landing_dip = 0.0f;
    std::array<float, 2> view_offset{};  // yaw, pitch
    std::uint16_t offset_half_life_ms = 0;
    float bob_phase = 0.0f;   // [0, 2 pi)
    float bob_weight = 0.0f;  // [0, 1]
    std::array<float, 2> bob_offset{};
    float sprint_progress = 0.0f;
    float sprint_previous = 0.0f;
    float aim_progress = 0.0f;
    float aim_previous = 0.0f;

    // The per-tick decay of kick, dip and view offset.
    void decay_tick() noexcept;
    // A hard landing dips the camera: the body is grounded after the tick
    // but was not before, falling faster than 3 cells per second.
    void land(bool grounded_before, bool grounded_after, float vertical_speed_before) noexcept;
    // The walk bob while grounded, moving and alive; it fades otherwise.
    void bob(bool grounded, float horizontal_speed, bool alive) noexcept;
    // Copies both progress values to their previous-tick values and moves
    // sprint progress by at most 0.12 towards the sprint state.
    void step_sprint(bool sprinting) noexcept;
    // Moves aim progress towards its target at a weapon's aim time.
    void step_aim(bool aiming, float aim_time_ms) noexcept;
    // Time dropped instead of ticked, in seconds.
    void decay_dropped(double seconds) noexcept;
    // How far the eye is raised in cells: the walk bob at its phase and
    // weight, less while aiming and none with the setting off, less the
    // landing dip, which the eye takes with the bob off too.
    float eye_lift(bool bob_on) const noexcept;
};

}  // namespace tovek::client
