#include "defs/json/weapon_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovek::defs::weapon_names_test {
namespace {

// One row: the JSON text, then the value read or the error's full text.
struct Row {
    std::string text;
    int expected;  // the variant index, or -1 for an error
    std::string error;
};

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
    for (int i = 0; i < 127; ++i) ASSERT_TRUE(c.enter_container().ok());
    auto r = read_weapon_mechanism_json(c);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("recursion limit"), std::string::npos) << r.error().to_string();
}

}  // namespace
}  // namespace tovek::defs::weapon_names_test
