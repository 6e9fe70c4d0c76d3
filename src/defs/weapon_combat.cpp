/*
 * Turns the shooting records into canonical JSON, with one write overload for each record type.
 * Each overload opens a Fields on the shared writer, names its members in a fixed order and closes
 * with end. That order is part of the output, so moving a call changes the text of an otherwise
 * equal record. Plain members are written even when zero, while optional sub-records go through
 * unless_absent and appear only when present. Nothing is checked here; the is_valid methods do
 * that separately.
 */
#include "defs/weapon_combat.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

void write(Writer& w, const Ballistics& r) {
    Fields f(w);
    f.field("spread", r.spread)
        .field("hip_spread", r.hip_spread)
        .field("moving_spread", r.moving_spread)
        .field("airborne_spread", r.airborne_spread)
        .field("aimed_spread", r.aimed_spread)
        .field("falloff_start", r.falloff_start)
        .field("minimum_damage", r.minimum_damage)
        .field("rewind_ticks", r.rewind_ticks);
    f.end();
}

void write(Writer& w, const HitDamage& r) {
    // The table works because the members are all floats; a member of another type would need its
    // own field call. The array size must follow the rows, and the rows set the order of the
    // output.
    static constexpr std::array<FloatField<HitDamage>, 4> kFields{{
        {"head", &HitDamage::head},
        {"arms", &HitDamage::arms},
        {"legs", &HitDamage::legs},
        {"feet", &HitDamage::feet},
    }};
    Fields f(w);
    write_float_fields(f, r, kFields);
    f.end();
}

void write(Writer& w, const Recoil& r) {
    Fields f(w);
    // The integer recovery_ms sits between floats, so the chain is spelled out to hold its place.
    f.field("pitch", r.pitch)
        .field("yaw", r.yaw)
        .field("retained", r.retained)
        .field("recovery_ms", r.recovery_ms)
        .field("moving_scale", r.moving_scale)
        .field("airborne_scale", r.airborne_scale)
        .field("aimed_scale", r.aimed_scale)
        .field("crouched_scale", r.crouched_scale);
    f.end();
}

void write(Writer& w, const Bloom& r) {
    Fields f(w);
    f.field("per_shot", r.per_shot)
        .field("maximum", r.maximum)
        .field("recovery_per_second", r.recovery_per_second)
        .field("delay_ticks", r.delay_ticks);
    f.end();
}

void write(Writer& w, const WeaponHandling& r) {
    Fields f(w);
    f.field("recoil", r.recoil).field("bloom", r.bloom).field("crouched_spread", r.crouched_spread);
    f.end();
}

void write(Writer& w, const SwayDef& r) {
    Fields f(w);
    f.field("angle", r.angle)
        .field("exertion_scale", r.exertion_scale)
        .field("recovery_seconds", r.recovery_seconds)
        .field("crouched_scale", r.crouched_scale)
        .field("rested_scale", r.rested_scale);
    f.end();
}

void write(Writer& w, const FirearmDef& r) {
    Fields f(w);
    f.field("muzzle", r.muzzle)
        .field("aimed_muzzle", r.aimed_muzzle)
        .field("support_depth", r.support_depth)
        .field("rested_spread", r.rested_spread)
        .field("rested_recoil", r.rested_recoil)
        .field("sway", r.sway);
    f.end();
}

void write(Writer& w, const BulletPenetration& r) {
    Fields f(w);
    f.field("depth", r.depth).field("stop_speed", r.stop_speed);
    f.end();
}

void write(Writer& w, const BulletFlight& r) {
    Fields f(w);
    // Without penetration the key is left out altogether, which differs from a penetration whose
    // numbers are zero: that one is present and is written.
    f.field("zero_range", r.zero_range)
        .field("speed", r.speed)
        .field("gravity", r.gravity)
        .field("air_drag", r.air_drag)
        .field("water_drag", r.water_drag)
        .field("near_pass", r.near_pass)
        .unless_absent("penetration", r.penetration);
    f.end();
}

void write(Writer& w, const MagazineReload& r) {
    Fields f(w);
    f.field("chamber", r.chamber).field("empty_extra_ticks", r.empty_extra_ticks);
    f.end();
}

void write(Writer& w, const BallisticShotDef& r) {
    Fields f(w);
    // The two terrain fields come after the optional records, so they directly follow flight when
    // both of those are absent.
    f.field("damage", r.damage)
        .field("range", r.range)
        .field("pellets", r.pellets)
        .field("flight", r.flight)
        .unless_absent("ballistics", r.ballistics)
        .unless_absent("hit_damage", r.hit_damage)
        .field("terrain_damage", r.terrain_damage)
        .field("terrain_recovery_ticks", r.terrain_recovery_ticks);
    f.end();
}

void write(Writer& w, const BlastCover& r) {
    Fields f(w);
    f.field("depth", r.depth);
    f.end();
}

}  // namespace tovek::defs
