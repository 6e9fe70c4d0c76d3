/*
 * Drives the config schema validator, the canonical text writer, the value checker and the
 * contract check through tables of small cases. Short builder functions make schemas and JSON
 * values, so a table row can spell out a nested case in place. Each row is then run through one
 * validation call, and its status text is compared whole with the expected message, where an empty
 * string means acceptance. Since the texts are compared exactly, the rows also pin which of
 * several errors is reported first and how the path to a bad value is written.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "defs/canonical.hpp"
#include "defs/config_schema.hpp"
#include "defs/config_value.hpp"
#include "support/status_text.hpp"

namespace tovek::defs::config_schema_test {
namespace {

using tovek::test::message_of;

using json::JsonValue;

// The pair type has a const key to match the map's own element type, so the braced list passes
// straight to the map constructor. The map sorts by key and keeps the first of two equal keys, so
// the order written in a test is not the order in which fields are checked or printed.
ConfigSchema object(std::initializer_list<std::pair<const std::string, ConfigSchema>> fields) {
    return ObjectSchema{std::map<std::string, ConfigSchema>(fields)};
}
// The limit counts bytes, not characters: the value "\xC3\xA9x" below is two characters in UTF-8
// but three bytes, and just fits string_of(3).
ConfigSchema string_of(std::uint64_t n) { return StringSchema{n}; }
ConfigSchema integers(std::int64_t lo, std::int64_t hi) { return IntegerSchema{lo, hi}; }
// The child sits in a Box because a schema cannot hold another schema directly by value. `lo` and
// `hi` bound the number of elements, both ends included.
ConfigSchema array_of(ConfigSchema items, std::uint64_t lo, std::uint64_t hi) {
    return ArraySchema{Box<ConfigSchema>(std::move(items)), lo, hi};
}
// The trailing false is the `replace` flag, which canonical text writes out even when it is false.
ConfigSchema dictionary_of(ConfigSchema values) { return DictionarySchema{Box<ConfigSchema>(std::move(values)), false}; }
ConfigSchema nullable(ConfigSchema v) { return NullableSchema{Box<ConfigSchema>(std::move(v))}; }
// `tag` names the member whose string value picks the variant. Variants must be object schemas
// that do not declare that member themselves.
ConfigSchema choice(std::string tag, std::initializer_list<std::pair<const std::string, ConfigSchema>> variants) {
    return ChoiceSchema{std::move(tag), std::map<std::string, ConfigSchema>(variants)};
}

// A fault in a child schema comes back as the child's own message, with no path added, so an array
// of string_of(0) reports the string budget error.
TEST(ConfigSchema, Validation) {
    struct Case {
        const char* what;
        ConfigSchema schema;
        std::string message;
    };
    // Rows sit on both sides of each limit: a string budget of 201326592 passes, while 0 and
    // 201326593 fail. Equal number bounds pass. Infinity and NaN need rows of their own, because 0
    // <= INFINITY holds and comparisons with NaN are false, so a plain test for reversed bounds
    // would miss both.
    const Case cases[] = {
        {"bool", BoolSchema{}, ""},
        {"number equal bounds", NumberSchema{1, 1}, ""},
        {"number reversed", NumberSchema{2, 1}, "invalid number schema bounds"},
        {"number infinite", NumberSchema{0, INFINITY}, "invalid number schema bounds"},
        {"integer whole range", integers(INT64_MIN, INT64_MAX), ""},
        {"integer reversed", integers(1, 0), "invalid integer schema bounds"},
        {"string 0", string_of(0), "invalid string schema budget"},
        {"string budget", string_of(201326592), ""},
        {"string past budget", string_of(201326593), "invalid string schema budget"},
        {"array 0..0", array_of(BoolSchema{}, 0, 0), ""},
        {"array past budget", array_of(BoolSchema{}, 0, 201326593), "invalid array schema budget"},
        {"array reversed", array_of(BoolSchema{}, 5, 4), "invalid array schema budget"},
        {"array of bad items", array_of(string_of(0), 0, 1), "invalid string schema budget"},
        {"object without fields", object({}), ""},
        {"upper-case field", object({{"Name", BoolSchema{}}}), "invalid schema field name"},
        // Names are checked in key order before each field's schema.
        {"bad field before bad name", object({{"a", string_of(0)}, {"b.", BoolSchema{}}}), "invalid string schema budget"},
        {"choice without variants", choice("kind", {}), "invalid choice schema tag or variants"},
        {"choice tag not an id", choice("Kind", {{"a", object({})}}), "invalid choice schema tag or variants"},
        {"choice variant with the tag", choice("kind", {{"a", object({{"kind", BoolSchema{}}})}}),
         "choice variants must be closed objects without their tag"},
        {"choice variant not an object", choice("kind", {{"a", BoolSchema{}}}),
         "choice variants must be closed objects without their tag"},
        {"choice variant child", choice("kind", {{"a", object({{"n", integers(2, 1)}})}}), "invalid integer schema bounds"},
        {"dictionary child", dictionary_of(string_of(0)), "invalid string schema budget"},
        {"nullable child", nullable(NumberSchema{NAN, 1}), "invalid number schema bounds"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(validate_config_schema(c.schema)), c.message) << c.what;
}

TEST(ConfigSchema, CanonicalText) {
    // `name` is listed before `mode` on purpose; the expected text has them in key order.
    const ConfigSchema s = object({
        {"flags", dictionary_of(nullable(BoolSchema{}))},
        {"name", string_of(16)},
        {"mode", choice("kind", {{"ctf", object({{"caps", integers(-1, 10)}})}})},
        {"spawns", array_of(NumberSchema{0, 1.5}, 1, 8)},
    });
    // Number bounds keep a decimal point (0 prints as 0.0) while integer bounds and counts do not,
    // so the two kinds stay distinct in the text.
    EXPECT_EQ(canonical_json_text(s),
              R"({"type":"object","fields":{"flags":{"type":"dictionary","values":{"type":"nullable","value":{"type":"bool"}},"replace":false},)"
              R"("mode":{"type":"choice","tag":"kind","variants":{"ctf":{"type":"object","fields":{"caps":{"type":"integer","min":-1,"max":10}}}}},)"
              R"("name":{"type":"string","max_bytes":16},)"
              R"("spawns":{"type":"array","items":{"type":"number","min":0.0,"max":1.5},"min":1,"max":8}}})");
    // Empty features and defaults are still written, not left out.
    const Contract c{"acme.flags/2", {}, object({}), JsonValue::object()};
    EXPECT_EQ(canonical_json_text(c), R"({"id":"acme.flags/2","features":[],"schema":{"type":"object","fields":{}},"defaults":{}})");
}

// Members are appended in the order given, with no sorting or merging here. The elements of an
// initializer list are const, so each value is copied.
JsonValue obj(std::initializer_list<std::pair<const char*, JsonValue>> members) {
    JsonValue::Object out;
    for (const auto& [k, v] : members) out.push_back({k, v});
    return JsonValue::object(std::move(out));
}
JsonValue arr(std::initializer_list<JsonValue> elements) { return JsonValue::array(JsonValue::Array(elements)); }
// The numeric kind matters as well as the value: u(10) satisfies integers(0, 10), but f(10) is
// refused, while a number schema takes either.
JsonValue u(std::uint64_t v) { return JsonValue::unsigned_integer(v); }
JsonValue f(double v) { return JsonValue::floating(v); }
JsonValue s(std::string v) { return JsonValue::string(std::move(v)); }

// Errors start with the path passed in, extended by .field or [index] on the way down.
TEST(ConfigValue, Table) {
    const ConfigSchema point = object({{"x", integers(0, 10)}, {"y", integers(0, 10)}});
    // Fields are visited in key order, so a value holding only `points` fails on `limit`, ahead of
    // `mode` and `tags`. A nullable field may be null but must still be present in a complete
    // value.
    const ConfigSchema root = object({
        {"points", array_of(point, 0, 4)},
        {"tags", dictionary_of(string_of(3))},
        {"mode", choice("kind", {{"ctf", object({{"caps", integers(1, 5)}})}, {"tdm", object({})}})},
        {"limit", nullable(NumberSchema{0, 1})},
    });
    struct Case {
        const char* what;
        ConfigSchema schema;
        JsonValue value;
        // True lets the root object omit fields. The leniency does not reach array elements or a
        // chosen variant: {"points":[{}]} still fails at P.points[0].x.
        bool partial;
        std::string message;
    };
    // Several rows fix precedence. An unknown field is reported before a missing one, and an
    // array's length before its elements, so three integers given to a 1..2 bool array yield the
    // bounds error. The 2^63 row guards against wrapping: cast to a signed 64-bit integer it would
    // become INT64_MIN, which lies inside the range. The tag is not an unknown field of its
    // variant, so {"kind":"tdm"} satisfies an object without fields. A bad dictionary key is
    // reported at the dictionary's path, not under the key.
    const Case cases[] = {
        {"partial empty", root, obj({}), true, ""},
        {"complete", root,
         obj({{"points", arr({})}, {"tags", obj({})}, {"mode", obj({{"kind", s("tdm")}})}, {"limit", JsonValue()}}),
         false, ""},
        {"missing field", root, obj({{"points", arr({})}}), false, "P.limit: missing required field"},
        {"unknown before missing", root, obj({{"zzz", u(1)}}), false, "P.zzz: unknown field"},
        {"element never partial", root, obj({{"points", arr({obj({})})}}), true, "P.points[0].x: missing required field"},
        {"element path", root, obj({{"points", arr({obj({{"x", u(1)}, {"y", u(1)}}), obj({{"x", u(11)}})})}}), true,
         "P.points[1].x: value does not satisfy its schema"},
        {"integer 10", integers(0, 10), u(10), false, ""},
        {"integer 11", integers(0, 10), u(11), false, "P: value does not satisfy its schema"},
        {"integer 10.0", integers(0, 10), f(10), false, "P: value does not satisfy its schema"},
        {"integer -1", integers(0, 10), JsonValue::signed_integer(-1), false, "P: value does not satisfy its schema"},
        {"integer 2^63", integers(INT64_MIN, INT64_MAX), u(9223372036854775808ull), false,
         "P: value does not satisfy its schema"},
        {"number 1", NumberSchema{0, 1}, u(1), false, ""},
        {"number 0.5", NumberSchema{0, 1}, f(0.5), false, ""},
        {"number 1.5", NumberSchema{0, 1}, f(1.5), false, "P: value does not satisfy its schema"},
        {"string 3 bytes", string_of(3), s("\xC3\xA9x"), false, ""},
        {"string 4 bytes", string_of(3), s("abcd"), false, "P: value does not satisfy its schema"},
        {"array too short", array_of(BoolSchema{}, 1, 2), arr({}), false, "P: array bounds"},
        {"array too long", array_of(BoolSchema{}, 1, 2), arr({u(1), u(2), u(3)}), false, "P: array bounds"},
        {"not an array", array_of(BoolSchema{}, 0, 2), obj({}), false, "P: expected array"},
        {"not an object", point, arr({}), false, "P: expected object"},
        {"choice not an object", root, obj({{"mode", u(1)}}), true, "P.mode: expected tagged object"},
        {"choice without tag", root, obj({{"mode", obj({})}}), true, "P.mode.kind: missing or unknown choice"},
        {"choice numeric tag", root, obj({{"mode", obj({{"kind", u(1)}})}}), true,
         "P.mode.kind: missing or unknown choice"},
        {"choice unknown tag", root, obj({{"mode", obj({{"kind", s("dm")}})}}), true,
         "P.mode.kind: missing or unknown choice"},
        {"choice object not partial", root, obj({{"mode", obj({{"kind", s("ctf")}})}}), true,
         "P.mode.caps: missing required field"},
        {"choice checks its fields", root, obj({{"mode", obj({{"caps", u(9)}, {"kind", s("ctf")}})}}), true,
         "P.mode.caps: value does not satisfy its schema"},
        {"dictionary key", root, obj({{"tags", obj({{"Red", s("a")}})}}), true, "P.tags: invalid dictionary key"},
        {"dictionary value", root, obj({{"tags", obj({{"red", s("abcd")}})}}), true,
         "P.tags.red: value does not satisfy its schema"},
        {"nullable value", root, obj({{"limit", f(2)}}), true, "P.limit: value does not satisfy its schema"},
        {"not a dictionary", dictionary_of(BoolSchema{}), arr({}), false, "P: expected dictionary"},
        {"bool", BoolSchema{}, u(1), false, "P: value does not satisfy its schema"},
        // Both ends of every range are inside it, and only numbers are numbers.
        {"integer 0 of 0..10", integers(0, 10), u(0), false, ""},
        {"integer -5 of -5..-1", integers(-5, -1), JsonValue::signed_integer(-5), false, ""},
        {"integer 2^63-1", integers(0, INT64_MAX), u(9223372036854775807ull), false, ""},
        {"number 0 of 0..1", NumberSchema{0, 1}, u(0), false, ""},
        {"number -0.5 of -0.5..1", NumberSchema{-0.5, 1}, f(-0.5), false, ""},
        {"number given a string", NumberSchema{0, 1}, s("0.5"), false, "P: value does not satisfy its schema"},
        {"number given true", NumberSchema{0, 1}, JsonValue::boolean(true), false, "P: value does not satisfy its schema"},
        {"number given null", NumberSchema{0, 1}, JsonValue(), false, "P: value does not satisfy its schema"},
        {"array at its most", array_of(BoolSchema{}, 1, 2),
         arr({JsonValue::boolean(true), JsonValue::boolean(false)}), false, ""},
        {"array at its least", array_of(BoolSchema{}, 1, 2), arr({JsonValue::boolean(true)}), false, ""},
    };
    // EXPECT_EQ does not stop the loop, so one run shows all failing rows, each named by `what`.
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(validate_config_value(c.schema, c.value, c.partial, "P")), c.message) << c.what;
    }
}

// Identity and root kind are checked first, then the schema, then the defaults against it.
TEST(ConfigValue, Contracts) {
    struct Case {
        const char* what;
        Contract contract;
        std::string message;
    };
    // The array root also holds an invalid string_of(0), yet the identity/root message wins.
    // Defaults are checked as a partial value: the first row leaves out `n` and passes, while n =
    // 4 against 0..3 fails with the contract's id as the start of the path.
    const Case cases[] = {
        {"valid", {"acme.flags/1", {"ctf"}, object({{"n", integers(0, 3)}}), obj({})}, ""},
        {"array root", {"acme.flags/1", {}, array_of(string_of(0), 0, 1), arr({})},
         "invalid map data contract identity/root"},
        {"bad identity", {"acme/1", {}, object({}), obj({})}, "invalid map data contract identity/root"},
        {"bad schema", {"acme.flags/1", {}, object({{"n", integers(3, 0)}}), obj({})}, "invalid integer schema bounds"},
        {"bad defaults", {"acme.flags/1", {}, object({{"n", integers(0, 3)}}), obj({{"n", u(4)}})},
         "acme.flags/1.n: value does not satisfy its schema"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(validate_map_data_contract(c.contract)), c.message) << c.what;
}

}  // namespace
}  // namespace tovek::defs::config_schema_test
