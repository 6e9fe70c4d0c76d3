/*
 * Reads loadouts from JSON and compares either the canonical text written back or the full error
 * with its position. The first test goes through the plain reader, where defaults are filled in
 * and errors point at the offending token. The second goes through the definition reader, where a
 * `kind` tag picks the record and canonical input must come back unchanged; it covers navigation
 * definitions as well.
 */
#include "defs/json/loadout_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"

namespace tovek::defs {
namespace {

TEST(LoadoutJson, PlainForm) {
    struct Case {
        std::string text;
        std::string written;  // empty: refused with `error`
        std::string error;
    };
    // Defaults are written out, as with health 100 in the first case. Absent `teams` stays absent
    // while an empty list is kept, and a null `stock` is dropped. The short array `["a","A"]`
    // reports 6, not the 2 elements it holds: places 2 to 5 may be left out, so the first one
    // missed is `items` at index 6. A duplicate is reported at the end of the second key, a
    // missing field at the closing brace.
    const Case cases[] = {
        {R"({"id":"a","label":"A","items":[]})", R"({"id":"a","label":"A","health":100,"blocks":50,)"
                                                 R"("speed_multiplier":1.0,"items":[]})", ""},
        {R"({"id":"a","label":"A","teams":[],"items":[{"weapon":"w","stock":null},["v",3,700]]})",
         R"({"id":"a","label":"A","teams":[],"health":100,"blocks":50,"speed_multiplier":1.0,)"
         R"("items":[{"weapon":"w"},{"weapon":"v","stock":3,"reserve":700}]})",
         ""},
        // Array forms may end before optional and defaulted keys.
        {R"(["a","A"])", "", "invalid length 6, expected struct LoadoutDef with 7 elements at line 1 column 9"},
        {R"(["a","A",null,1,2,0.5,[["w"]]])",
         R"({"id":"a","label":"A","health":1,"blocks":2,"speed_multiplier":0.5,"items":[{"weapon":"w"}]})", ""},
        {R"({"id":"a","label":"A","blocks":256,"items":[]})", "",
         "invalid value: integer `256`, expected u8 at line 1 column 34"},
        {R"({"id":"a","label":"A","items":[{"weapon":"w","stock":1,"stock":2}]})", "",
         "duplicate field `stock` at line 1 column 62"},
        {R"({"id":"a","items":[]})", "", "missing field `label` at line 1 column 21"},
    };
    for (const auto& c : cases) {
        auto r = read_loadout_json(c.text);
        // An empty `written` marks a refusal, so a case meant to read must give its full canonical
        // text.
        if (c.written.empty()) {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().to_string(), c.error) << c.text;
        } else {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
            EXPECT_EQ(canonical_json_text(*r), c.written);
        }
    }
}

TEST(LoadoutJson, DefinitionAndNavigation) {
    const std::string loadout =
        R"({"kind":"loadout","id":"a","label":"A","teams":["red"],"health":100,"blocks":50,)"
        R"("speed_multiplier":1.0,"items":[{"weapon":"w","stock":3}]})";
    auto r = read_definition_document(loadout);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    // The input is already canonical, with `kind` first and all keys in writing order, so the text
    // itself is the expected output.
    EXPECT_EQ(canonical_json_text(*r), loadout);

    const std::string nav =
        R"({"kind":"navigation","id":"n","label":"N","share_with_team":true,"range":100.0,"sight_angle":0.5,)"
        R"("hold_ticks":60,"fade_ticks":30,"enemy_players":"spotted","enemy_anchors":"never",)"
        R"("enemy_markers":"always","anchor_label":"a","marker_label":"m"})";
    r = read_definition_document(nav);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(canonical_json_text(*r), nav);

    std::string bad = nav;
    // 9 is the length of `"spotted"` with its two quotes. The new value differs in one capital,
    // which is enough to make it unknown.
    bad.replace(bad.find("\"spotted\""), 9, "\"Spotted\"");
    r = read_definition_document(bad);
    ASSERT_FALSE(r.ok());
    // Unlike in the plain form above, the position is the end of the whole document, not the end
    // of the offending value.
    EXPECT_EQ(r.error().to_string(), "unknown variant `Spotted`, expected one of `never`, `spotted`, `always` at "
                                     "line 1 column " + std::to_string(bad.size()));
}

}  // namespace
}  // namespace tovek::defs
