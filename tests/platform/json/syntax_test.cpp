// Syntax errors of the text reader: exact texts and positions.
#include <gtest/gtest.h>

#include <string>

#include "levels_left.hpp"
#include "platform/json/scalar.hpp"
#include "platform/json/value.hpp"

namespace tovek::json {
namespace {

// Feeds malformed and well-formed texts to parse_json_value and to a Cursor driven by hand, and
// compares the rendered error, message plus line and column, with a literal. Most tests loop over
// tables in which "ok" stands for success, so one comparison covers both outcomes. The last test
// closes containers by hand: peek at the opener, enter, run the body, then close with the body's
// status. Position and remaining nesting levels belong to the cursor, so the tests check them
// after failures too.
std::string parse_error(std::string_view text) {
    auto r = parse_json_value(text);
    if (r.ok()) return "ok";
    return r.error().to_string();
}

struct Case {
    std::string input;
    std::string expected;
};

TEST(JsonSyntax, ErrorTextsAndPositions) {
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"\x0C" "1", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,1}", "key must be a string at line 1 column 8"},
        {"{}}", "trailing characters at line 1 column 3"},
        {"[1]x", "trailing characters at line 1 column 4"},
        {"[1] \n\t\r", "ok"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"fals", "EOF while parsing a value at line 1 column 4"},
        {"fxlse", "expected ident at line 1 column 2"},
        {"}", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"[1e400]", "number out of range at line 1 column 6"},
        {"-0", "ok"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\", "EOF while parsing a string at line 1 column 3"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\\t\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
        // Positioned just after the byte that shows the text is not UTF-8.
        {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        {"\"ab\xC3\"", "invalid unicode code point at line 1 column 5"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 4"},
        {"\"\\n\xFF\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
        {"\"\xFF\ta\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xE2\x82\xAC\xF0\x9F\x98\x80\"", "ok"},
        {"\"\xF0\x9F\x98\x80\"", "ok"},
        {"[\n1,\n]", "trailing comma at line 3 column 1"},
        {"[\r\n 1 2]", "expected `,` or `]` at line 2 column 4"},
        {"{\n\"a\":1,\n\"b\" 2}", "expected `:` at line 3 column 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.input), c.expected) << "input: " << c.input;
}

TEST(JsonSyntax, DepthLimit) {
    // 127 nested containers are the most accepted. The next check leaves its 128 brackets unclosed
    // and still expects the limit error, so the limit must fire on the opener itself, before the
    // end of the text is noticed.
    EXPECT_EQ(parse_error(std::string(127, '[') + std::string(127, ']')), "ok");
    EXPECT_EQ(parse_error(std::string(128, '[')), "recursion limit exceeded at line 1 column 128");
    // Objects and arrays count alike.
    std::string mixed;
    // Each round adds 6 bytes and two levels, so 64 rounds make 128 levels in 384 bytes; the
    // opener over the limit is the last byte, hence column 384.
    for (int i = 0; i < 64; ++i) mixed += "{\"k\":[";
    EXPECT_EQ(parse_error(mixed), "recursion limit exceeded at line 1 column 384");
}

TEST(JsonSyntax, DepthIsRestoredAfterEachContainer) {
    // Two siblings, each with its own child, open and close within one outer array. A level not
    // given back at a close would leave the final count below 127.
    Cursor c("[[[]],[[]]] ");
    ASSERT_TRUE(read_json_value(c).ok());
    EXPECT_EQ(levels_left(c), 127);
    // A failed body still restores the depth.
    Cursor bad("[[1,]]");
    EXPECT_FALSE(read_json_value(bad).ok());
    EXPECT_EQ(levels_left(bad), 127);
}

TEST(JsonSyntax, StringsDecode) {
    // The raw literals keep their backslashes for the parser; the right side holds the decoded
    // UTF-8 bytes. The NUL case builds its result by length because a plain literal would convert
    // to an empty string. The surrogate pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
    // four bytes in UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("plain")", "plain"},
        {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
        {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"\"\xC3\xA9 raw\"", "\xC3\xA9 raw"},
        {R"("r\u0061dius")", "radius"},
        {"\"" + std::string(100, 'x') + "\\n" + std::string(100, 'y') + "\"",
         std::string(100, 'x') + "\n" + std::string(100, 'y')},
    };
    for (const auto& [input, decoded] : cases) {
        auto r = parse_json_value(input);
        ASSERT_TRUE(r.ok()) << input << ": " << r.error().to_string();
        EXPECT_EQ(r->as_string(), decoded) << input;
    }
}

TEST(JsonSyntax, SkipValueChecksGrammarWithoutRecursion) {
    // Unlimited skipping handles any depth iteratively.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Cursor c(deep);
    EXPECT_TRUE(c.skip_value(false).ok());
    EXPECT_TRUE(c.finish_document().ok());
    // Limited skipping counts depth.
    const std::string open128(128, '[');
    Cursor limited(open128);
    auto r = limited.skip_value(true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");
    // 127 arrays were entered and none was closed, yet the failed skip has to hand all their
    // levels back.
    EXPECT_EQ(levels_left(limited), 127);

    // Rows shared with the parser's table, such as "[1,]" and "[", expect the same text and
    // column, so skipping and parsing reject them alike. "[1e400]" is the exception: parsing it
    // gives a range error at column 6.
    const std::vector<Case> cases = {
        {R"({"a":[1,{"b":null}],"c":"\u00e9"} )", "ok"},
        {"[1e400]", "ok"},  // numbers are not converted while skipping
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"(["\x"])", "invalid escape at line 1 column 4"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{\"a\":}", "expected value at line 1 column 6"},
    };
    for (const Case& k : cases) {
        Cursor cur(k.input);
        auto s = cur.skip_value();
        EXPECT_EQ(s.ok() ? std::string("ok") : s.error().to_string(), k.expected) << k.input;
    }
}

TEST(JsonSyntax, ClosingStepPositionsPositionlessErrors) {
    // A record-like reader: unknown key fails before its colon; the closing
    // step skips whitespace and gives the error that position.
    Cursor c("{\"x\"  :1}");
    ASSERT_EQ(c.peek(), '{');
    ASSERT_TRUE(c.enter_container().ok());
    // The lambda gives TOVEK_TRY a function to return from, so a failure becomes the body's status
    // and the test still reaches the close. Its return type also rules out ASSERT macros inside,
    // as those return void, hence the EXPECT below.
    JsonStatus body = [&]() -> JsonStatus {
        TOVEK_TRY(const bool more, c.next_key(true));
        EXPECT_TRUE(more);
        TOVEK_TRY(const std::string_view key, c.read_string());
        const std::string_view names[] = {"id", "exclusive"};
        return core::fail(unknown_field(key, names));
    }();
    // Four bytes are consumed when the key fails; closing moves over the two spaces and stops
    // before the colon, which makes column 6.
    auto r = c.close_object(std::move(body));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "unknown field `x`, expected `id` or `exclusive` at line 1 column 6");

    // A missing key is positioned after the closing brace.
    Cursor m("{ }");
    ASSERT_EQ(m.peek(), '{');
    ASSERT_TRUE(m.enter_container().ok());
    // The failure is passed in directly, with no body run. Closing goes over the space and the
    // brace, 3 bytes in all, before the position is filled in.
    auto r2 = m.close_object(core::fail(missing_field("id")));
    EXPECT_EQ(r2.error().to_string(), "missing field `id` at line 1 column 3");

    // An error with a position keeps it.
    Cursor k("[ ]");
    ASSERT_EQ(k.peek(), '[');
    ASSERT_TRUE(k.enter_container().ok());
    JsonError positioned = syntax_error(Syntax::ExpectedValue);
    // Position 1:1 differs from the column 3 that closing a text of this shape gave above, so an
    // overwritten position would show.
    positioned.set_position(1, 1);
    auto r3 = k.close_array(core::fail(positioned));
    EXPECT_EQ(r3.error().to_string(), "expected value at line 1 column 1");

    // end_array: a comma then a value is "trailing characters".
    const std::vector<Case> ends = {
        {"]", "ok"},
        {",]", "trailing comma at line 1 column 2"},
        {",1]", "trailing characters at line 1 column 2"},
        {"1", "trailing characters at line 1 column 1"},
        {"", "EOF while parsing a list at line 1 column 0"},
        {",", "trailing characters at line 1 column 1"},
    };
    for (const Case& e : ends) {
        Cursor cur(e.input);
        // No array is entered first: each text is what follows the last element, and columns count
        // from its start. In ",1]" the 1 is byte 2. A lone comma is reported as trailing
        // characters at column 1, whereas empty text is an unfinished list at column 0.
        auto s = cur.end_array();
        EXPECT_EQ(s.ok() ? std::string("ok") : s.error().to_string(), e.expected) << e.input;
    }
}

}  // namespace
}  // namespace tovek::json
