// The settings file: defaults of an empty record, the pretty text, the
// frame-rate cap, integer and float forms, identity sets, skipped keys and
// the array form.

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.hpp"

namespace tovek::settings {
namespace {

// Returns the full error text with its position, so a case can compare one string. Text that reads
// without error yields "(read)", so a wrongly accepted input shows up as a plain mismatch rather
// than a call to error() on a good result.
std::string error_text(std::string_view text) {
    auto r = read_settings_json(text);
    return r.ok() ? std::string("(read)") : r.error().to_string();
}

// The expectation is not fatal: a failed read records the text and its error, and the caller
// carries on with a default Settings. The value is taken only when the read succeeded.
Settings read_ok(std::string_view text) {
    auto r = read_settings_json(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? std::move(r).value() : Settings{};
}

// Taken from the default list so that the golden text below follows the key in use. at() throws
// during static initialisation, outside any test, if that list is empty.
const std::string kDefaultCoordinatorKey = default_coordinators().at(0).key;

TEST(SettingsFile, EmptyObjectReadsTheFileDefaults) {
    const Settings s = read_ok("{}");
    EXPECT_EQ(s.name, "Player");
    EXPECT_EQ(s.coordinators, default_coordinators());
    EXPECT_EQ(s.width, 1280u);
    EXPECT_EQ(s.height, 720u);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.vsync);
    EXPECT_TRUE(s.fps.is_auto());
    EXPECT_EQ(s.sensitivity, 0.0025f);
    EXPECT_EQ(s.fov, 75.0f);
    EXPECT_EQ(s.master, 0.35f);
    EXPECT_EQ(s.game, 1.0f);
    EXPECT_EQ(s.ui, 0.5f);
    EXPECT_TRUE(s.camera_bob);
    EXPECT_FALSE(s.reduced_lightning_flashes);
    EXPECT_TRUE(s.help_seen.empty());
    EXPECT_TRUE(s.bindings.empty());
    EXPECT_EQ(s.client_mods, Policy{});
    // Without a file the client starts fullscreen; nothing else differs.
    Settings built_in = Settings::built_in();
    EXPECT_TRUE(built_in.fullscreen);
    // Once the one differing field is levelled, comparing whole records covers the remaining
    // fields together.
    built_in.fullscreen = false;
    EXPECT_EQ(built_in, s);
}

TEST(SettingsFile, EmptyObjectIsWrittenAsTheGoldenText) {
    // The match is exact: key order, two-space indent, whole floats written with a fraction (75.0,
    // 1.0), empty containers on one line and no newline after the last brace.
    const std::string expected = "{\n"
                                 "  \"name\": \"Player\",\n"
                                 "  \"coordinators\": [\n"
                                 "    {\n"
                                 "      \"address\": \"coordinator.tovek.net:27778\",\n"
                                 "      \"key\": \"" + kDefaultCoordinatorKey + "\"\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"width\": 1280,\n"
                                 "  \"height\": 720,\n"
                                 "  \"fullscreen\": false,\n"
                                 "  \"vsync\": true,\n"
                                 "  \"fps\": \"auto\",\n"
                                 "  \"sensitivity\": 0.0025,\n"
                                 "  \"fov\": 75.0,\n"
                                 "  \"master\": 0.35,\n"
                                 "  \"game\": 1.0,\n"
                                 "  \"ui\": 0.5,\n"
                                 "  \"camera_bob\": true,\n"
                                 "  \"reduced_lightning_flashes\": false,\n"
                                 "  \"help_seen\": [],\n"
                                 "  \"bindings\": {},\n"
                                 "  \"client_mods\": {\n"
                                 "    \"grants\": [],\n"
                                 "    \"selected\": []\n"
                                 "  }\n"
                                 "}";
    // The record comes from reading {} and not from built_in(), which is why the text has
    // fullscreen as false.
    EXPECT_EQ(write_settings_json(read_ok("{}")), expected);
}

TEST(SettingsFile, FrameRateCapForms) {
    // Limit{0} means auto, so a numeric 0 cannot also be a cap and is among the rejected forms
    // below. The largest cap is 4294967295, the top of the unsigned 32-bit range.
    EXPECT_EQ(read_ok(R"({"fps":"auto"})").fps, Limit{0});
    EXPECT_EQ(read_ok(R"({"fps":{"auto":null}})").fps, Limit{0});
    EXPECT_EQ(read_ok(R"({"fps":144})").fps, Limit{144});
    EXPECT_EQ(read_ok(R"({"fps":4294967295})").fps, Limit{4294967295u});
    const std::string no_match = "data did not match any variant of untagged enum Limit";
    // Near misses of both forms: fractions and exponents are not integers, the word is
    // case-sensitive, and the object form takes exactly one key whose value is null. They all give
    // the same message.
    for (const char* bad : {"0", "60.0", "-1", "4294967296", "null", "\"Auto\"", "{\"auto\":{}}", "[]",
                            "{\"auto\":null,\"x\":null}", "1e2"}) {
        const std::string text = std::string(R"({"fps":)") + bad + "}";
        auto r = read_settings_json(text);
        // Fatal, because the next line calls error(), which needs a failed result.
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().message(), no_match) << text;
    }
    // The cap is read whole, so the fault is placed where the record closes.
    EXPECT_EQ(error_text(R"({"fps":0})"), no_match + " at line 1 column 9");
    EXPECT_EQ(serialize_fps_limit(Limit{0}), "\"auto\"");
    EXPECT_EQ(serialize_fps_limit(Limit{144}), "144");
    EXPECT_NE(write_settings_json(read_ok(R"({"fps":144})")).find("\"fps\": 144,"), std::string::npos);
}

TEST(SettingsFile, NumberForms) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A wrong number is placed at its last character: in {"width":1280.0} the value fills columns
    // 10 to 15, hence column 15. A duplicate is reported at the closing quote of the second key,
    // before its value is read. A leading UTF-8 byte order mark is not skipped.
    const Case cases[] = {
        {R"({"width":1280.0})", "invalid type: floating point `1280.0`, expected u32 at line 1 column 15"},
        {R"({"width":-5})", "invalid value: integer `-5`, expected u32 at line 1 column 11"},
        {R"({"width":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
        {R"({"width":1,"width":2})", "duplicate field `width` at line 1 column 18"},
        {R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"true", "invalid type: boolean `true`, expected struct Settings at line 1 column 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(c.text), c.error) << c.text;
    // Ranges are not the reader's business; integers read as floats.
    const Settings s = read_ok(" {\"width\":1,\"sensitivity\":5.0,\"fov\":90}\n\t ");
    EXPECT_EQ(s.width, 1u);
    EXPECT_EQ(s.sensitivity, 5.0f);
    EXPECT_EQ(s.fov, 90.0f);
}

TEST(SettingsFile, HelpSeenIsASetOfThirtyTwoByteKeys) {
    // Builds a JSON array that repeats one number; both arguments are free so that wrong lengths
    // and values above a byte can be made too.
    auto key_text = [](int count, int value) {
        std::string t = "[";
        for (int i = 0; i < count; ++i) t += (i ? "," : "") + std::to_string(value);
        return t + "]";
    };
    const std::string ones = key_text(32, 1);
    const std::string zeros = key_text(32, 0);
    // Three keys go in, one of them twice and the larger first, so both the size and the order
    // checked below come from the set and not from the input.
    const Settings s = read_ok("{\"help_seen\":[" + ones + "," + zeros + "," + ones + "]}");
    ASSERT_EQ(s.help_seen.size(), 2u);
    EXPECT_EQ(*s.help_seen.begin(), IdentityBytes{});
    const std::string written = write_settings_json(s);
    // Ascending order, each number on its own line, the repeat written once.
    EXPECT_LT(written.find("      0,\n"), written.find("      1,\n"));
    EXPECT_EQ(read_ok(written), s);
    // The opening text takes 14 columns and the key's own bracket is column 15. 31 digits and 30
    // commas fill 16 to 76, so the fault lies on the key's closing bracket, column 77.
    EXPECT_EQ(error_text("{\"help_seen\":[" + key_text(31, 1) + "]}"),
              "invalid length 31, expected an array of length 32 at line 1 column 77");
    // Too many numbers fail differently from too few: after the 32nd the reader expects the array
    // to end, so the 33rd counts as trailing characters.
    EXPECT_EQ(read_settings_json("{\"help_seen\":[" + key_text(33, 1) + "]}").error().message(),
              "trailing characters");
    EXPECT_EQ(read_settings_json("{\"help_seen\":[" + key_text(32, 256) + "]}").error().message(),
              "invalid value: integer `256`, expected u8");
}

TEST(SettingsFile, UnknownKeysAreSkippedAtAnyDepth) {
    // 64 Ki nested arrays: far deeper than the 127 levels of known values,
    // and skipped without recursion.
    const std::string deep = std::string(65536, '[') + std::string(65536, ']');
    // An unknown key may even appear twice, while a known one may not. Placing width last shows
    // that reading resumes at the right spot after the skipped values.
    const Settings s = read_ok("{\"later\":" + deep + ",\"later\":{\"a\":[1,\"x\"]},\"width\":1600}");
    EXPECT_EQ(s.width, 1600u);
    // A known value is still held to the nesting limit.
    const std::string nested_config =
        R"({"client_mods":{"grants":[{"id":"a","hash":"h","contract":"c","permissions":[],"local":null,)"
        R"("config":{"x":)" + std::string(200, '[') + std::string(200, ']') + "}}],\"selected\":[]}}";
    // config belongs to a known record, so its 200 nested arrays are parsed rather than skipped
    // and run into the limit.
    EXPECT_EQ(read_settings_json(nested_config).error().message(), "recursion limit exceeded");
    // A skipped value must still be well formed.
    EXPECT_EQ(read_settings_json(R"({"later":[1,]})").error().message(), "trailing comma");
}

TEST(SettingsFile, ArrayFormTakesValuesInKeyOrder) {
    // The order is that of the written text: name, coordinators, width, height. Values left off
    // the end take the file defaults, whereas the empty coordinator list was given and so replaces
    // its default.
    const Settings s = read_ok(R"(["Player",[],1600,900])");
    EXPECT_EQ(s.width, 1600u);
    EXPECT_EQ(s.height, 900u);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.coordinators.empty());
    EXPECT_EQ(s.fov, 75.0f);
    // Holds seventeen values, one for each key of the golden text. The closing bracket is left off
    // so that the lines below can end the array or add one value too many. The seventh value is
    // the frame-rate cap, which must not be 0.
    std::string eighteen = "[\"P\",[],1,1,true,true,1,0.1,1,1,1,1,true,true,[],{},{\"grants\":[],\"selected\":[]}";
    EXPECT_TRUE(read_settings_json(eighteen + "]").ok());
    EXPECT_EQ(read_settings_json(eighteen + ",1]").error().message(), "trailing characters");
}

TEST(SettingsFile, CoordinatorEndpoints) {
    // The object form takes its keys in any order; the array form is address first, then key.
    const Settings s = read_ok(R"({"coordinators":[{"key":"k","address":"a"},["b","c"]]})");
    EXPECT_EQ(s.coordinators, (std::vector<Endpoint>{{"a", "k"}, {"b", "c"}}));
    // Unlike the settings record, an endpoint has no defaults to fill a short array or a missing
    // key.
    EXPECT_EQ(read_settings_json(R"({"coordinators":[["b"]]})").error().message(),
              "invalid length 1, expected struct Endpoint with 2 elements");
    EXPECT_EQ(read_settings_json(R"({"coordinators":[["b","c","d"]]})").error().message(), "trailing characters");
    EXPECT_EQ(read_settings_json(R"({"coordinators":[{"address":"a"}]})").error().message(), "missing field `key`");
    // Endpoints are strict where the settings record skips unknown keys. The key field is missing
    // here as well, but port is met first and decides the error.
    EXPECT_EQ(read_settings_json(R"({"coordinators":[{"address":"a","port":1}]})").error().message(),
              "unknown field `port`, expected `address` or `key`");
}

TEST(SettingsFile, EveryFieldReadsBackAsWritten) {
    // Every field ends up different from its file default, fullscreen by way of built_in(), so a
    // field lost in writing or reading breaks the equality below.
    Settings s = Settings::built_in();
    // Covers the quote, the backslash, a control character and a non-ASCII letter.
    s.name = "Ada \"the\" \\ \x01 Ü";
    s.coordinators = {{"10.0.0.1", "ab"}, {"example.org:1", "cd"}};
    s.width = 7680;
    s.height = 4320;
    s.vsync = false;
    s.fps = Limit{240};
    // 0.0001 has no exact binary form, so the written digits must be enough to restore the same
    // float.
    s.sensitivity = 0.0001f;
    s.fov = 110.0f;
    s.master = 0.0f;
    s.game = 0.1f;
    s.ui = 1.0f;
    s.camera_bob = false;
    s.reduced_lightning_flashes = true;
    IdentityBytes id{};
    id[31] = 255;
    s.help_seen.insert(id);
    s.bindings["core.Jump"] = {BoundInput::of_key(KeyCode::Space), BoundInput::wheel_down()};
    // An action with an empty list is not the same as an absent one and has to survive the round
    // trip.
    s.bindings["core.Help"] = {};
    s.bindings["mod.other.use"] = {BoundInput::of_mouse(65535), BoundInput::wheel_up()};
    Grant g;
    g.id = "hud/1";
    g.hash = "sha256:00";
    g.contract = "tovek.client/2";
    g.permissions = {defs::ClientPermission::HudPanels, defs::ClientPermission::PublicMatch};
    g.local = "client-mods/x.wasm";
    g.config["speed"] = defs::ConfigValue{std::int64_t{-3}};
    g.config["scale"] = defs::ConfigValue{0.5};
    s.client_mods.grants = {g, Grant{}};
    s.client_mods.selected = {"sha256:00"};
    const std::string text = write_settings_json(s);
    EXPECT_EQ(read_ok(text), s);
    // Writing what was read must give the same text again, so repeated load and save does not
    // alter the file.
    EXPECT_EQ(write_settings_json(read_ok(text)), text);
    EXPECT_EQ(text.back(), '}');
}

}  // namespace
}  // namespace tovek::settings
