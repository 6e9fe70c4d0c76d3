/*
 * Tests the checks on a scene's environment and ambience, the building of map audio ids, the
 * loudness of an ambience at a position, and the JSON form of a Scene. The check tests are tables:
 * a case supplies a value, message() turns the status into text, and that text is compared with
 * "ok" or an error constant. Cases with two faults at once fix which one is reported first. The
 * JSON tests write a scene, read it back for equality, and then probe which spellings the reader
 * takes or refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "defs/json/scene_json.hpp"
#include "defs/scene.hpp"

using namespace tovek;
using namespace tovek::defs;

namespace {

// The values follow the key order of the JSON text further down: propagation, sound speed,
// reflection range, echo gain, reverb gain, decay, damping. Cases that expect an acoustics error
// start from this accepted value and spoil one acoustic field, so the error can come from that
// field alone.
Acoustics acoustics_on_lower_bounds() {
    return Acoustics{true, 1.0f, 1.0f, 0.0f, 0.0f, 0.1f, 100.0f};
}

Environment environment() {
    Environment e;
    e.sky = {10, 20, 30};
    e.horizon = {200, 210, 220};
    e.light = 1.0f;
    e.fog_start = 0.0f;
    // Sits on two limits at once: 15.9 here is refused, and so is a render distance of 15.99
    // against this 16. One small change to either field therefore gives a failing case.
    e.fog_end = 16.0f;
    e.render_distance = 16.0f;
    return e;
}

// The one offset is used on all three axes, so at(0, 0, 0, 0.25f) lies a quarter of a cell along
// x, y and z.
world::Position at(std::int64_t x, std::int64_t y, std::int64_t z, float ox = 0.0f) {
    return world::Position{{x, y, z}, {ox, ox, ox}};
}

std::string message(const core::Status<>& s) { return s ? std::string("ok") : s.error().message(); }

}  // namespace

TEST(SceneChecks, EnvironmentBoundsAndMessageOrder) {
    const std::string ok = "ok";
    // Copied into named strings because the table's expected member is a reference to std::string;
    // they must stay alive until the loop has finished.
    const std::string acoustic(kInvalidAcoustics), env(kInvalidEnvironment);
    struct Case {
        const char* name;
        // A plain function pointer, so a case's lambda cannot capture anything and has to work
        // from the environment it is handed.
        void (*change)(Environment&);
        const std::string& expected;
    };
    const Case cases[] = {
        {"fog end equal to render distance", [](Environment&) {}, ok},
        {"acoustics on their lower bounds", [](Environment& e) { e.acoustics = acoustics_on_lower_bounds(); }, ok},
        {"acoustics on their upper bounds",
         [](Environment& e) { e.acoustics = Acoustics{false, 1.0f, 80.0f, 1.0f, 1.0f, 10.0f, 20000.0f}; }, ok},
        {"decay 0.099",
         [](Environment& e) {
             e.acoustics = acoustics_on_lower_bounds();
             // Just under the 0.1 that the case on the lower bounds shows to be accepted.
             e.acoustics->decay_seconds = 0.099f;
         },
         acoustic},
        {"sound speed NaN",
         [](Environment& e) {
             e.acoustics = acoustics_on_lower_bounds();
             // Comparisons such as < and > with NaN are false, so a check that refuses values
             // below the minimum or above the maximum would let it through. The check has to ask
             // whether the value is inside the range.
             e.acoustics->sound_speed = std::nanf("");
         },
         acoustic},
        {"acoustics before fog",
         [](Environment& e) {
             e.acoustics = acoustics_on_lower_bounds();
             e.acoustics->damping_hz = 20001.0f;
             // Now two things are wrong: damping above 20000 and fog ending before 16. The
             // expected acoustics message shows which is judged first.
             e.fog_end = 15.0f;
         },
         acoustic},
        {"fog end 15.9", [](Environment& e) { e.fog_end = 15.9f; }, env},
        {"fog start equal to fog end", [](Environment& e) { e.fog_start = 16.0f; }, env},
        {"light 0.2", [](Environment& e) { e.light = 0.2f; }, env},
        {"fog end beyond render distance", [](Environment& e) { e.render_distance = 15.99f; }, env},
        {"negative fog start", [](Environment& e) { e.fog_start = -0.5f; }, env},
    };
    for (const Case& c : cases) {
        // A fresh environment for each case keeps one change from leaking into the next.
        Environment e = environment();
        c.change(e);
        EXPECT_EQ(message(validate_scene_environment(e)), c.expected) << c.name;
    }
}

TEST(SceneChecks, AmbienceRules) {
    const SoundRegion box{at(0, 0, 0), at(4, 4, 4), 8.0f};
    struct Case {
        const char* name;
        Ambience ambience;
        std::string_view expected;
    };
    // The smallest positive float. A fade has to be greater than zero but need not be a normal
    // number, so this one passes where 0.0 is refused.
    const float subnormal = std::numeric_limits<float>::denorm_min();
    // An ambience may have a region or a water body, not both. With a gain of 2.0 and a water fade
    // of 0 together, the water error is the one reported. A region needs its min below its max on
    // each axis, counting cell and offset: 0.25 to 0.5 within one cell passes, but equal y values
    // fail.
    const Case cases[] = {
        {"negative zero gain", {-0.0f, std::nullopt, std::nullopt}, "ok"},
        {"gain just above one", {1.0000001f, std::nullopt, std::nullopt}, kInvalidAmbienceGain},
        {"NaN gain", {std::nanf(""), std::nullopt, std::nullopt}, kInvalidAmbienceGain},
        {"region and water", {0.5f, box, WaterSound{3, 1.0f}}, kInvalidWaterAmbience},
        {"water body 0", {0.5f, std::nullopt, WaterSound{0, 1.0f}}, kInvalidWaterAmbience},
        {"subnormal water fade", {0.5f, std::nullopt, WaterSound{3, subnormal}}, "ok"},
        {"water before gain", {2.0f, std::nullopt, WaterSound{3, 0.0f}}, kInvalidWaterAmbience},
        {"shared cell, ordered offsets", {0.5f, SoundRegion{at(0, 0, 0, 0.25f), at(0, 0, 0, 0.5f), 1.0f}, std::nullopt}, "ok"},
        {"equal corners on one axis",
         {0.5f, SoundRegion{at(0, 0, 0), world::Position{{4, 0, 4}, {0, 0, 0}}, 1.0f}, std::nullopt},
         kInvalidAmbienceRegion},
        {"zero fade", {0.5f, SoundRegion{at(0, 0, 0), at(4, 4, 4), 0.0f}, std::nullopt}, kInvalidAmbienceRegion},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message(validate_ambience(c.ambience)), c.expected) << c.name;
    }
}

TEST(SceneChecks, SceneChecksIdsInByteOrder) {
    Scene s;
    s.atmosphere = environment();
    // The trailing dot leaves an empty last part, which makes the id invalid. It sorts before "x",
    // so its error is reported ahead of the gain of 2.0 on the next line.
    s.ambience["wind."] = Ambience{0.5f, std::nullopt, std::nullopt};
    s.ambience["x"] = Ambience{2.0f, std::nullopt, std::nullopt};
    EXPECT_EQ(message(validate_map_scene(s)), kInvalidAmbienceId);
    s.ambience.erase("wind.");
    // Here the empty part lies between two dots. The earlier bad id was erased first, so this one
    // alone accounts for the error.
    s.ambience["wind..low"] = Ambience{0.5f, std::nullopt, std::nullopt};
    EXPECT_EQ(message(validate_map_scene(s)), kInvalidAmbienceId);
    s.ambience.erase("wind..low");
    EXPECT_EQ(message(validate_map_scene(s)), kInvalidAmbienceGain);
    s.ambience["x"].gain = 1.0f;
    EXPECT_EQ(message(validate_map_scene(s)), "ok");
}

TEST(SceneChecks, AudioAssetId) {
    // One buffer serves many ids, as the composition check uses it: each
    // id replaces the text before it.
    std::string out = "stale";
    // Sixty-four characters is the longest id accepted; the loop below shows 65 refused.
    const std::string id64(64, 'a');
    ASSERT_TRUE(write_map_audio_asset_id(id64, out));
    EXPECT_EQ(out, "map.audio." + id64);
    ASSERT_TRUE(write_map_audio_asset_id("b", out));
    // The text before was much longer, so leftover characters would show if the function appended
    // or overwrote only in part.
    EXPECT_EQ(out, "map.audio.b");
    for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("Wind")}) {
        // What out holds after a refusal is not checked, so callers cannot take a promise about it
        // from this test.
        auto r = write_map_audio_asset_id(bad, out);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), kInvalidAmbienceId);
        auto own = map_audio_asset_id(bad);
        ASSERT_FALSE(own) << bad;
        EXPECT_EQ(own.error().message(), kInvalidAmbienceId);
    }
    // The identifier as its own text, for a caller that keeps it.
    EXPECT_EQ(map_audio_asset_id(id64).value(), "map.audio." + id64);
    EXPECT_EQ(map_audio_asset_id("wind.low").value(), "map.audio.wind.low");
}

TEST(AmbienceWeight, SmoothstepOfTheDistanceToTheBox) {
    const Ambience a{0.8f, SoundRegion{at(0, 0, 0), at(10, 10, 10), 8.0f}, std::nullopt};
    // Inside the box the nearest point is the position itself and the weight equals the gain
    // exactly, hence the comparison without tolerance.
    const auto inside = ambience_weight_at(a, at(3, 4, 5, 0.5f));
    EXPECT_EQ(inside.weight, 0.8f);
    ASSERT_TRUE(inside.nearest);
    EXPECT_EQ(*inside.nearest, at(3, 4, 5, 0.5f));
    // Four cells beyond the max face on x: n = 0.5 gives 0.5 x gain.
    const auto half = ambience_weight_at(a, world::Position{{14, 5, 5}, {0, 0, 0}});
    EXPECT_FLOAT_EQ(half.weight, 0.4f);
    // Only x is moved, from 14 back to the face at 10; y and z already lie within the box and stay
    // at 5.
    EXPECT_EQ(*half.nearest, (world::Position{{10, 5, 5}, {0, 0, 0}}));
    // Beyond a corner: distance sqrt(3 x 3^2) = 5.196, n = 0.3505.
    const auto corner = ambience_weight_at(a, world::Position{{-3, -3, -3}, {0, 0, 0}});
    const double n = 1.0 - std::sqrt(27.0) / 8.0;
    // The weight is gain x n^2 x (3 - 2n): 0.8 x 0.1228 x 2.2990 gives about 0.226.
    EXPECT_NEAR(corner.weight, 0.8 * n * n * (3 - 2 * n), 1e-6);
    // Cell 18 is exactly the fade of 8 beyond the face at 10, where the sound has just reached
    // zero.
    EXPECT_EQ(ambience_weight_at(a, world::Position{{18, 5, 5}, {0, 0, 0}}).weight, 0.0f);
    // At 90 cells out, n would be 1 - 90 / 8 = -10.25, and the formula would give over 2,400 times
    // the gain. The weight must be held at zero past the fade.
    EXPECT_EQ(ambience_weight_at(a, world::Position{{100, 5, 5}, {0, 0, 0}}).weight, 0.0f);

    const Ambience everywhere{0.3f, std::nullopt, std::nullopt};
    const auto w = ambience_weight_at(everywhere, at(1, 1, 1));
    EXPECT_EQ(w.weight, 0.3f);
    // Without a region there is no box to measure from, so the gain applies as it is and no
    // nearest point is given.
    EXPECT_FALSE(w.nearest);
}

TEST(AmbienceWeight, FarCellsGiveAFiniteDistance) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    const Ambience a{1.0f, SoundRegion{at(hi - 2, 0, 0), at(hi - 1, 1, 1), 4.0f}, std::nullopt};
    // The gap between these cells is close to 2^64, which a signed 64-bit subtraction cannot hold;
    // the overflow would be undefined behaviour. The distance has to be formed another way, such
    // as in floating point.
    const auto w = ambience_weight_at(a, at(lo, 0, 0));
    EXPECT_EQ(w.weight, 0.0f);
    ASSERT_TRUE(w.nearest);
    EXPECT_EQ(w.nearest->cell[0], hi - 2);
}

TEST(SceneJson, CanonicalTextRoundTrips) {
    Scene s;
    s.atmosphere = environment();
    s.atmosphere.acoustics = Acoustics{true, 343.0f, 40.0f, 0.5f, 0.25f, 1.5f, 8000.0f};
    s.ambience["birds"] = Ambience{0.5f, SoundRegion{at(-2, 0, 3), at(4, 8, 9, 0.5f), 6.0f}, std::nullopt};
    s.ambience["river"] = Ambience{1.0f, std::nullopt, WaterSound{7, 12.0f}};
    const std::string text = write_scene(s);
    // Absent parts differ: birds has no water key at all, while river writes its missing region as
    // null.
    EXPECT_EQ(text,
              "{\"atmosphere\":{\"sky\":[10,20,30],\"horizon\":[200,210,220],\"light\":1.0,\"fog_start\":0.0,"
              "\"fog_end\":16.0,\"render_distance\":16.0,\"acoustics\":{\"propagation\":true,\"sound_speed\":343.0,"
              "\"reflection_range\":40.0,\"echo_gain\":0.5,\"reverb_gain\":0.25,\"decay_seconds\":1.5,"
              "\"damping_hz\":8000.0}},\"ambience\":{\"birds\":{\"gain\":0.5,\"region\":{\"min\":{\"cell\":[-2,0,3],"
              "\"offset\":[0.0,0.0,0.0]},\"max\":{\"cell\":[4,8,9],\"offset\":[0.5,0.5,0.5]},\"fade\":6.0}},"
              "\"river\":{\"gain\":1.0,\"region\":null,\"water\":{\"body\":7,\"fade\":12.0}}}}");
    auto back = read_scene(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, s);
}

TEST(SceneJson, ReadingForms) {
    // Whole numbers such as 1 and 16 stand for float fields here, and the reader accepts them.
    const std::string env = "{\"sky\":[1,2,3],\"horizon\":[4,5,6],\"light\":1,\"fog_start\":0,\"fog_end\":16,"
                            "\"render_distance\":16,\"acoustics\":null}";
    struct Case {
        std::string ambience;
        bool reads;
    };
    // In the array form members go by position, gain then region, and a missing water at the end
    // is allowed. An offset must stay below 1.0, a whole cell. A water body is an unsigned 32-bit
    // number: 4294967295 is the largest that reads, and -1 is refused.
    const Case cases[] = {
        {"{\"a\":{\"gain\":1}}", true},                       // region left out of an object
        {"{\"a\":[1,null]}", true},                           // array form: region required
        {"{\"a\":[1]}", false},                               // ... and missing
        {"{\"a\":{\"gain\":1,\"water\":null,\"region\":null}}", true},
        {"{\"a\":{\"gain\":1,\"gain\":1}}", false},            // a key twice
        {"{\"a\":{\"gain\":1,\"volume\":1}}", false},          // undeclared key
        {"{\"a\":{\"gain\":1,\"region\":{\"min\":{\"cell\":[0,0,0],\"offset\":[1.0,0,0]},"
         "\"max\":{\"cell\":[1,1,1],\"offset\":[0,0,0]},\"fade\":1}}}",
         false},  // offset 1.0
        {"{\"a\":{\"gain\":1,\"water\":{\"body\":-1,\"fade\":1}}}", false},
        {"{\"a\":{\"gain\":1,\"water\":{\"body\":4294967295,\"fade\":1}}}", true},
        {"[]", false},
    };
    for (const Case& c : cases) {
        const std::string text = "{\"atmosphere\":" + env + ",\"ambience\":" + c.ambience + "}";
        EXPECT_EQ(static_cast<bool>(read_scene(text)), c.reads) << c.ambience;
    }
    // A repeated id keeps the later value.
    auto r = read_scene("{\"atmosphere\":" + env + ",\"ambience\":{\"a\":{\"gain\":0.25},\"a\":{\"gain\":0.5}}}");
    ASSERT_TRUE(r);
    // Repeating an ambience id is allowed, unlike repeating a field such as gain inside one
    // ambience, which the table shows refused.
    EXPECT_EQ(r->ambience.at("a").gain, 0.5f);
    EXPECT_FALSE(r->atmosphere.acoustics);
}
