/*
 * Feeds weather fixtures with small edits to validate_weather and compares the text of the
 * returned status with an exact message, the empty string standing for acceptance. Two tables
 * carry most of the load: one mixes plain and rich weather to test rules between blocks, the other
 * edits rich weather at the numeric limits. Validation stops at the first broken rule, so the
 * expected message also pins the order of the checks. The remaining tests call the helpers for
 * wind envelope, profile index and asset roles directly. The fixture functions return a fresh
 * value per call, and no state passes between cases.
 */
#include "defs/weather_validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "definition_fixtures.hpp"
#include "defs/weather_roles.hpp"
#include "support/status_text.hpp"

namespace tovek::defs::weather_validation_test {
namespace {

using tovek::test::message_of;

using namespace fixtures;

// These strings are compared for equality with what validate_weather reports, so rewording a
// message there means changing it here too. One message covers a whole group of fields, which is
// why a failing case also has to print its own name.
constexpr const char* kCoastal = "invalid coastal event profile";
constexpr const char* kTornado = "invalid tornado profile or combined wind envelope";
constexpr const char* kRegional = "regional weather requires a finite wavelength and bounded contrasts";
constexpr const char* kDaylight = "daylight requires a valid cycle, hour, inclination and light levels";
constexpr const char* kFogBanks = "fog banks require a finite wavelength, contrast and wind fraction";
constexpr const char* kRainAudio =
    "rain surface audio requires rain, ambience, material IDs and concrete audio roles";
constexpr const char* kWetness = "surface wetness requires rain, finite response times and bounded darkening";
constexpr const char* kProfiles = "invalid weather profile, transition, duration or missing effect declaration";
constexpr const char* kStorm = "storm exceeds finite timing, damage, spatial or presentation budgets";
constexpr const char* kRain = "weather precipitation exceeds finite rendering budgets";
constexpr const char* kClouds = "weather cloud declaration exceeds finite rendering budgets";
constexpr const char* kAudio = "weather audio gains must be finite and in 0..1";

// One row of the table: a fixture, an edit to it, and the message the edited weather must produce.
struct Case {
    const char* what;
    // Held as a function rather than a finished Weather, so that a row picks plain or rich weather
    // and gets its own copy to edit.
    std::function<Weather()> make;
    std::function<void(Weather&)> change;
    // Empty when the weather must be accepted.
    std::string message;
};

// Uses at(), so an edit to a weather that has no "clear" profile throws instead of quietly adding
// a blank one. The result is a reference into the weather, and writing through it changes the
// case's own copy.
WeatherProfile& clear(Weather& w) { return w.profiles.at("clear"); }

TEST(WeatherValidation, Table) {
    // Rows start from plain weather when an effect block has to be missing, and from rich weather
    // when a block has to be there to edit. Neighbouring rows often bracket a limit: a second
    // tsunami pulse starting at 240 may touch the first, while 239 overlaps it. A longest hold of
    // 1073741822 passes and 1073741823, which is 2^30 - 1, does not. The "coastal name" row breaks
    // two rules at once by also clearing the profiles, and must still report the coastal message,
    // which fixes that check ahead of the profile check.
    const Case cases[] = {
        {"plain", weather, [](Weather&) {}, ""},
        {"rich", rich_weather, [](Weather&) {}, ""},
        // Coastal events come first.
        {"coastal name", rich_weather, [](Weather& w) { w.coastal["Bad"] = surge(); w.profiles.clear(); }, kCoastal},
        {"tsunami pulses overlap", rich_weather,
         [](Weather& w) { std::get<TsunamiWave>(w.coastal["tsunami"].wave).pulses[1].onset_seconds = 239; }, kCoastal},
        {"tsunami pulses touch", rich_weather,
         [](Weather& w) { std::get<TsunamiWave>(w.coastal["tsunami"].wave).pulses[1].onset_seconds = 240; }, ""},
        {"surge crest 0", rich_weather, [](Weather& w) { std::get<SurgeWave>(w.coastal["surge"].wave).crest = 0; },
         kCoastal},
        {"cancel 0", rich_weather, [](Weather& w) { w.coastal["surge"].cancel_seconds = 0; }, kCoastal},
        {"tornado name", rich_weather, [](Weather& w) { w.tornadoes["Twister"] = tornado(); }, kTornado},
        {"tornado role wildcard", rich_weather, [](Weather& w) { w.tornadoes["twister"].dust_role = "map.*"; },
         kTornado},
        {"tornado core wider than radius", rich_weather, [](Weather& w) { w.tornadoes["twister"].core_radius = 20; },
         kTornado},
        {"tornado grow 0", rich_weather, [](Weather& w) { w.tornadoes["twister"].grow_seconds = 0; }, kTornado},
        {"regional wavelength", rich_weather, [](Weather& w) { w.regional->wavelength = 0.0009f; }, kRegional},
        {"regional wavelength 2^64", rich_weather, [](Weather& w) { w.regional->wavelength = 18446744073709551616.0f; },
         kRegional},
        {"cycle 0", rich_weather, [](Weather& w) { w.daylight->cycle_seconds = 0; }, ""},
        {"cycle 0.005", rich_weather, [](Weather& w) { w.daylight->cycle_seconds = 0.005f; }, kDaylight},
        {"cycle too long", rich_weather, [](Weather& w) { w.daylight->cycle_seconds = 35791395; }, kDaylight},
        {"sun 0", rich_weather, [](Weather& w) { w.daylight->sun_degrees = 0; }, kDaylight},
        {"sun 180", rich_weather, [](Weather& w) { w.daylight->sun_degrees = 180; }, kDaylight},
        {"sun 90", rich_weather, [](Weather& w) { w.daylight->sun_degrees = 90; }, ""},
        {"hour 24", rich_weather, [](Weather& w) { w.daylight->start_hour = 24; }, kDaylight},
        {"fog bank drift", rich_weather, [](Weather& w) { w.fog_banks->drift = 1.5f; }, kFogBanks},
        {"rain audio without audio", rich_weather, [](Weather& w) { w.audio.reset(); }, kRainAudio},
        {"rain audio wildcard", rich_weather, [](Weather& w) { w.rain_audio->water = "map.rain.*"; }, kRainAudio},
        {"rain audio material key", rich_weather, [](Weather& w) { w.rain_audio->materials["Grass"] = "map.x"; },
         kRainAudio},
        {"rain audio reserved role", rich_weather, [](Weather& w) { w.rain_audio->materials["grass"] = "mod.x"; },
         kRainAudio},
        {"wetness without rain", rich_weather,
         [](Weather& w) {
             // Rain audio depends on rain as well, so it is removed along with it. Left in place,
             // the weather would break two rules, and the message would tell which one is checked
             // first instead of testing wetness.
             w.rain_audio.reset();
             w.rain.reset();
         },
         kWetness},
        {"wetness soak 0.5", rich_weather, [](Weather& w) { w.wetness->soak_seconds = 0.5f; }, kWetness},
        {"no profiles", weather, [](Weather& w) { w.profiles.clear(); }, kProfiles},
        {"unknown initial", weather, [](Weather& w) { w.initial = "fog"; }, kProfiles},
        {"dynamic without next", weather, [](Weather& w) { w.dynamic = true; }, kProfiles},
        {"self successor", weather, [](Weather& w) { w.dynamic = true; clear(w).next["clear"] = 1; }, ""},
        {"successor weight 0", weather, [](Weather& w) { clear(w).next["clear"] = 0; }, kProfiles},
        {"unknown successor", weather, [](Weather& w) { clear(w).next["fog"] = 1; }, kProfiles},
        {"rain without declaration", weather, [](Weather& w) { clear(w).values.rain = 0.5f; }, kProfiles},
        {"rain declared", weather,
         [](Weather& w) {
             // The same 0.5 is refused in the row above, where no rain block exists. A profile may
             // ask for an effect once the weather declares it.
             clear(w).values.rain = 0.5f;
             // Takes a rain block already known to pass, since the untouched rich weather is
             // accepted.
             w.rain = rich_weather().rain;
         },
         ""},
        {"storm value without storm", weather, [](Weather& w) { clear(w).values.storm = 0.1f; }, kProfiles},
        {"hold 0", weather, [](Weather& w) { clear(w).hold_seconds.min = 0; }, kProfiles},
        {"hold reversed", weather, [](Weather& w) { clear(w).hold_seconds = {20, 10}; }, kProfiles},
        {"hold longest", weather, [](Weather& w) { clear(w).hold_seconds.max = 1073741822; }, ""},
        {"hold too long", weather, [](Weather& w) { clear(w).hold_seconds.max = 1073741823; }, kProfiles},
        {"fog end 15", weather, [](Weather& w) { clear(w).values.fog_start = 0; clear(w).values.fog_end = 15; },
         kProfiles},
        {"fog end at limit", weather, [](Weather& w) { clear(w).values.fog_end = 300; }, ""},
        {"fog end past limit", weather, [](Weather& w) { clear(w).values.fog_end = 301; }, kProfiles},
        {"wind 65", weather, [](Weather& w) { clear(w).values.wind[0] = 65; }, kProfiles},
        {"light 0.2", weather, [](Weather& w) { clear(w).values.light = 0.2f; }, kProfiles},
        {"profile name", weather,
         [](Weather& w) {
             // The right side of an assignment is evaluated first, so the reference from clear is
             // taken before "Clear" is inserted and has to survive that insertion, as references
             // into a std::map do.
             w.profiles["Clear"] = clear(w);
             // The initial name now matches an existing profile, so the refusal comes from the
             // capital letter in the name and not from a failed lookup.
             w.initial = "Clear";
         },
         kProfiles},
        {"storm interval 119", rich_weather, [](Weather& w) { w.storm->interval_seconds.min = 119; }, kStorm},
        {"storm cloud fraction without clouds", rich_weather,
         [](Weather& w) {
             // The storm keeps its cloud_fraction while the block that describes the clouds goes
             // away.
             w.clouds.reset();
             // With these amounts at 0 the profiles ask for no clouds, which leaves the storm as
             // the one part that still needs the block.
             for (auto& [n, p] : w.profiles) p.values.clouds = 0;
         },
         kStorm},
        {"storm without cloud fraction or clouds", rich_weather,
         [](Weather& w) {
             w.clouds.reset();
             // This is the difference from the row above: a storm with a cloud_fraction of 0 does
             // not need a cloud block, so the same weather is accepted.
             w.storm->cloud_fraction = 0;
             for (auto& [n, p] : w.profiles) p.values.clouds = 0;
         },
         ""},
        {"cloud too tall for its layer", rich_weather, [](Weather& w) { w.clouds->size[1] = 256; w.clouds->height = 63; },
         kStorm},
        {"thunder too slow", rich_weather, [](Weather& w) { w.storm->sound_speed = 12; }, kStorm},
        {"rain radius 33", rich_weather, [](Weather& w) { w.rain->radius = 33; }, kRain},
        {"rain no particles", rich_weather, [](Weather& w) { w.rain->max_particles = 0; }, kRain},
        {"cloud span 15", rich_weather, [](Weather& w) { w.clouds->span = 15; }, kClouds},
        {"cloud spacing tiny", rich_weather, [](Weather& w) { w.clouds->spacing = 1e-10f; }, kClouds},
        {"audio gain NaN", rich_weather, [](Weather& w) { w.audio->wind_gain = NAN; }, kAudio},
        {"audio response 6", rich_weather, [](Weather& w) { w.audio->response_seconds = 6; }, kAudio},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so an edit from one row cannot leak into the next.
        Weather w = c.make();
        c.change(w);
        // The second argument, 300, is the largest fog_end allowed, and the rows with 300 and 301
        // depend on it. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(message_of(validate_weather(w, 300)), c.message) << c.what;
    }
}

// Each bound at its edge: the last accepted value passes and the first
// value past it is refused, on the rich weather with one field changed.
TEST(WeatherValidation, EveryBoundAtItsEdges) {
    using Change = std::function<void(Weather&)>;
    // Like Case but without a fixture, because these rows all start from the rich weather.
    struct Edge {
        const char* what;
        Change change;
        const char* message;
    };
    // These helpers turn an edit of one block into an edit of the whole weather. They dereference
    // the optional unchecked, so rich_weather must supply the block, and they capture f by value
    // because the row's lambda is a temporary. For thunder, range divided by sound speed is what
    // counts: 80 cells at speed 1 pass and 81 do not. The row with speed 0.99 cuts the range to
    // 16, about 16 seconds, so its refusal comes from the floor on the speed itself.
    const auto storm = [](auto f) { return Change([f](Weather& w) { f(*w.storm); }); };
    // The size limits of 0.001 and 2 are tried on separate elements of the array, so a check that
    // looked at just one of them would be noticed.
    const auto rain = [](auto f) { return Change([f](Weather& w) { f(*w.rain); }); };
    // The smallest spacing tried is 2^-32, about 2.3e-10, and it passes. The other table refuses
    // 1e-10, which lies just below it.
    const auto clouds = [](auto f) { return Change([f](Weather& w) { f(*w.clouds); }); };
    const auto audio = [](auto f) { return Change([f](Weather& w) { f(*w.audio); }); };
    // A cycle is judged after conversion to ticks at 60 per second. 0.0084 s is 0.504 ticks and
    // rounds to 1, so it passes; 0.008 s is 0.48 ticks and rounds to 0, so it is refused. A cycle
    // of exactly 0 is a separate, accepted value, covered in the other table.
    const auto day = [](auto f) { return Change([f](Weather& w) { f(*w.daylight); }); };
    // Edits the values of the "storm" profile, which must exist or at() throws. Some rows write
    // through ground_fog, so that profile must also carry ground fog from the start.
    const auto stormy = [](auto f) { return Change([f](Weather& w) { f(w.profiles.at("storm").values); }); };
    // Rows come mostly in pairs around a limit. Where the far side is missing, as for a fog_end of
    // 15 or a rain radius of 33, the other table has it. Fields with limits at both ends, such as
    // the storm height of 8 to 256, get rows for both.
    const Edge edges[] = {
        {"regional wavelength 0.001", [](Weather& w) { w.regional->wavelength = 0.001f; }, ""},
        {"regional contrast 1", [](Weather& w) { w.regional->contrast = 1; }, ""},
        {"regional contrast 1.01", [](Weather& w) { w.regional->contrast = 1.01f; }, kRegional},
        {"regional wind contrast 1.01", [](Weather& w) { w.regional->wind_contrast = 1.01f; }, kRegional},
        {"cycle of half a tick", day([](Daylight& d) { d.cycle_seconds = 0.0084f; }), ""},
        {"cycle under half a tick", day([](Daylight& d) { d.cycle_seconds = 0.008f; }), kDaylight},
        {"hour 0", day([](Daylight& d) { d.start_hour = 0; }), ""},
        {"hour -0.01", day([](Daylight& d) { d.start_hour = -0.01f; }), kDaylight},
        {"hour 23.99", day([](Daylight& d) { d.start_hour = 23.99f; }), ""},
        {"inclination 90", day([](Daylight& d) { d.inclination_degrees = 90; }), ""},
        {"inclination and night levels 0",
         day([](Daylight& d) { d.inclination_degrees = d.night_light = d.night_visibility = 0; }), ""},
        {"inclination -0.5", day([](Daylight& d) { d.inclination_degrees = -0.5f; }), kDaylight},
        {"inclination 90.5", day([](Daylight& d) { d.inclination_degrees = 90.5f; }), kDaylight},
        {"night light 1", day([](Daylight& d) { d.night_light = 1; }), ""},
        {"night light 1.01", day([](Daylight& d) { d.night_light = 1.01f; }), kDaylight},
        {"night visibility -0.01", day([](Daylight& d) { d.night_visibility = -0.01f; }), kDaylight},
        {"moon 179.9", day([](Daylight& d) { d.moon_degrees = 179.9f; }), ""},
        {"moon 180", day([](Daylight& d) { d.moon_degrees = 180; }), kDaylight},
        {"fog bank wavelength 0.001", [](Weather& w) { w.fog_banks->wavelength = 0.001f; }, ""},
        {"fog bank wavelength 0.0009", [](Weather& w) { w.fog_banks->wavelength = 0.0009f; }, kFogBanks},
        {"fog bank contrast 1", [](Weather& w) { w.fog_banks->contrast = 1; }, ""},
        {"fog bank contrast 1.01", [](Weather& w) { w.fog_banks->contrast = 1.01f; }, kFogBanks},
        {"rain audio gain 1", [](Weather& w) { w.rain_audio->gain = 1; }, ""},
        {"rain audio gain 1.01", [](Weather& w) { w.rain_audio->gain = 1.01f; }, kRainAudio},
        {"soak 1", [](Weather& w) { w.wetness->soak_seconds = 1; }, ""},
        {"dry 1", [](Weather& w) { w.wetness->dry_seconds = 1; }, ""},
        {"dry 0.99", [](Weather& w) { w.wetness->dry_seconds = 0.99f; }, kWetness},
        {"darkening 0.5", [](Weather& w) { w.wetness->darkening = 0.5f; }, ""},
        {"darkening 0.51", [](Weather& w) { w.wetness->darkening = 0.51f; }, kWetness},
        {"fog end 16", stormy([](Values& v) { v.fog_start = 0; v.fog_end = 16; }), ""},
        {"ground fog at its floors", stormy([](Values& v) { v.ground_fog = GroundFog{0, 0.001f, 0}; }), ""},
        {"ground fog height below 0", stormy([](Values& v) { v.ground_fog->height = -0.01f; }), kProfiles},
        {"ground fog falloff 0.0009", stormy([](Values& v) { v.ground_fog->falloff = 0.0009f; }), kProfiles},
        {"ground fog density 16", stormy([](Values& v) { v.ground_fog->density = 16; }), ""},
        {"ground fog density 16.1", stormy([](Values& v) { v.ground_fog->density = 16.1f; }), kProfiles},
        {"light 0.25", stormy([](Values& v) { v.light = 0.25f; }), ""},
        {"light 0.24", stormy([](Values& v) { v.light = 0.24f; }), kProfiles},
        {"storm interval 120", storm([](Storm& s) { s.interval_seconds.min = 120; }), ""},
        {"storm energy equal", storm([](Storm& s) { s.energy = {0.5f, 0.5f}; }), ""},
        {"storm energy reversed", storm([](Storm& s) { s.energy = {0.6f, 0.5f}; }), kStorm},
        {"storm energy 0.01..1", storm([](Storm& s) { s.energy = {0.01f, 1}; }), ""},
        {"storm energy below 0.01", storm([](Storm& s) { s.energy = {0.0099f, 0.5f}; }), kStorm},
        {"storm energy above 1", storm([](Storm& s) { s.energy = {0.5f, 1.01f}; }), kStorm},
        {"storm search 16", storm([](Storm& s) { s.search_radius = 16; }), ""},
        {"storm search 17", storm([](Storm& s) { s.search_radius = 17; }), kStorm},
        {"storm search 0", storm([](Storm& s) { s.search_radius = 0; }), kStorm},
        {"storm height bias 8", storm([](Storm& s) { s.height_bias = 8; }), ""},
        {"storm damage 1000", storm([](Storm& s) { s.damage = 1000; s.ground_damage = 1000; }), ""},
        {"storm damage 1001", storm([](Storm& s) { s.damage = 1001; }), kStorm},
        {"storm ground damage 1001", storm([](Storm& s) { s.ground_damage = 1001; }), kStorm},
        {"storm damage radius 0.1..16", storm([](Storm& s) { s.damage_radius = 16; }), ""},
        {"storm damage radius 16.1", storm([](Storm& s) { s.damage_radius = 16.1f; }), kStorm},
        {"storm ground radius 16", storm([](Storm& s) { s.ground_radius = 16; }), ""},
        {"storm ground radius 17", storm([](Storm& s) { s.ground_radius = 17; }), kStorm},
        {"storm terrain radius 8", storm([](Storm& s) { s.terrain_radius = 8; }), ""},
        {"storm terrain radius 9", storm([](Storm& s) { s.terrain_radius = 9; }), kStorm},
        {"storm recovery 3600", storm([](Storm& s) { s.recovery_seconds = 3600; }), ""},
        {"storm recovery 3601", storm([](Storm& s) { s.recovery_seconds = 3601; }), kStorm},
        {"storm height 8", storm([](Storm& s) { s.height = 8; }), ""},
        {"storm height 7.9", storm([](Storm& s) { s.height = 7.9f; }), kStorm},
        {"storm height 256", storm([](Storm& s) { s.height = 256; }), ""},
        {"storm height 256.5", storm([](Storm& s) { s.height = 256.5f; }), kStorm},
        {"storm bolt 0.3", storm([](Storm& s) { s.bolt_width = 0.3f; }), ""},
        {"storm bolt 0.31", storm([](Storm& s) { s.bolt_width = 0.31f; }), kStorm},
        {"storm flash 0.26", storm([](Storm& s) { s.flash = 0.26f; }), kStorm},
        {"storm thunder 80 cells at 1", storm([](Storm& s) { s.thunder_range = 80; s.sound_speed = 1; }), ""},
        {"storm thunder 81 cells at 1", storm([](Storm& s) { s.thunder_range = 81; s.sound_speed = 1; }), kStorm},
        {"storm sound speed 0.99", storm([](Storm& s) { s.thunder_range = 16; s.sound_speed = 0.99f; }), kStorm},
        {"storm thunder range 15", storm([](Storm& s) { s.thunder_range = 15; }), kStorm},
        {"rain radius 32", rain([](WeatherRain& r) { r.radius = 32; }), ""},
        {"rain height 1", rain([](WeatherRain& r) { r.height = 1; }), ""},
        {"rain height 0.99", rain([](WeatherRain& r) { r.height = 0.99f; }), kRain},
        {"rain height 32", rain([](WeatherRain& r) { r.height = 32; }), ""},
        {"rain height 32.5", rain([](WeatherRain& r) { r.height = 32.5f; }), kRain},
        {"rain radius 0.99", rain([](WeatherRain& r) { r.radius = 0.99f; }), kRain},
        {"rain speed 128", rain([](WeatherRain& r) { r.speed = 128; }), ""},
        {"rain speed 128.5", rain([](WeatherRain& r) { r.speed = 128.5f; }), kRain},
        {"rain drops 4096", rain([](WeatherRain& r) { r.drops_per_second = 4096; }), ""},
        {"rain drops 4097", rain([](WeatherRain& r) { r.drops_per_second = 4097; }), kRain},
        {"rain one particle", rain([](WeatherRain& r) { r.max_particles = 1; }), ""},
        {"rain size 0.001..2", rain([](WeatherRain& r) { r.size = {0.001f, 2, 0.001f}; }), ""},
        {"rain size 0.00099", rain([](WeatherRain& r) { r.size[2] = 0.00099f; }), kRain},
        {"rain size 2.01", rain([](WeatherRain& r) { r.size[1] = 2.01f; }), kRain},
        {"rain first size 2.01", rain([](WeatherRain& r) { r.size[0] = 2.01f; }), kRain},
        {"rain last size 2.01", rain([](WeatherRain& r) { r.size[2] = 2.01f; }), kRain},
        {"rain first size 0.00099", rain([](WeatherRain& r) { r.size[0] = 0.00099f; }), kRain},
        {"rain splash 0.01 and 1", rain([](WeatherRain& r) { r.splash_size = 0.01f; r.splash_seconds = 1; }), ""},
        {"rain splash seconds 1.01", rain([](WeatherRain& r) { r.splash_seconds = 1.01f; }), kRain},
        {"cloud spacing 2^-32", clouds([](Clouds& c) { c.spacing = 0x1p-32f; }), ""},
        {"cloud height 8", clouds([](Clouds& c) { c.height = 8; }), ""},
        {"cloud height 7.99", clouds([](Clouds& c) { c.height = 7.99f; }), kClouds},
        {"cloud span 1024", clouds([](Clouds& c) { c.span = 1024; }), ""},
        {"cloud span 1025", clouds([](Clouds& c) { c.span = 1025; }), kClouds},
        {"cloud shadow 0.5", clouds([](Clouds& c) { c.shadow_darkening = 0.5f; }), ""},
        {"cloud shadow 0.51", clouds([](Clouds& c) { c.shadow_darkening = 0.51f; }), kClouds},
        {"cloud size 0.01..256", clouds([](Clouds& c) { c.size = {256, 20, 0.01f}; }), ""},
        {"cloud size 256.5", clouds([](Clouds& c) { c.size[0] = 256.5f; }), kClouds},
        {"cloud size 0.0099", clouds([](Clouds& c) { c.size[2] = 0.0099f; }), kClouds},
        {"audio shelter 1", audio([](Audio& a) { a.shelter_distance = 1; }), ""},
        {"audio shelter 0.99", audio([](Audio& a) { a.shelter_distance = 0.99f; }), kAudio},
        {"audio shelter 32", audio([](Audio& a) { a.shelter_distance = 32; }), ""},
        {"audio shelter 32.5", audio([](Audio& a) { a.shelter_distance = 32.5f; }), kAudio},
        {"audio response 0.1 and 5", audio([](Audio& a) { a.response_seconds = 0.1f; }), ""},
        {"audio response 5", audio([](Audio& a) { a.response_seconds = 5; }), ""},
        {"audio reference 0.1", audio([](Audio& a) { a.wind_reference = 0.1f; }), ""},
        {"audio reference 64", audio([](Audio& a) { a.wind_reference = 64; }), ""},
        {"audio reference 64.5", audio([](Audio& a) { a.wind_reference = 64.5f; }), kAudio},
        {"audio gains 1", audio([](Audio& a) { a.wind_gain = a.rain_gain = a.sheltered_gain = 1; }), ""},
        {"audio sheltered gain 1.01", audio([](Audio& a) { a.sheltered_gain = 1.01f; }), kAudio},
    };
    for (const Edge& e : edges) {
        // A fresh copy per row keeps the promise of one changed field.
        Weather w = rich_weather();
        e.change(w);
        EXPECT_EQ(message_of(validate_weather(w, 300)), e.message) << e.what;
    }
}

// Tests the limit on the number of entries rather than on their content: the added events all use
// the same surge fixture, so it is their count that has to cause the refusal.
TEST(WeatherValidation, CountLimits) {
    Weather w = rich_weather();
    // The generated keys are distinct, so emplace adds all 65536 on top of the coastal events the
    // rich weather already holds.
    for (int i = 0; i < 65536; ++i) w.coastal.emplace("c" + std::to_string(i), surge());
    w.profiles.clear();  // later parts are never looked at
    EXPECT_EQ(message_of(validate_weather(w, 300)), kCoastal);
}

// The envelope is the wind speed with its gust added, and a tornado's peak must fit together with
// it. The last check uses the unedited tornado, whose peak is 2000 / 60, about 33.33. The expected
// value is narrowed to float and then moved one float up, so it cannot fall below the exact
// quotient.
TEST(WeatherValidation, WindEnvelope) {
    Weather w = weather();
    // The length of (48, 64) is 80, and the gust of 0.5 raises it to 80 * 1.5 = 120. All three
    // numbers are exact in float, which is why the result can be compared with plain equality.
    clear(w).values.wind = {48, 64};
    clear(w).values.gust = 0.5f;
    EXPECT_EQ(weather_wind_envelope(w), 120.0f);
    TornadoProfile t = tornado();
    // With no rotation and no inflow the updraft is the whole wind, so the peak is exactly 61 and
    // can be stepped by whole units.
    t.tangential = 0;
    t.inflow = 0;
    t.updraft = 61;
    EXPECT_EQ(tornado_peak_wind(t), 61.0f);
    w.tornadoes["twister"] = t;
    EXPECT_EQ(message_of(validate_weather(w, 300)), "");
    // One unit more on the updraft, against an unchanged envelope of 120, is enough for a refusal.
    // The combined limit therefore lies between these two values.
    w.tornadoes["twister"].updraft = 62;
    EXPECT_EQ(message_of(validate_weather(w, 300)), kTornado);
    // A NaN wind is skipped by the envelope.
    clear(w).values.wind = {NAN, 0};
    // The plain weather has no other wind to fall back on, so the result is 0. A NaN leaking
    // through would fail here, since NaN equals nothing.
    EXPECT_EQ(weather_wind_envelope(w), 0.0f);
    // The peak of a rotating tornado is rounded up to the next float.
    EXPECT_EQ(tornado_peak_wind(tornado()), std::nextafter(static_cast<float>(2000 / std::sqrt(3600.0)), 1e9f));
}

TEST(WeatherValidation, ProfileIndex) {
    const Weather w = rich_weather();
    EXPECT_EQ(weather_profile_index(w, "clear"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(weather_profile_index(w, "storm"), std::optional<std::uint16_t>(1));
    // An unknown name gives an empty optional, because 0 is the real index of "clear" and could
    // not serve as a marker.
    EXPECT_FALSE(weather_profile_index(w, "fog").has_value());
}

// The result maps a role name to a flag that is true for sounds and false for the other roles,
// such as lightning and tornado clouds. Plain weather has no effect blocks and yields no roles.
TEST(WeatherRoles, Table) {
    EXPECT_TRUE(weather_asset_roles(weather()).empty());

    // Carries a storm and audio but no rain block, yet map.weather.rain is still expected among
    // the roles.
    Weather storm_audio = weather();
    storm_audio.storm = rich_weather().storm;
    storm_audio.audio = Audio{};
    const std::map<std::string, bool> expected = {{"map.weather.lightning", false},
                                                  {"map.weather.rain", true},
                                                  {"map.weather.thunder", true},
                                                  {"map.weather.wind", true}};
    EXPECT_EQ(weather_asset_roles(storm_audio), expected);

    Weather w = rich_weather();
    TornadoProfile second = tornado();
    second.audio_role = "map.tornado.dust";  // another tornado's dust: later insertion wins
    second.cloud_role = "map.tornado.cloud";
    // "zephyr" sorts after "twister", so its roles go in later and its sound flag replaces the
    // false that the first tornado stored for the same name.
    w.tornadoes["zephyr"] = second;
    w.rain_audio->water = "map.rain.stone";
    const auto roles = weather_asset_roles(w);
    // at() throws when a role is missing, so these lines check presence as well as the flag.
    EXPECT_EQ(roles.at("map.tornado.dust"), true);
    EXPECT_EQ(roles.at("map.tornado.cloud"), false);
    EXPECT_EQ(roles.at("map.rain.stone"), true);
    // Names shared by several fields count once. The total also catches an extra or a lost role
    // that the lookups above would not notice.
    EXPECT_EQ(roles.size(), 15u);
}

}  // namespace
}  // namespace tovek::defs::weather_validation_test
