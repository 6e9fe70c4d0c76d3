// Bounds of the player-body records: movement, hit boxes and navigation.

#include <cmath>

#include "defs/body.hpp"
#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/utf8.hpp"

namespace tovek::defs {

using namespace bounds;

// A default-constructed Movement fails here, because ground_acceleration, gravity and others start
// at 0 but must be at least 1.
bool Movement::is_valid() const noexcept {
    // Zero passes on its own. Any other value must give a tick count, at 60 a second and rounded
    // up, that fits 32 bits: 0.01 seconds gives 0.6, so 1 tick. The product is taken in double
    // because a float cannot hold 4294967295 exactly.
    const bool air_ok = air_seconds == 0.0f ||
                        (positive_finite(air_seconds) && std::ceil(static_cast<double>(air_seconds) * 60.0) <= 4294967295.0);
    return in(walk_speed, 0, 20) && in(crouch_speed, 0, 20) && in(sprint_speed, 0, 20) && in(step_height, 0, 1) &&
           in(step_smoothing, 0, 0.5f) && in(ground_acceleration, 1, 200) && in(ground_braking, 1, 200) &&
           in(air_acceleration, 0, 50) && in(gravity, 1, 60) && in(jump_speed, 0, 20) && in(terminal_speed, 1, 30) &&
           in(safe_fall_speed, 0, 30) && in(fall_damage_scale, 0, 100) && in(fall_damage_exponent, 1, 4) &&
           in(wade_speed_scale, 0, 1) && in(water_fall_drag, 0, 64) && in(swim_speed, 0, 20) &&
           in(swim_acceleration, 1, 200) && in(water_buoyancy, 0, 4) && air_ok && in(air_recovery, 0, 200) &&
           in(drowning_damage, 0, 255) && in(air_drag, 0, 32) && in(air_shelter, 0.001f, 65535);
}

namespace {

bool hit_box_within(const HitBox& b) noexcept {
    for (int axis = 0; axis < 3; ++axis) {
        // The whole condition is negated so that a NaN corner fails. The strict comparison also
        // refuses a flat box, such as one from 0.5 to 0.5 on an axis.
        if (!(b.min[axis] < b.max[axis] && std::fabs(b.min[axis]) <= 2 && std::fabs(b.max[axis]) <= 2)) return false;
    }
    return true;
}

// 1 to 24 bytes without control characters.
bool is_short_label(std::string_view text) noexcept {
    if (text.empty() || text.size() > 24) return false;
    // The limit counts bytes but the test reads whole code points: twelve two-byte letters fill a
    // label.
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode(text, at);
        if (is_control_character(d.cp)) return false;
        at += d.size;
    }
    return true;
}

}  // namespace

bool HumanoidDef::is_valid() const noexcept {
    const HitBox* boxes[] = {&head, &torso[0], &torso[1], &arms[0], &arms[1], &legs[0], &legs[1]};
    for (const HitBox* b : boxes) {
        if (!hit_box_within(*b)) return false;
    }
    for (int i = 0; i < 2; ++i) {
        // Axis 1 is the height, and index i pairs a foot with the legs of the same stance. Legs
        // 0.5 high accept a foot of 0.4 but refuse one of 0.5.
        const float leg_height = legs[i].max[1] - legs[i].min[1];
        if (!in(foot_height[i], 0.05f, 0.6f) || !(foot_height[i] < leg_height)) return false;
    }
    return true;
}

bool Navigation::is_valid() const noexcept {
    // 3600 ticks are 60 seconds; zero is accepted for both timings.
    return in(range, 1, 256) && in(sight_angle, 10, 360) && hold_ticks <= 3600 && fade_ticks <= 3600 &&
           is_short_label(anchor_label) && is_short_label(marker_label);
}

}  // namespace tovek::defs
