#include "map/json_disposal_stack.hpp"

#include <gtest/gtest.h>

namespace tovek::map {
namespace {

using json::JsonValue;

JsonValue pair_of_numbers() { return JsonValue::array({JsonValue::unsigned_integer(1), JsonValue::floating(2.5)}); }

std::uint64_t steps_until_empty(JsonDisposalStack& s) {
    std::uint64_t n = 0;
    while (!s.step()) ++n;
    return n;
}

TEST(JsonDisposalStack, OneNodeOrExhaustedFramePerStep) {
    auto s = JsonDisposalStack::create();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->step());  // empty: nothing done

    // Three arrays of two numbers: per inner array one hand-over, two numbers
    // and its exhausted frame, then the outer frame.
    s->push_value(JsonValue::array({pair_of_numbers(), pair_of_numbers(), pair_of_numbers()}));
    EXPECT_EQ(s->depth(), 1u);
    EXPECT_EQ(steps_until_empty(*s), 3u * 4u + 1u);
    EXPECT_TRUE(s->empty());

    // Object entries release their key and hand over the value.
    JsonValue::Object members;
    members.push_back({"a", JsonValue::string("x")});
    members.push_back({"b", JsonValue::object()});
    s->push_value(JsonValue::object(std::move(members)));
    EXPECT_EQ(steps_until_empty(*s), 2u + 1u + 1u);

    // Scalars never take a frame.
    s->push_value(JsonValue::string("loose"));
    EXPECT_TRUE(s->empty());
}

TEST(JsonDisposalStack, DeepAndLongValuesStayBounded) {
    auto s = JsonDisposalStack::create();
    ASSERT_TRUE(s);
    JsonValue deep = JsonValue::unsigned_integer(7);
    for (std::size_t i = 0; i < kJsonDisposalFrames; ++i) deep = JsonValue::array({std::move(deep)});
    s->push_value(std::move(deep));
    std::size_t most = 0;
    std::uint64_t steps = 0;
    while (!s->step()) {
        ++steps;
        most = std::max(most, s->depth());
    }
    EXPECT_EQ(most, kJsonDisposalFrames);
    EXPECT_EQ(steps, 2 * kJsonDisposalFrames);  // each level: hand-over then exhausted frame

    JsonValue::Array long_list(100000, JsonValue::unsigned_integer(3));
    s->push_value(JsonValue::array(std::move(long_list)));
    EXPECT_EQ(steps_until_empty(*s), 100001u);
}

}  // namespace
}  // namespace tovek::map
