/*
 * Checks that a client composition survives writing and reading with the same canonical text, and
 * that loose input forms and faulty texts give the expected text or error. One helper reduces each
 * read to a string, which both tests compare.
 */
#include "defs/json/composition_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "../definition_fixtures.hpp"
#include "../presentation_fixtures.hpp"

namespace tovek::defs::composition_json_test {
namespace {

std::string outcome(std::string_view text) {
    auto r = read_composition_json(text);
    return r.ok() ? canonical_json_text(*r) : r.error().to_string();
}

ClientComposition rich_composition() {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    Declaration d;
    d.id = "tovek.ctf/1";
    d.provides = {{"game.teams", true}};
    d.presentation = testing::rich_presentation();
    c.mods = {PublicMod{"h1", d, {"game.teams"}, {}, true}, PublicMod{"h2", Declaration{}, {}, {"f"}, false}};
    // The numbers are positions in the mods list above, which has two entries, so 0 and 1 are the
    // valid ones.
    c.capabilities = {{"game.teams", {0}}, {"x", {0, 1}}};
    c.definitions = fixtures::composition();
    c.roles = {{"player.head.model", AssetKind::Model}, {"shot", AssetKind::Audio}};
    return c;
}

TEST(CompositionJson, RoundTripSameText) {
    const std::string text = canonical_json_text(rich_composition());
    // The composition was written by the canonical writer itself, so any value lost or reordered
    // on reading changes the text.
    EXPECT_EQ(outcome(text), text);
}

TEST(CompositionJson, Forms) {
    // Starts with a comma and ends with the outer brace, to complete the head given in the first
    // case. Role "r" appears first as a string and then as an object with a null value, and the
    // second form wins as "model".
    const std::string tail = R"(,"mods":[],"capabilities":{"b":[1],"a":[0,2]},"definitions":[],"roles":{"r":"audio","r":{"model":null}}})";
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        // Map keys come back in byte order and a repeated role keeps its last kind.
        {R"({"version":1,"presentation":"p")" + tail,
         R"({"version":1,"presentation":"p","mods":[],"capabilities":{"a":[0,2],"b":[1]},"definitions":[],"roles":{"r":"model"}})"},
        {R"({"version":1,"presentation":"p","x":0})",
         "unknown field `x`, expected one of `version`, `presentation`, `mods`, `capabilities`, `definitions`, "
         "`roles` at line 1 column 35"},
        {R"({"version":1,"presentation":"p","mods":[{"hash":"h","enabled":true}]})",
         "missing field `metadata` at line 1 column 67"},
        {R"({"version":1,"presentation":"p","mods":[],"capabilities":{},"definitions":[],"roles":{"r":"image"}})",
         "unknown variant `image`, expected `model` or `audio` at line 1 column 97"},
        // Provider positions are sizes: a negative one names "usize", just after the number.
        {R"({"version":1,"presentation":"p","mods":[],"capabilities":{"a":[-1]}})",
         "invalid value: integer `-1`, expected usize at line 1 column 65"},
    };
    // An unknown key is refused where it stands, at column 35, before the missing mods are
    // noticed.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

}  // namespace
}  // namespace tovek::defs::composition_json_test
