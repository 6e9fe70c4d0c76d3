// The random source's error and the system source.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/crypto/random.hpp"

using namespace tovek;
using namespace tovek::crypto;

TEST(RandomSource, ErrorCarriesTheSourceCodeAndText) {
    const core::Error failed = random_source_error(random_failure_code);
    EXPECT_EQ(failed.kind(), core::ErrorKind::Other);
    EXPECT_EQ(failed.code(), 65538u);
    EXPECT_EQ(failed.text(), "unexpected situation");

    const core::Error other = random_source_error(7);
    EXPECT_EQ(other.kind(), core::ErrorKind::Other);
    EXPECT_EQ(other.code(), 7u);
    EXPECT_NE(other.text(), "unexpected situation");
}

TEST(RandomSource, SystemSourceFillsLargeRequests) {
    // More than getrandom hands out in one call, so the loop is exercised.
    std::vector<std::uint8_t> a(40 << 20), b(64);
    ASSERT_TRUE(system_random().fill(a).ok());
    ASSERT_TRUE(system_random().fill(b).ok());
    EXPECT_FALSE(std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; }));
    EXPECT_TRUE(system_random().fill({}).ok());
}
