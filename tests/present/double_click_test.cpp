#include "present/double_click.hpp"

#include <gtest/gtest.h>

namespace tovek::present {
namespace {

using std::chrono::nanoseconds;

TEST(DoubleClick, TimeDistanceAndKeyLimits) {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
    const Click first{"row-a", t0, {100.0f, 50.0f}};
    struct Case {
        const char* key;
        std::int64_t later_ns;
        float dx, dy;
        bool expected;
    } cases[] = {
        {"row-a", 500'000'000, 0, 0, true},    // exactly 0.5 s
        {"row-a", 500'000'001, 0, 0, false},   // one nanosecond more
        {"row-a", 100'000'000, 4, 0, true},    // squared distance 16
        {"row-a", 100'000'000, 3, 3, false},   // squared distance 18
        {"row-a", -2'000'000'000, 0, 0, true}, // stamped earlier: counts as no time
        {"row-b", 0, 0, 0, false},             // another row
        {"row-a ", 0, 0, 0, false},            // same prefix, other length
    };
    for (const Case& c : cases) {
        const Click next{c.key, t0 + nanoseconds(c.later_ns), {100.0f + c.dx, 50.0f + c.dy}};
        EXPECT_EQ(next.is_double_click_of(first), c.expected) << c.key << " " << c.later_ns << " " << c.dx;
    }
}

}  // namespace
}  // namespace tovek::present
