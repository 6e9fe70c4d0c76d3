/*
 * Feeds small JSON texts to the capability and role pattern readers and compares the complete
 * outcome with a handwritten string. Each table row goes through `check`, which takes the reader
 * as an argument and turns either result into one string: the canonical text of the value read, or
 * the error with its line and column.
 */
#include "defs/json/roles_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"

namespace tovek::defs::roles_json_test {
namespace {

struct Case {
    std::string text;
    std::string result;  // the canonical text written back, or the error
};

template <class Read>
void check(const Case& c, Read read) {
    auto r = read(c.text);
    // The position is part of the comparison here, so adding even a space to an input can change
    // the expected column.
    const std::string got = r.ok() ? canonical_json_text(*r) : r.error().to_string();
    EXPECT_EQ(got, c.result) << c.text;
}

TEST(RolesJson, Capability) {
    // A missing key is reported at the closing brace: `{"id":"a"}` is ten bytes long, hence column
    // 10. A surplus array element is reported where it stands, at column 11 in `["a",true,1]`.
    const Case cases[] = {
        {R"({"id":"a","exclusive":true})", R"({"id":"a","exclusive":true})"},
        {R"(["a",false])", R"({"id":"a","exclusive":false})"},
        {"{}", "missing field `id` at line 1 column 2"},
        {R"({"id":"a"})", "missing field `exclusive` at line 1 column 10"},
        {R"({"x":1})", "unknown field `x`, expected `id` or `exclusive` at line 1 column 4"},
        {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        {"{\n\"x\":1}", "unknown field `x`, expected `id` or `exclusive` at line 2 column 3"},
        {"[]", "invalid length 0, expected struct Capability with 2 elements at line 1 column 2"},
        {R"(["a",true,1])", "trailing characters at line 1 column 11"},
        {"null", "invalid type: null, expected struct Capability at line 1 column 4"},
        {"5", "invalid type: integer `5`, expected struct Capability at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) check(c, read_capability_json);
}

TEST(RolesJson, RolePattern) {
    // Left out of an object, `system` becomes null, but an array must spell it: two elements fail
    // with length 2, while a third, null, completes the array. `weapons` may be absent in both
    // forms and is then not written back.
    const Case cases[] = {
        {R"({"role":"r","kind":"audio"})", R"({"role":"r","kind":"audio","system":null})"},
        {R"({"role":"r","kind":{"audio":null},"system":"s","weapons":"combat"})",
         R"({"role":"r","kind":"audio","system":"s","weapons":"combat"})"},
        {R"(["r","model",null])", R"({"role":"r","kind":"model","system":null})"},
        {R"(["r","model"])", "invalid length 2, expected struct RolePattern with 4 elements at line 1 column 13"},
        {R"({"role":"r","kind":"Audio"})",
         "unknown variant `Audio`, expected `model` or `audio` at line 1 column 26"},
        {R"({"role":"r","kind":{"audio":1}})", "invalid type: integer `1`, expected unit at line 1 column 29"},
        {R"({"role":"r","kind":{"audio":null,"x":null}})", "expected value at line 1 column 33"},
        {R"({"role":"r","kind":"model","weapons":["combat"]})", "expected value at line 1 column 38"},
    };
    for (const auto& c : cases) check(c, read_role_pattern_json);
}

}  // namespace
}  // namespace tovek::defs::roles_json_test
