/*
 * Drives the chat argument splitter and its quoting counterpart through tables of lines and
 * values. The splitting test calls the splitter repeatedly, feeding the end of one argument in as
 * the next position, until it reports an error or no further argument. The quoting test then sends
 * each quoted value back through the splitter, which ties the two functions together. Positions
 * are byte offsets into UTF-8 text, not character counts.
 */
#include "defs/chat_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovek::defs {
namespace {

// One row: a line, a start position and the flag; then either the message or
// the arguments that repeated calls yield until no further argument.
struct SplitCase {
    std::string line;
    std::size_t position;
    bool allow_unclosed;
    // In the rows, an argument is its unescaped text, its start, the offset just past its end,
    // whether it was quoted, and whether it was complete. The offsets include the quotes: "big
    // bob" spans 6 to 15.
    std::vector<CommandArgument> arguments;
    std::string error;  // after the listed arguments, when not empty
};

TEST(ChatArguments, SplittingTable) {
    const std::string nbsp = "\xC2\xA0";
    // A backslash escapes only a quote or another backslash, so \n and \x keep theirs. A start
    // position may equal the line length, but not pass it or fall inside a multi-byte character.
    // The no-break space separates arguments and takes two bytes, which is why x begins at 6 after
    // a four-byte quoted argument.
    const SplitCase cases[] = {
        {"", 0, false, {}, ""},
        {"   \t ", 1, false, {}, ""},
        {"/kick bob", 0, false, {{"/kick", 0, 5, false, true}, {"bob", 6, 9, false, true}}, ""},
        {"/kick \"big bob\" now", 0, false,
         {{"/kick", 0, 5, false, true}, {"big bob", 6, 15, true, true}, {"now", 16, 19, false, true}}, ""},
        {"\"a\\\"b\\\\c\\nd\"", 0, false, {{"a\"b\\c\\nd", 0, 12, true, true}}, ""},
        {"\"ab\"c", 0, false, {}, "Put a space after the closing quote."},
        {"\"ab\"", 0, false, {{"ab", 0, 4, true, true}}, ""},
        {"\"ab\"" + nbsp + "x", 0, false, {{"ab", 0, 4, true, true}, {"x", 6, 7, false, true}}, ""},
        {"/w \"big b", 0, true, {{"/w", 0, 2, false, true}, {"big b", 3, 9, true, false}}, ""},
        {"/w \"big b", 0, false, {{"/w", 0, 2, false, true}}, "Close the quoted player name with a double quote."},
        {"\"ab\\", 0, true, {{"ab\\", 0, 4, true, false}}, ""},
        {"\"\\x\"", 0, false, {{"\\x", 0, 4, true, true}}, ""},
        {"a\"b\\c d", 0, false, {{"a\"b\\c", 0, 5, false, true}, {"d", 6, 7, false, true}}, ""},
        {"a" + nbsp + "b", 0, false, {{"a", 0, 1, false, true}, {"b", 3, 4, false, true}}, ""},
        {"\xC3\xA9x", 1, false, {}, "Invalid command position."},
        {"ab", 3, false, {}, "Invalid command position."},
        {"ab", 2, false, {}, ""},
        {"\"\"", 0, false, {{"", 0, 2, true, true}}, ""},
        {"\xE2\x82\xAC x", 2, false, {}, "Invalid command position."},
        {"\xE2\x82\xAC x", 3, false, {{"x", 4, 5, false, true}}, ""},
        {"\x88 x", 0, false, {{"\x88", 0, 1, false, true}, {"x", 2, 3, false, true}}, ""},
    };
    for (const auto& c : cases) {
        std::size_t at = c.position;
        std::size_t taken = 0;
        while (true) {
            auto r = next_command_argument(c.line, at, c.allow_unclosed);
            if (!r.ok()) {
                // An error must come only after the listed arguments were taken, so an early
                // failure is caught as well as a wrong message.
                EXPECT_EQ(taken, c.arguments.size()) << c.line;
                EXPECT_EQ(r.error().message(), c.error) << c.line;
                break;
            }
            if (!r->has_value()) {
                EXPECT_EQ(taken, c.arguments.size()) << c.line;
                EXPECT_TRUE(c.error.empty()) << c.line;
                break;
            }
            // Stops the test on a surplus argument, before the index below could run past the
            // expected list.
            ASSERT_LT(taken, c.arguments.size()) << c.line;
            EXPECT_EQ(**r, c.arguments[taken]) << c.line << " argument " << taken;
            ++taken;
            at = (*r)->end;
        }
    }
}

// Empty text, whitespace, quotes and backslashes call for quoting, and so does "sha256:ab", though
// plain "sha256" does not. Accented letters alone do not, but Unicode spaces do.
TEST(ChatArguments, QuotingTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"bob", "bob"},
        {"", "\"\""},
        {"big bob", "\"big bob\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"sha256:ab", "\"sha256:ab\""},
        {"sha256", "sha256"},
        {"a\xC2\xA0" "b", "\"a\xC2\xA0" "b\""},
        {"a\xE3\x80\x80" "b", "\"a\xE3\x80\x80" "b\""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [value, quoted] : cases) {
        EXPECT_EQ(quote_command_argument(value), quoted) << value;
        // Whatever the quoting, the value splits back as one argument.
        auto r = next_command_argument(quoted, 0, false);
        // The result is dereferenced below, so the test must stop here if there is no argument.
        ASSERT_TRUE(r.ok() && r->has_value()) << value;
        EXPECT_EQ((*r)->text, value);
        // Ending at the full length shows that nothing was left over for a second argument.
        EXPECT_EQ((*r)->end, quoted.size());
    }
}

}  // namespace
}  // namespace tovek::defs
