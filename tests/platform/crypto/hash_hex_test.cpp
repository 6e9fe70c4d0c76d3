/*
 * Fills a digest with counting bytes and then with a repeated byte, pinning hash_hex's digit
 * order, kept leading zeros, lowercase letters and 64-character length.
 */
#include <gtest/gtest.h>

#include "platform/crypto/hash_hex.hpp"

using namespace tovek::crypto;

TEST(HashHex, SpellsEachByteHighHalfFirst) {
    Sha256Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hash_hex(d), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    d.fill(0xF0);
    d[31] = 0x0A;
    const std::string text = hash_hex(d);
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 4), "f0f0");
    EXPECT_EQ(text.substr(62), "0a");
}
