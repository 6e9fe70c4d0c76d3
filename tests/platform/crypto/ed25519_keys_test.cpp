// Which Ed25519 public keys and signatures are refused.

#include <gtest/gtest.h>

#include <sodium.h>

#include "hex.hpp"
#include "platform/crypto/ed25519.hpp"

using namespace tovek::crypto;
using tovek::test::unhex;

namespace {

Ed25519Public key_from(std::string_view h) {
    const auto b = unhex(h);
    Ed25519Public k{};
    std::copy(b.begin(), b.end(), k.begin());
    return k;
}

}  // namespace

TEST(Ed25519Keys, SmallOrderAndNonCanonicalKeysAreRefused) {
    const char* refused[] = {
        // The eight points of small order (identity, order 2, order 4, order 8).
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        // Non-canonical encodings: y = p (that is 0) and y = p + 1 (that is 1).
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        // y = 2 has no x on the curve.
        "0200000000000000000000000000000000000000000000000000000000000000",
    };
    for (const char* h : refused) EXPECT_FALSE(ed25519_public_key_valid(key_from(h))) << h;
}

// A valid key plus a point of order 2 decodes and is not itself of small
// order, yet it is refused: libsodium also demands the prime-order subgroup.
TEST(Ed25519Keys, MixedOrderKeyIsRefused) {
    const auto good = key_from("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto order2 = key_from("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    Ed25519Public mixed{};
    ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), good.data(), order2.data()), 0);
    EXPECT_TRUE(ed25519_public_key_valid(good));
    EXPECT_FALSE(ed25519_public_key_valid(mixed));
}

TEST(Ed25519Keys, NonCanonicalScalarIsRefused) {
    std::array<std::uint8_t, 32> seed_bytes{};
    seed_bytes[0] = 7;
    const Ed25519SigningKey key{Ed25519Seed(seed_bytes)};
    const std::uint8_t msg[] = {1, 2, 3};
    auto sig = key.sign(msg);
    ASSERT_TRUE(ed25519_verify_strict(key.public_key(), msg, sig));
    // S + L is the same scalar modulo L but not its canonical form.
    const auto order = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = sig[32 + i] + order[i] + carry;
        sig[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    EXPECT_FALSE(ed25519_verify_strict(key.public_key(), msg, sig));
}

TEST(Ed25519Keys, SmallOrderSignaturePointIsRefused) {
    // R = identity, S = 0 verifies under the non-strict equation for any
    // key of small order; with a valid key it must still be refused.
    std::array<std::uint8_t, 32> seed_bytes{};
    const Ed25519SigningKey key{Ed25519Seed(seed_bytes)};
    Ed25519Signature sig{};
    sig[0] = 1;
    const std::uint8_t msg[] = {9};
    EXPECT_FALSE(ed25519_verify_strict(key.public_key(), msg, sig));
}
