/*
 * Writes tornado, debris and coastal wave profiles as JSON fields. Each writer opens a Fields
 * object, chains members in output order and closes it with end; a coastal profile hands its wave
 * on as a nested value. Timers held in ticks go through the seconds helpers that fit their width,
 * while other numbers use plain field.
 */
#include "defs/hazards.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

void write(Writer& w, const Pulse& r) {
    Fields f(w);
    // These members hold ticks although their names say seconds. Plain field would put the raw
    // tick count under a key that promises seconds.
    f.seconds32("onset_seconds", r.onset_seconds)
        .seconds32("rise_seconds", r.rise_seconds)
        .seconds32("hold_seconds", r.hold_seconds)
        .seconds32("fall_seconds", r.fall_seconds)
        .field("offset", r.offset);
    f.end();
}

void write(Writer& w, const Wave& r) {
    Fields f(w);
    // get_if gives null when the wave is a tsunami, which selects the other branch. The kind is
    // written first and tells a reader which members follow.
    if (const auto* surge = std::get_if<SurgeWave>(&r)) {
        f.field("kind", "surge")
            .field("crest", surge->crest)
            .seconds32("rise_seconds", surge->rise_seconds)
            .seconds32("hold_seconds", surge->hold_seconds)
            .seconds32("fall_seconds", surge->fall_seconds)
            .field("storm_minimum", surge->storm_minimum);
    } else {
        // With two alternatives the get cannot meet a surge here. A third alternative would end up
        // on this line and throw, so it needs its own branch.
        f.field("kind", "tsunami").field("pulses", std::get<TsunamiWave>(r).pulses);
    }
    f.end();
}

void write(Writer& w, const CoastalProfile& r) {
    Fields f(w);
    f.field("coast", r.coast)
        .seconds_range("interval_seconds", r.interval_seconds)
        .seconds32("cancel_seconds", r.cancel_seconds)
        .field("wave", r.wave);
    f.end();
}

void write(Writer& w, const Debris& r) {
    using D = Debris;
    // The rows decide both the key and the order of output. A new float in Debris needs a row and
    // a larger size, or it is left out of the written form.
    static constexpr std::array<FloatField<D>, 9> kFields{{
        {"air_drag", &D::air_drag},
        {"gravity", &D::gravity},
        {"terminal_speed", &D::terminal_speed},
        {"restitution", &D::restitution},
        {"friction", &D::friction},
        {"water_drag", &D::water_drag},
        {"water_buoyancy", &D::water_buoyancy},
        {"impact_speed", &D::impact_speed},
        {"impact_damage", &D::impact_damage},
    }};
    Fields f(w);
    write_float_fields(f, r, kFields);
    f.end();
}

// The timers differ in storage: pulse_seconds is a float already in seconds and uses plain field,
// recovery_seconds is a 16-bit tick count and uses seconds16, and the others use the 32-bit or
// range helper.
void write(Writer& w, const TornadoProfile& r) {
    Fields f(w);
    f.field("core_radius", r.core_radius)
        .field("radius", r.radius)
        .field("ceiling", r.ceiling)
        .field("top_radius", r.top_radius)
        .field("taper", r.taper)
        .field("sway", r.sway)
        .field("strength", r.strength)
        .field("pulse_seconds", r.pulse_seconds)
        .field("debris", r.debris)  // null when absent
        .field("supercell_radius", r.supercell_radius)
        .field("supercell_height", r.supercell_height)
        .field("cloud_darkness", r.cloud_darkness)
        .field("supercell_role", r.supercell_role)
        .field("tilt", r.tilt)
        .field("tangential", r.tangential)
        .field("inflow", r.inflow)
        .field("updraft", r.updraft)
        .field("speed", r.speed)
        .seconds32("grow_seconds", r.grow_seconds)
        .seconds32("decay_seconds", r.decay_seconds)
        .seconds_range("interval_seconds", r.interval_seconds)
        .field("storm_minimum", r.storm_minimum)
        .field("damage_speed", r.damage_speed)
        .field("player_damage", r.player_damage)
        .field("terrain_damage", r.terrain_damage)
        .seconds16("recovery_seconds", r.recovery_seconds)
        .field("particle_size", r.particle_size)
        .field("cloud_role", r.cloud_role)
        .field("dust_role", r.dust_role)
        .field("audio_role", r.audio_role)
        .field("audio_gain", r.audio_gain)
        .field("audio_range", r.audio_range);
    f.end();
}

}  // namespace tovek::defs
