// Bounds of tornado and coastal wave profiles.

#include <cmath>
#include <limits>

#include "defs/bounds_rules.hpp"
#include "defs/hazards.hpp"
#include "defs/identifiers.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

// The lower limit is above zero, so a size or speed of 0 is refused.
bool size_ok(float v) noexcept { return in(v, 0.001f, 65791); }

constexpr std::uint64_t kLongTicks = 1073741822;   // the longest hold of a weather timer
// One below the largest signed 32-bit value. It is 64 bits wide so that sums of several timers can
// be compared with it without wrapping.
constexpr std::uint64_t kWaveTicks = 2147483646;

}  // namespace

float tornado_peak_wind(const TornadoProfile& p) noexcept {
    const double t = p.tangential;
    const double i = p.inflow;
    const double u = p.updraft;
    const double s = t * t + i * i;
    // A strong updraft is itself the peak. This also keeps the root below positive and catches all
    // zeros before they divide 0 by 0. At equality both formulas agree: 2s / sqrt(2s) is u.
    if (u * u >= 2 * s) return p.updraft;
    // With tangential 30, inflow 40 and no updraft, s is 2500 and the peak 5000 / 100 = 50,
    // returned as the next float above 50. An updraft of 80 takes the early return, since 6400
    // exceeds 5000.
    const float peak = static_cast<float>(2 * s / std::sqrt(4 * s - u * u));
    if (std::isnan(peak) || std::isinf(peak)) return peak;
    return std::nextafter(peak, std::numeric_limits<float>::infinity());
}

bool check_debris(const Debris& d) noexcept {
    // air_drag is tested with its low end open, so 0 is refused there, while water_drag may be 0.
    return in_open_low(d.air_drag, 0, 32) && in(d.gravity, 1, 60) && in(d.terminal_speed, 1, 100) &&
           in(d.restitution, 0, 0.9f) && in(d.friction, 0, 1) && in(d.water_drag, 0, 32) && in(d.water_buoyancy, 0, 4) &&
           in(d.impact_speed, 1, 100) && in(d.impact_damage, 0, 1);
}

bool check_tornado_profile(const TornadoProfile& p) noexcept {
    for (float v : {p.core_radius, p.radius, p.ceiling, p.top_radius, p.supercell_radius, p.supercell_height, p.speed, p.damage_speed,
                    p.particle_size, p.audio_range}) {
        if (!size_ok(v)) return false;
    }
    // Both inner radii must lie strictly inside the outer one, which leaves room for the sway test
    // below. The negated form also refuses NaN.
    if (!(p.core_radius < p.radius) || !(p.radius > p.top_radius)) return false;
    if (!in(p.taper, 0.1f, 4)) return false;
    // Sway may use the gap to the wider inner radius: with radius 40, core 10 and top 25 it can
    // reach 15.
    if (!(p.sway >= 0 && p.sway <= p.radius - std::max(p.core_radius, p.top_radius))) return false;
    if (!in(p.strength[0], 0.1f, 1) || !(p.strength[0] <= p.strength[1]) || !(p.strength[1] <= 1)) return false;
    if (!in(p.pulse_seconds, 1, 3600)) return false;
    if (!(p.top_radius < p.supercell_radius)) return false;
    if (p.debris && !check_debris(*p.debris)) return false;
    if (!in(p.cloud_darkness, 0, 1)) return false;
    for (float v : {p.tilt, p.tangential, p.inflow, p.updraft, p.player_damage, p.terrain_damage}) {
        if (!finite_nonnegative(v)) return false;
    }
    if (!(p.radius >= p.tilt)) return false;
    const float peak = tornado_peak_wind(p);
    // A NaN or infinite peak fails the cap comparison too, so tornado_peak_wind can return it
    // unchanged.
    if (!size_ok(peak) || !(peak <= 181.0193328857422f)) return false;
    // The cast widens the sum to 64 bits. In 32 bits, 4294967295 + 1 would wrap to 0 and pass.
    if (p.grow_seconds == 0 || p.decay_seconds == 0 ||
        static_cast<std::uint64_t>(p.grow_seconds) + p.decay_seconds >= kLongTicks + 1) {
        return false;
    }
    if (!(p.terrain_damage <= 63) || !(p.player_damage <= 65535)) return false;
    if (p.interval_seconds.min < 1 || p.interval_seconds.min > p.interval_seconds.max ||
        p.interval_seconds.max >= kLongTicks + 1) {
        return false;
    }
    return in(p.storm_minimum, 0, 1) && in(p.audio_gain, 0, 1) && is_concrete_role(p.supercell_role) &&
           is_concrete_role(p.cloud_role) && is_concrete_role(p.dust_role) && is_concrete_role(p.audio_role);
}

namespace {

bool surge_ok(const SurgeWave& w) noexcept {
    // Widening the first term makes the whole sum 64-bit. The hold may be 0; rise and fall need at
    // least one tick.
    const std::uint64_t total = std::uint64_t{w.rise_seconds} + w.hold_seconds + w.fall_seconds;
    return positive_finite(w.crest) && w.crest < 65535 && in(w.storm_minimum, 0, 1) && w.rise_seconds >= 1 &&
           w.fall_seconds >= 1 && total <= kWaveTicks;
}

bool tsunami_ok(const TsunamiWave& w) noexcept {
    if (w.pulses.empty()) return false;
    std::uint64_t previous_end = 0;
    for (std::size_t i = 0; i < w.pulses.size(); ++i) {
        const Pulse& p = w.pulses[i];
        // Onsets count from one common start, not from the previous pulse, so this end compares
        // directly with the next onset.
        const std::uint64_t end = std::uint64_t{p.onset_seconds} + p.rise_seconds + p.hold_seconds + p.fall_seconds;
        if (p.rise_seconds < 1 || p.fall_seconds < 1 || end > kWaveTicks) return false;
        // An offset may be negative, but not 0.
        if (!(finite(p.offset) && p.offset != 0 && std::fabs(p.offset) < 65535)) return false;
        // Pulses must be in time order without overlap, though they may touch: one with onset 0,
        // rise 10, hold 5 and fall 10 ends at 25, so the next may start at 25 but not at 24.
        if (i > 0 && p.onset_seconds < previous_end) return false;
        previous_end = end;
    }
    return true;
}

}  // namespace

bool check_coastal_profile(const CoastalProfile& c) noexcept {
    if (!is_valid_content_id(c.coast)) return false;
    // Equal minimum and maximum are allowed and give a fixed interval; a minimum of 0 is refused.
    if (c.interval_seconds.min < 1 || c.interval_seconds.min > c.interval_seconds.max ||
        c.interval_seconds.max >= 2147483647u) {
        return false;
    }
    if (c.cancel_seconds < 1 || c.cancel_seconds > kWaveTicks) return false;
    if (const auto* surge = std::get_if<SurgeWave>(&c.wave)) return surge_ok(*surge);
    return tsunami_ok(std::get<TsunamiWave>(c.wave));
}

}  // namespace tovek::defs
