/*
 * Checks what three ways of reading a declaration accept and how they word their refusals.
 * read_declaration_json takes lenient forms, read_bounded_declaration first limits length and
 * nesting, and read_public_declaration also demands the canonical bytes and valid contents.
 * Helpers reduce a result to one string, either the canonical text or the error, so a table can
 * mix accepted and refused input. Most texts are built around an empty presentation produced by
 * the canonical writer, which keeps them in step with that writer.
 */
#include "defs/json/bounded_json.hpp"
#include "defs/json/declaration_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "../presentation_fixtures.hpp"

namespace tovek::defs::declaration_json_test {
namespace {

struct Case {
    std::string text;
    std::string result;  // the canonical text written back, or the error
};

std::string read_outcome(std::string_view text) {
    auto r = read_declaration_json(text);
    return r.ok() ? canonical_json_text(*r) : r.error().to_string();
}
// The error text here already holds the line and column when parsing failed, and has none when a
// budget or a rule about the whole document was broken.
std::string public_outcome(std::string_view bytes) {
    auto r = read_public_declaration(bytes);
    return r.ok() ? canonical_json_text(*r) : r.error().message();
}

// Produced by the writer, not spelled out, so that declarations built around it count as
// canonical. It is initialised at program start, so nothing that runs during static initialisation
// elsewhere may rely on it.
const std::string kEmptyPresentation = canonical_json_text(Presentation{});

// Covers both states of the optional parts: the first role has a second field and a weapon class
// and the other has neither, one feature has a full presentation and the other an empty one, and
// the flags hold both true and false. Losing either state would break the round trip.
Declaration featured_declaration() {
    Declaration d;
    d.id = "tovek.ctf/1";
    d.client_contract = "tovek.client/2";
    d.roles = {RolePattern{"weapon.{id}.model", std::string("game.weapons"), WeaponClass::Firearm, AssetKind::Model},
               RolePattern{"player.head.model", std::nullopt, std::nullopt, AssetKind::Audio}};
    d.features = {PublicFeature{"core", {{"game.teams", true}}, {}, testing::rich_presentation()},
                  PublicFeature{"extra", {{"server.kick", false}}, {}, {}}};
    return d;
}

// A declaration text holding `middle` between the id and the three lists.
std::string declaration(std::string_view middle) {
    // `middle` is either empty or starts with its own comma, as in ,"extra":1. Its place right
    // after the id is where the canonical order puts client_contract and clock_labels, so the
    // result can be canonical even with them.
    return R"({"version":1,"id":"tovek.ctf/1")" + std::string(middle) +
           R"(,"provides":[],"features":[],"roles":[],"presentation":)" + kEmptyPresentation + "}";
}

TEST(DeclarationJson, RoundTrip) {
    const Declaration d = featured_declaration();
    const std::string text = canonical_json_text(d);
    auto r = read_declaration_json(text);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    // Equal values show that reading lost nothing; equal text, checked next, shows that writing
    // the result again changes nothing.
    EXPECT_EQ(*r, d);
    EXPECT_EQ(canonical_json_text(*r), text);

    // The writer's own output must pass the strict reader unchanged, since that reader compares
    // bytes.
    auto accepted = read_public_declaration(text);
    ASSERT_TRUE(accepted.ok()) << accepted.error().message();
    EXPECT_EQ(*accepted, d);
}

TEST(DeclarationJson, Forms) {
    // A null contract and an empty label list read as absent and are not written back. Errors are
    // placed where they are noticed: `provides` is missed at the closing brace, column 22, while
    // `extra` is refused right after its key, 31 characters of version and id plus 8 for ,"extra"
    // making 39. The array [1,"a"] reports 4 because counting from zero `provides` has position 4.
    const Case cases[] = {
        {declaration(R"(,"clock_labels":[],"client_contract":null)"), declaration("")},
        {declaration(R"(,"client_contract":"a.b/1","clock_labels":["x"])"),
         declaration(R"(,"client_contract":"a.b/1","clock_labels":["x"])")},
        {R"({"version":1,"id":"a"})", "missing field `provides` at line 1 column 22"},
        {declaration(R"(,"extra":1)"),
         "unknown field `extra`, expected one of `version`, `id`, `client_contract`, `clock_labels`, `provides`, "
         "`features`, `roles`, `presentation` at line 1 column 39"},
        // `client_contract` and `clock_labels` may be left off, `provides` may not.
        {R"([1,"a"])", "invalid length 4, expected struct Declaration with 8 elements at line 1 column 7"},
        {R"({"version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"version":1,"id":"a","provides":[],"features":[["f",[],[]]]})",
         "invalid length 3, expected struct Feature with 4 elements at line 1 column 59"},
        {R"({"version":1,"id":"a","provides":[],"features":[{"id":"f","provides":[],"roles":[],"x":1}]})",
         "unknown field `x`, expected one of `id`, `provides`, `roles`, `presentation` at line 1 column 86"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_outcome(c.text), c.result) << c.text;
}

// The budgets are checked before the reader runs: a text that is too long
// or too deep is refused for that, whatever else is wrong with it.
TEST(DeclarationJson, BoundedReadingChecksBudgetsFirst) {
    const auto message = [](std::string_view text) {
        auto r = read_bounded_declaration(text);
        return r.ok() ? std::string("(read)") : r.error().text();
    };
    // One byte over 2^20, and made of nothing but opening brackets, so it breaks both budgets; the
    // byte budget must be the one reported.
    EXPECT_EQ(message(std::string(1'048'577, '[')), "document byte budget exceeded");
    EXPECT_EQ(message(std::string(49, '[')), "JSON nesting budget exceeded");
    // Nesting of 48 is still allowed, so the reader runs. It takes the first bracket as the array
    // form of the declaration and finds the second where the version, a u32, should stand.
    EXPECT_EQ(message(std::string(48, '[')), "invalid type: sequence, expected u32 at line 1 column 1");
    EXPECT_EQ(message(declaration("")), "(read)");
    std::string padded = declaration("");
    // Padding to exactly 1048576 bytes shows that the limit is inclusive and that this reader
    // allows trailing spaces, which the public one would refuse as noncanonical.
    padded.resize(1'048'576, ' ');
    EXPECT_EQ(message(padded), "(read)");
    EXPECT_EQ(public_outcome(std::string(1'048'577, ' ')), "document byte budget exceeded");
}

// A public declaration counts the elements a short array form of a
// presentation record holds (7 for this Ui, 9 for the longer one), while
// the declaration and its features keep the missing key's position; read
// alone, the same declaration counts positions throughout (8 and 10).
TEST(DeclarationJson, PublicDocumentsCountShortPresentationArraysByElementsHeld) {
    const std::string ui_of_empty =
        R"("ui":{"title":"","score_label":"","rounds_label":"","death_label":"","respawn_label":"","death_view":null,)"
        R"("markers":null,"selection":null,"scoreboard":null,"phase":null,"elements":[]})";
    // If the presentation's empty form changes, this stops the test with the actual text, before
    // with_ui searches for a piece that is not there and its replace throws.
    ASSERT_NE(kEmptyPresentation.find(ui_of_empty), std::string::npos) << kEmptyPresentation;
    const auto with_ui = [&](std::string_view ui) {
        std::string text = declaration("");
        text.replace(text.find(ui_of_empty), ui_of_empty.size(), R"("ui":)" + std::string(ui));
        return text;
    };
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The column stays open because it depends on the text written before the ui.
    const auto starts = [](const std::string& error, const std::string& message) {
        return error.rfind(message + " at line 1 column ", 0) == 0;
    };
    // Counting from zero, the lone reader gives the position of the first required key that is
    // missing, passing over keys that may be left off: 7 elements held give 8, and 9 held give 11.
    // These texts are not canonical either, yet the public reader reports the length, so the form
    // is checked before the bytes.
    const struct {
        std::string ui;
        std::string public_message, alone_message;
    } cases[] = {
        {R"(["t","s","r","d","p",null,null])", "invalid length 7, expected struct Ui with 12 elements",
         "invalid length 8, expected struct Ui with 12 elements"},
        {R"(["t","s","r","d","p",null,null,null,null])", "invalid length 9, expected struct Ui with 12 elements",
         "invalid length 11, expected struct Ui with 12 elements"},
    };
    for (const auto& c : cases) {
        const std::string text = with_ui(c.ui);
        const auto bounded = read_bounded_declaration(text);
        ASSERT_FALSE(bounded.ok()) << c.ui;
        EXPECT_PRED2(starts, bounded.error().text(), c.public_message);
        EXPECT_PRED2(starts, public_outcome(text), c.public_message);
        EXPECT_PRED2(starts, read_outcome(text), c.alone_message);
    }
    // The declaration itself keeps positions in a public document too.
    const auto own = read_bounded_declaration(R"([1,"x"])");
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(own.error().text(), "invalid length 4, expected struct Declaration with 8 elements at line 1 column 7");
    // Same text and message as in the Forms test: a feature cut before its presentation reports 3
    // with or without the budgets.
    const auto feature = read_bounded_declaration(R"({"version":1,"id":"a","provides":[],"features":[["f",[],[]]]})");
    ASSERT_FALSE(feature.ok());
    EXPECT_EQ(feature.error().text(), "invalid length 3, expected struct Feature with 4 elements at line 1 column 59");
}

TEST(DeclarationJson, PublicAdmission) {
    const std::string valid = declaration("");
    // The opening brace and 48 brackets make 49 levels, one too many. The text also has an unknown
    // key and is never closed, but the nesting is reported.
    std::string deep = "{\"version\":1,\"id\":\"a\",\"x\":";
    deep += std::string(48, '[');
    // The empty label list means the same as leaving the key out, but the writer would leave it
    // out, so the bytes differ. An unknown field is reported as such even when line breaks already
    // make the text noncanonical. Version 2 fits its u32 and is read; it is refused afterwards as
    // content.
    const Case cases[] = {
        {valid, valid},
        {std::string(kDeclarationByteBudget + 1, ' '), "document byte budget exceeded"},
        {deep, "JSON nesting budget exceeded"},
        {" " + valid, "noncanonical public declaration"},
        {declaration(R"(,"clock_labels":[])"), "noncanonical public declaration"},
        {R"({"version":1,"id":"a"})", "missing field `provides` at line 1 column 22"},
        {"{\n\"version\":1,\"id\":\"a\",\"nope\":0}", "unknown field `nope`, expected one of `version`, `id`, "
                                                    "`client_contract`, `clock_labels`, `provides`, `features`, "
                                                    "`roles`, `presentation` at line 2 column 27"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {declaration(R"(,"clock_labels":["x"])"), "invalid public lifecycle clock labels"},
        {R"({"version":2,"id":"tovek.ctf/1","provides":[],"features":[],"roles":[],"presentation":)" +
             kEmptyPresentation + "}",
         "invalid public declaration identity/version/size"},
    };
    // The text is cut to 200 characters in the failure output because one row is more than a
    // million bytes long.
    for (const auto& c : cases) EXPECT_EQ(public_outcome(c.text), c.result) << c.text.substr(0, 200);
}

}  // namespace
}  // namespace tovek::defs::declaration_json_test
