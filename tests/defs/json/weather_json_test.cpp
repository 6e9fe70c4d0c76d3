/*
 * Exercises the weather reader and writer with complete weathers, single altered fields and
 * coastal waves. Texts are assembled from a canonical set of values and a canonical tornado, which
 * lets one string serve as both input and expected output. Records may arrive as objects or as
 * arrays by position, and the writer turns both into objects. Durations given in seconds are held
 * as ticks, so the tests also pin down rounding and the largest accepted duration.
 */
#include "defs/json/weather_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../definition_fixtures.hpp"
#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"

namespace tovek::defs::weather_json_test {
namespace {

// All 13 values in canonical form and order; the array form used further down follows the same
// order.
const std::string kValues =
    R"({"sky":[1,2,3],"horizon":[4,5,6],"fog_start":0.0,"fog_end":64.0,"ground_fog":null,"wind":[1.0,2.0],)"
    R"("cloud_wind":null,"gust":0.0,"rain":0.0,"clouds":0.0,"cloud_tint":[255,255,255],"light":1.0,"storm":0.0})";
// Its durations are whole numbers of ticks at 60 per second, so they come back unchanged.
// `recovery_seconds` sits at the upper limit: 1092.25 × 60 = 65535, the largest 16-bit count.
const std::string kTornado =
    R"({"core_radius":1.0,"radius":2.0,"ceiling":3.0,"top_radius":4.0,"taper":5.0,"sway":6.0,"strength":[1.0,2.0],)"
    R"("pulse_seconds":7.0,"debris":null,"supercell_radius":8.0,"supercell_height":9.0,"cloud_darkness":0.5,)"
    R"("supercell_role":"s","tilt":1.0,"tangential":2.0,"inflow":3.0,"updraft":4.0,"speed":5.0,)"
    R"("grow_seconds":1.0,"decay_seconds":2.0,"interval_seconds":[1.5,3.0],"storm_minimum":0.1,)"
    R"("damage_speed":1.0,"player_damage":2.0,"terrain_damage":3.0,"recovery_seconds":1092.25,)"
    R"("particle_size":1.0,"cloud_role":"c","dust_role":"d","audio_role":"a","audio_gain":1.0,"audio_range":2.0})";

// A weather whose one profile holds `values` and whose one tornado is `tornado`.
std::string weather(const std::string& values, const std::string& tornado = kTornado,
                    const std::string& tail = "") {
    // Both arguments are spliced in as raw JSON. The result is canonical only if they are, because
    // the surrounding text already has the writer's key order and explicit nulls.
    return R"({"seed":7,"dynamic":true,"initial":"clear","profiles":{"clear":{"values":)" + values +
           R"(,"hold_seconds":[2.0,4.5],"blend_seconds":[0.0,1.0],"next":{"clear":1}}},"rain":null,)"
           R"("wetness":null,"clouds":null,"fog_banks":null,"daylight":null,"regional":null,"audio":null,)"
           R"("rain_audio":null,"storm":null,"tornadoes":{"t":)" +
           tornado + "}" + tail + "}";
}

TEST(WeatherJson, FixturesRoundTrip) {
    for (const Weather& w : {fixtures::weather(), fixtures::rich_weather()}) {
        const std::string text = canonical_json_text(w);
        auto r = read_weather_json(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().to_string();
        EXPECT_EQ(*r, w);
        EXPECT_EQ(canonical_json_text(*r), text);
    }
    // The same weather must also survive inside an environment, which is read through the general
    // definition reader.
    const Definition env = EnvironmentDef{"env", "Env", true, fixtures::rich_weather()};
    const std::string text = canonical_json_text(env);
    auto r = read_definition_document(text);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, env);
}

TEST(WeatherJson, ReadsAndWritesCanonically) {
    struct Case {
        std::string text;
        std::string written;
    };
    const std::string canonical = weather(kValues);
    // Leaving out `ground_fog` and `cloud_wind` gives null, `cloud_tint` gives white and `storm`
    // gives 0.0. In the last case 0.01 s × 60 = 0.6, which rounds to one tick and is written back
    // as 1/60 s. The replaced length 18 is that of the text `"grow_seconds":1.0`.
    const Case cases[] = {
        {canonical, canonical},
        // Defaults and none taken by the object form.
        {weather(R"({"sky":[1,2,3],"horizon":[4,5,6],"fog_start":0,"fog_end":64,"wind":[1,2],"gust":0,"rain":0,)"
                 R"("clouds":0,"light":1})"),
         canonical},
        // The array form of 12 values: storm takes its default.
        {weather(R"([[1,2,3],[4,5,6],0,64,null,[1,2],null,0,0,0,[255,255,255],1])"), canonical},
        // Without tornadoes and optional blocks; an empty coastal map leaves no trace.
        {R"({"seed":7,"dynamic":false,"initial":"x","profiles":{},"coastal":{}})",
         R"({"seed":7,"dynamic":false,"initial":"x","profiles":{},"rain":null,"wetness":null,"clouds":null,)"
         R"("fog_banks":null,"daylight":null,"regional":null,"audio":null,"rain_audio":null,"storm":null,)"
         R"("tornadoes":{}})"},
        // Durations are rounded to ticks: 0.01 s is one tick.
        {weather(kValues, std::string(kTornado).replace(kTornado.find("\"grow_seconds\":1.0"), 18,
                                                         "\"grow_seconds\":0.01")),
         weather(kValues, std::string(kTornado).replace(kTornado.find("\"grow_seconds\":1.0"), 18,
                                                         "\"grow_seconds\":0.016666666666666666"))},
    };
    for (const auto& c : cases) {
        auto r = read_weather_json(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
        EXPECT_EQ(canonical_json_text(*r), c.written) << c.text;
    }
}

TEST(WeatherJson, RefusedInputs) {
    struct Case {
        std::string text;
        std::string message;  // positioned at the closing bracket of the record that refused
        std::string closes;   // the text up to and including that bracket
    };
    // Changes the first match in a copy of the tornado. If `from` is not found, replace throws
    // std::out_of_range, so a stale search text cannot pass unnoticed.
    auto tornado_with = [](const std::string& from, const std::string& to) {
        std::string t = kTornado;
        return t.replace(t.find(from), from.size(), to);
    };
    // Ends after `rain`, the ninth value. The tenth, `clouds`, has no default, so the count
    // reported is 9.
    const std::string v9 = R"([[1,2,3],[4,5,6],0,64,null,[1,2],null,0,0])";
    // Ends after `clouds`. The eleventh value, `cloud_tint`, takes its default and is counted,
    // then `light` is required and absent, so the message says 11 although ten were given.
    const std::string v10 = R"([[1,2,3],[4,5,6],0,64,null,[1,2],null,0,0,0])";
    // 1092.26 × 60 = 65535.6 rounds to 65536, one tick more than 16 bits can hold.
    const std::string bad_recovery = tornado_with("1092.25", "1092.26");
    const std::string bad_grow = tornado_with("\"grow_seconds\":1.0", "\"grow_seconds\":-1");
    // The opening quote in the search text keeps `core_radius` from matching.
    const std::string no_radius = tornado_with("\"radius\":2.0,", "");
    // For a bad duration the position is the last character of the number; for a wrong length or a
    // missing field it is the bracket that closes the array or object.
    const Case cases[] = {
        {weather(v9), "invalid length 9, expected struct Values with 13 elements", v9},
        {weather(v10), "invalid length 11, expected struct Values with 13 elements", v10},
        {weather(kValues, bad_recovery), "invalid duration in seconds", "1092.26"},
        {weather(kValues, bad_grow), "invalid duration in seconds", "\"grow_seconds\":-1"},
        {weather(kValues, no_radius), "missing field `radius`", no_radius},
        {weather(kValues, tornado_with("[1.0,2.0]", "[1]")), "invalid length 1, expected an array of length 2",
         "\"strength\":[1]"},
    };
    for (const auto& c : cases) {
        auto r = read_weather_json(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // find gives an offset from 0, so adding the length of `closes` yields the column, counted
        // from 1, of its last character.
        const std::size_t at = c.text.find(c.closes);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.error().to_string(),
                  c.message + " at line 1 column " + std::to_string(at + c.closes.size()))
            << c.text;
    }
    // Longer pairs are trailing characters at the extra element on the text path.
    auto r = read_weather_json(weather(kValues, tornado_with("[1.0,2.0]", "[1,2,3]")));
    ASSERT_FALSE(r.ok());
    // message() leaves out the position, so only the wording is checked from here on.
    EXPECT_EQ(r.error().message(), "trailing characters");
    // Unknown keys list the record's keys in order.
    r = read_weather_json(weather(kValues, tornado_with("\"radius\"", "\"Radius\"")));
    ASSERT_FALSE(r.ok());
    // The first 70 characters end inside `ceiling`, enough to show the key order without repeating
    // the whole list.
    EXPECT_EQ(r.error().message().substr(0, 70),
              "unknown field `Radius`, expected one of `core_radius`, `radius`, `ceil");
}

TEST(WeatherJson, Coastal) {
    struct Case {
        std::string coastal;
        std::string result;  // the coastal map written back, or the error message
    };
    // The wave's tag may follow its content, as in the first case, but is written first. In array
    // form the tag leads and is not counted: "surge" with four numbers is reported as length 4 of
    // 5. Unlike a surface charge's activation, a numeric `kind` is refused here.
    const Case cases[] = {
        {R"({"c":{"wave":{"pulses":[[1,2,3,4,0.5]],"kind":"tsunami"},"coast":"x","interval_seconds":[1,2],)"
         R"("cancel_seconds":0.5}})",
         R"({"c":{"coast":"x","interval_seconds":[1.0,2.0],"cancel_seconds":0.5,"wave":{"kind":"tsunami",)"
         R"("pulses":[{"onset_seconds":1.0,"rise_seconds":2.0,"hold_seconds":3.0,"fall_seconds":4.0,"offset":0.5}]}}})"},
        {R"({"c":["x",[1,2],3,["surge",1,2,3,4,5]]})",
         R"({"c":{"coast":"x","interval_seconds":[1.0,2.0],"cancel_seconds":3.0,"wave":{"kind":"surge","crest":1.0,)"
         R"("rise_seconds":2.0,"hold_seconds":3.0,"fall_seconds":4.0,"storm_minimum":5.0}}})"},
        {R"({"c":["x",[1,2],3,{"kind":"Surge"}]})", "unknown variant `Surge`, expected `surge` or `tsunami`"},
        {R"({"c":["x",[1,2],-1,["surge",1,2,3,4,5]]})", "invalid duration in seconds"},
        {R"({"c":["x",[1,2],3,["surge",1,2,3,4]]})",
         "invalid length 4, expected struct variant Wave::Surge with 5 elements"},
        {R"({"c":["x",[1,2],3,{"kind":"tsunami"}]})", "missing field `pulses`"},
        {R"({"c":["x",[1,2],3,{"crest":1}]})", "missing field `kind`"},
        {R"({"c":["x",[1,2],3,{"kind":1}]})", "invalid type: integer `1`, expected variant identifier"},
    };
    const std::string head = R"({"seed":7,"dynamic":false,"initial":"x","profiles":{},"coastal":)";
    // The `coastal` key comes last, after `tornadoes`, and is written only when the map has
    // entries.
    const std::string written_head =
        R"({"seed":7,"dynamic":false,"initial":"x","profiles":{},"rain":null,"wetness":null,"clouds":null,)"
        R"("fog_banks":null,"daylight":null,"regional":null,"audio":null,"rain_audio":null,"storm":null,)"
        R"("tornadoes":{},"coastal":)";
    for (const auto& c : cases) {
        auto r = read_weather_json(head + c.coastal + "}");
        // A leading brace marks an expected map; the error messages in the table start with a
        // letter.
        if (c.result.front() == '{') {
            ASSERT_TRUE(r.ok()) << c.coastal << ": " << r.error().to_string();
            EXPECT_EQ(canonical_json_text(*r), written_head + c.result + "}");
        } else {
            ASSERT_FALSE(r.ok()) << c.coastal;
            EXPECT_EQ(r.error().message(), c.result) << c.coastal;
        }
    }
}

}  // namespace
}  // namespace tovek::defs::weather_json_test
