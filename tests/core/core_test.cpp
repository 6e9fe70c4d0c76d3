/*
 * Checks the error-carrying Result type and the numeric conversion helpers against literal
 * expected values. Two small digit functions form a call chain, so the first test can watch an
 * error cross a function boundary unchanged. The numeric tests sit on the edges of integer ranges,
 * where a plain cast or operator would wrap or be undefined. No state is shared between the tests,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "core/result.hpp"

namespace tovek::core {
namespace {

// Both bounds are tested before the subtraction, so a success lies in 0 to 9: '7' gives 7, and 'x'
// gives an InvalidData error.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return fail(invalid_data("not a digit"));
    return c - '0';
}

Result<int> sum_digits(char a, char b) {
    // TOVEK_TRY returns early with the error, so when a is bad, b is never parsed and the first
    // error is the one reported.
    TOVEK_TRY(int x, parse_digit(a));
    TOVEK_TRY(int y, parse_digit(b));
    return x + y;
}

TEST(Result, PropagatesTheFirstError) {
    EXPECT_EQ(*sum_digits('3', '4'), 7);
    auto bad = sum_digits('3', 'x');
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(bad.error().message(), "not a digit");
}

TEST(Error, TypedCodeIsShownWithItsKind) {
    auto e = Error::with_code(ErrorKind::ConnectionRefused, 7);
    EXPECT_EQ(e.code(), 7u);
    EXPECT_EQ(e.text(), "connection refused (code 7)");
    EXPECT_EQ(other_error("server timed out after 10 seconds").text(), "server timed out after 10 seconds");
}

TEST(Numeric, SaturatingCastTable) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN has no nearest integer, so the expected result is a fixed 0 rather than either limit.
    EXPECT_EQ(saturating_cast<std::int32_t>(nan), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(inf), INT32_MAX);
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), INT32_MIN);
    // The fraction is dropped toward zero, so 2147483647.9 still lands on the limit, while
    // 2147483648.0 is one past it and has to be clamped.
    EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.9), INT32_MAX);
    EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.5), INT32_MIN);
    EXPECT_EQ(saturating_cast<std::int32_t>(-1.9), -1);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-0.5), 0);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0), 0);
    EXPECT_EQ(saturating_cast<std::uint8_t>(255.9), 255);
    EXPECT_EQ(saturating_cast<std::uint8_t>(256.0), 255);
    EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(saturating_cast<std::int64_t>(-9.3e18), INT64_MIN);
    EXPECT_EQ(saturating_cast<std::uint64_t>(1.9e19), UINT64_MAX);
    EXPECT_EQ(saturating_cast<std::int64_t>(std::nanf("")), 0);
    // The lower limit, minus two to the 63rd, is exactly representable as a double, so this input
    // is in range.
    EXPECT_EQ(saturating_cast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
}

TEST(Numeric, Int128ConversionsClampAndRound) {
    EXPECT_EQ(double_to_i128(1e40), int_limits<i128>::max());
    EXPECT_EQ(double_to_i128(-1e40), int_limits<i128>::min());
    EXPECT_EQ(double_to_i128(std::nan("")), 0);
    EXPECT_EQ(double_to_i128(-12345.75), -12345);
    EXPECT_EQ(i128_to_double(static_cast<i128>(1) << 100), std::ldexp(1.0, 100));
    // Two to the 53rd plus one lies halfway between two doubles, and the tie goes to the even one,
    // which is the lower.
    EXPECT_EQ(i128_to_double((static_cast<i128>(1) << 53) + 1), std::ldexp(1.0, 53));
    EXPECT_EQ(i128_to_string(int_limits<i128>::min()), "-170141183460469231731687303715884105728");
    EXPECT_EQ(u128_to_string(int_limits<u128>::max()), "340282366920938463463374607431768211455");
    EXPECT_EQ(i128_to_string(0), "0");
}

TEST(Numeric, CheckedArithmetic) {
    EXPECT_EQ(checked_add<std::int64_t>(INT64_MAX, 1), std::nullopt);
    EXPECT_EQ(checked_sub<std::uint32_t>(1, 2), std::nullopt);
    EXPECT_EQ(checked_mul<std::uint64_t>(1ull << 32, 1ull << 32), std::nullopt);
    EXPECT_EQ(checked_add<std::int64_t>(2, 3), 5);
    EXPECT_EQ(saturating_add<std::int64_t>(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(saturating_sub<std::uint64_t>(3, 5), 0u);
    // The true product is -4294967296, below INT32_MIN, so the result stops at the negative limit.
    EXPECT_EQ(saturating_mul<std::int32_t>(-65536, 65536), INT32_MIN);
    EXPECT_EQ(checked_cast<std::uint8_t>(-1), std::nullopt);
    EXPECT_EQ(checked_cast<std::int8_t>(std::uint64_t{127}), 127);
    // A plain conversion would turn -1 into UINT64_MAX; the check has to respect the sign of the
    // source.
    EXPECT_EQ(checked_cast<std::uint64_t>(static_cast<i128>(-1)), std::nullopt);
    EXPECT_EQ(clamp_cast<std::int16_t>(std::int64_t{-70000}), INT16_MIN);
    EXPECT_EQ(clamp_cast<std::uint16_t>(std::int64_t{70000}), UINT16_MAX);
}

}  // namespace
}  // namespace tovek::core
