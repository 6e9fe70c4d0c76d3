/*
 * Turns the weather records into canonical JSON. Each write overload opens a Fields on the Writer,
 * hands over the members in a fixed order under their own names and closes it with end; larger
 * records pass smaller ones along, from Weather down to GroundFog. write_fields is the exception,
 * adding to a Fields its caller has opened. A change of key or call here changes the text of the
 * definitions that hold such a record.
 */
#include "defs/weather.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

void write(Writer& w, const GroundFog& r) {
    Fields f(w);
    f.field("height", r.height).field("falloff", r.falloff).field("density", r.density);
    f.end();
}

// ground_fog and cloud_wind are optional but go through plain field, so an absent one is still
// written, as null, and stays distinct from one whose numbers are all zero.
void write(Writer& w, const Values& r) {
    Fields f(w);
    f.field("sky", r.sky)
        .field("horizon", r.horizon)
        .field("fog_start", r.fog_start)
        .field("fog_end", r.fog_end)
        .field("ground_fog", r.ground_fog)
        .field("wind", r.wind)
        .field("cloud_wind", r.cloud_wind)
        .field("gust", r.gust)
        .field("rain", r.rain)
        .field("clouds", r.clouds)
        .field("cloud_tint", r.cloud_tint)
        .field("light", r.light)
        .field("storm", r.storm);
    f.end();
}

// next is a std::map, so its entries come in key order however they were inserted, and equal
// profiles do not differ in their text.
void write(Writer& w, const WeatherProfile& r) {
    Fields f(w);
    f.field("values", r.values)
        .seconds_range("hold_seconds", r.hold_seconds)
        .seconds_range("blend_seconds", r.blend_seconds)
        .field("next", r.next);
    f.end();
}

void write(Writer& w, const WeatherRain& r) {
    Fields f(w);
    f.field("radius", r.radius)
        .field("height", r.height)
        .field("speed", r.speed)
        .field("drops_per_second", r.drops_per_second)
        .field("max_particles", r.max_particles)
        .field("size", r.size)
        .field("splash_size", r.splash_size)
        .field("splash_seconds", r.splash_seconds);
    f.end();
}

void write(Writer& w, const Wetness& r) {
    Fields f(w);
    f.field("soak_seconds", r.soak_seconds).field("dry_seconds", r.dry_seconds).field("darkening", r.darkening);
    f.end();
}

void write(Writer& w, const Clouds& r) {
    Fields f(w);
    f.field("spacing", r.spacing)
        .field("height", r.height)
        .field("span", r.span)
        .field("size", r.size)
        .field("fronts", r.fronts)
        .field("shadow_darkening", r.shadow_darkening);
    f.end();
}

void write(Writer& w, const FogBanks& r) {
    Fields f(w);
    f.field("wavelength", r.wavelength).field("contrast", r.contrast).field("drift", r.drift);
    f.end();
}

// cycle_seconds is plain seconds, so it needs no conversion here; the state check multiplies it by
// 60 to get ticks.
void write(Writer& w, const Daylight& r) {
    Fields f(w);
    f.field("cycle_seconds", r.cycle_seconds)
        .field("start_hour", r.start_hour)
        .field("inclination_degrees", r.inclination_degrees)
        .field("night_light", r.night_light)
        .field("night_visibility", r.night_visibility)
        .field("night_sky", r.night_sky)
        .field("night_horizon", r.night_horizon)
        .field("twilight", r.twilight)
        .field("sun_degrees", r.sun_degrees)
        .field("moon_degrees", r.moon_degrees);
    f.end();
}

void write(Writer& w, const Regional& r) {
    Fields f(w);
    f.field("wavelength", r.wavelength).field("contrast", r.contrast).field("wind_contrast", r.wind_contrast);
    f.end();
}

void write(Writer& w, const Audio& r) {
    Fields f(w);
    f.field("wind_gain", r.wind_gain)
        .field("rain_gain", r.rain_gain)
        .field("sheltered_gain", r.sheltered_gain)
        .field("shelter_distance", r.shelter_distance)
        .field("response_seconds", r.response_seconds)
        .field("wind_reference", r.wind_reference);
    f.end();
}

void write(Writer& w, const RainAudio& r) {
    Fields f(w);
    f.field("materials", r.materials).field("water", r.water).field("gain", r.gain);
    f.end();
}

// recovery_seconds holds ticks although its name and key say seconds, which is why it goes through
// seconds16; plain field would put the raw tick count under that key.
void write(Writer& w, const Storm& r) {
    Fields f(w);
    f.seconds_range("interval_seconds", r.interval_seconds)
        .field("cloud_fraction", r.cloud_fraction)
        .field("energy", r.energy)
        .field("search_radius", r.search_radius)
        .field("height_bias", r.height_bias)
        .field("damage", r.damage)
        .field("damage_radius", r.damage_radius)
        .field("ground_damage", r.ground_damage)
        .field("ground_radius", r.ground_radius)
        .field("terrain_damage", r.terrain_damage)
        .field("terrain_radius", r.terrain_radius)
        .seconds16("recovery_seconds", r.recovery_seconds)
        .field("height", r.height)
        .field("bolt_width", r.bolt_width)
        .field("flash", r.flash)
        .field("thunder_gain", r.thunder_gain)
        .field("thunder_range", r.thunder_range)
        .field("sound_speed", r.sound_speed);
    f.end();
}

// An optional block is handed to field whether present or not, and tornadoes even when empty, so
// those keys are constant; only coastal drops out. Profiles and tornadoes are maps in key order,
// the same order by which replicated records number them, so the position of a profile can be read
// off the text.
void write(Writer& w, const Weather& r) {
    Fields f(w);
    f.field("seed", r.seed)
        .field("dynamic", r.dynamic)
        .field("initial", r.initial)
        .field("profiles", r.profiles)
        .field("rain", r.rain)
        .field("wetness", r.wetness)
        .field("clouds", r.clouds)
        .field("fog_banks", r.fog_banks)
        .field("daylight", r.daylight)
        .field("regional", r.regional)
        .field("audio", r.audio)
        .field("rain_audio", r.rain_audio)
        .field("storm", r.storm)
        .field("tornadoes", r.tornadoes)
        .unless_empty("coastal", r.coastal);
    f.end();
}

// Neither opens nor ends the object: the caller must have started f and must call end afterwards.
// Ending it here would cut off whatever the caller still has to add.
void write_fields(Fields& f, const EnvironmentDef& r) {
    f.field("id", r.id).field("label", r.label).field("relative", r.relative).field("weather", r.weather);
}

}  // namespace tovek::defs
