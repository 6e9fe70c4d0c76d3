// Bounds of what a weapon releases or sets down, and of the utilities. Many
// of these records also constrain the weapon that carries them: the stock
// and actions a placed thing needs, and the sub-records it excludes.

#include <cmath>

#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/weapon.hpp"
#include "defs/weapon_body.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

// (0, 512] and at least one thousandth.
bool reach_within(float reach) noexcept { return in_open_low(reach, 0, 512) && thousandths(reach); }

// The stock every placed or fired projectile carrier shares: fired by the
// primary action, a magazine, a reserve given as 0, no reload, single shots.
bool finite_projectile_stock(const WeaponDef& w, WeaponAction secondary) noexcept {
    // The reserve is compared with an engaged optional, so an absent reserve fails just as a
    // reserve of 5 does. A remotely set off charge passes Detonate as the secondary action; the
    // other callers pass None.
    return w.mechanism == WeaponMechanism::Projectile && w.primary == WeaponAction::Fire &&
           w.secondary == secondary && w.magazine >= 1 && w.reserve == std::optional<std::uint16_t>(0) &&
           w.reload == 0 && !w.automatic;
}

// |c| < 2^63 for every component.
bool below_two_63(const Vector& v) noexcept {
    for (float c : v) {
        // 2^63 is a power of two and so exact as a float; the strict comparison refuses it and
        // takes the next float below.
        if (!(std::isfinite(c) && std::fabs(c) < 9223372036854775808.0f)) return false;
    }
    return true;
}

// Absent passes, 0 does not, so 0 cannot stand in for having no lifetime.
bool lifetime_ok(const std::optional<std::uint32_t>& ticks) noexcept { return !ticks || *ticks >= 1; }

}  // namespace

bool ProjectileMotion::is_valid() const noexcept {
    return in(radius, 0.02f, 0.5f) && in(gravity, 0, 60) && in(terminal_speed, 1, 100) && in(restitution, 0, 0.9f) &&
           in(friction, 0, 1) && in(rest_speed, 0, 4) && in(upward_speed, 0, 20) && in(velocity_inheritance, 0, 1) &&
           in(water_drag, 0, 32) && in(water_buoyancy, 0, 4) && in(air_drag, 0, 32) && in(air_shelter, 0.001f, 65535);
}

// Both launch speeds are compared with exactly zero, so an upward_speed of 0.001 already
// disqualifies the motion. Mines, emplacements, medical supplies and recon stations depend on this
// test.
bool ProjectileMotion::is_placed() const noexcept {
    return is_valid() && upward_speed == 0.0f && velocity_inheritance == 0.0f;
}

bool ThrowingDef::is_valid(WeaponMechanism mechanism) const noexcept {
    // Equal speeds are allowed and the minimum may be 0, but the maximum may not: 0 to 64 passes,
    // 0 to 0 and 10 to 8 fail.
    return mechanism == WeaponMechanism::Projectile && ticks_in(fuse_ticks, 1, 3600) && in(minimum_speed, 0, 64) &&
           maximum_speed > 0 && maximum_speed >= minimum_speed && maximum_speed <= 64 &&
           (!terrain_adhesion || is_valid_content_id(terrain_adhesion->attached_model));
}

bool LauncherDef::is_valid(const WeaponDef& w) const noexcept {
    // Reload must be at least 1 here, where finite_projectile_stock demands 0, so no weapon
    // satisfies both this record and a surface charge, mine or emplacement.
    return in_open_low(speed, 0, 64) && thousandths(speed) && ticks_in(fuse_ticks, 1, 3600) &&
           muzzle_within(muzzle) && muzzle_within(aimed_muzzle) && is_valid_content_id(projectile_model) &&
           w.mechanism == WeaponMechanism::Projectile && w.primary == WeaponAction::Fire &&
           w.secondary == WeaponAction::None && w.magazine >= 1 && w.reload >= 1 && !w.throwing && !w.firearm &&
           !w.flight && !w.ballistics && !w.magazine_reload && !w.emplacement;
}

bool SurfaceChargeDef::is_valid(const WeaponDef& w) const noexcept {
    const auto* remote = std::get_if<RemoteActivation>(&activation);
    if (remote) {
        // Arming has to end before the lifetime does: a lifetime of 60 ticks allows 59 for arming
        // but not 60.
        if (!(remote->lifetime_ticks >= 1 && remote->arming_ticks < remote->lifetime_ticks)) return false;
    } else if (!ticks_in(std::get<TimedActivation>(activation).fuse_ticks, 1, 3600)) {
        return false;
    }
    return reach_within(reach) && terrain_radius <= 4 && terrain_recovery_ticks <= 3600 &&
           is_valid_content_id(projectile_model) &&
           finite_projectile_stock(w, remote ? WeaponAction::Detonate : WeaponAction::None) && !w.throwing &&
           !w.launcher && !w.smoke && !w.treatment && !w.firearm && !w.flight && !w.ballistics && !w.handling &&
           !w.hit_damage && !w.magazine_reload && !w.emplacement;
}

bool MineDef::is_valid(const WeaponDef& w) const noexcept {
    // This comes first because the radius is read through w.projectile below.
    if (!w.projectile || !w.projectile->is_placed()) return false;
    // The pressure height may not exceed the body's diameter: a radius of 0.25 allows up to 0.5.
    return positive_finite(pressure_height) && thousandths(pressure_height) &&
           pressure_height <= 2 * w.projectile->radius && reach_within(reach) && hit_points >= 1 &&
           lifetime_ok(lifetime_ticks) && terrain_radius <= 4 && terrain_recovery_ticks <= 3600 &&
           is_valid_content_id(placed_model) && finite_projectile_stock(w, WeaponAction::None) && !w.throwing &&
           !w.launcher && !w.surface_charge && !w.smoke && !w.treatment && !w.supply && !w.recon && !w.shield &&
           !w.jetpack && !w.firearm && !w.flight && !w.ballistics && !w.handling && !w.hit_damage &&
           !w.magazine_reload && !w.emplacement;
}

bool EmplacementDef::is_valid(const WeaponDef& w) const noexcept {
    if (!w.projectile || !w.projectile->is_placed()) return false;
    // Two values are tested after scaling because a positive float can still underflow: the
    // smallest subnormal divided by 60 rounds to 0, and a tiny sight_angle can lose its half-angle
    // in radians the same way. The gun's harm is described by shot, so the carrying weapon itself
    // must have damage 0 and one pellet.
    return reach_within(reach) && hit_points >= 1 && lifetime_ok(lifetime_ticks) && rounds >= 1 &&
           shot_interval_ticks >= 1 && positive_finite(turn_rate) && turn_rate / 60.0f > 0 &&
           in(pitch_limit, 0, kHalfPi) && in(aim_tolerance, 0, kPi) && positive_finite(detection_range) &&
           thousandths_f64(detection_range) && in_open_low(sight_angle, 0, 360) &&
           sight_angle * 0.017453292f * 0.5f > 0 && below_two_63(gun_offset) && below_two_63(muzzle) &&
           muzzle[2] > 0 && is_valid_content_id(placed_model) && is_valid_content_id(gun_model) && shot.is_valid() &&
           w.damage == 0 && w.pellets == 1 && finite_projectile_stock(w, WeaponAction::None) && !w.throwing &&
           !w.launcher && !w.surface_charge && !w.mine && !w.smoke && !w.blast_cover && !w.treatment && !w.supply &&
           !w.recon && !w.shield && !w.jetpack && !w.firearm && !w.flight && !w.ballistics && !w.handling &&
           !w.hit_damage && !w.magazine_reload;
}

bool SmokeDef::is_valid(WeaponMechanism mechanism, std::uint16_t weapon_damage) const noexcept {
    // Growth and fade must fit into the lifetime one after the other: 2 seconds and 3 seconds need
    // at least 5. A lifetime of 0.1 passes its own range but fails this sum.
    return mechanism == WeaponMechanism::Projectile && weapon_damage == 0 && in(radius, 1, 512) &&
           in(lifetime_seconds, 0.1f, 3600) && growth_seconds >= 0.1f && growth_seconds <= lifetime_seconds &&
           fade_seconds >= 0.1f && fade_seconds <= lifetime_seconds &&
           growth_seconds + fade_seconds <= lifetime_seconds && in(extinction, 0.01f, 32) && in(wind_response, 0, 1) &&
           in(wind_dissipation, 0, 1) && (!inhalation || positive_finite(inhalation->damage_per_second));
}

bool MedicalSupplyDef::is_valid() const noexcept {
    return reach_within(reach) && reach_within(use_radius) && health >= 1 && uses >= 1 && hit_points >= 1 &&
           use_interval_ticks >= 1 && lifetime_ok(lifetime_ticks) && is_valid_content_id(placed_model) &&
           motion.is_placed();
}

bool ShieldDef::is_valid() const noexcept {
    for (int axis = 0; axis < 3; ++axis) {
        // Inside this class bounds means the shield's own member, which hides the namespace of
        // that name.
        const float lo = bounds.min[axis];
        const float hi = bounds.max[axis];
        // Two finite corners can still lie too far apart: -3e38 and 3e38 are floats, but their
        // difference overflows to infinity. Equal corners fail as well.
        if (!finite(lo) || !finite(hi) || !(hi > lo) || !finite(hi - lo)) return false;
    }
    return true;
}

bool ReconStationDef::is_valid() const noexcept {
    return reach_within(reach) && positive_finite(scan_radius) && thousandths_f64(scan_radius) && hit_points >= 1 &&
           scan_interval_ticks >= 1 && lifetime_ticks >= 1 && ticks_in(report_lifetime_ticks, 1, 2147483647) &&
           is_valid_content_id(placed_model) && motion.is_placed();
}

namespace {

// "mod.", then a versioned identity up to the first dot after its slash,
// then a content-id name.
bool is_public_action_handle(std::string_view text) noexcept {
    constexpr std::string_view kPrefix = "mod.";
    if (!text.starts_with(kPrefix)) return false;
    const std::string_view rest = text.substr(kPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    // Searching from the slash keeps earlier dots in the identity: mod.a.b/c.d is cut into a.b/c
    // and d. A further dot would fall into the name.
    const std::size_t dot = rest.find('.', slash + 1);
    if (dot == std::string_view::npos) return false;
    return is_valid_versioned_identity(rest.substr(0, dot)) && is_valid_content_id(rest.substr(dot + 1));
}

}  // namespace

bool JetpackDef::is_valid() const noexcept {
    // Both limits are the same number, as 341.01935f rounds to the float whose exact value is
    // 341.01934814453125. Dividing in double keeps float rounding from pulling a quotient just
    // above the limit back onto it.
    return is_public_action_handle(action) && positive_finite(acceleration) &&
           static_cast<double>(acceleration) / 60.0 <= 341.01934814453125 && positive_finite(max_rise_speed) &&
           max_rise_speed <= 341.01935f && fuel_ticks >= 1 && mount.is_valid();
}

}  // namespace tovek::defs
