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

// A list filled one element at a time moves a logarithmic number of times;
// under a cap it still gets the one element more the cap admits.
TEST(TryReserve, OneMoreGrowsGeometricallyAndFallsBackToExactlyOne) {
    std::vector<std::uint32_t> v;
    int moves = 0;
    for (std::uint32_t i = 0; i < 4096; ++i) {
        const auto* before = v.data();
        ASSERT_TRUE(try_reserve_one_more(v));
        if (v.data() != before) ++moves;
        v.push_back(i);
    }
    EXPECT_LE(moves, 14);

    std::vector<std::uint32_t> capped(5);
    capped.shrink_to_fit();
    ScopedReservationCap cap(6 * sizeof(std::uint32_t));
    ASSERT_TRUE(try_reserve_one_more(capped));
    EXPECT_EQ(capped.capacity(), 6u);
    capped.push_back(0);
    EXPECT_FALSE(try_reserve_one_more(capped));
    EXPECT_EQ(capped.size(), 6u);
}

}  // namespace
}  // namespace tovek::core
