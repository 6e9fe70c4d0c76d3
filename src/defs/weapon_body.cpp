/*
 * Writes each body and utility record as one JSON object. Each writer makes a Fields over the
 * shared Writer, adds the members in a fixed order and closes with end(), so a record must be
 * finished before its caller writes anything more. Optional members go through unless_absent. No
 * writer checks its record: values are passed on as they stand, and is_valid is left to the
 * caller.
 */
#include "defs/weapon_body.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

// No default case, so a compiler can warn when a new trigger has no name. The return after the
// switch serves a value outside the enum, such as a cast 2, which gets an empty name.
std::string_view name(LauncherTrigger v) noexcept {
    switch (v) {
        case LauncherTrigger::Fuse: return "fuse";
        case LauncherTrigger::ContactOrFuse: return "contact_or_fuse";
    }
    return "";
}

// Same shape as the launcher trigger's names: an enumerator added without a case would come out as
// an empty text.
std::string_view name(MineTrigger v) noexcept {
    switch (v) {
        case MineTrigger::Enemies: return "enemies";
        case MineTrigger::Any: return "any";
    }
    return "";
}

void write(Writer& w, const ProjectileMotion& r) {
    using P = ProjectileMotion;
    // A table of names and member pointers: the entry for "gravity" makes the shared helper read
    // r.gravity. The row order is the written order. The size is stated, so a thirteenth row would
    // not compile, but a row taken out without lowering the 12 would leave an empty entry with a
    // null member pointer at the end.
    static constexpr std::array<FloatField<P>, 12> kFields{{
        {"radius", &P::radius},
        {"gravity", &P::gravity},
        {"terminal_speed", &P::terminal_speed},
        {"restitution", &P::restitution},
        {"friction", &P::friction},
        {"rest_speed", &P::rest_speed},
        {"upward_speed", &P::upward_speed},
        {"velocity_inheritance", &P::velocity_inheritance},
        {"water_drag", &P::water_drag},
        {"water_buoyancy", &P::water_buoyancy},
        {"air_drag", &P::air_drag},
        {"air_shelter", &P::air_shelter},
    }};
    Fields f(w);
    write_float_fields(f, r, kFields);
    f.end();
}

// An object even for a single text, so the record can gain fields without changing its shape.
void write(Writer& w, const TerrainAdhesionDef& r) {
    Fields f(w);
    f.field("attached_model", r.attached_model);
    f.end();
}

// The two speeds are passed on as stored; a minimum above the maximum is not swapped here.
void write(Writer& w, const ThrowingDef& r) {
    Fields f(w);
    f.field("fuse_ticks", r.fuse_ticks)
        .field("charge_ticks", r.charge_ticks)
        .field("minimum_speed", r.minimum_speed)
        .field("maximum_speed", r.maximum_speed)
        .unless_absent("terrain_adhesion", r.terrain_adhesion);
    f.end();
}

// The two muzzle points are separate fields, both written even when they are equal.
void write(Writer& w, const LauncherDef& r) {
    Fields f(w);
    f.field("speed", r.speed)
        .field("fuse_ticks", r.fuse_ticks)
        .field("trigger", r.trigger)
        .field("muzzle", r.muzzle)
        .field("aimed_muzzle", r.aimed_muzzle)
        .field("projectile_model", r.projectile_model);
    f.end();
}

// The variant becomes one object whose "kind" comes first, ahead of the fields that depend on it.
// TimedActivation{90} gives kind "timed" and fuse_ticks from 90; a RemoteActivation gives kind
// "remote" with its arming and lifetime ticks.
void write(Writer& w, const SurfaceChargeActivation& r) {
    Fields f(w);
    // get_if gives null when the variant holds the other alternative, which picks the branch
    // without an exception.
    if (const auto* timed = std::get_if<TimedActivation>(&r)) {
        f.field("kind", "timed").field("fuse_ticks", timed->fuse_ticks);
    } else {
        // Relies on there being just two alternatives. With a third, std::get would throw here, so
        // a new kind needs its own branch.
        const auto& remote = std::get<RemoteActivation>(r);
        f.field("kind", "remote").field("arming_ticks", remote.arming_ticks).field("lifetime_ticks", remote.lifetime_ticks);
    }
    f.end();
}

// The activation is passed as one field, so its "kind" tag stays inside its own object and apart
// from the charge's fields.
void write(Writer& w, const SurfaceChargeDef& r) {
    Fields f(w);
    f.field("reach", r.reach)
        .field("activation", r.activation)
        .field("terrain_radius", r.terrain_radius)
        .field("terrain_damage", r.terrain_damage)
        .field("terrain_recovery_ticks", r.terrain_recovery_ticks)
        .field("projectile_model", r.projectile_model);
    f.end();
}

// The lifetime sits between hit points and trigger when present; the fields around it keep their
// order either way.
void write(Writer& w, const MineDef& r) {
    Fields f(w);
    f.field("reach", r.reach)
        .field("pressure_height", r.pressure_height)
        .field("arming_ticks", r.arming_ticks)
        .field("hit_points", r.hit_points)
        .unless_absent("lifetime_ticks", r.lifetime_ticks)
        .field("trigger", r.trigger)
        .field("terrain_radius", r.terrain_radius)
        .field("terrain_damage", r.terrain_damage)
        .field("terrain_recovery_ticks", r.terrain_recovery_ticks)
        .field("placed_model", r.placed_model);
    f.end();
}

// The placed model and the gun model are separate, and the shot is passed as a whole record at the
// end, so its fields cannot collide with the emplacement's own.
void write(Writer& w, const EmplacementDef& r) {
    Fields f(w);
    f.field("reach", r.reach)
        .field("arming_ticks", r.arming_ticks)
        .field("hit_points", r.hit_points)
        .unless_absent("lifetime_ticks", r.lifetime_ticks)
        .field("rounds", r.rounds)
        .field("shot_interval_ticks", r.shot_interval_ticks)
        .field("turn_rate", r.turn_rate)
        .field("pitch_limit", r.pitch_limit)
        .field("aim_tolerance", r.aim_tolerance)
        .field("detection_range", r.detection_range)
        .field("sight_angle", r.sight_angle)
        .field("gun_offset", r.gun_offset)
        .field("muzzle", r.muzzle)
        .field("placed_model", r.placed_model)
        .field("gun_model", r.gun_model)
        .field("shot", r.shot);
    f.end();
}

// Reached only for smoke that has an inhalation part, as the member in SmokeDef is optional.
void write(Writer& w, const SmokeInhalationDef& r) {
    Fields f(w);
    f.field("damage_per_second", r.damage_per_second);
    f.end();
}

// Times are given in seconds as floats here, not as the tick counts that the other records in this
// file use.
void write(Writer& w, const SmokeDef& r) {
    Fields f(w);
    f.field("radius", r.radius)
        .field("growth_seconds", r.growth_seconds)
        .field("lifetime_seconds", r.lifetime_seconds)
        .field("fade_seconds", r.fade_seconds)
        .field("extinction", r.extinction)
        .field("wind_response", r.wind_response)
        .field("wind_dissipation", r.wind_dissipation)
        .field("color", r.color)
        .unless_absent("inhalation", r.inhalation);
    f.end();
}

// Both fields are unconditional, so a false cancel_on_damage is passed on as well.
void write(Writer& w, const TreatmentDef& r) {
    Fields f(w);
    f.field("health", r.health).field("cancel_on_damage", r.cancel_on_damage);
    f.end();
}

// Health here is a 16-bit amount, against 8 bits in a treatment, so the two records are not
// interchangeable.
void write(Writer& w, const RepairDef& r) {
    Fields f(w);
    f.field("health", r.health).field("block_cost", r.block_cost);
    f.end();
}

// The motion is a full ProjectileMotion of twelve floats, though a supply is set down and not
// thrown.
void write(Writer& w, const MedicalSupplyDef& r) {
    Fields f(w);
    f.field("reach", r.reach)
        .field("use_radius", r.use_radius)
        .field("health", r.health)
        .field("uses", r.uses)
        .field("hit_points", r.hit_points)
        .field("use_interval_ticks", r.use_interval_ticks)
        .unless_absent("lifetime_ticks", r.lifetime_ticks)
        .field("placed_model", r.placed_model)
        .field("motion", r.motion);
    f.end();
}

// The bounds stay under their own key and are not spread into the shield's object.
void write(Writer& w, const ShieldDef& r) {
    Fields f(w);
    f.field("bounds", r.bounds);
    f.end();
}

// The station's lifetime is a plain number and goes through field, where mines, emplacements and
// medical supplies have an optional one.
void write(Writer& w, const ReconStationDef& r) {
    Fields f(w);
    f.field("reach", r.reach)
        .field("scan_radius", r.scan_radius)
        .field("hit_points", r.hit_points)
        .field("scan_interval_ticks", r.scan_interval_ticks)
        .field("lifetime_ticks", r.lifetime_ticks)
        .field("report_lifetime_ticks", r.report_lifetime_ticks)
        .field("placed_model", r.placed_model)
        .field("motion", r.motion);
    f.end();
}

// The mount is a HeldDef, the same record type as a weapon's held pose, passed on whole as the
// last field.
void write(Writer& w, const JetpackDef& r) {
    Fields f(w);
    f.field("action", r.action)
        .field("acceleration", r.acceleration)
        .field("max_rise_speed", r.max_rise_speed)
        .field("fuel_ticks", r.fuel_ticks)
        .field("ignition_ticks", r.ignition_ticks)
        .field("recharge_delay_ticks", r.recharge_delay_ticks)
        .field("recharge_ticks", r.recharge_ticks)
        .field("mount", r.mount);
    f.end();
}

}  // namespace tovek::defs
