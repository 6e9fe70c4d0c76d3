/*
 * Checks content definitions against fixed numeric ranges and name formats, answering only true or
 * false. jetpack_def_valid builds on the others: it checks the action handle, then its own
 * numbers, and leaves the mount to held_valid. Most tests are written as a negated acceptance, so
 * that a NaN, which fails every ordered comparison, is rejected.
 */
#include "sim/definition_checks.hpp"

#include <cmath>

#include "defs/identifiers.hpp"

namespace tovek::sim {
namespace {

// Inclusive; NaN is in no range.
bool in(float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }

bool vector_within(const defs::Vector& v, float bound) noexcept {
    for (float c : v) {
        if (!std::isfinite(c) || !(std::fabs(c) <= bound)) return false;
    }
    return true;
}

constexpr float kSpeedBound = 341.01935f;

}  // namespace

bool movement_valid(const defs::Movement& m) noexcept {
    if (!(in(m.walk_speed, 0, 20) && in(m.crouch_speed, 0, 20) && in(m.sprint_speed, 0, 20))) return false;
    if (!(in(m.step_height, 0, 1) && in(m.step_smoothing, 0, 0.5f))) return false;
    if (!(in(m.ground_acceleration, 1, 200) && in(m.ground_braking, 1, 200) && in(m.air_acceleration, 0, 50)))
        return false;
    if (!(in(m.gravity, 1, 60) && in(m.jump_speed, 0, 20) && in(m.terminal_speed, 1, 30))) return false;
    if (!(in(m.safe_fall_speed, 0, 30) && in(m.fall_damage_scale, 0, 100) && in(m.fall_damage_exponent, 1, 4)))
        return false;
    if (!(in(m.wade_speed_scale, 0, 1) && in(m.water_fall_drag, 0, 64) && in(m.swim_speed, 0, 20))) return false;
    if (!(in(m.swim_acceleration, 1, 200) && in(m.water_buoyancy, 0, 4))) return false;
    if (!(std::isfinite(m.air_seconds) && m.air_seconds >= 0.0f)) return false;
    // The air supply, rounded up to ticks at 60 per second, must fit an unsigned 32-bit count:
    // 10.01 s becomes 601 ticks. The multiplication is in double because a float cannot represent
    // that limit exactly.
    if (!(std::ceil(static_cast<double>(m.air_seconds) * 60.0) <= 4294967295.0)) return false;
    if (!(in(m.air_recovery, 0, 200) && in(m.drowning_damage, 0, 255))) return false;
    return in(m.air_drag, 0, 32) && in(m.air_shelter, 0.001f, 65535);
}

bool held_valid(const defs::HeldDef& h) noexcept {
    return vector_within(h.offset, 2) && vector_within(h.pivot, 2) && in(h.scale, 0.125f, 4);
}

bool is_public_action_handle(std::string_view text) noexcept {
    constexpr std::string_view kPrefix = "mod.";
    // Text shorter than the prefix yields a shorter piece and fails here, which also makes the
    // next substr valid.
    if (text.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view rest = text.substr(kPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    // The search starts at the slash, so dots before it do not split the name. For "mod.a.b/c.d"
    // the parts passed on are "a.b/c" and "d".
    const auto dot = rest.find('.', slash);
    if (dot == std::string_view::npos) return false;
    return defs::is_valid_versioned_identity(rest.substr(0, dot)) &&
           defs::is_valid_content_id(rest.substr(dot + 1));
}

bool jetpack_def_valid(const defs::JetpackDef& d) noexcept {
    if (!is_public_action_handle(d.action)) return false;
    if (!(std::isfinite(d.acceleration) && d.acceleration > 0.0f)) return false;
    // This bounds the speed gained in one tick, not the acceleration itself.
    if (!(static_cast<double>(d.acceleration) / 60.0 <= static_cast<double>(kSpeedBound))) return false;
    if (!(std::isfinite(d.max_rise_speed) && d.max_rise_speed > 0.0f && d.max_rise_speed <= kSpeedBound))
        return false;
    if (d.fuel_ticks == 0) return false;
    return held_valid(d.mount);
}

}  // namespace tovek::sim
