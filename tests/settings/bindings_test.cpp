// Key names and bound inputs as the settings file holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "settings/settings.hpp"

namespace tovek::settings {
namespace {

// One binding list read from `{"bindings":{"a":[<input>]}}`.
core::Result<BoundInput, std::string> read_input(std::string_view input) {
    // The input is pasted in as it stands, so it must already be JSON text. An unclosed one such
    // as `{"key":"KeyW"` spoils the whole document and comes back as the reader's error.
    const std::string text = "{\"bindings\":{\"a\":[" + std::string(input) + "]}}";
    auto r = read_settings_json(text);
    if (!r.ok()) return core::fail(r.error().message());
    // Protects front() from an empty list and keeps a text holding two inputs, such as
    // `{"mouse":1},{"mouse":2}`, from passing as one.
    if (r->bindings.at("a").size() != 1) return core::fail(std::string("not one input"));
    return r->bindings.at("a").front();
}

// The key a settings file's name binds, or none when it is refused.
std::optional<KeyCode> bound_key(std::string_view name) {
    auto r = read_input("{\"key\":\"" + std::string(name) + "\"}");
    if (!r.ok()) return std::nullopt;
    return r->key;
}

// KeyCode{n} is built from the bare number, so these lines pin the numbering itself and not just
// the enumerator names. A refused name gives an empty optional, which equals no key, not even
// number 0.
TEST(KeyCodes, TableNumbering) {
    // Numbering starts at 0, so the count is one more than the last number: F35 is 193.
    EXPECT_EQ(kKeyCodeCount, 194u);
    EXPECT_EQ(bound_key("Backquote"), KeyCode{0});
    EXPECT_EQ(bound_key("Slash"), KeyCode{49});
    EXPECT_EQ(bound_key("AltLeft"), KeyCode{50});
    EXPECT_EQ(bound_key("KeyW"), KeyCode{41});
    EXPECT_EQ(bound_key("Escape"), KeyCode{114});
    EXPECT_EQ(bound_key("F1"), KeyCode{159});
    EXPECT_EQ(bound_key("F35"), KeyCode{193});
    EXPECT_EQ(static_cast<int>(KeyCode::F35), 193);
    EXPECT_EQ(key_name(KeyCode::KeyW), "KeyW");
    // Names match by exact case; neither all-lower nor all-upper spelling is folded to KeyW.
    EXPECT_EQ(bound_key("keyw"), std::nullopt);
    EXPECT_EQ(bound_key("KEYW"), std::nullopt);
}

TEST(BoundInputs, ReadForms) {
    struct Case {
        const char* text;
        BoundInput expected;
    };
    // A variant without a value, be it a key name or a wheel direction, reads alike as a bare
    // string or as an object whose one member is null. 65535 is the highest mouse number, the top
    // of u16.
    const Case accepted[] = {
        {R"({"key":"KeyW"})", BoundInput::of_key(KeyCode::KeyW)},
        {R"({"key":{"KeyW":null}})", BoundInput::of_key(KeyCode::KeyW)},
        {R"( { "key" : "F35" } )", BoundInput::of_key(KeyCode::F35)},
        {R"({"mouse":0})", BoundInput::of_mouse(0)},
        {R"({"mouse":65535})", BoundInput::of_mouse(65535)},
        {R"("wheel_up")", BoundInput::wheel_up()},
        {R"({"wheel_up":null})", BoundInput::wheel_up()},
        {R"("wheel_down")", BoundInput::wheel_down()},
        {R"({"wheel_down":null})", BoundInput::wheel_down()},
    };
    for (const Case& c : accepted) {
        auto r = read_input(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(BoundInputs, RefusedForms) {
    const std::string variants = "expected one of `key`, `mouse`, `wheel_up`, `wheel_down`";
    struct Case {
        const char* text;
        std::string error;
    };
    // Numbers must be written as integers in 0 to 65535; 1e0 is quoted back as `1.0` because the
    // message shows the parsed value, not the source text. `key` and `mouse` need a value and so
    // are refused as bare strings, while the wheel directions refuse any value but null. An object
    // must have exactly one member.
    const Case refused[] = {
        {R"({"key":"KEYW"})", "unknown variant `KEYW`, expected one of `Backquote`"},
        {R"({"mouse":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"mouse":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"mouse":1.0})", "invalid type: floating point `1.0`, expected u16"},
        {R"({"mouse":1e0})", "invalid type: floating point `1.0`, expected u16"},
        {R"("key")", "invalid type: unit variant, expected newtype variant"},
        {R"("mouse")", "invalid type: unit variant, expected newtype variant"},
        {R"("wheel")", "unknown variant `wheel`, " + variants},
        {R"({"Mouse":1})", "unknown variant `Mouse`, " + variants},
        {R"({})", "expected value"},
        {R"({"mouse":1,"key":"KeyW"})", "expected value"},
        {R"({"key":{"KeyW":null,"KeyA":null}})", "expected value"},
        {R"({"key":{"KeyW":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"wheel_up":0})", "invalid type: integer `0`, expected unit"},
        {R"(7)", "expected value"},
        {R"({"key":"KeyW")", "expected value"},
    };
    for (const Case& c : refused) {
        auto r = read_input(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // Only the start is compared, since the message for an unknown key goes on to list the
        // whole key table.
        EXPECT_TRUE(r.error().starts_with(c.error)) << c.text << " gave " << r.error();
    }
}

TEST(BoundInputs, UnknownKeyNameListsTheWholeTable) {
    auto r = read_input(R"({"key":"keyw"})");
    ASSERT_FALSE(r.ok());
    // The list runs in number order at its ends: Backquote is 0 and F35 is 193.
    EXPECT_TRUE(r.error().starts_with("unknown variant `keyw`, expected one of `Backquote`, `Backslash`, "));
    EXPECT_TRUE(r.error().ends_with("`F34`, `F35`"));
    // 194 names in backquotes, and the refused name.
    EXPECT_EQ(std::count(r.error().begin(), r.error().end(), '`'), 2 * 194 + 2);
}

TEST(BoundInputs, WrittenForms) {
    // The id `b` comes twice, with `a` between: first with two inputs, then with three. Joined
    // lists would hold five.
    const Settings s = read_settings_json(
                           R"({"bindings":{"b":[{"key":{"KeyW":null}},{"wheel_up":null}],"a":[],)"
                           R"("b":[{"key":{"KeyW":null}},{"mouse":2},{"wheel_down":null}]}})")
                           .value();
    ASSERT_EQ(s.bindings.size(), 2u);
    // The later list of a repeated id wins.
    EXPECT_EQ(s.bindings.at("b").size(), 3u);
    const std::string text = write_settings_json(s);
    // Ids are written in sorted order, `a` before `b`, though `b` was read first. The long form
    // {"KeyW":null} comes back as the short string, and an empty list stays on one line.
    const std::string expected = "  \"bindings\": {\n"
                                 "    \"a\": [],\n"
                                 "    \"b\": [\n"
                                 "      {\n"
                                 "        \"key\": \"KeyW\"\n"
                                 "      },\n"
                                 "      {\n"
                                 "        \"mouse\": 2\n"
                                 "      },\n"
                                 "      \"wheel_down\"\n"
                                 "    ]\n"
                                 "  },\n";
    // The block is searched for inside the full text because the other settings are written around
    // it.
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

}  // namespace
}  // namespace tovek::settings
