// The free JSON value and the admission pre-scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "platform/json/budget.hpp"
#include "platform/json/value.hpp"

namespace tovek::json {
namespace {

std::string rewrite(std::string_view text) {
    auto v = parse_json_value(text);
    if (!v.ok()) return v.error().to_string();
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink);
    write_json_value(w, *v);
    return out;
}

TEST(JsonValue, CanonicalRewrite) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
        {R"({"b":0,"a":0,"B":0,"ab":0,"é":0})", R"({"B":0,"a":0,"ab":0,"b":0,"é":0})"},
        {"[5, 5.0, -0, -7, 1e2]", "[5,5.0,-0.0,-7,100.0]"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"-9223372036854775808", "-9223372036854775808"},
        {R"(["a\/b","\u00e9","\u001F"])", "[\"a/b\",\"\xC3\xA9\",\"\\u001f\"]"},
        {" [ null , true , false , { } , [ ] ] ", "[null,true,false,{},[]]"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(rewrite(in), out) << in;
}

TEST(JsonValue, ObjectAccess) {
    JsonValue v = JsonValue::object({{"z", JsonValue::unsigned_integer(1)}, {"a", JsonValue::string("x")}});
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->as_string(), "x");
    EXPECT_EQ(v.find("m"), nullptr);
    v.set("m", JsonValue::boolean(true));
    v.set("a", JsonValue());
    ASSERT_EQ(v.as_object().size(), 3u);
    EXPECT_EQ(v.as_object()[0].key, "a");
    EXPECT_EQ(v.as_object()[0].value.kind(), JsonValue::Kind::Null);
    EXPECT_EQ(v.as_object()[1].key, "m");
    EXPECT_EQ(JsonValue::signed_integer(5).kind(), JsonValue::Kind::Unsigned);
    EXPECT_EQ(JsonValue::signed_integer(-5).kind(), JsonValue::Kind::Negative);
}

// Members out of order are put in order where they are: every arrangement
// of keys, with runs of duplicates anywhere, gives the keys in byte order
// with the last value given for each, as a map overwritten in arrival order.
TEST(JsonValue, ObjectsOutOfOrderKeepTheLastOfEqualKeys) {
    std::mt19937 random(92);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = random() % 40;
        const std::size_t distinct = 1 + random() % 12;
        JsonValue::Object members;
        std::map<std::string, std::uint64_t> expected;
        for (std::size_t i = 0; i < n; ++i) {
            std::string key = "k" + std::to_string(random() % distinct);
            expected[key] = i;
            members.push_back(JsonMember{std::move(key), JsonValue::unsigned_integer(i)});
        }
        const JsonValue v = JsonValue::object(std::move(members));
        ASSERT_EQ(v.as_object().size(), expected.size()) << round;
        std::size_t at = 0;
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(v.as_object()[at].key, key) << round;
            EXPECT_EQ(v.as_object()[at].value.as_unsigned(), value) << round;
            ++at;
        }
    }
}

TEST(JsonValue, DeepValuesReleaseAndWriteWithoutRecursion) {
    // Far deeper than any stack would take recursively.
    JsonValue root = JsonValue::array();
    JsonValue* tip = &root;
    constexpr int kDepth = 1000000;
    for (int i = 0; i < kDepth; ++i) {
        tip->as_array().push_back(i % 2 ? JsonValue::array() : JsonValue::array());
        tip = &tip->as_array().back();
    }
    Sink count = Sink::counting();
    Writer w(count);
    write_json_value(w, root);
    EXPECT_EQ(count.size(), 2u * (kDepth + 1));
    JsonValue moved = std::move(root);
    moved = JsonValue();  // released one node at a time
    EXPECT_EQ(moved.kind(), JsonValue::Kind::Null);
}

TEST(JsonValue, TakeChildren) {
    auto v = parse_json_value(R"([[1],{"a":[2]}])");
    ASSERT_TRUE(v.ok());
    JsonValue::Array children = v->take_array();
    EXPECT_EQ(children.size(), 2u);
    EXPECT_TRUE(v->as_array().empty());
    JsonValue::Object members = children[1].take_object();
    EXPECT_EQ(members.size(), 1u);
    EXPECT_TRUE(children[1].as_object().empty());
}

std::string budget(std::string_view text, std::uint64_t bytes = 1 << 20) {
    auto r = check_document_budgets(text, bytes);
    return r.ok() ? "ok" : r.error().to_string();
}

TEST(JsonBudget, BytesThenNesting) {
    EXPECT_EQ(budget(std::string(48, '[') + std::string(48, ']')), "ok");
    EXPECT_EQ(budget(std::string(49, '[')), "JSON nesting budget exceeded");
    EXPECT_EQ(budget(std::string(47, '[') + "{" + std::string(47, ']') + "}"), "ok");
    EXPECT_EQ(budget(std::string(48, '{') + "["), "JSON nesting budget exceeded");
    // Brackets inside strings are not counted, also after an escaped quote.
    EXPECT_EQ(budget(std::string(48, '[') + "\"[[[{{{\\\"[[[\"" + std::string(48, ']')), "ok");
    // Two backslashes end the string at the quote after them.
    EXPECT_EQ(budget(std::string(48, '[') + "\"\\\\\"[" + std::string(48, ']')), "JSON nesting budget exceeded");
    // Three backslashes escape the quote after them; four do not.
    EXPECT_EQ(budget(std::string(48, '[') + "\"\\\\\\\"[\"" + std::string(48, ']')), "ok");
    EXPECT_EQ(budget(std::string(48, '[') + "\"\\\\\\\\\"[\"" + std::string(48, ']')),
              "JSON nesting budget exceeded");
    // A backslash before the opening quote is not inside the string.
    EXPECT_EQ(budget(std::string(48, '[') + "\\\"\"[" + std::string(48, ']')), "JSON nesting budget exceeded");
    // A string left open hides everything after it.
    EXPECT_EQ(budget(std::string(48, '[') + "\"[[["), "ok");
    // Extra closers never make the depth negative: ]]]{ counts one level.
    EXPECT_EQ(budget("]]]{" + std::string(47, '[')), "ok");
    EXPECT_EQ(budget("]]]{" + std::string(48, '[')), "JSON nesting budget exceeded");
    // Bytes first; a text of exactly the budget passes.
    EXPECT_EQ(budget("not json", 8), "ok");
    EXPECT_EQ(budget("not json!", 8), "document byte budget exceeded");
    EXPECT_EQ(budget(std::string(60, '['), 10), "document byte budget exceeded");
    auto e = check_document_budgets(std::string(49, '['), 100);
    EXPECT_FALSE(e.error().has_position());
}

// The scan reads the text in blocks: the verdicts hold wherever a string,
// its escapes or the deciding bracket fall within or across blocks.
TEST(JsonBudget, VerdictsDoNotDependOnWhereTheTextLands) {
    const std::string open48(48, '[');
    const std::string close48(48, ']');
    const struct {
        std::string text;
        bool passes;
    } rows[] = {
        {open48 + close48, true},
        {open48 + "[", false},
        {open48 + "\"[[[{{{\\\"[[[\"" + close48, true},
        {open48 + "\"\\\\\"[" + close48, false},
        {open48 + "\"\\\\\\\"[\"" + close48, true},
        {open48 + "\"a string of more than sixteen bytes\\\\\"[", false},
        {open48 + "\"a string of more than sixteen bytes \\\"[[[\"", true},
        {open48 + "\"[[[ left open", true},
        {"]]]{" + std::string(48, '['), false},
        // Strings longer than a block: brackets inside, escapes at the end.
        {"\"" + std::string(70, '[') + "\"" + open48 + close48, true},
        {"\"" + std::string(70, 'x') + "\\\\\"" + open48 + "[", false},
        {"\"" + std::string(70, 'x') + "\\\"[" + std::string(70, '{') + "\"" + open48 + close48, true},
        {"[\"" + std::string(130, 'x') + "\"" + open48, false},
    };
    for (std::size_t pad = 0; pad < 70; ++pad) {
        for (const auto& row : rows) {
            const std::string text = std::string(pad, ' ') + row.text;
            EXPECT_EQ(check_document_budgets(text, 1 << 20).ok(), row.passes) << "pad " << pad << ": " << row.text;
        }
    }
}

}  // namespace
}  // namespace tovek::json
