/*
 * Tests the reading of weapon enumerations from JSON by two routes. The first reads through a
 * json::Cursor over the raw text, and its tables fix the whole error text with line and column.
 * The second reads from a buffered document, where the tables fix the value or merely the refusal.
 * Both accept a name as a string or as the key of a one-entry object. Values are compared as
 * integers, so reordering an enumeration breaks these rows.
 */
#include "defs/json/weapon_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/kit/buffered.hpp"

namespace tovek::defs::weapon_names_test {
namespace {

// One row: the JSON text, then the value read or the error's full text.
struct Row {
    std::string text;
    int expected;  // the variant index, or -1 for an error
    std::string error;
};

// A template because the readers return different enumeration types. A failed ASSERT here leaves
// just this call, so the caller's loop still runs the remaining rows.
template <class Read>
void check(const Row& row, Read read) {
    json::Cursor c(row.text);
    auto r = read(c);
    if (row.expected >= 0) {
        ASSERT_TRUE(r.ok()) << row.text << ": " << r.error().to_string();
        EXPECT_EQ(static_cast<int>(*r), row.expected) << row.text;
    } else {
        ASSERT_FALSE(r.ok()) << row.text;
        EXPECT_EQ(r.error().to_string(), row.error) << row.text;
    }
}

TEST(WeaponNamesJson, Mechanism) {
    const std::string expected_names =
        "expected one of `hitscan`, `ballistic`, `melee`, `build`, `projectile`, `utility`";
    // Columns count from 1 and point at the last character taken or at the offending one. The nine
    // characters of "Hitscan" with its quotes give column 9, and a brace before them makes it 10.
    // In the two-entry object, the comma where the closing brace should be is character 16.
    const Row rows[] = {
        {R"("hitscan")", 0, ""},
        {" \t\r\n\"utility\"", 5, ""},
        {R"({"ballistic":null})", 1, ""},
        {R"( { "melee" : null } )", 2, ""},
        {R"("Hitscan")", -1, "unknown variant `Hitscan`, " + expected_names + " at line 1 column 9"},
        {R"({"Hitscan":null})", -1, "unknown variant `Hitscan`, " + expected_names + " at line 1 column 10"},
        {R"({"hitscan":1})", -1, "invalid type: integer `1`, expected unit at line 1 column 12"},
        {R"({"hitscan":null,"melee":null})", -1, "expected value at line 1 column 16"},
        {"5", -1, "expected value at line 1 column 1"},
        {"[\"hitscan\"]", -1, "expected value at line 1 column 1"},
        {"", -1, "EOF while parsing a value at line 1 column 0"},
        {R"({"hitscan":null)", -1, "EOF while parsing an object at line 1 column 15"},
    };
    for (const auto& row : rows) check(row, read_weapon_mechanism_json);
}

TEST(WeaponNamesJson, Class) {
    // The name "ballistic" is a mechanism but not a class, so it is refused here although the
    // other reader takes it.
    const Row rows[] = {
        {R"("combat")", 0, ""},
        {R"("non_building")", 3, ""},
        {R"({"jetpack":null})", 8, ""},
        {R"("ballistic")", -1,
         "unknown variant `ballistic`, expected one of `combat`, `impact`, `reloadable`, `non_building`, `hitscan`, "
         "`firearm`, `melee`, `projectile`, `jetpack` at line 1 column 11"},
    };
    for (const auto& row : rows) check(row, read_weapon_class_json);
}

TEST(WeaponNamesJson, NestingTooDeepIsTheReadersError) {
    const std::string braces(200, '{');  // the cursor only views its text
    json::Cursor c(braces);
    // Entering 127 containers succeeds; the one the reader then opens for its object form is one
    // too many.
    for (int i = 0; i < 127; ++i) ASSERT_TRUE(c.enter_container().ok());
    auto r = read_weapon_mechanism_json(c);
    ASSERT_FALSE(r.ok());
    // The depth error has to come through as it is, not be replaced by a complaint about the name.
    EXPECT_NE(r.error().message().find("recursion limit"), std::string::npos) << r.error().to_string();
}

// The buffered step a weapon's unit enumerations share: the name, or a map
// of one entry from the name to null or an empty map; any other payload is
// refused.
TEST(WeaponNamesJson, UnitEnumerationsFromBufferedContent) {
    struct Case {
        std::string text;
        int expected;  // the variant index, or -1 for an error
    };
    const auto read_each = [](const std::vector<Case>& cases, auto read) {
        for (const Case& c : cases) {
            // Buffering must succeed even for the refused cases, so a refusal is known to come
            // from the enumeration reader and not from malformed text.
            auto b = json::buffer_document(c.text);
            ASSERT_TRUE(b.ok()) << c.text;
            // The reader fills an out parameter, so its type must be known beforehand; each small
            // struct below carries it as value_type beside the function.
            typename decltype(read)::value_type out{};
            const json::JsonStatus r = read.fn(b->root(), out);
            if (c.expected >= 0) {
                ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
                EXPECT_EQ(static_cast<int>(out), c.expected) << c.text;
            } else {
                EXPECT_FALSE(r.ok()) << c.text;
            }
        }
    };
    struct Mechanism {
        using value_type = WeaponMechanism;
        json::JsonStatus (*fn)(json::BufferedRef, WeaponMechanism&) = &read_weapon_mechanism_enum_content;
    };
    struct Slot {
        using value_type = LoadoutSlot;
        json::JsonStatus (*fn)(json::BufferedRef, LoadoutSlot&) = &read_loadout_slot_enum_content;
    };
    struct Action {
        using value_type = WeaponAction;
        json::JsonStatus (*fn)(json::BufferedRef, WeaponAction&) = &read_weapon_action_enum_content;
    };
    // An empty map passes as the payload just as null does. A number or a map with an entry is
    // refused, and so is an object that names nothing.
    read_each({{R"("utility")", 5}, {R"({"melee":null})", 2}, {R"({"build":{}})", 3}, {R"({"build":1})", -1},
               {R"({"build":{"a":1}})", -1}, {R"("Melee")", -1}, {R"(3)", -1}, {R"({})", -1}},
              Mechanism{});
    // The trailing blank in the last case makes it a different name; nothing is trimmed.
    read_each({{R"("throwable")", 3}, {R"({"sidearm":null})", 2}, {R"("shared ")", -1}}, Slot{});
    // A valid name inside an array is still refused, since an array is neither of the two accepted
    // forms.
    read_each({{R"("repair")", 10}, {R"({"place_line":{}})", 5}, {R"(["fire"])", -1}}, Action{});
}

}  // namespace
}  // namespace tovek::defs::weapon_names_test
