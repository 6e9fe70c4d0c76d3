/*
 * Checks how a chat command is rendered, both as canonical JSON and as the syntax line shown for
 * it. A sample command with one required and one optional argument serves as the baseline, and the
 * tests alter copies of it or build fuller ones.
 */
#include <gtest/gtest.h>

#include "defs/canonical.hpp"
#include "defs/chat_commands.hpp"

namespace tovek::defs {
namespace {

ChatCommand vote() {
    return ChatCommand{"vote",
                       "vote",
                       std::nullopt,
                       {},
                       {ChatArgument{"map", ArgumentKind::Text, false, false, {}, std::nullopt},
                        ChatArgument{"player", ArgumentKind::Player, true, false, {}, std::nullopt}}};
}

TEST(ChatCommands, CanonicalText) {
    // Members that are unset or empty (syntax, help, choices, after) leave no key behind, while
    // the optional and rest flags are written even when false.
    EXPECT_EQ(canonical_json_text(vote()),
              R"({"name":"vote","description":"vote","arguments":[{"name":"map","kind":"text","optional":false,)"
              R"("rest":false},{"name":"player","kind":"player","optional":true,"rest":false}]})");
    // Sets each member that the first command left out, which fixes where its key stands in the
    // order.
    ChatCommand c{"w", "d", std::string("/w x"), {"one", "two"},
                  {ChatArgument{"p", ArgumentKind::CoastalProfile, true, true, {"a", "b"}, std::string("x")}}};
    EXPECT_EQ(canonical_json_text(c),
              R"({"name":"w","description":"d","syntax":"/w x","help":["one","two"],"arguments":[{"name":"p",)"
              R"("kind":"coastal_profile","optional":true,"rest":true,"choices":["a","b"],"after":"x"}]})");
}

TEST(ChatCommands, ArgumentKindNames) {
    const std::pair<ArgumentKind, std::string_view> cases[] = {
        {ArgumentKind::Text, "text"},
        {ArgumentKind::Player, "player"},
        {ArgumentKind::WeatherProfile, "weather_profile"},
        {ArgumentKind::TornadoProfile, "tornado_profile"},
        {ArgumentKind::CoastalProfile, "coastal_profile"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(name(kind), text);
}

TEST(ChatCommands, SyntaxText) {
    ChatCommand c = vote();
    EXPECT_EQ(c.syntax_text(), "/vote <map> [player]");
    // Neither rest nor choices changes the generated line, so the same text is expected again.
    c.arguments[0].rest = true;
    c.arguments[0].choices = {"a"};
    EXPECT_EQ(c.syntax_text(), "/vote <map> [player]");
    // An explicit syntax replaces the generated line entirely, arguments included.
    c.syntax = "/vote map";
    EXPECT_EQ(c.syntax_text(), "/vote map");
    // Without arguments there must be no trailing space after the name.
    EXPECT_EQ((ChatCommand{"help", "h", std::nullopt, {}, {}}.syntax_text()), "/help");
}

}  // namespace
}  // namespace tovek::defs
