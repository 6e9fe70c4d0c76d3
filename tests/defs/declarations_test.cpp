/*
 * Pins down the canonical JSON of public declarations and the rules that validation applies to
 * them. Two valid declarations serve as starting points: one lists its capabilities directly, the
 * other gets them from features. The validation table changes a copy of one of these in one
 * respect per row and compares the resulting message, so a row shows which rule fires. The last
 * tests cover the size and nesting limits on raw text, and acceptance, which needs both a valid
 * declaration and its exact canonical text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "defs/canonical.hpp"
#include "defs/declarations.hpp"
#include "presentation_fixtures.hpp"

namespace tovek::defs::declarations_test {
namespace {

// Folds success and failure into one string, so a table row can expect "ok" or an exact error
// message in the same column.
std::string outcome(const core::Status<>& r) { return r.ok() ? std::string("ok") : r.error().message(); }

// The positions matter to the validation table: roles[0] has a placeholder and a system, roles[1]
// has neither, and provides[0] is a capability that must be exclusive. Rows change these entries
// by index.
Declaration small_declaration() {
    Declaration d;
    d.id = "tovek.ctf/1";
    d.provides = {{"game.teams", true}, {"game.weapons", true}};
    d.roles = {RolePattern{"weapon.{id}.model", std::string("game.weapons"), std::nullopt, AssetKind::Model},
               RolePattern{"player.head.model", std::nullopt, std::nullopt, AssetKind::Model}};
    return d;
}

// A declaration whose capabilities come from two features.
Declaration featured_declaration() {
    Declaration d = small_declaration();
    // Capabilities listed directly cannot be combined with features, as the "provides and an empty
    // feature" row shows, so the direct list has to be emptied first.
    d.provides.clear();
    PublicFeature a{"core", {{"game.teams", true}}, {}, testing::rich_presentation()};
    PublicFeature b{"extra", {{"server.kick", false}}, {}, {}};
    d.features = {a, b};
    return d;
}

// An absent system is written as null, but an absent weapon class leaves out its key altogether.
// The two optional fields are not treated alike.
TEST(Declarations, RolePatternCanonicalText) {
    EXPECT_EQ(canonical_json_text(RolePattern{"player.head.model", std::nullopt, std::nullopt, AssetKind::Model}),
              R"({"role":"player.head.model","kind":"model","system":null})");
    EXPECT_EQ(canonical_json_text(RolePattern{"weapon.{id}.fire", std::string("game.weapons"), WeaponClass::Firearm,
                                         AssetKind::Audio}),
              R"({"role":"weapon.{id}.fire","kind":"audio","system":"game.weapons","weapons":"firearm"})");
}

TEST(Declarations, CapabilityAndFeatureCanonicalText) {
    EXPECT_EQ(canonical_json_text(Capability{"game.teams", true}), R"({"id":"game.teams","exclusive":true})");
    // Empty roles are still written as []. The presentation part is computed, so this test does
    // not depend on how an empty Presentation is spelled.
    EXPECT_EQ(canonical_json_text(PublicFeature{"f", {{"x.y", false}}, {}, {}}),
              R"({"id":"f","provides":[{"id":"x.y","exclusive":false}],"roles":[],"presentation":)" +
                  canonical_json_text(Presentation{}) + "}");
}

TEST(Declarations, DeclarationCanonicalText) {
    Declaration d;
    d.id = "a.b/1";
    const std::string empty = canonical_json_text(Presentation{});
    EXPECT_EQ(canonical_json_text(d),
              R"({"version":1,"id":"a.b/1","provides":[],"features":[],"roles":[],"presentation":)" + empty + "}");
    // Neither of these keys appears in the first text, where both are empty. Once set, they come
    // between "id" and "provides", in this fixed order.
    d.client_contract = "tovek.client/3";
    d.clock_labels = {"alive", "dead"};
    EXPECT_EQ(canonical_json_text(d),
              R"({"version":1,"id":"a.b/1","client_contract":"tovek.client/3","clock_labels":["alive","dead"],)"
              R"("provides":[],"features":[],"roles":[],"presentation":)" +
                  empty + "}");
}

// Some ids are bound to one policy: game.teams must be exclusive and damage_filter must be
// composable. An id such as my.thing, with no rule of its own, may use either.
TEST(Declarations, CapabilityPolicy) {
    EXPECT_EQ(outcome(check_capability_policy({"game.teams", false})), "capability game.teams requires exclusive policy");
    EXPECT_EQ(outcome(check_capability_policy({"damage_filter", true})),
              "capability damage_filter requires composable policy");
    EXPECT_EQ(outcome(check_capability_policy({"game.teams", true})), "ok");
    EXPECT_EQ(outcome(check_capability_policy({"server.kick", false})), "ok");
    EXPECT_EQ(outcome(check_capability_policy({"my.thing", true})), "ok");
    EXPECT_EQ(outcome(check_capability_policy({"my.thing", false})), "ok");
}

struct Case {
    const char* what;
    // The declaration is built only when the loop reaches the row, so the rows with tens of
    // thousands of labels are not all held in memory at once. The lambdas capture the test's
    // locals by reference and must run before the test body ends.
    std::function<Declaration()> make;
    const char* message;
};

// Takes the declaration by value, so the change reaches only this copy and the shared starting
// points stay valid for the other rows.
Declaration with(Declaration d, const std::function<void(Declaration&)>& change) {
    change(d);
    return d;
}

TEST(Declarations, ValidationTable) {
    const auto small = small_declaration();
    const auto featured = featured_declaration();
    // Builds a valid declaration with the given number of distinct labels, "l0", "l1" and so on.
    // The capability is added because labels are refused without it. 65536 labels are the most
    // allowed, and one more fails.
    const auto lifecycle = [&](std::size_t labels) {
        Declaration d = small;
        d.provides.push_back({"game.player_lifecycle", true});
        for (std::size_t i = 0; i < labels; ++i) d.clock_labels.push_back("l" + std::to_string(i));
        return d;
    };
    const std::vector<Case> cases = {
        {"small", [&] { return small; }, "ok"},
        {"featured", [&] { return featured; }, "ok"},
        {"65536 labels", [&] { return lifecycle(65536); }, "ok"},
        {"65537 labels", [&] { return lifecycle(65537); }, "invalid public lifecycle clock labels"},
        {"label without lifecycle",
         [&] { return with(small, [](Declaration& d) { d.clock_labels = {"alive"}; }); },
         "invalid public lifecycle clock labels"},
        {"lifecycle from a feature",
         [&] {
             return with(featured, [](Declaration& d) {
                 // The lifecycle capability counts when a feature provides it, not only when the
                 // declaration lists it directly.
                 d.features[1].provides.push_back({"game.player_lifecycle", true});
                 d.clock_labels = {"alive"};
             });
         },
         "ok"},
        {"empty label", [&] { return with(lifecycle(1), [](Declaration& d) { d.clock_labels[0] = ""; }); },
         "invalid public lifecycle clock labels"},
        {"65-byte label",
         [&] { return with(lifecycle(1), [](Declaration& d) { d.clock_labels[0].assign(65, 'l'); }); },
         "invalid public lifecycle clock labels"},
        {"64-byte label",
         [&] { return with(lifecycle(1), [](Declaration& d) { d.clock_labels[0].assign(64, 'l'); }); }, "ok"},
        {"control in label",
         [&] { return with(lifecycle(1), [](Declaration& d) { d.clock_labels[0] = "a\n"; }); },
         "invalid public lifecycle clock labels"},
        {"repeated label",
         [&] { return with(lifecycle(2), [](Declaration& d) { d.clock_labels[1] = d.clock_labels[0]; }); },
         "invalid public lifecycle clock labels"},
        {"version 2", [&] { return with(small, [](Declaration& d) { d.version = 2; }); },
         "invalid public declaration identity/version/size"},
        {"identity without dot", [&] { return with(small, [](Declaration& d) { d.id = "ctf/1"; }); },
         "invalid public declaration identity/version/size"},
        {"identity with leading zero", [&] { return with(small, [](Declaration& d) { d.id = "a.b/01"; }); },
         "invalid public declaration identity/version/size"},
        {"identity 4294967296", [&] { return with(small, [](Declaration& d) { d.id = "a.b/4294967296"; }); },
         "invalid public declaration identity/version/size"},
        {"identity 4294967295", [&] { return with(small, [](Declaration& d) { d.id = "a.b/4294967295"; }); }, "ok"},
        {"bad client contract", [&] { return with(small, [](Declaration& d) { d.client_contract = "x/0"; }); },
         "invalid public declaration identity/version/size"},
        {"provides and an empty feature",
         [&] { return with(small, [](Declaration& d) { d.features.push_back({"f", {}, {}, {}}); }); },
         "invalid public declaration identity/version/size"},
        {"feature id not a content id", [&] { return with(featured, [](Declaration& d) { d.features[1].id = "X"; }); },
         "invalid public feature"},
        {"feature id repeated",
         [&] { return with(featured, [](Declaration& d) { d.features[1].id = d.features[0].id; }); },
         "invalid public feature"},
        {"wrong policy", [&] { return with(small, [](Declaration& d) { d.provides[0].exclusive = false; }); },
         "capability game.teams requires exclusive policy"},
        {"two features, one capability",
         [&] { return with(featured, [](Declaration& d) { d.features[1].provides = {{"game.teams", true}}; }); },
         "invalid public provider"},
        {"one feature lists an id twice",
         [&] {
             // featured_declaration() already gives this feature server.kick, so the second entry
             // repeats an id within a single feature. Repetition is refused there as it is between
             // two features.
             return with(featured, [](Declaration& d) { d.features[1].provides.push_back({"server.kick", false}); });
         },
         "invalid public provider"},
        {"provider id not a content id",
         [&] { return with(small, [](Declaration& d) { d.provides.push_back({"Game", false}); }); },
         "invalid public provider"},
        {"invalid feature presentation",
         [&] { return with(featured, [](Declaration& d) { d.features[1].presentation.ui.title.assign(49, 't'); }); },
         "invalid UI label"},
        {"action id in declaration and feature",
         [&] {
             // The declaration's own presentation and those of its features share one set of
             // action ids, so a clash between the two levels is found although each level is free
             // of repeats by itself.
             return with(featured, [](Declaration& d) { d.presentation.actions = {{"push", "Push", std::nullopt}}; });
         },
         "duplicate public action/event/channel"},
        {"command name in declaration and feature",
         [&] { return with(featured, [](Declaration& d) { d.presentation.commands = {testing::valid_command()}; }); },
         "duplicate public action/event/channel"},
        {"same text as action and event",
         [&] {
             // Actions and events are checked for duplicates separately, so "push" may name one of
             // each.
             return with(featured, [](Declaration& d) { d.presentation.events = {testing::valid_event("push")}; });
         },
         "ok"},
        {"pattern without system",
         [&] { return with(small, [](Declaration& d) { d.roles[0].system.reset(); }); },
         "invalid public role pattern"},
        {"plain role with a system",
         [&] { return with(small, [](Declaration& d) { d.roles[1].system = "game.weapons"; }); },
         "invalid public role pattern"},
        {"two placeholders with system",
         [&] { return with(small, [](Declaration& d) { d.roles[0].role = "w.{id}.{id}"; }); },
         "invalid public role pattern"},
        {"two placeholders without system",
         [&] {
             return with(small, [](Declaration& d) {
                 // Here the system is kept, so the second placeholder is what differs from the
                 // valid pattern. A declared pattern may therefore hold one {id} at most, although
                 // expand_role_pattern can fill in several.
                 d.roles[0].role = "w.{id}.{id}";
                 d.roles[0].system.reset();
             });
         },
         "invalid public role pattern"},
        {"upper-case role", [&] { return with(small, [](Declaration& d) { d.roles[1].role = "Player.head"; }); },
         "invalid public role pattern"},
        {"system not a content id", [&] { return with(small, [](Declaration& d) { d.roles[0].system = "Game"; }); },
         "invalid public role pattern"},
        {"feature role pattern",
         [&] {
             return with(featured, [](Declaration& d) {
                 // Patterns inside a feature follow the same rule as those of the declaration: a
                 // placeholder needs a system to take its ids from.
                 d.features[1].roles = {RolePattern{"x.{id}", std::nullopt, std::nullopt, AssetKind::Audio}};
             });
         },
         "invalid public role pattern"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(validate_public_declaration(c.make())), c.message) << c.what;
}

TEST(Declarations, Budgets) {
    // Spaces alone pass, so this check looks at length and nesting and does not ask for a valid
    // document. The budget itself is still allowed, and one byte more is not.
    EXPECT_TRUE(check_declaration_budgets(std::string(kDeclarationByteBudget, ' ')).ok());
    EXPECT_EQ(outcome(check_declaration_budgets(std::string(kDeclarationByteBudget + 1, ' '))),
              "document byte budget exceeded");
    // 48 levels are the most allowed. Arrays and objects share one count, so 24 of one and 25 of
    // the other make 49 and fail. The failing texts are never closed, which shows that the opening
    // brackets are enough.
    const std::string deep48 = std::string(48, '[') + std::string(48, ']');
    EXPECT_TRUE(check_declaration_budgets(deep48).ok());
    EXPECT_EQ(outcome(check_declaration_budgets(std::string(49, '['))), "JSON nesting budget exceeded");
    EXPECT_EQ(outcome(check_declaration_budgets(std::string(24, '[') + std::string(25, '{'))),
              "JSON nesting budget exceeded");
    // Brackets inside strings, also after an escaped quotation mark, do not count.
    EXPECT_TRUE(check_declaration_budgets(std::string(47, '[') + R"(["\"[[[{{{"])" + std::string(47, ']')).ok());
    // The string here holds an escaped backslash, so the quotation mark after it really ends the
    // string. The bracket that follows is outside and becomes the 49th level. A scanner that only
    // looked for a backslash before the quotation mark would miss it.
    EXPECT_EQ(outcome(check_declaration_budgets(std::string(48, '[') + R"("\\"[)")), "JSON nesting budget exceeded");
}

TEST(Declarations, AcceptsOnlyTheCanonicalText) {
    const Declaration d = featured_declaration();
    const std::string text = canonical_json_text(d);
    auto accepted = accept_public_declaration(d, text);
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted.value(), d);
    EXPECT_EQ(accept_public_declaration(d, text + " ").error().message(), "noncanonical public declaration");
    std::string with_null = text;
    // The first "provides" in the text is the declaration's own, since the features come later.
    // The null therefore lands just where a real client contract would stand, and it is refused
    // because the canonical form omits the key when there is no value.
    with_null.insert(with_null.find(R"("provides")"), R"("client_contract":null,)");
    EXPECT_EQ(accept_public_declaration(d, with_null).error().message(), "noncanonical public declaration");
    std::string with_empty_labels = text;
    // An empty list means the same as no labels, but only the spelling without the key is
    // accepted.
    with_empty_labels.insert(with_empty_labels.find(R"("provides")"), R"("clock_labels":[],)");
    EXPECT_EQ(accept_public_declaration(d, with_empty_labels).error().message(), "noncanonical public declaration");
    Declaration invalid = d;
    invalid.version = 0;
    // The text is the exact canonical form of this declaration, so the refusal comes from
    // validation and not from the text comparison.
    EXPECT_EQ(accept_public_declaration(invalid, canonical_json_text(invalid)).error().message(),
              "invalid public declaration identity/version/size");
}

}  // namespace
}  // namespace tovek::defs::declarations_test
