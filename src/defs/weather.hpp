/*
 * Plain value records with memberwise equality, nested from small to large: GroundFog sits in
 * Values, Values in WeatherProfile, and named profiles in Weather, which EnvironmentDef wraps with
 * an id and a label. Filling them in checks nothing, so a default record is a blank, mostly zeros,
 * and validity has to be asked for separately. Absence is held in std::optional, distinct from a
 * block of zeros. Key order of the maps matters, since replicated states and tornadoes name their
 * profile by its position in it.
 */
#pragma once
// A map's weather: named profiles that follow each other, rain, wetness,
// clouds, fog banks, daylight, regional variation, sound, lightning storms,
// tornadoes and coastal waves.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "defs/hazards.hpp"
#include "defs/values.hpp"

namespace tovek::world {
struct WorldBounds;
}  // namespace tovek::world

namespace tovek::defs {

// Declarations are enough for the reference and span parameters below, but code that builds a span
// of TornadoRecord needs the complete type.
struct WeatherState;
struct TornadoRecord;

struct GroundFog {
    float height = 0;
    float falloff = 0;
    float density = 0;
    friend bool operator==(const GroundFog&, const GroundFog&) = default;
};

// The defaults would not pass as a state's snapshot: fog_start and fog_end are both 0, while the
// state check wants fog_end above fog_start and at least 16. Colours count to 255 here, whereas
// the blended snapshot has them in 0 to 1.
struct Values {
    Colour sky{};
    Colour horizon{};
    float fog_start = 0;
    float fog_end = 0;
    std::optional<GroundFog> ground_fog;  // null when absent
    Pair wind{};
    std::optional<Pair> cloud_wind;       // null when absent
    float gust = 0;
    float rain = 0;
    float clouds = 0;
    Colour cloud_tint{255, 255, 255};
    float light = 0;
    float storm = 0;
    friend bool operator==(const Values&, const Values&) = default;
};

struct WeatherProfile {
    Values values;
    DurationRange hold_seconds;
    // Applies to the blend into this profile, not out of it: a state's duration must lie between
    // min and max of the profile it is heading to.
    DurationRange blend_seconds;
    std::map<std::string, std::uint32_t> next;
    friend bool operator==(const WeatherProfile&, const WeatherProfile&) = default;
};

struct WeatherRain {
    float radius = 0;
    float height = 0;
    float speed = 0;
    float drops_per_second = 0;
    std::uint16_t max_particles = 0;
    Triple size{};
    float splash_size = 0;
    float splash_seconds = 0;  // plain seconds
    friend bool operator==(const WeatherRain&, const WeatherRain&) = default;
};

struct Wetness {
    float soak_seconds = 0;  // plain seconds
    float dry_seconds = 0;   // plain seconds
    float darkening = 0;
    friend bool operator==(const Wetness&, const Wetness&) = default;
};

struct Clouds {
    float spacing = 0;
    float height = 0;
    float span = 0;
    Triple size{};
    bool fronts = true;
    float shadow_darkening = 0;
    friend bool operator==(const Clouds&, const Clouds&) = default;
};

struct FogBanks {
    float wavelength = 0;
    float contrast = 0;
    float drift = 0;
    friend bool operator==(const FogBanks&, const FogBanks&) = default;
};

struct Daylight {
    // At 60 ticks a second a cycle of 600 gives a day of 36000 ticks, so a state's daylight_ticks
    // runs from 0 to 35999.
    float cycle_seconds = 0;  // plain seconds
    float start_hour = 0;
    float inclination_degrees = 0;
    float night_light = 0;
    float night_visibility = 0;
    Colour night_sky{};
    Colour night_horizon{};
    Colour twilight{};
    float sun_degrees = 0;
    float moon_degrees = 0;
    friend bool operator==(const Daylight&, const Daylight&) = default;
};

struct Regional {
    float wavelength = 0;
    float contrast = 0;
    float wind_contrast = 0;
    friend bool operator==(const Regional&, const Regional&) = default;
};

struct Audio {
    float wind_gain = 0;
    float rain_gain = 0;
    float sheltered_gain = 0;
    // This and the next two start non-zero, unlike the gains, so a record that spells out 6, 0.6
    // and 8 equals one that leaves them alone.
    float shelter_distance = 6;
    float response_seconds = 0.6f;  // plain seconds
    float wind_reference = 8;
    friend bool operator==(const Audio&, const Audio&) = default;
};

struct RainAudio {
    // The values are asset roles, which weather_asset_roles registers as audio; the keys name the
    // materials and do not reach that list.
    std::map<std::string, std::string> materials;
    std::optional<std::string> water;  // null when absent
    float gain = 0;
    friend bool operator==(const RainAudio&, const RainAudio&) = default;
};

struct Storm {
    DurationRange interval_seconds;
    float cloud_fraction = 0;
    Pair energy{};
    std::uint8_t search_radius = 0;
    float height_bias = 0;
    std::uint16_t damage = 0;
    float damage_radius = 0;
    std::uint16_t ground_damage = 0;
    std::uint8_t ground_radius = 0;
    std::uint8_t terrain_damage = 0;
    std::uint8_t terrain_radius = 0;
    std::uint16_t recovery_seconds = 0;  // ticks
    float height = 0;
    float bolt_width = 0;
    float flash = 0;
    float thunder_gain = 0;
    float thunder_range = 0;
    float sound_speed = 0;
    // Timing, energy, damage, reach and presentation within their budgets.
    bool is_valid() const noexcept;
    friend bool operator==(const Storm&, const Storm&) = default;
};

struct Weather {
    std::uint32_t seed = 0;
    bool dynamic = false;
    std::string initial;
    // Adding a name moves the ones after it: with clear, rain and storm, rain is 1, and inserting
    // fog makes it 2, so both ends must hold the same set for a state's from and to to agree.
    std::map<std::string, WeatherProfile> profiles;
    std::optional<WeatherRain> rain;       // the nine blocks: null when absent
    std::optional<Wetness> wetness;
    std::optional<Clouds> clouds;
    std::optional<FogBanks> fog_banks;
    std::optional<Daylight> daylight;
    std::optional<Regional> regional;
    std::optional<Audio> audio;
    std::optional<RainAudio> rain_audio;
    std::optional<Storm> storm;
    std::map<std::string, TornadoProfile> tornadoes;  // always written
    std::map<std::string, CoastalProfile> coastal;    // left out when empty
    // Whether a replicated state or set of tornadoes is one this weather can
    // produce (see weather_consistency.hpp).
    bool accepts_state(const WeatherState& state) const noexcept;
    // Allocates while it works, so unlike accepts_state it is not noexcept and can throw
    // std::bad_alloc.
    bool accepts_tornadoes(std::span<const TornadoRecord> tornadoes, const world::WorldBounds& bounds,
                           std::int32_t current_tick) const;
    friend bool operator==(const Weather&, const Weather&) = default;
};

// The "environment" definition: whether its fog values are relative
// factors, and its weather.
struct EnvironmentDef {
    std::string id;
    std::string label;
    bool relative = false;
    Weather weather;
    friend bool operator==(const EnvironmentDef&, const EnvironmentDef&) = default;
};

// Canonical writers.
void write(json::Writer& w, const GroundFog& r);
void write(json::Writer& w, const Values& r);
void write(json::Writer& w, const WeatherProfile& r);
void write(json::Writer& w, const WeatherRain& r);
void write(json::Writer& w, const Wetness& r);
void write(json::Writer& w, const Clouds& r);
void write(json::Writer& w, const FogBanks& r);
void write(json::Writer& w, const Daylight& r);
void write(json::Writer& w, const Regional& r);
void write(json::Writer& w, const Audio& r);
void write(json::Writer& w, const RainAudio& r);
void write(json::Writer& w, const Storm& r);
void write(json::Writer& w, const Weather& r);

// The environment's fields after the definition's "kind" tag.
void write_fields(Fields& f, const EnvironmentDef& r);

}  // namespace tovek::defs
