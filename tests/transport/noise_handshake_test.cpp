// Our Noise XX between our own initiator and responder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "transport/datagram.hpp"
#include "transport/noise/handshake_state.hpp"
#include "transport/noise/noise_error.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

crypto::X25519Private key_of(std::uint8_t fill) {
    crypto::X25519Private k;
    k.bytes.fill(fill);
    return k;
}

std::vector<std::uint8_t> prologue() {
    std::vector<std::uint8_t> p(61, 0);
    for (std::size_t i = 0; i < 29; ++i) p[i] = static_cast<std::uint8_t>('a' + i % 26);
    return p;
}

struct Pair {
    HandshakeState initiator;
    HandshakeState responder;
};

Pair make_pair() {
    auto& random = crypto::system_random();
    auto i = HandshakeState::build(NoiseRole::Initiator, key_of(1), prologue(), random);
    auto r = HandshakeState::build(NoiseRole::Responder, key_of(2), prologue(), random);
    return {std::move(i).value(), std::move(r).value()};
}

}  // namespace

TEST(NoiseHandshake, CompletesWithTheDatagramSizes) {
    Pair p = make_pair();
    std::vector<std::uint8_t> buf(1200), payload(1200);
    const std::vector<std::uint8_t> zero(hello_zero_payload_size, 0);
    const std::vector<std::uint8_t> cert(certificate_size, 0x5a);

    // Message 1: ephemeral key in clear plus the 202 zero bytes.
    auto m1 = p.initiator.write_message(zero, buf);
    ASSERT_TRUE(m1.ok());
    EXPECT_EQ(*m1, hello_body_size);
    auto r1 = p.responder.read_message(std::span(buf).first(*m1), payload);
    ASSERT_TRUE(r1.ok());
    EXPECT_EQ(*r1, hello_zero_payload_size);

    // Message 2: e, encrypted s with tag, certificate with tag.
    auto m2 = p.responder.write_message(cert, buf);
    ASSERT_TRUE(m2.ok());
    EXPECT_EQ(*m2, handshake_response_message_size);
    auto r2 = p.initiator.read_message(std::span(buf).first(*m2), payload);
    ASSERT_TRUE(r2.ok());
    EXPECT_EQ(*r2, certificate_size);
    EXPECT_EQ(std::vector(payload.begin(), payload.begin() + 96), cert);
    ASSERT_TRUE(p.initiator.remote_static().has_value());
    EXPECT_EQ(*p.initiator.remote_static(), crypto::x25519_public_key(key_of(2)));

    // Message 3: encrypted s with tag, certificate with tag.
    auto m3 = p.initiator.write_message(cert, buf);
    ASSERT_TRUE(m3.ok());
    EXPECT_EQ(*m3, handshake_finish_message_size);
    auto r3 = p.responder.read_message(std::span(buf).first(*m3), payload);
    ASSERT_TRUE(r3.ok());
    EXPECT_EQ(*p.responder.remote_static(), crypto::x25519_public_key(key_of(1)));

    ASSERT_TRUE(p.initiator.is_finished());
    ASSERT_TRUE(p.responder.is_finished());
    EXPECT_EQ(p.initiator.handshake_hash(), p.responder.handshake_hash());

    auto ci = p.initiator.split();
    auto cr = p.responder.split();
    ASSERT_TRUE(ci.ok() && cr.ok());
    const std::uint8_t msg[] = {1, 2, 3, 4};
    std::uint8_t sealed[4 + 16], opened[4];
    ASSERT_TRUE(ci->send.encrypt_with_nonce(7, {}, msg, sealed));
    ASSERT_TRUE(cr->receive.decrypt_with_nonce(7, {}, sealed, opened));
    EXPECT_EQ(0, std::memcmp(msg, opened, 4));
    EXPECT_FALSE(cr->receive.decrypt_with_nonce(8, {}, sealed, opened));
    ASSERT_TRUE(cr->send.encrypt_with_nonce(0, {}, msg, sealed));
    ASSERT_TRUE(ci->receive.decrypt_with_nonce(0, {}, sealed, opened));
    EXPECT_FALSE(ci->send.encrypt_with_nonce(noise_reserved_nonce, {}, msg, sealed));
}

// A tampered message 2 fails and leaves the initiator exactly as it was: the
// genuine message then completes the same handshake.
TEST(NoiseHandshake, TamperedMessageIsIgnoredAndTheHandshakeGoesOn) {
    Pair p = make_pair();
    std::vector<std::uint8_t> buf(1200), payload(1200);
    const std::vector<std::uint8_t> zero(hello_zero_payload_size, 0);
    const std::vector<std::uint8_t> cert(certificate_size, 0x33);

    auto m1 = p.initiator.write_message(zero, buf);
    ASSERT_TRUE(p.responder.read_message(std::span(buf).first(*m1), payload).ok());
    auto m2 = p.responder.write_message(cert, buf);
    ASSERT_TRUE(m2.ok());
    const std::vector<std::uint8_t> genuine(buf.begin(), buf.begin() + *m2);
    const auto hash_before = p.initiator.handshake_hash();

    // Flip a bit in each region: ephemeral key, encrypted static key, payload
    // and tag; also a truncated and a lengthened message.
    for (std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{100}, genuine.size() - 1}) {
        auto bad = genuine;
        bad[at] ^= 0x10;
        auto r = p.initiator.read_message(bad, payload);
        ASSERT_FALSE(r.ok()) << at;
        EXPECT_EQ(r.error().kind(), core::ErrorKind::Other);
        EXPECT_EQ(p.initiator.handshake_hash(), hash_before);
        EXPECT_FALSE(p.initiator.remote_static().has_value());
    }
    EXPECT_FALSE(p.initiator.read_message(std::span(genuine).first(95), payload).ok());
    auto longer = genuine;
    longer.push_back(0);
    EXPECT_FALSE(p.initiator.read_message(longer, payload).ok());
    EXPECT_EQ(p.initiator.handshake_hash(), hash_before);

    ASSERT_TRUE(p.initiator.read_message(genuine, payload).ok());
    auto m3 = p.initiator.write_message(cert, buf);
    ASSERT_TRUE(m3.ok());
    ASSERT_TRUE(p.responder.read_message(std::span(buf).first(*m3), payload).ok());
    EXPECT_EQ(p.initiator.handshake_hash(), p.responder.handshake_hash());
}

TEST(NoiseHandshake, OtherPrologueDoesNotDecrypt) {
    auto& random = crypto::system_random();
    auto other = prologue();
    other[40] ^= 1;
    auto i = HandshakeState::build(NoiseRole::Initiator, key_of(1), prologue(), random).value();
    auto r = HandshakeState::build(NoiseRole::Responder, key_of(2), other, random).value();
    std::vector<std::uint8_t> buf(1200), payload(1200);
    auto m1 = i.write_message({}, buf);
    ASSERT_EQ(*m1, 32u);
    ASSERT_TRUE(r.read_message(std::span(buf).first(*m1), payload).ok());
    auto m2 = r.write_message({}, buf);
    EXPECT_FALSE(i.read_message(std::span(buf).first(*m2), payload).ok());
}

TEST(NoiseHandshake, OutOfTurnAndAfterTheEndAreRefused) {
    Pair p = make_pair();
    std::vector<std::uint8_t> buf(1200), payload(1200);
    EXPECT_FALSE(p.initiator.read_message(buf, payload).ok());
    EXPECT_FALSE(p.responder.write_message({}, buf).ok());
    EXPECT_FALSE(p.initiator.split().ok());
    // An output buffer too small leaves the state untouched.
    std::vector<std::uint8_t> small(31);
    EXPECT_FALSE(p.initiator.write_message({}, small).ok());
    EXPECT_TRUE(p.initiator.is_write_turn());
}

// With static and ephemeral keys given, a handshake is fully determined: the
// same keys give the same messages, and the hello's clear key is the given
// ephemeral key's public half.
TEST(NoiseHandshake, InjectedKeysGiveTheSameTranscript) {
    auto run = [] {
        auto& random = crypto::system_random();
        const auto ei = key_of(7), er = key_of(8);
        auto i = HandshakeState::build(NoiseRole::Initiator, key_of(1), prologue(), random, &ei).value();
        auto r = HandshakeState::build(NoiseRole::Responder, key_of(2), prologue(), random, &er).value();
        std::vector<std::uint8_t> transcript, buf(1200), payload(1200);
        const std::vector<std::uint8_t> cert(certificate_size, 1);
        for (int m = 0; m < 3; ++m) {
            HandshakeState& w = m == 1 ? r : i;
            HandshakeState& rd = m == 1 ? i : r;
            const std::size_t n = w.write_message(cert, buf).value();
            transcript.insert(transcript.end(), buf.begin(), buf.begin() + n);
            rd.read_message(std::span(buf).first(n), payload).value();
        }
        return transcript;
    };
    const auto a = run();
    EXPECT_EQ(a, run());
    const auto e = crypto::x25519_public_key(key_of(7));
    EXPECT_TRUE(std::equal(e.begin(), e.end(), a.begin()));
    EXPECT_EQ(a.size(), (32u + 96u) + (96u + 96u) + (64u + 96u));
}

// Every failure is kind Other with the Noise layer's text and a two-byte
// code: the failure's class, then its detail.
TEST(NoiseHandshake, FailuresCarryClassAndDetail) {
    struct Failing : crypto::RandomSource {
        core::Status<> fill(std::span<std::uint8_t>) override {
            return core::fail(crypto::random_source_error(crypto::random_failure_code));
        }
    } failing;
    auto no_keys = HandshakeState::build(NoiseRole::Initiator, key_of(1), prologue(), failing);
    ASSERT_FALSE(no_keys.ok());

    Pair p = make_pair();
    std::vector<std::uint8_t> buf(1200), payload(1200), small(31);
    const auto m1 = p.initiator.write_message({}, buf).value();
    const std::vector<std::uint8_t> hello(buf.begin(), buf.begin() + m1);

    struct Row {
        const char* what;
        core::Error error;
        NoiseErrorClass error_class;
        std::uint8_t detail;
        const char* text;
    };
    const Row rows[] = {
        {"key generation", no_keys.error(), NoiseErrorClass::Rng, 1, "noise: key generation failed"},
        {"out of turn", p.initiator.write_message({}, buf).error(), NoiseErrorClass::State, 1,
         "noise: message out of turn"},
        {"split too early", p.initiator.split().error(), NoiseErrorClass::State, 2,
         "noise: handshake state does not allow this step"},
        {"too short", p.responder.read_message(std::span(buf).first(31), payload).error(), NoiseErrorClass::Input, 1,
         "noise: message too short"},
        {"buffer too small", p.responder.read_message(std::span(buf).first(m1 + 1), std::span(payload).first(0)).error(),
         NoiseErrorClass::Input, 3, "noise: output buffer too small"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.error.kind(), core::ErrorKind::Other) << r.what;
        EXPECT_EQ(r.error.text(), r.text) << r.what;
        EXPECT_EQ(r.error.code(), (static_cast<std::uint32_t>(r.error_class) << 8) | r.detail) << r.what;
    }

    // A message 2 that does not authenticate, and one whose ephemeral key is
    // of small order.
    ASSERT_TRUE(p.responder.read_message(hello, payload).ok());
    const auto m2 = p.responder.write_message({}, buf).value();
    std::vector<std::uint8_t> tampered(buf.begin(), buf.begin() + m2), small_order = tampered;
    tampered.back() ^= 1;
    std::fill(small_order.begin(), small_order.begin() + 32, 0);
    const auto decrypt = p.initiator.read_message(tampered, payload);
    const auto dh = p.initiator.read_message(small_order, payload);
    ASSERT_FALSE(decrypt.ok());
    ASSERT_FALSE(dh.ok());
    EXPECT_EQ(decrypt.error(), noise_error(NoiseFailure::DecryptFailed));
    EXPECT_EQ(decrypt.error().code(), 0x0401u);
    EXPECT_EQ(dh.error(), noise_error(NoiseFailure::InvalidPublicKey));
    EXPECT_EQ(dh.error().code(), 0x0301u);
}
