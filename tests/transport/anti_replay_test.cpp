#include <gtest/gtest.h>

#include <vector>

#include "transport/anti_replay.hpp"

using tovek::transport::AntiReplayWindow;

namespace {

struct Step {
    std::uint64_t counter;
    bool accepted;
};

}  // namespace

// Each row feeds its counters in order to a fresh window; an accepted counter
// is recorded as an opened datagram would be.
TEST(AntiReplay, Table) {
    constexpr std::uint64_t all_ones = ~std::uint64_t{0};
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Row> rows = {
        {"in order, then a repeat", {{0, true}, {1, true}, {2, true}, {1, false}}},
        {"edge of the window", {{2000, true}, {977, true}, {977, false}, {976, false}}},
        {"out of order", {{10, true}, {5, true}, {7, true}, {5, false}}},
        {"jump 5 to 5000", {{5, true}, {5000, true}, {3977, true}, {3977, false}, {4999, true}, {3976, false},
                            {5, false}, {5000, false}}},
        {"all ones on a fresh window", {{all_ones, false}}},
        {"all ones after others", {{all_ones - 1, true}, {all_ones, false}, {all_ones - 2, true}}},
        {"word boundaries", {{200, true}, {137, true}, {136, true}, {264, true}, {137, false}, {136, false},
                             {135, true}, {200, false}}},
        {"jump of exactly the window", {{3, true}, {1027, true}, {4, true}, {3, false}}},
    };
    for (const Row& row : rows) {
        AntiReplayWindow w;
        for (const Step& s : row.steps) {
            const bool ok = w.check(s.counter);
            EXPECT_EQ(ok, s.accepted) << row.name << " counter " << s.counter;
            if (ok) w.accept(s.counter);
        }
    }
}

// A counter that passed the check but whose datagram did not authenticate is
// not recorded: the same counter stays acceptable.
TEST(AntiReplay, FailedDecryptLeavesWindowUnchanged) {
    AntiReplayWindow w;
    w.accept(10);
    ASSERT_TRUE(w.check(8));
    ASSERT_TRUE(w.check(20));
    // (no accept: decryption failed)
    EXPECT_TRUE(w.check(8));
    EXPECT_TRUE(w.check(20));
    EXPECT_EQ(w.highest(), 10u);
}

// Every counter of a 1024-wide range accepted once in a scrambled order.
TEST(AntiReplay, ScrambledRangeOnce) {
    AntiReplayWindow w;
    for (std::uint64_t i = 0; i < 1024; ++i) {
        const std::uint64_t n = 5000 + (i * 389) % 1024;
        ASSERT_TRUE(w.check(n)) << n;
        w.accept(n);
    }
    for (std::uint64_t n = 5000; n < 6024; ++n) EXPECT_FALSE(w.check(n)) << n;
    EXPECT_FALSE(w.check(4999));
    EXPECT_TRUE(w.check(6024));
}
