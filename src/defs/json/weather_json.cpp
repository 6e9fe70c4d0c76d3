// Readers of an environment definition and its weather: profiles, the
// optional weather blocks, tornado profiles with their debris, and coastal
// profiles with their waves.

#include "defs/json/weather_json.hpp"

#include "defs/json/definition_content.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using jsonform::Colour3;
using jsonform::Pair2;
using jsonform::SecondsRange;
using jsonform::Vector3;

using Seconds32 = form::SecondsTicks32;
using Seconds16 = form::SecondsTicks16;

// --- coastal waves ------------------------------------------------------------

constexpr FieldDesc kPulseFields[] = {
    TOVEK_KEY(Pulse, onset_seconds, Seconds32, kRequired),
    TOVEK_KEY(Pulse, rise_seconds, Seconds32, kRequired),
    TOVEK_KEY(Pulse, hold_seconds, Seconds32, kRequired),
    TOVEK_KEY(Pulse, fall_seconds, Seconds32, kRequired),
    TOVEK_KEY(Pulse, offset, form::F32, kRequired),
};
// The tables run from the innermost record outwards, because a form such as Rec<&kPulse> takes the
// address of a table as a template argument and so needs that table declared above it. In each
// entry the form has to suit the type of the struct member it fills, so a change of a member's
// type in the struct means a change here too.
constexpr RecordOf<Pulse> kPulse{{"Pulse", {}, kPulseFields, kCountHeld}};

// A surge is one swell with a single rise, hold and fall of its own. A tsunami keeps those times,
// with an onset and an offset, in each of its pulses instead.
constexpr FieldDesc kSurgeFields[] = {
    TOVEK_KEY(SurgeWave, crest, form::F32, kRequired),
    TOVEK_KEY(SurgeWave, rise_seconds, Seconds32, kRequired),
    TOVEK_KEY(SurgeWave, hold_seconds, Seconds32, kRequired),
    TOVEK_KEY(SurgeWave, fall_seconds, Seconds32, kRequired),
    TOVEK_KEY(SurgeWave, storm_minimum, form::F32, kRequired),
};
// Records read beside a tag, which are the two waves and the environment, leave out kCountHeld;
// the records read as plain values pass it. The second name, "Wave", is given just for the two
// records that are alternatives of the tagged type.
constexpr RecordOf<SurgeWave> kSurge{{"Surge", "Wave", kSurgeFields}};
// The table fixes the type of the list's elements but sets no least or greatest number of pulses.
constexpr FieldDesc kTsunamiFields[] = {TOVEK_KEY(TsunamiWave, pulses, form::List<Rec<&kPulse>>, kRequired)};
constexpr RecordOf<TsunamiWave> kTsunami{{"Tsunami", "Wave", kTsunamiFields}};
// The number in each template argument is the alternative of Wave to fill, and the table beside it
// must describe that alternative's struct: "surge" fills alternative 0 from kSurge, "tsunami"
// fills alternative 1 from kTsunami. Both readers of a row repeat the number, so reordering the
// alternatives means changing it in both places.
constexpr json::VariantDesc kWaveVariants[] = {
    {"surge", &json::variant_record<Wave, 0, &kSurge>,
     &json::variant_record_after_tag<Wave, 0, &kSurge>},
    {"tsunami", &json::variant_record<Wave, 1, &kTsunami>,
     &json::variant_record_after_tag<Wave, 1, &kTsunami>},
};
// The text under "kind" picks the row. With kind set to surge, the other keys are matched against
// kSurgeFields, where crest is known and pulses is not.
constexpr json::TaggedOf<Wave> kWave{{"Wave", "kind", kWaveVariants}};

// interval_seconds goes through a range form while cancel_seconds is a single duration, although
// both keys end in the same word. The wave is stored inside the profile, so each named coast has
// its own.
constexpr FieldDesc kCoastalFields[] = {
    TOVEK_KEY(CoastalProfile, coast, form::Str, kRequired),
    TOVEK_KEY(CoastalProfile, interval_seconds, SecondsRange, kRequired),
    TOVEK_KEY(CoastalProfile, cancel_seconds, Seconds32, kRequired),
    TOVEK_KEY(CoastalProfile, wave, form::Tagged<&kWave>, kRequired),
};
// The coastal, tornado and weather records all carry the name "Profile". The name alone does not
// tell them apart; the struct given to RecordOf does.
constexpr RecordOf<CoastalProfile> kCoastal{{"Profile", {}, kCoastalFields, kCountHeld}};

// --- tornadoes ----------------------------------------------------------------

constexpr FieldDesc kDebrisFields[] = {
    TOVEK_KEY(Debris, air_drag, form::F32, kRequired),
    TOVEK_KEY(Debris, gravity, form::F32, kRequired),
    TOVEK_KEY(Debris, terminal_speed, form::F32, kRequired),
    TOVEK_KEY(Debris, restitution, form::F32, kRequired),
    TOVEK_KEY(Debris, friction, form::F32, kRequired),
    TOVEK_KEY(Debris, water_drag, form::F32, kRequired),
    TOVEK_KEY(Debris, water_buoyancy, form::F32, kRequired),
    TOVEK_KEY(Debris, impact_speed, form::F32, kRequired),
    TOVEK_KEY(Debris, impact_damage, form::F32, kRequired),
};
constexpr RecordOf<Debris> kDebris{{"Debris", {}, kDebrisFields, kCountHeld}};

// Keys ending in _seconds do not share one form: pulse_seconds stays a plain float, grow_seconds
// and decay_seconds use the 32-bit tick form, recovery_seconds the 16-bit one, and
// interval_seconds is a range. debris is the one entry not marked kRequired, and it pairs OptRec
// with kOptional as the weather's own optional blocks do.
constexpr FieldDesc kTornadoFields[] = {
    TOVEK_KEY(TornadoProfile, core_radius, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, radius, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, ceiling, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, top_radius, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, taper, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, sway, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, strength, Pair2, kRequired),
    TOVEK_KEY(TornadoProfile, pulse_seconds, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, debris, OptRec<&kDebris>, kOptional),
    TOVEK_KEY(TornadoProfile, supercell_radius, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, supercell_height, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, cloud_darkness, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, supercell_role, form::Str, kRequired),
    TOVEK_KEY(TornadoProfile, tilt, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, tangential, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, inflow, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, updraft, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, speed, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, grow_seconds, Seconds32, kRequired),
    TOVEK_KEY(TornadoProfile, decay_seconds, Seconds32, kRequired),
    TOVEK_KEY(TornadoProfile, interval_seconds, SecondsRange, kRequired),
    TOVEK_KEY(TornadoProfile, storm_minimum, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, damage_speed, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, player_damage, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, terrain_damage, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, recovery_seconds, Seconds16, kRequired),
    TOVEK_KEY(TornadoProfile, particle_size, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, cloud_role, form::Str, kRequired),
    TOVEK_KEY(TornadoProfile, dust_role, form::Str, kRequired),
    TOVEK_KEY(TornadoProfile, audio_role, form::Str, kRequired),
    TOVEK_KEY(TornadoProfile, audio_gain, form::F32, kRequired),
    TOVEK_KEY(TornadoProfile, audio_range, form::F32, kRequired),
};
// Adding or dropping an entry stops the build until this number is changed as well, which catches
// a key lost by accident in a long table. It counts entries only, so a wrong form or a key listed
// twice in place of another would still pass.
static_assert(std::size(kTornadoFields) == 32);
constexpr RecordOf<TornadoProfile> kTornado{{"Profile", {}, kTornadoFields, kCountHeld}};

// --- profiles -----------------------------------------------------------------

constexpr FieldDesc kGroundFogFields[] = {
    TOVEK_KEY(GroundFog, height, form::F32, kRequired),
    TOVEK_KEY(GroundFog, falloff, form::F32, kRequired),
    TOVEK_KEY(GroundFog, density, form::F32, kRequired),
};
constexpr RecordOf<GroundFog> kGroundFog{{"GroundFog", {}, kGroundFogFields, kCountHeld}};

using OptPair = form::Opt<Pair2>;
// Four entries are not kRequired, in two different ways. ground_fog and cloud_wind pair an
// optional form with kExcused, a marking used in this table alone, so the struct can hold "no
// value" for them. cloud_tint and storm pair a plain form with kDefault, so the struct always
// holds some colour and some number there.
constexpr FieldDesc kValuesFields[] = {
    TOVEK_KEY(Values, sky, Colour3, kRequired),
    TOVEK_KEY(Values, horizon, Colour3, kRequired),
    TOVEK_KEY(Values, fog_start, form::F32, kRequired),
    TOVEK_KEY(Values, fog_end, form::F32, kRequired),
    TOVEK_KEY(Values, ground_fog, OptRec<&kGroundFog>, kExcused),
    TOVEK_KEY(Values, wind, Pair2, kRequired),
    TOVEK_KEY(Values, cloud_wind, OptPair, kExcused),
    TOVEK_KEY(Values, gust, form::F32, kRequired),
    TOVEK_KEY(Values, rain, form::F32, kRequired),
    TOVEK_KEY(Values, clouds, form::F32, kRequired),
    TOVEK_KEY(Values, cloud_tint, Colour3, kDefault),
    TOVEK_KEY(Values, light, form::F32, kRequired),
    TOVEK_KEY(Values, storm, form::F32, kDefault),
};
constexpr RecordOf<Values> kValues{{"Values", {}, kValuesFields, kCountHeld}};

// One profile is read at a time, so the keys of next are not compared here with the names in the
// weather's profiles map. hold_seconds and blend_seconds are ranges, not single durations.
constexpr FieldDesc kProfileFields[] = {
    TOVEK_KEY(WeatherProfile, values, Rec<&kValues>, kRequired),
    TOVEK_KEY(WeatherProfile, hold_seconds, SecondsRange, kRequired),
    TOVEK_KEY(WeatherProfile, blend_seconds, SecondsRange, kRequired),
    TOVEK_KEY(WeatherProfile, next, form::Map<form::U32>, kRequired),
};
constexpr RecordOf<WeatherProfile> kProfile{{"Profile", {}, kProfileFields, kCountHeld}};

// --- the optional blocks ------------------------------------------------------

constexpr FieldDesc kRainFields[] = {
    TOVEK_KEY(WeatherRain, radius, form::F32, kRequired),
    TOVEK_KEY(WeatherRain, height, form::F32, kRequired),
    TOVEK_KEY(WeatherRain, speed, form::F32, kRequired),
    TOVEK_KEY(WeatherRain, drops_per_second, form::F32, kRequired),
    TOVEK_KEY(WeatherRain, max_particles, form::U16, kRequired),
    TOVEK_KEY(WeatherRain, size, Vector3, kRequired),
    TOVEK_KEY(WeatherRain, splash_size, form::F32, kRequired),
    TOVEK_KEY(WeatherRain, splash_seconds, form::F32, kRequired),
};
// max_particles is the one integer of this block. size takes three components while splash_size is
// a single number.
constexpr RecordOf<WeatherRain> kRain{{"Rain", {}, kRainFields, kCountHeld}};

// The seconds in the rain, wetness, daylight and audio blocks are read as plain floats, with no
// tick form. Moving one to ticks means changing both the struct member and the form here.
constexpr FieldDesc kWetnessFields[] = {
    TOVEK_KEY(Wetness, soak_seconds, form::F32, kRequired),
    TOVEK_KEY(Wetness, dry_seconds, form::F32, kRequired),
    TOVEK_KEY(Wetness, darkening, form::F32, kRequired),
};
constexpr RecordOf<Wetness> kWetness{{"Wetness", {}, kWetnessFields, kCountHeld}};

// fronts and shadow_darkening are the two entries marked kDefault. Their forms are a plain bool
// and a plain float, so code that uses them cannot tell a missing key from one that spells out the
// default.
constexpr FieldDesc kCloudsFields[] = {
    TOVEK_KEY(Clouds, spacing, form::F32, kRequired),
    TOVEK_KEY(Clouds, height, form::F32, kRequired),
    TOVEK_KEY(Clouds, span, form::F32, kRequired),
    TOVEK_KEY(Clouds, size, Vector3, kRequired),
    TOVEK_KEY(Clouds, fronts, form::Bool, kDefault),
    TOVEK_KEY(Clouds, shadow_darkening, form::F32, kDefault),
};
constexpr RecordOf<Clouds> kClouds{{"Clouds", {}, kCloudsFields, kCountHeld}};

constexpr FieldDesc kFogBanksFields[] = {
    TOVEK_KEY(FogBanks, wavelength, form::F32, kRequired),
    TOVEK_KEY(FogBanks, contrast, form::F32, kRequired),
    TOVEK_KEY(FogBanks, drift, form::F32, kRequired),
};
constexpr RecordOf<FogBanks> kFogBanks{{"FogBanks", {}, kFogBanksFields, kCountHeld}};

// The three colours are required along with the numbers, so a daylight block is given whole or
// left out whole.
constexpr FieldDesc kDaylightFields[] = {
    TOVEK_KEY(Daylight, cycle_seconds, form::F32, kRequired),
    TOVEK_KEY(Daylight, start_hour, form::F32, kRequired),
    TOVEK_KEY(Daylight, inclination_degrees, form::F32, kRequired),
    TOVEK_KEY(Daylight, night_light, form::F32, kRequired),
    TOVEK_KEY(Daylight, night_visibility, form::F32, kRequired),
    TOVEK_KEY(Daylight, night_sky, Colour3, kRequired),
    TOVEK_KEY(Daylight, night_horizon, Colour3, kRequired),
    TOVEK_KEY(Daylight, twilight, Colour3, kRequired),
    TOVEK_KEY(Daylight, sun_degrees, form::F32, kRequired),
    TOVEK_KEY(Daylight, moon_degrees, form::F32, kRequired),
};
constexpr RecordOf<Daylight> kDaylight{{"Daylight", {}, kDaylightFields, kCountHeld}};

// wavelength and contrast are keys of FogBanks too, but the two tables fill separate structs, and
// a change to one does not carry over to the other.
constexpr FieldDesc kRegionalFields[] = {
    TOVEK_KEY(Regional, wavelength, form::F32, kRequired),
    TOVEK_KEY(Regional, contrast, form::F32, kRequired),
    TOVEK_KEY(Regional, wind_contrast, form::F32, kRequired),
};
constexpr RecordOf<Regional> kRegional{{"Regional", {}, kRegionalFields, kCountHeld}};

// The three gains are required; the distance, the response time and the wind reference are marked
// kDefault.
constexpr FieldDesc kAudioFields[] = {
    TOVEK_KEY(Audio, wind_gain, form::F32, kRequired),
    TOVEK_KEY(Audio, rain_gain, form::F32, kRequired),
    TOVEK_KEY(Audio, sheltered_gain, form::F32, kRequired),
    TOVEK_KEY(Audio, shelter_distance, form::F32, kDefault),
    TOVEK_KEY(Audio, response_seconds, form::F32, kDefault),
    TOVEK_KEY(Audio, wind_reference, form::F32, kDefault),
};
constexpr RecordOf<Audio> kAudio{{"Audio", {}, kAudioFields, kCountHeld}};

// materials is a map from text to text, so a new material name needs no new entry in this table.
// water stands apart as an optional string of its own.
constexpr FieldDesc kRainAudioFields[] = {
    TOVEK_KEY(RainAudio, materials, form::Map<form::Str>, kRequired),
    TOVEK_KEY(RainAudio, water, form::Opt<form::Str>, kOptional),
    TOVEK_KEY(RainAudio, gain, form::F32, kRequired),
};
constexpr RecordOf<RainAudio> kRainAudio{{"RainAudio", {}, kRainAudioFields, kCountHeld}};

// The widths differ between entries that look alike: damage and ground_damage are U16,
// terrain_damage and both whole-number radii of ground and terrain are U8, and damage_radius is a
// float. The tornado table reads its own terrain_damage as a float, so an entry cannot be copied
// between the two tables unchanged.
constexpr FieldDesc kStormFields[] = {
    TOVEK_KEY(Storm, interval_seconds, SecondsRange, kRequired),
    TOVEK_KEY(Storm, cloud_fraction, form::F32, kRequired),
    TOVEK_KEY(Storm, energy, Pair2, kRequired),
    TOVEK_KEY(Storm, search_radius, form::U8, kRequired),
    TOVEK_KEY(Storm, height_bias, form::F32, kRequired),
    TOVEK_KEY(Storm, damage, form::U16, kRequired),
    TOVEK_KEY(Storm, damage_radius, form::F32, kRequired),
    TOVEK_KEY(Storm, ground_damage, form::U16, kRequired),
    TOVEK_KEY(Storm, ground_radius, form::U8, kRequired),
    TOVEK_KEY(Storm, terrain_damage, form::U8, kRequired),
    TOVEK_KEY(Storm, terrain_radius, form::U8, kRequired),
    TOVEK_KEY(Storm, recovery_seconds, Seconds16, kRequired),
    TOVEK_KEY(Storm, height, form::F32, kRequired),
    TOVEK_KEY(Storm, bolt_width, form::F32, kRequired),
    TOVEK_KEY(Storm, flash, form::F32, kRequired),
    TOVEK_KEY(Storm, thunder_gain, form::F32, kRequired),
    TOVEK_KEY(Storm, thunder_range, form::F32, kRequired),
    TOVEK_KEY(Storm, sound_speed, form::F32, kRequired),
};
// The same guard as on the tornado table: the count must be raised or lowered together with the
// entries.
static_assert(std::size(kStormFields) == 18);
constexpr RecordOf<Storm> kStorm{{"Storm", {}, kStormFields, kCountHeld}};

// --- the weather and its environment ------------------------------------------

constexpr FieldDesc kWeatherFields[] = {
    TOVEK_KEY(Weather, seed, form::U32, kRequired),
    TOVEK_KEY(Weather, dynamic, form::Bool, kRequired),
    TOVEK_KEY(Weather, initial, form::Str, kRequired),
    TOVEK_KEY(Weather, profiles, form::Map<Rec<&kProfile>>, kRequired),
    TOVEK_KEY(Weather, rain, OptRec<&kRain>, kOptional),
    TOVEK_KEY(Weather, wetness, OptRec<&kWetness>, kOptional),
    TOVEK_KEY(Weather, clouds, OptRec<&kClouds>, kOptional),
    TOVEK_KEY(Weather, fog_banks, OptRec<&kFogBanks>, kOptional),
    TOVEK_KEY(Weather, daylight, OptRec<&kDaylight>, kOptional),
    TOVEK_KEY(Weather, regional, OptRec<&kRegional>, kOptional),
    TOVEK_KEY(Weather, audio, OptRec<&kAudio>, kOptional),
    TOVEK_KEY(Weather, rain_audio, OptRec<&kRainAudio>, kOptional),
    TOVEK_KEY(Weather, storm, OptRec<&kStorm>, kOptional),
    TOVEK_KEY(Weather, tornadoes, form::Map<Rec<&kTornado>>, kDefault),
    TOVEK_KEY(Weather, coastal, form::Map<Rec<&kCoastal>>, kDefault),
};
// The nine optional blocks use OptRec with kOptional, so each can be absent. tornadoes and coastal
// are maps marked kDefault instead, since an empty map already says that there are none. initial
// is read as plain text and is not looked up among the profiles here.
constexpr RecordOf<Weather> kWeather{{"Weather", {}, kWeatherFields, kCountHeld}};

constexpr FieldDesc kEnvironmentFields[] = {
    TOVEK_KEY(EnvironmentDef, id, form::Str, kRequired),
    TOVEK_KEY(EnvironmentDef, label, form::Str, kRequired),
    TOVEK_KEY(EnvironmentDef, relative, form::Bool, kRequired),
    TOVEK_KEY(EnvironmentDef, weather, Rec<&kWeather>, kRequired),
};
// The table has no entry for the tag that marks the definition's kind; the tag reaches the reader
// by another way, as the two functions at the end of the file show.
constexpr RecordOf<EnvironmentDef> kEnvironment{{"EnvironmentDef", {}, kEnvironmentFields}};

}  // namespace

// The record is delivered through out and the return value carries only success or the error, so
// callers look at the status before they use out.
json::JsonStatus WeatherForm::read(json::Cursor& c, Weather& out) { return json::read_record(c, kWeather, &out); }
json::JsonStatus WeatherForm::read(json::BufferedRef v, Weather& out) { return json::read_record(v, kWeather, &out); }

// WeatherForm supplies both the result type and the reader, so this entry point needs no table of
// its own.
json::JsonResult<Weather> read_weather_json(std::string_view text) { return json::read_document<WeatherForm>(text); }

// For a definition that was buffered first: rest stands for its content, and the fields are
// matched against the same table as on the text path below.
json::JsonStatus read_environment_def_content(const json::BufferedRest& rest, EnvironmentDef& out) {
    return json::read_record(rest, kEnvironment, &out);
}
// The cursor is already past the tag inside the object. The tag's text is handed on because the
// table does not list it as a field.
json::JsonStatus read_environment_def_after_tag(json::Cursor& c, EnvironmentDef& out, std::string_view tag) {
    return json::read_record_rest(c, kEnvironment, &out, tag);
}

}  // namespace tovek::defs
