// The client-mod policy inside the settings file.

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.hpp"

namespace tovek::settings {
namespace {

using defs::ClientPermission;
using defs::ConfigValue;

std::string with_policy(std::string_view policy) { return "{\"client_mods\":" + std::string(policy) + "}"; }
// Both members of a policy are required, so an empty `selected` is supplied to keep its absence
// from hiding the grant's own error.
std::string with_grant(std::string_view grant) {
    return with_policy("{\"grants\":[" + std::string(grant) + "],\"selected\":[]}");
}
// The four members a grant cannot leave out, without the braces, so a test can append further
// members before closing the object.
constexpr const char* kGrantHead = R"("id":"m/1","hash":"h","contract":"c","permissions":[])";

// A failed read is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The empty policy lets the caller carry on to its own checks.
Policy read_policy(std::string_view policy) {
    auto r = read_settings_json(with_policy(policy));
    EXPECT_TRUE(r.ok()) << policy << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? r->client_mods : Policy{};
}

// Falls back to an empty grant in the same way, also when the file yields any count but one.
Grant read_grant(std::string_view grant) {
    auto r = read_settings_json(with_grant(grant));
    EXPECT_TRUE(r.ok()) << grant << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() && r->client_mods.grants.size() == 1 ? r->client_mods.grants[0] : Grant{};
}

// Success gives "(read)", so a grant accepted by mistake shows up as a plain text mismatch.
std::string grant_error(std::string_view grant) {
    auto r = read_settings_json(with_grant(grant));
    return r.ok() ? "(read)" : r.error().message();
}

// The pretty text of a settings record holding one grant, from "grants" on.
std::string written_grants(const Grant& g) {
    Settings s;
    s.client_mods.grants = {g};
    const std::string text = write_settings_json(s);
    // Cuts from the line's indentation to the end of the file, so an exact comparison also covers
    // `selected` and the closing braces. It relies on the client-mod policy being written last.
    return text.substr(text.find("    \"grants\""));
}

TEST(ClientPolicy, GrantDefaultsAndWrittenForm) {
    const Grant g = read_grant(std::string("{") + kGrantHead + "}");
    EXPECT_EQ(g.local, std::nullopt);
    EXPECT_TRUE(g.config.empty());
    // What was left out on reading is spelled out on writing: `local` as null and `config` as an
    // empty object.
    EXPECT_EQ(written_grants(g), "    \"grants\": [\n"
                                 "      {\n"
                                 "        \"id\": \"m/1\",\n"
                                 "        \"hash\": \"h\",\n"
                                 "        \"contract\": \"c\",\n"
                                 "        \"permissions\": [],\n"
                                 "        \"local\": null,\n"
                                 "        \"config\": {}\n"
                                 "      }\n"
                                 "    ],\n"
                                 "    \"selected\": []\n"
                                 "  }\n"
                                 "}");
    // Array form: five values required (local too), config may be left off.
    EXPECT_EQ(read_grant(R"(["m/1","h","c",[],"x"])").local, "x");
    // The array form has no default for `local`, unlike the object form; four values stop short of
    // it. A seventh value is refused too, with a different message.
    EXPECT_EQ(grant_error(R"(["m/1","h","c",[]])"), "invalid length 4, expected struct Grant with 6 elements");
    EXPECT_EQ(grant_error(R"(["m/1","h","c",[],null,{},1])"), "trailing characters");
}

TEST(ClientPolicy, RefusedGrants) {
    EXPECT_EQ(grant_error(std::string("{") + kGrantHead + ",\"note\":1}"),
              "unknown field `note`, expected one of `id`, `hash`, `contract`, `permissions`, `local`, `config`");
    EXPECT_EQ(grant_error(R"({"id":"m/1","hash":"h","contract":"c"})"), "missing field `permissions`");
    EXPECT_EQ(grant_error(R"({"id":"m/1","hash":"h","contract":"c","permissions":["Public_Match"]})"),
              "unknown variant `Public_Match`, expected `public_match` or `hud_panels`");
    // A repeated member of the grant itself is an error, whereas a repeated name inside `config`
    // keeps the later value.
    EXPECT_EQ(grant_error(std::string("{") + kGrantHead + ",\"id\":\"x\"}"), "duplicate field `id`");
    auto r = read_settings_json(with_policy(R"({"grants":[]})"));
    EXPECT_EQ(r.error().message(), "missing field `selected`");
    // The array form of a policy needs both lists, just as the object form needs both members.
    r = read_settings_json(with_policy(R"([[]])"));
    EXPECT_EQ(r.error().message(), "invalid length 1, expected struct Policy with 2 elements");
}

TEST(ClientPolicy, PermissionsAndSelection) {
    const Grant g = read_grant(
        R"({"id":"m/1","hash":"h","contract":"c","permissions":[{"hud_panels":null},"public_match","public_match"]})");
    // Permissions are a list: order and repeats are kept as read. The object form with null reads
    // the same as the bare name.
    EXPECT_EQ(g.permissions, (std::vector<ClientPermission>{ClientPermission::HudPanels,
                                                            ClientPermission::PublicMatch,
                                                            ClientPermission::PublicMatch}));
    const Policy p = read_policy(R"({"grants":[],"selected":["b","a","a"]})");
    // The selection is a set, so the repeated `a` collapses and the order of the file is lost; it
    // is written back sorted.
    EXPECT_EQ(p.selected, (std::set<std::string>{"a", "b"}));
    Settings s;
    s.client_mods = p;
    const std::string text = write_settings_json(s);
    EXPECT_NE(text.find("\"selected\": [\n      \"a\",\n      \"b\"\n    ]"), std::string::npos) << text;
}

TEST(ClientPolicy, ConfigurationShapes) {
    struct Case {
        const char* value;
        ConfigValue::Shape shape;
        const char* written;  // the member's pretty text at the grant's config depth
    };
    // The shape follows from the value alone. -9223372036854775808 is the lowest 64-bit integer
    // and stays one; 9223372036854775808 is one past the highest and becomes a float. A list or
    // dictionary holds only strings, or nothing; a mix such as ["a",1] falls back to Json. An
    // entry with id, label and items makes Loadouts, and writing fills in health 100, blocks 50
    // and speed 1.0; without the label it stays Json and gains nothing. Json objects are written
    // with sorted names.
    const Case cases[] = {
        {"true", ConfigValue::Shape::Bool, "true"},
        {"3", ConfigValue::Shape::Integer, "3"},
        {"-9223372036854775808", ConfigValue::Shape::Integer, "-9223372036854775808"},
        {"3.0", ConfigValue::Shape::Float, "3.0"},
        {"9223372036854775808", ConfigValue::Shape::Float, "9.223372036854776e+18"},
        {"\"s\"", ConfigValue::Shape::String, "\"s\""},
        {"[]", ConfigValue::Shape::List, "[]"},
        {"[\"a\"]", ConfigValue::Shape::List, "[\n            \"a\"\n          ]"},
        {"{}", ConfigValue::Shape::Dictionary, "{}"},
        {"{\"k\":\"v\",\"k\":\"w\"}", ConfigValue::Shape::Dictionary, "{\n            \"k\": \"w\"\n          }"},
        {"[{\"id\":\"a\",\"label\":\"A\",\"items\":[]}]", ConfigValue::Shape::Loadouts,
         "[\n            {\n              \"id\": \"a\",\n              \"label\": \"A\",\n"
         "              \"health\": 100,\n              \"blocks\": 50,\n"
         "              \"speed_multiplier\": 1.0,\n              \"items\": []\n            }\n          ]"},
        {"[{\"id\":\"a\",\"items\":[]}]", ConfigValue::Shape::Json,
         "[\n            {\n              \"id\": \"a\",\n              \"items\": []\n            }\n          ]"},
        {"null", ConfigValue::Shape::Json, "null"},
        {"[\"a\",1]", ConfigValue::Shape::Json, "[\n            \"a\",\n            1\n          ]"},
        {"{\"z\":1,\"a\":2}", ConfigValue::Shape::Json,
         "{\n            \"a\": 2,\n            \"z\": 1\n          }"},
    };
    for (const Case& c : cases) {
        const Grant g = read_grant(std::string("{") + kGrantHead + ",\"config\":{\"v\":" + c.value + "}}");
        ASSERT_EQ(g.config.size(), 1u) << c.value;
        EXPECT_EQ(g.config.at("v").shape(), c.shape) << c.value;
        // The closing brace at the outer indentation is part of the match, so text left over after
        // the value would fail the case.
        const std::string member = std::string("\"config\": {\n          \"v\": ") + c.written + "\n        }";
        EXPECT_NE(written_grants(g).find(member), std::string::npos) << c.value << "\n" << written_grants(g);
    }
    // A repeated entry name keeps the later value.
    const Grant g = read_grant(std::string("{") + kGrantHead + ",\"config\":{\"v\":1,\"v\":\"x\"}}");
    // The later value replaces the shape as well: an integer gives way to a string.
    EXPECT_EQ(g.config.at("v"), ConfigValue{std::string("x")});
}

}  // namespace
}  // namespace tovek::settings
