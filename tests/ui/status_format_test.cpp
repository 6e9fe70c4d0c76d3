/*
 * Checks the text made from status values: a clock string from seconds, and JSON for tool and
 * jetpack state, absent when there is no state.
 */
#include "ui/status_format.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

TEST(StatusFormat, MinutesAndSeconds) {
    // Minutes do not carry into hours: 3725 is 62 * 60 + 5, hence 62:05.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3725, "62:05"}, {36000, "600:00"}};
    for (const auto& [s, text] : cases) EXPECT_EQ(format_minutes_seconds(s), text);
}

TEST(StatusFormat, JsonValuesHaveSortedKeysAndNoneWithoutState) {
    EXPECT_FALSE(jetpack_state_json({}).has_value());
    EXPECT_FALSE(tool_state_json({}).has_value());
    // The id is quoted because readers that keep JSON numbers as doubles lose precision above
    // 2^53.
    EXPECT_EQ(*tool_state_json({18446744073709551615ull, 7, true}),
              R"({"active":true,"id":"18446744073709551615","weapon":7})");
    JetpackStatus j{0.5f, 0.25f, 1.0f, 0.1f, 3, false};
    EXPECT_EQ(*jetpack_state_json(j),
              R"({"active":false,"fuel":0.5,"ignition":0.25,"recharge_remainder":0.1,"recovery":1.0,"weapon":3})");
}

}  // namespace
}  // namespace tovek::ui
