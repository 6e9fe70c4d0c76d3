// Bounds of tornado and coastal wave profiles.

#include <cmath>
#include <limits>

#include "defs/bounds_rules.hpp"
#include "defs/hazards.hpp"
#include "defs/identifiers.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

bool size_ok(float v) noexcept { return in(v, 0.001f, 65791); }

constexpr std::uint64_t kLongTicks = 1073741822;   // the longest hold of a weather timer
constexpr std::uint64_t kWaveTicks = 2147483646;

}  // namespace

float TornadoProfile::peak_wind() const noexcept {
    const double t = tangential;
    const double i = inflow;
    const double u = updraft;
    const double s = t * t + i * i;
    if (u * u >= 2 * s) return updraft;
    const float peak = static_cast<float>(2 * s / std::sqrt(4 * s - u * u));
    if (std::isnan(peak) || std::isinf(peak)) return peak;
    return std::nextafter(peak, std::numeric_limits<float>::infinity());
}

bool Debris::is_valid() const noexcept {
    return in_open_low(air_drag, 0, 32) && in(gravity, 1, 60) && in(terminal_speed, 1, 100) &&
           in(restitution, 0, 0.9f) && in(friction, 0, 1) && in(water_drag, 0, 32) && in(water_buoyancy, 0, 4) &&
           in(impact_speed, 1, 100) && in(impact_damage, 0, 1);
}

bool TornadoProfile::is_valid() const noexcept {
    for (float v : {core_radius, radius, ceiling, top_radius, supercell_radius, supercell_height, speed, damage_speed,
                    particle_size, audio_range}) {
        if (!size_ok(v)) return false;
    }
    if (!(core_radius < radius) || !(radius > top_radius)) return false;
    if (!in(taper, 0.1f, 4)) return false;
    if (!(sway >= 0 && sway <= radius - std::max(core_radius, top_radius))) return false;
    if (!in(strength[0], 0.1f, 1) || !(strength[0] <= strength[1]) || !(strength[1] <= 1)) return false;
    if (!in(pulse_seconds, 1, 3600)) return false;
    if (!(top_radius < supercell_radius)) return false;
    if (debris && !debris->is_valid()) return false;
    if (!in(cloud_darkness, 0, 1)) return false;
    for (float v : {tilt, tangential, inflow, updraft, player_damage, terrain_damage}) {
        if (!finite_nonnegative(v)) return false;
    }
    if (!(radius >= tilt)) return false;
    const float peak = peak_wind();
    if (!size_ok(peak) || !(peak <= 181.0193328857422f)) return false;
    if (grow_seconds == 0 || decay_seconds == 0 ||
        static_cast<std::uint64_t>(grow_seconds) + decay_seconds >= kLongTicks + 1) {
        return false;
    }
    if (!(terrain_damage <= 63) || !(player_damage <= 65535)) return false;
    if (interval_seconds.min < 1 || interval_seconds.min > interval_seconds.max ||
        interval_seconds.max >= kLongTicks + 1) {
        return false;
    }
    return in(storm_minimum, 0, 1) && in(audio_gain, 0, 1) && is_concrete_role(supercell_role) &&
           is_concrete_role(cloud_role) && is_concrete_role(dust_role) && is_concrete_role(audio_role);
}

namespace {

bool surge_ok(const SurgeWave& w) noexcept {
    const std::uint64_t total = std::uint64_t{w.rise_seconds} + w.hold_seconds + w.fall_seconds;
    return positive_finite(w.crest) && w.crest < 65535 && in(w.storm_minimum, 0, 1) && w.rise_seconds >= 1 &&
           w.fall_seconds >= 1 && total <= kWaveTicks;
}

bool tsunami_ok(const TsunamiWave& w) noexcept {
    if (w.pulses.empty()) return false;
    std::uint64_t previous_end = 0;
    for (std::size_t i = 0; i < w.pulses.size(); ++i) {
        const Pulse& p = w.pulses[i];
        const std::uint64_t end = std::uint64_t{p.onset_seconds} + p.rise_seconds + p.hold_seconds + p.fall_seconds;
        if (p.rise_seconds < 1 || p.fall_seconds < 1 || end > kWaveTicks) return false;
        if (!(finite(p.offset) && p.offset != 0 && std::fabs(p.offset) < 65535)) return false;
        if (i > 0 && p.onset_seconds < previous_end) return false;
        previous_end = end;
    }
    return true;
}

}  // namespace

bool CoastalProfile::is_valid() const noexcept {
    if (!is_valid_content_id(coast)) return false;
    if (interval_seconds.min < 1 || interval_seconds.min > interval_seconds.max ||
        interval_seconds.max >= 2147483647u) {
        return false;
    }
    if (cancel_seconds < 1 || cancel_seconds > kWaveTicks) return false;
    if (const auto* surge = std::get_if<SurgeWave>(&wave)) return surge_ok(*surge);
    return tsunami_ok(std::get<TsunamiWave>(wave));
}

}  // namespace tovek::defs
