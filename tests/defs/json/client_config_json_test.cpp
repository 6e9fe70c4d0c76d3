/*
 * Checks how a mod's config values and their schemas are read from JSON and written back as
 * canonical text. Input takes two paths: a text buffered first and then read through a form, and a
 * text handed straight to a document reader. Most tests are tables that read a text, then compare
 * the canonical text or the exact error message. Errors on the buffered path carry no position,
 * while those on the text path end in a line and column. Two schema forms read the same buffered
 * root and differ in how they count a short loadout array.
 */
#include "defs/json/client_config_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/json_value.hpp"

namespace tovek::defs {
namespace {

using Shape = ConfigValue::Shape;

// The value's plain strings refer into `text`, which must outlive it.
json::BufferedValue buffered(const std::string& text) {
    auto b = json::buffer_document(text);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this function
    // has one to return. A text that fails to buffer marks the test failed and yields an empty
    // value.
    EXPECT_TRUE(b.ok()) << text;
    return b.ok() ? std::move(b).value() : json::BufferedValue();
}

// A schema read from a buffered value, as the manifest's dispatcher hands it on.
json::JsonResult<ClientConfigSchema> schema_content(const std::string& text) {
    // The buffer is local and gone once this returns, yet callers go on to write and compare the
    // schema. The schema must therefore not refer into the buffer itself.
    const json::BufferedValue b = buffered(text);
    ClientConfigSchema s;
    auto r = ManifestClientConfigSchemaForm::read(b.root(), s);
    if (!r.ok()) return core::fail(std::move(r).error());
    return s;
}

TEST(ConfigValueJson, TakesTheFirstShapeThatFits) {
    struct Case {
        std::string text;
        Shape shape;
        std::string written;
    };
    const std::string loadout = R"({"id":"a","label":"A","items":[]})";
    // What the minimal loadout becomes once read: health 100, blocks 50 and speed_multiplier 1.0
    // are filled in, while the absent teams key stays out of the text.
    const std::string loadout_written =
        R"({"id":"a","label":"A","health":100,"blocks":50,"speed_multiplier":1.0,"items":[]})";
    // The order of the shapes decides the cases that fit several: an empty array is a List, not
    // Loadouts, and an empty object a Dictionary, not Json. One element of the wrong type drops
    // the whole value to a later shape, so ["a",1] is Json because 1 is no string.
    // 9223372036854775808 is one above the largest int64, so it becomes a Float. In the last case
    // the written loadout has sorted keys and no filled-in health, which shows that the raw JSON
    // was kept and not a half-read loadout.
    const Case cases[] = {
        {"true", Shape::Bool, "true"},
        {"5", Shape::Integer, "5"},
        {"-7", Shape::Integer, "-7"},
        {"-9223372036854775808", Shape::Integer, "-9223372036854775808"},
        {"5.0", Shape::Float, "5.0"},
        {"7.5", Shape::Float, "7.5"},
        {"9223372036854775808", Shape::Float, "9.223372036854776e+18"},
        {"18446744073709551615", Shape::Float, "1.8446744073709552e+19"},
        {R"("auto")", Shape::String, R"("auto")"},
        {"[]", Shape::List, "[]"},
        {R"(["a","b"])", Shape::List, R"(["a","b"])"},
        {"[" + loadout + "]", Shape::Loadouts, "[" + loadout_written + "]"},
        {R"([["a","A",null,1,2,0.5,[]]])", Shape::Loadouts,
         R"([{"id":"a","label":"A","health":1,"blocks":2,"speed_multiplier":0.5,"items":[]}])"},
        {R"(["a",1])", Shape::Json, R"(["a",1])"},
        {"[1,2]", Shape::Json, "[1,2]"},
        {"{}", Shape::Dictionary, "{}"},
        {R"({"b":"1","a":"2","b":"3"})", Shape::Dictionary, R"({"a":"2","b":"3"})"},
        {R"({"a":1})", Shape::Json, R"({"a":1})"},
        {"null", Shape::Json, "null"},
        // A loadout list whose last element is no loadout is kept whole.
        {"[" + loadout + R"(,{"id":"b"}])", Shape::Json,
         R"([{"id":"a","items":[],"label":"A"},{"id":"b"}])"},
    };
    for (const auto& c : cases) {
        const json::BufferedValue b = buffered(c.text);
        // Taken before the first read and compared after the second, so that a shape attempt that
        // moved strings or elements out of the buffer would show up as a changed size.
        const std::size_t bytes = b.memory_bytes();
        auto r = read_config_value_content(b.root());
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
        EXPECT_EQ(r->shape(), c.shape) << c.text;
        EXPECT_EQ(canonical_json_text(*r), c.written) << c.text;
        // Failed shapes took nothing out of the value.
        auto again = read_config_value_content(b.root());
        ASSERT_TRUE(again.ok()) << c.text;
        EXPECT_EQ(canonical_json_text(*again), c.written) << c.text;
        EXPECT_EQ(b.memory_bytes(), bytes);
        // The text path buffers first and reads the same value.
        auto t = read_config_value_json(c.text);
        ASSERT_TRUE(t.ok()) << c.text;
        EXPECT_EQ(*t, *r) << c.text;
    }
}

TEST(ConfigValueJson, KeepsLargeIntegersAndFloatsApart) {
    auto i = read_config_value_json("9223372036854775807");
    ASSERT_TRUE(i.ok());
    // std::get throws if another alternative is held, so this line checks the stored type as well
    // as the number.
    EXPECT_EQ(std::get<std::int64_t>(i->held), INT64_MAX);
    auto f = read_config_value_json("9223372036854775808");
    ASSERT_TRUE(f.ok());
    // The number is 2 to the power 63, which a double holds exactly, so plain equality is right
    // here.
    EXPECT_EQ(std::get<double>(f->held), 9223372036854775808.0);
    // Syntax errors of the text stay the reader's own.
    auto bad = read_config_value_json("[1,]");
    ASSERT_FALSE(bad.ok());
    // Column 4 is the closing bracket, the point at which the comma before it turns out to be
    // trailing.
    EXPECT_EQ(bad.error().to_string(), "trailing comma at line 1 column 4");
}

TEST(ClientConfigSchemaJson, ReadsEveryVariant) {
    struct Case {
        std::string text;
        std::string written;  // empty: the text itself
    };
    // The tag may stand anywhere in the input and is written first. The dictionary default repeats
    // "b", so "z" replaces "x" and the keys come back sorted. The auto_integer default takes a
    // string, null or an object alike, as it is a config value of any shape. In the last case type
    // 2 is bool, counting from loadouts as 0 and dictionary as 1.
    const Case cases[] = {
        {R"({"type":"loadouts","default":[]})", ""},
        {R"({"default":[["a","A",null,100,50,1.0,[["w",30]]]],"type":"loadouts"})",
         R"({"type":"loadouts","default":[{"id":"a","label":"A","health":100,"blocks":50,)"
         R"("speed_multiplier":1.0,"items":[{"weapon":"w","stock":30}]}]})"},
        {R"({"type":"dictionary","default":{"b":"x","a":"y","b":"z"},"key_max_bytes":0,)"
         R"("value_max_bytes":18446744073709551615,"purpose":"p"})",
         R"({"type":"dictionary","default":{"a":"y","b":"z"},"key_max_bytes":0,)"
         R"("value_max_bytes":18446744073709551615,"purpose":"p"})"},
        {R"({"type":"bool","default":true})", ""},
        // No relation between keys is checked.
        {R"({"type":"integer","default":5,"min":10,"max":0})", ""},
        {R"({"type":"integer","default":-9223372036854775808,"min":0,"max":0})", ""},
        {R"({"type":"auto_integer","default":"auto","min":0,"max":1})", ""},
        {R"({"type":"auto_integer","default":null,"min":0,"max":1})", ""},
        {R"({"type":"auto_integer","default":{},"min":0,"max":1})", ""},
        {R"({"type":"float","default":3,"min":-1e300,"max":0.5})",
         R"({"type":"float","default":3.0,"min":-1e+300,"max":0.5})"},
        {R"({"type":"enum","default":"c","values":[]})", ""},
        {R"({"type":"list","default":["a"],"values":["b","a"],"min":0,"max":18446744073709551615})", ""},
        {R"({"type":"string","default":"","max_bytes":0,"purpose":"name"})", ""},
        {R"(["integer",5,0,10])", R"({"type":"integer","default":5,"min":0,"max":10})"},
        // A buffered tag may name its variant by position.
        {R"({"default":false,"type":2})", R"({"type":"bool","default":false})"},
    };
    for (const auto& c : cases) {
        const std::string expected = c.written.empty() ? c.text : c.written;
        auto r = schema_content(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
        EXPECT_EQ(canonical_json_text(*r), expected) << c.text;
        // Reads the canonical text by the other path. Equality with the first result shows both
        // that the two paths agree and that writing lost nothing.
        auto again = read_client_config_schema_json(expected);
        ASSERT_TRUE(again.ok()) << expected;
        EXPECT_EQ(*again, *r);
    }
}

TEST(ClientConfigSchemaJson, RefusedSchemas) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A complete loadout, so the case that puts it directly after the tag fails only because it is
    // not wrapped in a list.
    const std::string loadout = R"({"id":"a","label":"A","items":[]})";
    // The lengths in array form leave out the tag: ["integer",5,0] counts as 2. A key that stands
    // before the tag is judged once the variant is known, so "max" ahead of type 2 is refused as
    // unknown to bool. A duplicate key is reported before its second value is looked at, hence no
    // complaint about the 7 given for "values". With both values and min absent from a list
    // schema, the one declared first is named. An integer too large for i64 is an invalid value,
    // whereas 2.0 is an invalid type.
    const Case cases[] = {
        {"7", "invalid type: integer `7`, expected internally tagged enum Schema"},
        {R"({"default":true})", "missing field `type`"},
        {"[]", "missing field `type`"},
        {R"({"type":"bool","type":"bool","default":true})", "duplicate field `type`"},
        {R"({"type":"Bool","default":true})",
         "unknown variant `Bool`, expected one of `loadouts`, `dictionary`, `bool`, `integer`, `auto_integer`, "
         "`float`, `enum`, `list`, `string`"},
        {R"({"type":9})", "invalid value: integer `9`, expected variant index 0 <= i < 9"},
        {R"({"type":-1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"max":10,"type":2,"default":false})", "unknown field `max`, expected `default`"},
        {R"({"type":"bool","default":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"type":"bool"})", "missing field `default`"},
        {R"({"type":"integer","default":1.5,"min":0,"max":0})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"type":"integer","default":2.0,"min":0,"max":0})", "invalid type: floating point `2.0`, expected i64"},
        {R"({"type":"integer","default":9223372036854775808,"min":0,"max":0})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["integer",5,0])", "invalid length 2, expected struct variant Schema::Integer with 3 elements"},
        {R"(["integer",5,0,10,1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"type":"integer","default":[5]})", "invalid type: sequence, expected i64"},
        {R"({"type":"float","default":"3","min":0,"max":0})", "invalid type: string \"3\", expected f64"},
        {R"({"type":"float","default":1,"min":0,"max":0,"step":1})",
         "unknown field `step`, expected one of `default`, `min`, `max`"},
        {R"({"type":"enum","default":"a","values":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"type":"enum","values":[],"values":7})", "duplicate field `values`"},
        {R"({"type":"list","default":[],"values":[],"min":-1,"max":0})", "invalid value: integer `-1`, expected usize"},
        {R"({"type":"list","default":[],"max":0})", "missing field `values`"},
        {R"({"type":"string","default":"","max_bytes":4.0,"purpose":""})",
         "invalid type: floating point `4.0`, expected usize"},
        {R"({"type":"dictionary","default":{"a":1},"key_max_bytes":0,"value_max_bytes":0,"purpose":""})",
         "invalid type: integer `1`, expected a string"},
        {R"({"type":"dictionary","default":[],"key_max_bytes":0,"value_max_bytes":0,"purpose":""})",
         "invalid type: sequence, expected a map"},
        {R"({"type":"loadouts","default":{}})", "invalid type: map, expected a sequence"},
        {R"({"type":"loadouts","default":[{"id":"a","label":"A","items":[],"speed":1}]})",
         "unknown field `speed`, expected one of `id`, `label`, `teams`, `health`, `blocks`, `speed_multiplier`, "
         "`items`"},
        // Loadouts of a manifest's schema count the elements their short
        // array holds.
        {R"({"type":"loadouts","default":[["a","A"]]})", "invalid length 2, expected struct LoadoutDef with 7 elements"},
        {"[\"loadouts\"," + loadout + "]", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto r = schema_content(c.text);
        // ASSERT, since asking a successful result for its error would be wrong. It leaves the
        // whole test, so the cases after a failing one are not run.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
    // On the text path a tag must be a string, and errors carry a position.
    auto t = read_client_config_schema_json(R"({"type":2,"default":true})");
    ASSERT_FALSE(t.ok());
    // Column 9 is the digit 2 itself, the last character read. In the array below, column 15 is
    // the closing bracket, where the missing element is noticed.
    EXPECT_EQ(t.error().to_string(), "invalid type: integer `2`, expected variant identifier at line 1 column 9");
    t = read_client_config_schema_json(R"(["integer",5,0])");
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().to_string(),
              "invalid length 2, expected struct variant Schema::Integer with 3 elements at line 1 column 15");
}

// A loadouts default's short array form: a mod's own declaration names the
// position of the first missing key (items, 6), the session manifest's copy
// the elements held (2).
TEST(ClientConfigSchemaJson, AShortLoadoutCountsByPositionInADeclarationAndByElementsInTheManifest) {
    // The array holds id and label, at positions 0 and 1. Teams, health, blocks and
    // speed_multiplier, at 2 to 5, may be absent, so items at 6 is the first key that is really
    // missing.
    const std::string text = R"({"type":"loadouts","default":[["a","A"]]})";
    const json::BufferedValue b = buffered(text);
    ClientConfigSchema s;
    auto declared = ClientConfigSchemaForm::read(b.root(), s);
    ASSERT_FALSE(declared.ok());
    EXPECT_EQ(declared.error().to_string(), "invalid length 6, expected struct LoadoutDef with 7 elements");
    // Starts again from the same root, so the failed read above must have left the buffer as it
    // was.
    auto manifest = ManifestClientConfigSchemaForm::read(b.root(), s);
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error().to_string(), "invalid length 2, expected struct LoadoutDef with 7 elements");
    auto document = read_client_config_schema_json(text);
    ASSERT_FALSE(document.ok());
    // rfind with start 0 can match only at the beginning, which makes this a prefix check. The
    // text path adds a position after the message.
    EXPECT_EQ(document.error().to_string().rfind("invalid length 6, expected struct LoadoutDef with 7 elements", 0), 0u)
        << document.error().to_string();
}

TEST(ClientConfigSchemaJson, NamedVariantReadersReadTheRest) {
    const std::string text = R"({"min":1,"default":2,"max":3})";  // the buffered keys refer into it
    const json::BufferedValue b = buffered(text);
    ClientConfigSchema s;
    // The text has no type key, because choosing this reader already names the variant. Values go
    // by key and not by order: min stands first in the text, yet the result is default 2, min 1,
    // max 3.
    ASSERT_TRUE(read_client_config_schema_integer_content(json::BufferedRest{b.root()}, s).ok());
    EXPECT_EQ(s, (ClientConfigSchema{ClientConfigSchema::Integer{2, 1, 3}}));
    ASSERT_TRUE(read_client_config_schema_auto_integer_content(json::BufferedRest{b.root()}, s).ok());
    EXPECT_EQ(std::get<ClientConfigSchema::AutoInteger>(s.variant).default_value.shape(), Shape::Integer);
    auto r = read_client_config_schema_float_content(json::BufferedRest{b.root()}, s);
    ASSERT_TRUE(r.ok());
    // The same object fits the integer, auto_integer and float variants but not string. The first
    // key, min, is refused before the missing max_bytes and purpose are noticed.
    r = read_client_config_schema_string_content(json::BufferedRest{b.root()}, s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "unknown field `min`, expected one of `default`, `max_bytes`, `purpose`");
}

}  // namespace
}  // namespace tovek::defs
