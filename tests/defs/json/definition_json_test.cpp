/*
 * Reads definitions from JSON, writes them back and compares the result with one canonical text,
 * and holds refusals to their exact message and position. The object form is gathered whole before
 * its kind's record is read, so a fault inside the record is placed at the object's closing brace,
 * while a fault in the tag itself is placed at the tag. The array form is read in order and its
 * errors stand where they occur. Tables pair an input with its canonical text or its error.
 */
#include "defs/json/definition_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defs/canonical.hpp"
#include "platform/json/kit/forms.hpp"
#include "../definition_fixtures.hpp"

namespace tovek::defs {
namespace {

// Reads `text` as a definition and writes it back.
std::string rewrite(std::string_view text) {
    // A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The empty string returned then makes the caller's comparison fail as well.
    auto r = read_definition_document(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? canonical_json_text(*r) : std::string();
}

TEST(DefinitionJson, EveryKindRoundTrips) {
    int checked = 0;
    for (const Definition& d : fixtures::composition()) {
        const std::string text = canonical_json_text(d);
        auto r = read_definition_document(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().to_string();
        EXPECT_EQ(*r, d) << text;
        EXPECT_EQ(canonical_json_text(*r), text);
        ++checked;
    }
    // Without a floor on the count, an empty fixture list would pass with nothing compared.
    EXPECT_GE(checked, 14);
}

TEST(DefinitionJson, NamedRoundTrips) {
    const Definition d = NamedDef{"sys", "n", "N"};
    const std::string text = canonical_json_text(d);
    // The text is spelled out to pin the order of the keys; a round trip alone would still succeed
    // if the writer and its output changed together.
    EXPECT_EQ(text, R"({"kind":"named","system":"sys","id":"n","label":"N"})");
    auto r = read_definition_document(text);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, d);
}

TEST(DefinitionJson, LenientFormsAreWrittenCanonically) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The movement row also leaves out fall_damage_exponent and wade_speed_scale, which are
    // written as 1.0, and gives whole zeros that come back as 0.0. Its gravity of 1e39 lies above
    // the largest float32, about 3.4e38. In the supply row the cell keeps its negative integer,
    // while the offset's negative zero loses its sign.
    const Case cases[] = {
        // The tag may stand last; it is written first.
        {R"({"id":"t","label":"T","collapse_unsupported":true,"kind":"terrain"})",
         R"({"kind":"terrain","id":"t","label":"T","collapse_unsupported":true})"},
        // The array form: the tag, then the fields by position.
        {R"(["team","red","Red",[1,2,3]])", R"({"kind":"team","id":"red","label":"Red","color":[1,2,3]})"},
        // A buffered float32 beyond range narrows to infinity, written as null.
        {R"({"kind":"movement","id":"m","label":"M","motion":{"walk_speed":0,"crouch_speed":0,"sprint_speed":0,)"
         R"("step_height":0,"step_smoothing":0,"ground_acceleration":0,"ground_braking":0,"air_acceleration":0,)"
         R"("gravity":1e39,"jump_speed":0,"terminal_speed":0,"safe_fall_speed":0,"fall_damage_scale":0,)"
         R"("water_fall_drag":0,"swim_speed":0,"swim_acceleration":0,"water_buoyancy":0,"air_seconds":0,)"
         R"("air_recovery":0,"drowning_damage":0,"air_drag":0,"air_shelter":0}})",
         R"({"kind":"movement","id":"m","label":"M","motion":{"walk_speed":0.0,"crouch_speed":0.0,"sprint_speed":0.0,)"
         R"("step_height":0.0,"step_smoothing":0.0,"ground_acceleration":0.0,"ground_braking":0.0,)"
         R"("air_acceleration":0.0,"gravity":null,"jump_speed":0.0,"terminal_speed":0.0,"safe_fall_speed":0.0,)"
         R"("fall_damage_scale":0.0,"fall_damage_exponent":1.0,"wade_speed_scale":1.0,"water_fall_drag":0.0,)"
         R"("swim_speed":0.0,"swim_acceleration":0.0,"water_buoyancy":0.0,"air_seconds":0.0,"air_recovery":0.0,)"
         R"("drowning_damage":0.0,"air_drag":0.0,"air_shelter":0.0}})"},
        // Payload tag after its amount; -0 offsets held as +0.
        {R"({"kind":"map_supply","id":"s","label":"S","position":{"cell":[1,-2,3],"offset":[-0.0,0.5,0.25]},)"
         R"("model":"crate","collection_radius":1.5,"payload":{"amount":255,"kind":"blocks"},"replenish_ticks":0})",
         R"({"kind":"map_supply","id":"s","label":"S","position":{"cell":[1,-2,3],"offset":[0.0,0.5,0.25]},)"
         R"("model":"crate","collection_radius":1.5,"payload":{"kind":"blocks","amount":255},"replenish_ticks":0})"},
    };
    for (const auto& c : cases) EXPECT_EQ(rewrite(c.text), c.written);
}

TEST(DefinitionJson, Payloads) {
    struct Case {
        std::string payload;
        std::string error;  // empty: reads
    };
    // The floats are spelled 0.0 and 1.0, as the writer gives them, so an accepted payload can be
    // compared with the very text that was read.
    const std::string head = R"({"kind":"map_supply","id":"s","label":"S","position":{"cell":[0,0,0],)"
                             R"("offset":[0.0,0.0,0.0]},"model":"m","collection_radius":1.0,"payload":)";
    const std::string tail = R"(,"replenish_ticks":5})";
    // The kind decides both the key and its width: blocks refuse 256, which health takes as an
    // amount and ammo takes as rounds. Kind names are matched with their case, and a payload
    // without a kind is refused even though its amount would suit several kinds.
    const Case cases[] = {
        {R"({"kind":"blocks","amount":255})", ""},
        {R"({"kind":"blocks","amount":256})", "invalid value: integer `256`, expected u8"},
        {R"({"kind":"health","amount":256})", ""},
        {R"({"kind":"ammo","rounds":256})", ""},
        {R"({"kind":"resource","amount":65535})", ""},
        {R"({"kind":"ammo","amount":3})", "unknown field `amount`, expected `rounds`"},
        {R"({"kind":"Blocks","amount":3})",
         "unknown variant `Blocks`, expected one of `health`, `ammo`, `blocks`, `resource`"},
        {R"({"kind":"health"})", "missing field `amount`"},
        {R"({"kind":"health","amount":1,"amount":2})", "duplicate field `amount`"},
        {R"({"amount":1})", "missing field `kind`"},
    };
    // Errors inside the buffered definition are placed after its closing brace.
    const std::size_t column = head.size() + tail.size();
    for (const auto& c : cases) {
        const std::string text = head + c.payload + tail;
        auto r = read_definition_document(text);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << text << ": " << r.error().to_string();
            EXPECT_EQ(canonical_json_text(*r), text);
        } else {
            ASSERT_FALSE(r.ok()) << text;
            // The document is a single line ending in the definition's brace, so the column equals
            // its whole length: head, payload and tail together. It grows with the payload but
            // does not depend on where in the payload the fault lies.
            EXPECT_EQ(r.error().to_string(),
                      c.error + " at line 1 column " + std::to_string(column + c.payload.size()))
                << text;
        }
    }
}

TEST(DefinitionJson, RefusedInputs) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Shared by the rows with an unknown kind. The order of the names is part of the message, so a
    // new kind has to be added here at the place where the reader lists it.
    const std::string kinds =
        "expected one of `control_point`, `map_supply`, `resource_bank`, `damageable_target`, `environment`, "
        "`team`, `weapon`, `loadout`, `movement`, `terrain`, `humanoid`, `navigation`, `damage_policy`, `named`";
    // A repeated tag is caught at once, at column 24, just after the second "kind" key: 17
    // characters up to the first value and 7 for ,"kind". The unknown `description` waits for the
    // closing brace at column 70. In the last row the broken array under "x" is reported instead
    // of the unknown key, because the object has to parse before its fields are judged. An offset
    // of 1.0 is refused since the range stops short of one.
    const Case cases[] = {
        {R"({"id":"t","label":"T","collapse_unsupported":true})", "missing field `kind` at line 1 column 50"},
        {R"({"kind":"terrain","kind":"terrain"})", "duplicate field `kind` at line 1 column 24"},
        {R"({"kind":"Terrain"})", "unknown variant `Terrain`, " + kinds + " at line 1 column 17"},
        {R"({"kind":"dam"})", "unknown variant `dam`, " + kinds + " at line 1 column 13"},
        {R"({"kind":6})", "invalid type: integer `6`, expected variant identifier at line 1 column 9"},
        {"[]", "missing field `kind` at line 1 column 2"},
        {R"("team")", "invalid type: string \"team\", expected internally tagged enum Definition at line 1 column 6"},
        {"null", "invalid type: null, expected internally tagged enum Definition at line 1 column 4"},
        {R"({"kind":"team","id":"r","label":"R","color":[1,2,3],"description":"x"})",
         "unknown field `description`, expected one of `id`, `label`, `color` at line 1 column 70"},
        {R"({"kind":"team","id":"r","label":"R","color":[1,2]})",
         "invalid length 2, expected an array of length 3 at line 1 column 50"},
        {R"({"kind":"team","id":"r","label":"R","color":[1,2,256]})",
         "invalid value: integer `256`, expected u8 at line 1 column 54"},
        {R"(["team","r"])", "invalid length 1, expected struct TeamDef with 3 elements at line 1 column 12"},
        {R"({"kind":"named","system":"s","id":"n"})", "missing field `label` at line 1 column 38"},
        {R"({"kind":"named","system":"s","id":"n","label":"N","x":1})",
         "unknown field `x`, expected one of `system`, `id`, `label` at line 1 column 56"},
        {R"(["named",1])", "invalid type: integer `1`, expected a string at line 1 column 11"},
        {R"({"kind":"humanoid","id":"h","label":"H","head":{"min":[0,0,0],"max":[1,1,1]},)"
         R"("torso":[{"min":[0,0,0],"max":[1,1,1]}],"arms":[],"legs":[],"foot_height":[0,0]})",
         "invalid length 1, expected an array of length 2 at line 1 column 157"},
        {R"({"kind":"humanoid","id":"h","label":"H","head":{"min":[0,0,0],"max":[1,1,1]},"torso":[],)"
         R"("arms":[],"legs":[],"foot_height":[0,0,0]})",
         "invalid length 0, expected an array of length 2 at line 1 column 130"},
        {R"({"kind":"control_point","id":"c","label":"C","site":{"kind":"cell","fraction":[0,0]},)"
         R"("search_radius":1,"radius":1,"height":1,"links":[]})",
         "unknown field `fraction`, expected `cell` at line 1 column 136"},
        {R"({"kind":"damageable_target","id":"d","label":"D","position":{"cell":[0,0,0],"offset":[0.5,1.0,0.0]},)"
         R"("team":"t","model":"m","max_health":1})",
         "position offsets must be finite and between zero inclusive and one exclusive at line 1 column 138"},
        {R"({"kind":"resource_bank","id":"b","label":"B","capacity":1,"deposit_radius":1,"x":[})",
         "expected value at line 1 column 83"},
    };
    for (const auto& c : cases) {
        auto r = read_definition_document(c.text);
        // Asserted because error() is read next, which makes sense just for a refused input.
        ASSERT_FALSE(r.ok()) << c.text;
        // to_string() is compared whole, so a change in where an error is placed fails here even
        // if its wording stays the same.
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
}

TEST(DefinitionJson, ListOfDefinitions) {
    // Two different kinds in one list, so the tag has to be resolved separately for the two
    // elements. The text is already canonical, without spaces, and must come back unchanged.
    const std::string text =
        R"([{"kind":"team","id":"r","label":"R","color":[1,2,3]},{"kind":"terrain","id":"t","label":"T",)"
        R"("collapse_unsupported":false}])";
    // The definition's form is used here as the element of a list form, so reading it must work
    // inside an array and not just at the top of a document.
    auto r = json::read_document<json::form::List<DefinitionForm>>(text);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(canonical_json_text(*r), text);
}

}  // namespace
}  // namespace tovek::defs
