// Bounds of the shooting records, and the bullet flight model they use to
// prove that a shot lands within a 16-bit count of ticks.

#include <cmath>

#include "defs/bounds_rules.hpp"
#include "defs/weapon.hpp"
#include "defs/weapon_combat.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

bool is_firearm_mechanism(WeaponMechanism m) noexcept {
    return m == WeaponMechanism::Hitscan || m == WeaponMechanism::Ballistic;
}

// Infinity and NaN are both refused.
bool finite_nonnegative_f64(double v) noexcept { return std::isfinite(v) && v >= 0; }

}  // namespace

// Because the end state has the same form as the start state, calls can be chained: advancing by
// 10 and then 20 at one drag matches advancing by 30, apart from rounding.
bool DragFlight::advance(double distance, double drag) noexcept {
    const double k = drag;
    const double s = slowness;
    if (!finite_nonnegative_f64(distance) || !finite_nonnegative_f64(k)) return false;
    // A default DragFlight has slowness 0 and is refused; the caller must first set it to one over
    // the speed.
    if (!(std::isfinite(s) && s > 0)) return false;
    if (!finite_nonnegative_f64(elapsed_time) || !finite_nonnegative_f64(slowness_squared) ||
        !finite_nonnegative_f64(drop_integral)) {
        return false;
    }
    const double x = distance;
    const double a = k * x;
    double r1;  // (e^a - 1) / a
    double r2;  // (e^2a - 1) / 2a
    double h;   // (e^2a - 1 - 2a) / 4a^2
    // Near zero the closed forms divide tiny differences, and at zero they become 0/0. The series
    // covers that case: with no drag r1 and r2 are 1 and h is 0.5, which is plain uniform motion.
    if (a < 0.0001) {
        // The first terms of the closed forms, summed in this order so that
        // every reader of a mod's weapon gets the same bits.
        const double a2 = a * a;
        const double a3 = a2 * a;
        r1 = (a2 / 6 + (1 + 0.5 * a)) + a3 / 24;
        r2 = ((a + 1) + 0.6666666666666666 * a2) + a3 / 3;
        h = a3 / 15 + ((a / 3 + 0.5) + a2 / 6);
    } else {
        const double e1 = std::expm1(a);
        const double e2 = std::expm1(2 * a);
        r1 = e1 / a;
        r2 = e2 / (2 * a);
        // e2 already has the 1 taken off by expm1, so just 2a remains to subtract.
        h = (e2 - 2 * a) / ((4 * a) * a);
    }
    // The result is built apart and copied over at the end, so an overflow leaves the flight as it
    // was.
    DragFlight next;
    next.slowness = s * std::exp(a);
    next.elapsed_time = elapsed_time + s * x * r1;
    next.slowness_squared = slowness_squared + s * s * x * r2;
    // This needs the slowness_squared from before the step: it is the slope already gathered,
    // carried over the whole distance.
    next.drop_integral = drop_integral + slowness_squared * x + s * s * x * x * h;
    if (!std::isfinite(next.slowness) || !std::isfinite(next.elapsed_time) ||
        !std::isfinite(next.slowness_squared) || !std::isfinite(next.drop_integral)) {
        return false;
    }
    *this = next;
    return true;
}

bool Ballistics::is_valid(std::uint16_t range, bool ballistic_mechanism) const noexcept {
    // Falloff cannot start beyond the weapon's range. Rewind may reach 30 ticks, but a ballistic
    // mechanism must have 0.
    return in(spread, 0, 0.5f) && in(hip_spread, 0, 0.5f) && in(moving_spread, 0, 0.5f) &&
           in(airborne_spread, 0, 0.5f) && in(aimed_spread, 0, 1) && in(falloff_start, 0, range) &&
           in(minimum_damage, 0, 1) && rewind_ticks <= 30 && !(ballistic_mechanism && rewind_ticks != 0);
}

bool HitDamage::is_valid(WeaponMechanism mechanism) const noexcept {
    return (is_firearm_mechanism(mechanism) || mechanism == WeaponMechanism::Melee) && in(head, 0, 3) &&
           in(arms, 0, 3) && in(legs, 0, 3) && in(feet, 0, 3);
}

bool WeaponHandling::is_valid(const WeaponDef& weapon) const noexcept {
    const bool recoil_ok = in(recoil.pitch, 0, 15) && in(recoil.yaw, 0, 10) && in(recoil.retained, 0, 1) &&
                           ticks_in(recoil.recovery_ms, 20, 1000) && in(recoil.moving_scale, 0, 4) &&
                           in(recoil.airborne_scale, 0, 4) && in(recoil.aimed_scale, 0, 1) &&
                           in(recoil.crouched_scale, 0, 1);
    const bool bloom_ok = in(bloom.per_shot, 0, 0.5f) && in(bloom.maximum, 0, 0.5f) &&
                          in(bloom.recovery_per_second, 0.001f, 2) && bloom.delay_ticks <= 3600;
    // A launcher qualifies by itself; a hitscan or ballistic weapon also needs its ballistics
    // record.
    const bool carrier_ok =
        weapon.launcher.has_value() || (is_firearm_mechanism(weapon.mechanism) && weapon.ballistics.has_value());
    return recoil_ok && bloom_ok && in(crouched_spread, 0, 1) && carrier_ok;
}

bool FirearmDef::is_valid(WeaponMechanism mechanism) const noexcept {
    return is_firearm_mechanism(mechanism) && muzzle_within(muzzle) && muzzle_within(aimed_muzzle) &&
           in(support_depth, 0, 0.5f) && in(rested_spread, 0, 1) && in(rested_recoil, 0, 1) &&
           in(sway.angle[0], 0, 0.03f) && in(sway.angle[1], 0, 0.03f) && in(sway.exertion_scale, 1, 8) &&
           in(sway.recovery_seconds, 0.1f, 30) && in(sway.crouched_scale, 0, 1) && in(sway.rested_scale, 0, 1);
}

bool BulletFlight::is_valid(std::uint16_t range) const noexcept {
    if (!in(speed, 32, 4096) || !in(gravity, 0, 128) || !in(water_drag, 0, 64) || range < 1 ||
        !finite_nonnegative(air_drag)) {
        return false;
    }
    // The speed was bounded to at least 32 above, so this division is sound.
    const DragFlight start{1.0 / static_cast<double>(speed), 0, 0, 0};
    double t;
    if (penetration) {
        if (!(positive_finite(penetration->stop_speed) && penetration->stop_speed <= speed)) return false;
        // Takes the whole range at the stop speed, the slowest case: range 512 at stop speed 32
        // gives 16 seconds, or 961 ticks below. At 0.25 it gives 122881 ticks and is refused.
        t = static_cast<double>(range) / static_cast<double>(penetration->stop_speed);
    } else {
        DragFlight over_range = start;
        if (!over_range.advance(range, air_drag)) return false;
        t = over_range.elapsed_time;
    }
    // Part ticks round up and one more is added: 0.5 seconds becomes 30, then 31.
    const double ticks = std::ceil(t * 60) + 1;
    if (!(std::isfinite(ticks) && ticks >= 1 && ticks <= 65535)) return false;
    if (!positive_finite(zero_range)) return false;
    DragFlight to_zero = start;
    if (!to_zero.advance(zero_range, air_drag)) return false;
    // The drop at the zero range divided by that range is a slope. With speed 100, gravity 10, no
    // drag and a zero range of 100, the integral is 0.5, the drop 5 and the slope 0.05. It must
    // fit a float.
    const double drop = static_cast<double>(gravity) * to_zero.drop_integral / static_cast<double>(zero_range);
    if (!(std::isfinite(drop) && drop <= 3.4028235e38)) return false;
    if (!in(near_pass, 0, 8) || !in(zero_range, 1, 512)) return false;
    if (penetration && !(positive_finite(penetration->depth) && positive_finite(penetration->stop_speed) &&
                         penetration->stop_speed <= speed)) {
        return false;
    }
    return true;
}

bool BallisticShotDef::is_valid() const noexcept {
    if (damage > 1000 || !ticks_in(range, 1, 512) || !ticks_in(pellets, 1, 16)) return false;
    // The range is checked before this because the flight's tick count is computed from it.
    if (!flight.is_valid(range)) return false;
    // A placed gun's shot follows the ballistic rules: no rewind.
    if (ballistics && !ballistics->is_valid(range, true)) return false;
    // The mechanism passed here is one HitDamage accepts, so only the four factors decide.
    if (hit_damage && !hit_damage->is_valid(WeaponMechanism::Ballistic)) return false;
    return terrain_recovery_ticks <= 3600;
}

}  // namespace tovek::defs
