// Identity keys, certificates and the pinned-identity rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "handshake_fixture.hpp"
#include "transport/errors.hpp"
#include "transport/identity.hpp"
#include "transport/noise/noise_error.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

const std::string rfc_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

std::string upper(std::string s) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

TEST(IdentityKey, HexForms) {
    const auto key = IdentityKey::from_hex(rfc_key);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->to_hex(), rfc_key);
    // Parsing accepts either letter case, while to_hex gives lowercase, so both spellings lead to
    // the same key.
    EXPECT_EQ(IdentityKey::from_hex(upper(rfc_key)), key);

    struct Row {
        std::string text;
        const char* why;
    };
    // Overwrites as many characters as it inserts, so the text stays at 64 and the length check
    // cannot be what refuses it. The two-byte UTF-8 character at 62 fills the last two places.
    auto replaced = [](std::size_t at, std::string_view with) {
        std::string s = rfc_key;
        s.replace(at, with.size(), with);
        return s;
    };
    // The rows fail at different stages: length, then digits, then the decoded point. The
    // small-order and off-curve rows are well-formed hex, so only a check on the point itself can
    // refuse them.
    const std::vector<Row> refused = {
        {rfc_key.substr(0, 63), "63 characters"},
        {rfc_key + "0", "65 characters"},
        {replaced(0, "g"), "non-hex digit"},
        {replaced(62, " a"), "space"},
        {replaced(62, "\xc3\xa9"), "non-ASCII"},
        {"0100000000000000000000000000000000000000000000000000000000000000", "identity point"},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "order 2"},
        {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", "order 8"},
        {"0200000000000000000000000000000000000000000000000000000000000000", "not a curve point"},
        {"", "empty"},
    };
    for (const Row& r : refused) EXPECT_FALSE(IdentityKey::from_hex(r.text).has_value()) << r.why;
}

TEST(Identity, PrologueAndCertificateLayout) {
    ConnectionId first, second;
    // Different fill values make swapped ids visible: the first must fill bytes 29 to 44 and the
    // second everything from 45 on.
    first.fill(0x11);
    second.fill(0x22);
    const Prologue p = build_prologue(first, second);
    EXPECT_TRUE(std::equal(protocol_label.begin(), protocol_label.end(), p.begin()));
    EXPECT_EQ(p[28], 0);
    EXPECT_TRUE(std::all_of(p.begin() + 29, p.begin() + 45, [](std::uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(p.begin() + 45, p.end(), [](std::uint8_t b) { return b == 0x22; }));

    const auto identity = build_noise(test::seed_of(5)).value();
    const auto& cert = identity->certificate();
    // The certificate starts with the 32-byte identity key, and the 64-byte signature follows, 96
    // bytes in all.
    EXPECT_TRUE(std::equal(cert.begin(), cert.begin() + 32, identity->identity_key().bytes().begin()));
    const auto message = certificate_message(crypto::x25519_public_key(identity->static_private()));
    EXPECT_EQ(message[35], 0);
    EXPECT_TRUE(crypto::ed25519_verify_strict(identity->identity_key().bytes(), message,
                                              std::span(cert).subspan<32, 64>()));
}

TEST(Identity, SameSeedSameKeyFreshStaticKey) {
    const auto a = build_noise(test::seed_of(9)).value();
    const auto b = build_noise(test::seed_of(9)).value();
    EXPECT_EQ(a->identity_key(), b->identity_key());
    EXPECT_NE(crypto::x25519_public_key(a->static_private()), crypto::x25519_public_key(b->static_private()));
    // The signature covers the static key, so a fresh static key changes the certificate even
    // though the identity stays the same.
    EXPECT_NE(a->certificate(), b->certificate());
}

TEST(Identity, RandomFailureWhileBuilding) {
    struct Failing : crypto::RandomSource {
        core::Status<> fill(std::span<std::uint8_t>) override {
            return core::fail(crypto::random_source_error(crypto::random_failure_code));
        }
    } failing;
    // The Noise static key pair cannot be made: a Noise error, kind Other.
    auto r = build_noise(test::seed_of(1), failing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(r.error(), noise_error(NoiseFailure::KeyGeneration));
    // Building a handshake draws random bytes too, so the failure comes out of build_handshake
    // itself, before any message is written.
    auto h = build_handshake(crypto::X25519Private{}, ConnectionId{}, ConnectionId{}, NoiseRole::Initiator, failing);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), noise_error(NoiseFailure::KeyGeneration));
}

// Both certificates of a genuine handshake verify and name their senders.
TEST(Certificate, GenuineHandshakeVerifiesBothWays) {
    test::HandshakeRun run = test::run_handshake();
    // run_handshake leaves later datagrams empty when a step fails, so a full-size finish shows
    // that all three messages went through.
    ASSERT_EQ(run.finish.size(), 182u);
    // Each side checks the other's certificate against the static key it received in the
    // handshake, so the states and certificates are crossed here.
    EXPECT_EQ(verify_certificate(*run.initiator, run.server->certificate()), run.server->identity_key());
    EXPECT_EQ(verify_certificate(*run.responder, run.client->certificate()), run.client->identity_key());
    // Without a pin a verified key is accepted as it is; with a pin the two must be equal.
    EXPECT_TRUE(verify_server_identity(std::nullopt, run.server->identity_key()).ok());
    EXPECT_TRUE(verify_server_identity(run.server->identity_key(), run.server->identity_key()).ok());
}

TEST(Certificate, RefusedForms) {
    test::HandshakeRun run = test::run_handshake();
    const auto& cert = run.server->certificate();
    // Copied into a vector so that the cases below can resize and alter it while the original
    // stays intact.
    const std::vector<std::uint8_t> genuine(cert.begin(), cert.end());

    // 95 and 97 bytes.
    EXPECT_FALSE(verify_certificate(*run.initiator, std::span(genuine).first(95)).has_value());
    auto longer = genuine;
    // The first 96 bytes are still genuine, so the extra byte alone causes the refusal.
    longer.push_back(0);
    EXPECT_FALSE(verify_certificate(*run.initiator, longer).has_value());

    // A certificate of the same identity made for another Noise static key
    // (another process of the same server, or a replay): refused.
    const auto other_process = build_noise(test::seed_of(2)).value();
    // Rules out a different identity as the cause: the foreign certificate is valid in itself and
    // fails only because it signs another static key.
    ASSERT_EQ(other_process->identity_key(), run.server->identity_key());
    const auto& foreign = other_process->certificate();
    EXPECT_FALSE(verify_certificate(*run.initiator, foreign).has_value());

    // A flipped signature bit, and a small-order identity key.
    auto bad_sig = genuine;
    // Byte 70 lies inside the signature, which spans bytes 32 to 95, so the identity key in front
    // of it is unchanged.
    bad_sig[70] ^= 1;
    EXPECT_FALSE(verify_certificate(*run.initiator, bad_sig).has_value());
    auto small_order = genuine;
    std::fill(small_order.begin(), small_order.begin() + 32, 0);
    // The key becomes 01 followed by zeros, the same encoding that HexForms refuses as the
    // identity point.
    small_order[0] = 1;
    EXPECT_FALSE(verify_certificate(*run.initiator, small_order).has_value());

    // A handshake that has not read the peer's static key yet.
    auto early = build_handshake(run.client->static_private(), run.id, ConnectionId{}, NoiseRole::Initiator).value();
    // The certificate is genuine, but there is no peer static key to compare it with yet, so the
    // answer must be a refusal.
    EXPECT_FALSE(verify_certificate(early, genuine).has_value());
}

TEST(Certificate, PinnedIdentityRule) {
    test::HandshakeRun run = test::run_handshake();
    const auto verified = verify_certificate(*run.initiator, run.server->certificate());
    ASSERT_TRUE(verified.has_value());

    // Pinned to a key that differs in one byte.
    auto bytes = run.server->identity_key().bytes();
    std::optional<IdentityKey> pinned;
    // Many 32-byte strings are not usable keys, so flips are tried until from_bytes accepts one.
    // Starting at 1 keeps the result different from the real key.
    for (int flip = 1; flip < 256 && !pinned; ++flip) {
        // Each try starts from the real bytes; otherwise the flips would pile up and could cancel
        // out (1 ^ 2 ^ 3 = 0).
        auto b = bytes;
        b[31] ^= static_cast<std::uint8_t>(flip);
        pinned = IdentityKey::from_bytes(b);
    }
    ASSERT_TRUE(pinned.has_value());
    auto changed = verify_server_identity(pinned, verified);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().kind(), core::ErrorKind::PermissionDenied);
    // The text names the key that was received, not the pinned one.
    EXPECT_EQ(changed.error().text(),
              "server identity changed (received " + verified->to_hex() + "); connection refused");

    // An absent verified key means that the certificate failed. That is reported as an invalid
    // certificate even with a pin set, since there is no received key to name.
    auto invalid = verify_server_identity(pinned, std::nullopt);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().kind(), core::ErrorKind::PermissionDenied);
    EXPECT_EQ(invalid.error().text(), "server identity certificate is invalid");
}
