/*
 * Ties a long-term Ed25519 identity to a Noise static key. build_noise makes the static pair and
 * signs its public half into a certificate; verify_certificate checks a received certificate
 * against the static key that the handshake holds for the peer, and verify_server_identity then
 * judges the outcome against an optional pin. Both ends must build the prologue and the
 * certificate message with the same byte layout, or handshakes and signatures stop matching.
 */
#include "transport/identity.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "transport/errors.hpp"
#include "transport/noise/noise_error.hpp"

namespace tovek::transport {

// The label takes bytes 0 to 27, first takes 29 to 44 and second 45 to 60, which fills all 61. The
// order of the two values matters: Noise peers whose prologues differ cannot complete a handshake.
Prologue build_prologue(const ConnectionId& first, const ConnectionId& second) noexcept {
    Prologue p{};
    std::copy(protocol_label.begin(), protocol_label.end(), p.begin());
    // p[28] stays the label's zero byte.
    std::copy(first.begin(), first.end(), p.begin() + 29);
    std::copy(second.begin(), second.end(), p.begin() + 45);
    return p;
}

std::array<std::uint8_t, certificate_message_size> certificate_message(const crypto::X25519Public& static_key) noexcept {
    std::array<std::uint8_t, certificate_message_size> m{};
    // The label's 35 bytes leave m[35] at its initial zero; the key then fills 36 to 67.
    std::copy(certificate_label.begin(), certificate_label.end(), m.begin());
    std::copy(static_key.begin(), static_key.end(), m.begin() + 36);
    return m;
}

namespace {

IdentityKey identity_key_of(const crypto::Ed25519SigningKey& key) {
    auto identity = IdentityKey::from_bytes(key.public_key());
    // A key derived from a seed always lies in the prime-order subgroup.
    TOVEK_ASSERT(identity.has_value(), "signing key");
    return *identity;
}

}  // namespace

// signing_ is declared before identity_key_ and so is initialised first, which identity_key_of
// relies on.
LocalIdentity::LocalIdentity(const crypto::Ed25519Seed& seed, crypto::X25519KeyPair static_keys)
    : signing_(seed), static_(std::move(static_keys)), identity_key_(identity_key_of(signing_)) {
    const auto message = certificate_message(static_.public_key);
    const auto signature = signing_.sign(message);
    // The key takes bytes 0 to 31 and the signature 32 to 95, the same offsets at which
    // verify_certificate cuts the payload.
    std::copy(identity_key_.bytes().begin(), identity_key_.bytes().end(), certificate_.begin());
    std::copy(signature.begin(), signature.end(), certificate_.begin() + 32);
}

core::Result<std::shared_ptr<const LocalIdentity>> build_noise(const crypto::Ed25519Seed& seed,
                                                               crypto::RandomSource& random) {
    // The static key pair is the Noise layer's to make; its failure is a
    // Noise error like any other while building an identity.
    auto static_keys = crypto::x25519_generate(random);
    if (!static_keys.ok()) return core::fail(noise_error(NoiseFailure::KeyGeneration));
    // Plain new, because make_shared cannot reach the private constructor that this friend may
    // call.
    return std::shared_ptr<const LocalIdentity>(new LocalIdentity(seed, std::move(static_keys).value()));
}

core::Result<HandshakeState> build_handshake(const crypto::X25519Private& static_private, const ConnectionId& first,
                                             const ConnectionId& second, NoiseRole role, crypto::RandomSource& random,
                                             const crypto::X25519Private* ephemeral_private) {
    const Prologue prologue = build_prologue(first, second);
    return HandshakeState::build(role, static_private, prologue, random, ephemeral_private);
}

std::optional<IdentityKey> verify_certificate(const HandshakeState& handshake, std::span<const std::uint8_t> payload) {
    // Must come first: the fixed-size slices below are undefined on a span shorter than 96 bytes.
    if (payload.size() != certificate_size) return std::nullopt;
    auto key = IdentityKey::from_bytes(payload.first<32>());
    if (!key) return std::nullopt;
    const auto& remote_static = handshake.remote_static();
    if (!remote_static) return std::nullopt;
    const auto message = certificate_message(*remote_static);
    if (!crypto::ed25519_verify_strict(key->bytes(), message, payload.subspan<32, 64>())) return std::nullopt;
    return key;
}

core::Status<> verify_server_identity(const std::optional<IdentityKey>& pinned,
                                      const std::optional<IdentityKey>& verified) {
    if (!verified) return core::fail(transport_error(TransportError::CertificateInvalid));
    // Without a pin, a verified key of any owner is accepted.
    if (pinned && *pinned != *verified) return core::fail(identity_changed_error(*verified));
    return core::ok_unit;
}

}  // namespace tovek::transport
