// Fallible reservation: grows to exactly what was asked, refuses sizes no
// allocator can give, and honours a test's cap without touching the list.
#include "core/reserve.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovek::core {
namespace {

TEST(TryReserve, GrowsExactlyAndRefusesWhatCannotBeHad) {
    std::vector<std::uint32_t> v{1, 2, 3};
    ASSERT_TRUE(try_reserve(v, 10));
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_TRUE(try_reserve(v, 4));  // already there
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_FALSE(try_reserve(v, v.max_size() + 1));
    EXPECT_EQ(v, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(v.capacity(), 10u);
}

TEST(TryReserve, TestCapRefusesLargerReservationsOnThisThreadOnly) {
    std::vector<std::uint64_t> v;
    {
        ScopedReservationCap cap(64);
        EXPECT_TRUE(try_reserve(v, 8));
        EXPECT_FALSE(try_reserve(v, 9));
        EXPECT_EQ(v.capacity(), 8u);
        {
            ScopedReservationCap none(0);
            EXPECT_FALSE(try_reserve(v, 9));
            EXPECT_TRUE(try_reserve(v, 8));  // no allocation needed
        }
        EXPECT_FALSE(try_reserve(v, 9));
    }
    EXPECT_TRUE(try_reserve(v, 1000));
}

}  // namespace
}  // namespace tovek::core
