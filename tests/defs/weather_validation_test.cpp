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

struct Case {
    const char* what;
    std::function<Weather()> make;
    std::function<void(Weather&)> change;
    std::string message;
};

WeatherProfile& clear(Weather& w) { return w.profiles.at("clear"); }

TEST(WeatherValidation, Table) {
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
             clear(w).values.rain = 0.5f;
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
             w.profiles["Clear"] = clear(w);
             w.initial = "Clear";
         },
         kProfiles},
        {"storm interval 119", rich_weather, [](Weather& w) { w.storm->interval_seconds.min = 119; }, kStorm},
        {"storm cloud fraction without clouds", rich_weather,
         [](Weather& w) {
             w.clouds.reset();
             for (auto& [n, p] : w.profiles) p.values.clouds = 0;
         },
         kStorm},
        {"storm without cloud fraction or clouds", rich_weather,
         [](Weather& w) {
             w.clouds.reset();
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
        Weather w = c.make();
        c.change(w);
        EXPECT_EQ(message_of(validate_weather(w, 300)), c.message) << c.what;
    }
}

TEST(WeatherValidation, CountLimits) {
    Weather w = rich_weather();
    for (int i = 0; i < 65536; ++i) w.coastal.emplace("c" + std::to_string(i), surge());
    w.profiles.clear();  // later parts are never looked at
    EXPECT_EQ(message_of(validate_weather(w, 300)), kCoastal);
}

TEST(WeatherValidation, WindEnvelope) {
    Weather w = weather();
    clear(w).values.wind = {48, 64};
    clear(w).values.gust = 0.5f;
    EXPECT_EQ(weather_wind_envelope(w), 120.0f);
    TornadoProfile t = tornado();
    t.tangential = 0;
    t.inflow = 0;
    t.updraft = 61;
    EXPECT_EQ(tornado_peak_wind(t), 61.0f);
    w.tornadoes["twister"] = t;
    EXPECT_EQ(message_of(validate_weather(w, 300)), "");
    w.tornadoes["twister"].updraft = 62;
    EXPECT_EQ(message_of(validate_weather(w, 300)), kTornado);
    // A NaN wind is skipped by the envelope.
    clear(w).values.wind = {NAN, 0};
    EXPECT_EQ(weather_wind_envelope(w), 0.0f);
    // The peak of a rotating tornado is rounded up to the next float.
    EXPECT_EQ(tornado_peak_wind(tornado()), std::nextafter(static_cast<float>(2000 / std::sqrt(3600.0)), 1e9f));
}

TEST(WeatherValidation, ProfileIndex) {
    const Weather w = rich_weather();
    EXPECT_EQ(weather_profile_index(w, "clear"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(weather_profile_index(w, "storm"), std::optional<std::uint16_t>(1));
    EXPECT_FALSE(weather_profile_index(w, "fog").has_value());
}

TEST(WeatherRoles, Table) {
    EXPECT_TRUE(weather_asset_roles(weather()).empty());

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
    w.tornadoes["zephyr"] = second;
    w.rain_audio->water = "map.rain.stone";
    const auto roles = weather_asset_roles(w);
    EXPECT_EQ(roles.at("map.tornado.dust"), true);
    EXPECT_EQ(roles.at("map.tornado.cloud"), false);
    EXPECT_EQ(roles.at("map.rain.stone"), true);
    EXPECT_EQ(roles.size(), 15u);
}

}  // namespace
}  // namespace tovek::defs::weather_validation_test
