/*
 * Checks validate_map_contracts with small tables of contract data and requirements, and then with
 * a single contract whose text is padded to the byte budget and one byte past it.
 */
#include "defs/map_contracts.hpp"

#include <gtest/gtest.h>

#include "support/status_text.hpp"

namespace tovek::defs::map_contracts_test {
namespace {

using tovek::test::message_of;

using json::JsonValue;

// Each refusal gives this one message, so a row should break a single rule; otherwise the table
// cannot show which rule refused it.
constexpr const char* kInvalid = "invalid map contracts/requirements or byte budget";

TEST(MapContracts, Table) {
    struct Case {
        const char* what;
        MapContractData data;
        std::vector<std::string> requirements;
        std::string message;
    };
    const Case cases[] = {
        {"empty", {}, {}, ""},
        {"empty object", {{"acme.flags/1", JsonValue::object()}}, {"flags", "game.ctf"}, ""},
        {"array value", {{"acme.flags/1", JsonValue::array()}}, {}, kInvalid},
        {"number value", {{"acme.flags/1", JsonValue::unsigned_integer(3)}}, {}, kInvalid},
        {"not versioned", {{"acme.flags", JsonValue::object()}}, {}, kInvalid},
        {"version 0", {{"acme.flags/0", JsonValue::object()}}, {}, kInvalid},
        {"repeated requirement", {}, {"flags", "flags"}, kInvalid},
        {"requirement not an id", {}, {"Flags"}, kInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(validate_map_contracts(c.data, c.requirements)), c.message) << c.what;
    }
}

TEST(MapContracts, ByteBudget) {
    // {"acme.flags/1":{"k":"<text>"}} is 27 bytes around the text.
    const std::size_t around = std::string(R"({"acme.flags/1":{"k":""}})").size();
    // Pads the text so that the whole object is total bytes long when written. A total below
    // around would wrap the unsigned subtraction and ask for a huge string.
    const auto data_of = [&](std::size_t total) {
        JsonValue::Object members;
        members.push_back({"k", JsonValue::string(std::string(total - around, 'x'))});
        return MapContractData{{"acme.flags/1", JsonValue::object(std::move(members))}};
    };
    // The budget is inclusive: a contract of exactly that size passes and one byte more is
    // refused.
    EXPECT_EQ(message_of(validate_map_contracts(data_of(kMapContractByteBudget), {})), "");
    EXPECT_EQ(message_of(validate_map_contracts(data_of(kMapContractByteBudget + 1), {})), kInvalid);
}

}  // namespace
}  // namespace tovek::defs::map_contracts_test
