/*
 * Pins the exact text that the printing helpers produce for floats, durations, socket addresses,
 * options, lists and fixed decimals. Most tests walk a table of inputs beside their expected
 * strings, and several stream the row's text or value so that a failure identifies the row. The
 * strings are compared byte for byte, so a change in digit choice, unit choice or zero compression
 * shows up here. Some helpers return a string, while the append variants add to one the caller
 * owns.
 */
#include "core/printed_form.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tovek::core {
namespace {

// The rows straddle both switches to exponent form: 0.0001 stays positional while 9.9e-5 does not,
// and 9999999999999998.0 stays positional while 1e16 does not. Whole numbers in positional form
// keep a ".0", and negative zero keeps its sign.
TEST(PrintedForm, FloatsInShortestRoundTripForm) {
    const struct {
        double v;
        const char* text;
    } doubles[] = {
        {0.5, "0.5"},       {1.0, "1.0"},          {-0.25, "-0.25"},   {1e-7, "1e-7"},
        {2.5e16, "2.5e16"}, {0.0001, "0.0001"},    {9.9e-5, "9.9e-5"}, {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},     {0.1, "0.1"},          {123.456, "123.456"}, {-0.0, "-0.0"},
        {std::nan(""), "NaN"}, {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : doubles) EXPECT_EQ(printed(c.v), c.text) << c.text;
    // Single precision keeps its own shortest digits, not those of the double.
    EXPECT_EQ(printed(0.1f), "0.1");
    EXPECT_EQ(printed(1e-7f), "1e-7");
    // This is the largest float below 1, so any rounding to fewer digits would print it as 1.0.
    EXPECT_EQ(printed(0.99999994f), "0.99999994");
    EXPECT_EQ(printed(16777216.0f), "16777216.0");
}

// The unit is the largest one with a nonzero whole part, and trailing zeros of the fraction are
// dropped: 12,345,000 ns becomes 12.345ms. Nothing is rounded up to the next unit, so 999,999,999
// ns stays 999.999999ms. The last row has the largest 64-bit second count, which must not overflow
// through a conversion to nanoseconds.
TEST(PrintedForm, DurationsInTheirLargestWholeUnit) {
    const struct {
        std::uint64_t s;
        std::uint32_t ns;
        const char* text;
    } cases[] = {
        {1, 500'000'000, "1.5s"},  {0, 12'345'000, "12.345ms"}, {0, 250'000, "250\u00B5s"}, {0, 15, "15ns"},
        {0, 0, "0ns"},             {1, 0, "1s"},                {1, 1, "1.000000001s"},    {61, 0, "61s"},
        {0, 999'999'999, "999.999999ms"}, {0, 1'000, "1\u00B5s"}, {0, 1'500, "1.5\u00B5s"},
        {18446744073709551615u, 999'999'999, "18446744073709551615.999999999s"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed_duration(c.s, c.ns), c.text) << c.text;
    // The micro sign is U+00B5 in UTF-8.
    EXPECT_EQ(printed_duration(0, 250'000), "250\xC2\xB5s");
}

// IPv6 text in the recommended form: lower case, no leading zeros, the
// longest zero run (the first of equals, never a lone group) as "::", a
// dotted quad only for IPv4-mapped addresses.
TEST(PrintedForm, Ipv6AddressesInTheirRecommendedTextForm) {
    struct Row {
        // Groups are written as numbers, as they read in the text; the loop below turns them into
        // bytes.
        std::array<std::uint16_t, 8> groups;
        const char* text;
    };
    // The row with groups 2001, 0, 0, 1, 0, 0, 0, 1 has zero runs of two and three, so only the
    // later, longer one is compressed. The last row has ffff in the sixth group but a 1 before it,
    // so it is not an IPv4-mapped address and stays hexadecimal.
    const Row rows[] = {
        {{0x2001, 0x0db8, 0, 0, 1, 0, 0, 1}, "[2001:db8::1:0:0:1]:1"},
        {{0x2001, 0x0db8, 0, 0, 0, 0, 2, 1}, "[2001:db8::2:1]:1"},
        {{0x2001, 0x0db8, 0, 1, 1, 1, 1, 1}, "[2001:db8:0:1:1:1:1:1]:1"},
        {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "[2001:0:0:1::1]:1"},
        {{0x2001, 0x0DB8, 0xABCD, 0x0012, 0, 0, 0, 0x00F0}, "[2001:db8:abcd:12::f0]:1"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "[::]:1"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "[::1]:1"},
        {{0xfe80, 0, 0, 0, 0, 0, 0, 0}, "[fe80::]:1"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "[1:2:3:4:5:6:7:8]:1"},
        {{0, 0, 0, 0, 0, 0, 2, 3}, "[::2:3]:1"},
        {{0, 0, 0, 0, 0, 0, 0x0102, 0x0304}, "[::102:304]:1"},
        {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "[::ffff:192.0.2.1]:1"},
        {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "[::ffff:0.0.0.0]:1"},
        {{0, 0, 0, 0, 1, 0xffff, 0xc000, 0x0201}, "[::1:ffff:c000:201]:1"},
    };
    for (const Row& row : rows) {
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < 8; ++i) {
            // The high byte goes first, as in network order: 0x2001 becomes 0x20 and then 0x01,
            // whatever the byte order of the host.
            bytes[2 * i] = static_cast<std::uint8_t>(row.groups[i] >> 8);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(row.groups[i] & 0xFF);
        }
        EXPECT_EQ(printed_socket_address(bytes, 1), row.text);
    }
    const std::uint8_t v4[] = {0, 0, 0, 0};
    EXPECT_EQ(printed_socket_address(v4, 65535), "0.0.0.0:65535");
}

TEST(PrintedForm, SocketAddressesRecordsOptionsAndLists) {
    const std::uint8_t v4[] = {192, 0, 2, 7};
    EXPECT_EQ(printed_socket_address(v4, 27777), "192.0.2.7:27777");
    const std::uint8_t v6[] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    EXPECT_EQ(printed_socket_address(v6, 27777), "[2001:db8::7]:27777");
    // The third argument is printed after a percent sign inside the brackets, before the port; the
    // call without it above prints no percent sign.
    EXPECT_EQ(printed_socket_address(v6, 1, 3), "[2001:db8::7%3]:1");
    EXPECT_EQ(printed_newtype("WeaponId", 2), "WeaponId(2)");
    const auto as_int = [](int v) { return std::to_string(v); };
    EXPECT_EQ(printed_option(std::optional<int>(12), as_int), "Some(12)");
    EXPECT_EQ(printed_option(std::optional<int>(), as_int), "None");
    std::string list;
    // With no elements the element printer has nothing to print, so an empty one is enough here.
    append_printed_list(list, std::vector<float>{}, [](std::string&, float) {});
    EXPECT_EQ(list, "[]");
    // The helper appends to what the string already holds, so the earlier "[]" must be cleared
    // first.
    list.clear();
    append_printed_list(list, std::vector<double>{0.5, 2.0}, [](std::string& o, double v) { append_printed(o, v); });
    EXPECT_EQ(list, "[0.5, 2.0]");
}

TEST(PrintedForm, FixedDecimalsRoundTheExactValueToTheirCount) {
    struct Row {
        // A float literal such as 1.8f widens to double exactly, so the row keeps the float's own
        // error instead of the double nearest 1.8.
        double v;
        int decimals;
        const char* text;
    };
    const Row rows[] = {
        {2.7, 3, "2.700"},
        {1.8f, 3, "1.800"},            // the float's 1.7999999523… rounds up
        {0.125, 2, "0.12"},            // an exact tie goes to the even digit
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {-0.0004, 3, "-0.000"},        // the sign of a value that rounds to zero stays
        {3.14159265, 4, "3.1416"},
        {1e20, 1, "100000000000000000000.0"},
        {0.1, 20, "0.10000000000000000555"},  // the double nearest 0.1, digit for digit
    };
    for (const Row& r : rows) EXPECT_EQ(fixed_decimals(r.v, r.decimals), r.text) << r.v << " " << r.decimals;
}

}  // namespace
}  // namespace tovek::core
