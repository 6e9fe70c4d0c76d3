#include "defs/json/config_schema_json.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "defs/canonical.hpp"
#include "defs/json/ledger_charge.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/forms.hpp"
#include "support/memory_sources.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::defs {
namespace {

template <class T>
std::string message_of(const json::JsonResult<T>& r) {
    return r.ok() ? std::string() : r.error().message();
}

TEST(ConfigSchemaJson, RoundTrips) {
    const std::string texts[] = {
        R"({"type":"bool"})",
        R"({"type":"number","min":-1.5,"max":1e+300})",
        R"({"type":"integer","min":-9223372036854775808,"max":9223372036854775807})",
        R"({"type":"string","max_bytes":201326592})",
        R"({"type":"object","fields":{}})",
        R"({"type":"object","fields":{"a":{"type":"nullable","value":{"type":"bool"}},"b":{"type":"array","items":{"type":"dictionary","values":{"type":"integer","min":0,"max":1},"replace":true},"min":0,"max":3}}})",
        R"({"type":"choice","tag":"kind","variants":{"ctf":{"type":"object","fields":{}}}})",
    };
    for (const std::string& text : texts) {
        const auto schema = read_config_schema_json(text);
        ASSERT_TRUE(schema.ok()) << text << ": " << message_of(schema);
        EXPECT_EQ(canonical_json_text(*schema), text);
        auto buffered = json::buffer_document(text);
        ASSERT_TRUE(buffered.ok());
        const auto again = deserialize_config_schema(buffered->root());
        ASSERT_TRUE(again.ok()) << message_of(again);
        EXPECT_EQ(*again, *schema);
    }
}

TEST(ConfigSchemaJson, AcceptedForms) {
    // The tag may follow the fields; `replace` reads as false when missing.
    const auto s = read_config_schema_json(R"({"values":{"type":"bool"},"type":"dictionary"})");
    ASSERT_TRUE(s.ok()) << message_of(s);
    EXPECT_EQ(canonical_json_text(*s), R"({"type":"dictionary","values":{"type":"bool"},"replace":false})");
    const auto c = read_contract_json(R"({"schema":{"type":"object","fields":{}},"id":"acme.flags/1","defaults":{"b":[1,2.5],"a":null}})");
    ASSERT_TRUE(c.ok()) << message_of(c);
    EXPECT_TRUE(c->features.empty());
    EXPECT_EQ(canonical_json_text(*c),
              R"({"id":"acme.flags/1","features":[],"schema":{"type":"object","fields":{}},"defaults":{"a":null,"b":[1,2.5]}})");
}

TEST(ConfigSchemaJson, Refused) {
    const std::string texts[] = {
        R"([])",
        R"({"min":1,"max":2})",
        R"({"type":"float"})",
        R"({"type":"number","min":1})",
        R"({"type":"number","min":1,"max":2,"step":1})",
        R"({"type":"number","min":1,"max":2,"min":1})",
        R"({"type":"string","max_bytes":-1})",
        R"({"type":"object","fields":{"a":{"type":"string"}}})",
        R"({"type":"bool"} x)",
    };
    for (const std::string& text : texts) {
        const auto s = read_config_schema_json(text);
        EXPECT_FALSE(s.ok()) << text;
        if (!s.ok()) {
            EXPECT_FALSE(s.error().message().empty());
        }
    }
    EXPECT_FALSE(read_contract_json(R"({"id":"a.b/1","schema":{"type":"bool"}})").ok());
    EXPECT_FALSE(read_contract_json(R"({"id":"a.b/1","schema":{"type":"bool"},"defaults":1,"x":2})").ok());
    // Bool is a unit variant: what stands beside its tag is dropped unread,
    // so the text reads but is not its own canonical form; an array form
    // may hold nothing after the tag.
    const auto unit = read_config_schema_json(R"({"type":"bool","max":3,"items":[1]})");
    ASSERT_TRUE(unit.ok());
    EXPECT_EQ(canonical_json_text(*unit), R"({"type":"bool"})");
    EXPECT_EQ(message_of(read_config_schema_json(R"(["bool",true])")), "invalid length 1, expected 0 elements in sequence");
    EXPECT_EQ(message_of(read_config_schema_json(R"(["number",0])")),
              "invalid length 1, expected struct variant Schema::Number with 2 elements");
    EXPECT_EQ(message_of(read_config_schema_json(R"({"type":"string","max_bytes":-1})")),
              "invalid value: integer `-1`, expected usize");
    EXPECT_EQ(message_of(read_config_schema_json(R"({"type":"array","items":{"type":"bool"},"min":1.5,"max":2})")),
              "invalid type: floating point `1.5`, expected usize");
    EXPECT_EQ(message_of(read_config_schema_json("7")), "invalid type: integer `7`, expected internally tagged enum Schema");
    // The unknown tag lists the nine tags in declaration order.
    EXPECT_NE(message_of(read_config_schema_json(R"({"type":"float"})"))
                  .find("bool`, `number`, `integer`, `string`, `object`, `choice`, `dictionary`, `array`, `nullable"),
              std::string::npos)
        << message_of(read_config_schema_json(R"({"type":"float"})"));
}

// A schema nested kDepth deep through the three variants that hold their
// child boxed, its tags first (read straight from the text) or last (read
// from buffered forms).
constexpr std::size_t kDepth = 100;

std::string nested_schema(bool type_last) {
    std::string text = R"({"type":"bool"})";
    for (std::size_t i = 0; i < kDepth; ++i) {
        const auto tagged = [&](std::string_view type, std::string members) {
            const std::string tag = "\"type\":\"" + std::string(type) + "\"";
            return type_last ? "{" + members + "," + tag + "}" : "{" + tag + "," + members + "}";
        };
        switch (i % 3) {
            case 0: text = tagged("nullable", "\"value\":" + text); break;
            case 1: text = tagged("array", "\"items\":" + text + ",\"min\":0,\"max\":1"); break;
            default: text = tagged("dictionary", "\"values\":" + text); break;
        }
    }
    return text;
}

// Every boxed child is reserved from the read's charge before it is made:
// a ledger with room for half of them refuses the schema with its own
// message, on either path.
TEST(ConfigSchemaJson, BoxedChildrenAreChargedBeforeTheyAreMade) {
    const std::uint64_t boxes = kDepth * sizeof(ConfigSchema);
    const auto expected = read_config_schema_json(nested_schema(false));
    ASSERT_TRUE(expected.ok()) << message_of(expected);
    for (const bool type_last : {false, true}) {
        SCOPED_TRACE(type_last ? "type last" : "type first");
        const std::string text = nested_schema(type_last);
        world::LoadingLedger roomy(test::fixed_memory(test::kGiB));
        LedgerCharge charge(roomy);
        const auto read = json::read_document<ConfigSchemaForm>(text, &charge);
        ASSERT_TRUE(read.ok()) << message_of(read);
        EXPECT_EQ(*read, *expected);
        EXPECT_GE(charge.held(), boxes);

        // Capacity is half the least memory figure.
        world::LoadingLedger tight(test::fixed_memory(boxes));
        LedgerCharge tight_charge(tight);
        const auto refused = json::read_document<ConfigSchemaForm>(text, &tight_charge);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().to_string().starts_with("loading memory is busy at line 1 column "))
            << refused.error().to_string();
    }
}

TEST(ContractJson, KeysDefaultsAndShortArrays) {
    // `features` alone may be left off; `defaults` must be given, but any
    // value will do, null included. A short array form counts the position of
    // the first key it does not reach and cannot leave off.
    const struct {
        std::string text;
        std::string result;  // canonical text, or the error with its position
    } cases[] = {
        {R"({"id":"c","schema":{"type":"bool"},"defaults":null})",
         R"({"id":"c","features":[],"schema":{"type":"bool"},"defaults":null})"},
        {R"(["c",[],{"type":"bool"},0])", R"({"id":"c","features":[],"schema":{"type":"bool"},"defaults":0})"},
        {R"({"id":"c","schema":{"type":"bool"},"defaults":{"b":1,"a":2,"a":3}})",
         R"({"id":"c","features":[],"schema":{"type":"bool"},"defaults":{"a":3,"b":1}})"},
        {R"(["c"])", "invalid length 2, expected struct Contract with 4 elements at line 1 column 5"},
        {R"(["c",[]])", "invalid length 2, expected struct Contract with 4 elements at line 1 column 8"},
        {R"(["c",[],{"type":"bool"}])", "invalid length 3, expected struct Contract with 4 elements at line 1 column 24"},
        {R"({"id":"c","schema":{"type":"bool"}})", "missing field `defaults` at line 1 column 35"},
        {R"({"id":"c"})", "missing field `schema` at line 1 column 10"},
        {R"({"defaults":1})", "missing field `id` at line 1 column 14"},
        {R"({"id":"c","features":null})", "invalid type: null, expected a sequence at line 1 column 25"},
        {R"({"id":"c","schema":{"type":"bool"},"defaults":1,"default":2})",
         "unknown field `default`, expected one of `id`, `features`, `schema`, `defaults` at line 1 column 57"},
        {"7", "invalid type: integer `7`, expected struct Contract at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto r = read_contract_json(c.text);
        EXPECT_EQ(r.ok() ? canonical_json_text(*r) : r.error().to_string(), c.result) << c.text;
    }
}

}  // namespace
}  // namespace tovek::defs
