#pragma once
// The transport's cryptographic identity: the fixed Noise configuration and
// its prologue, the local identity (Ed25519 signing key, a Noise static key
// pair and the certificate binding them), and the checks of a peer's
// certificate against an optional pinned key.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/x25519.hpp"
#include "transport/datagram.hpp"
#include "transport/identity_key.hpp"
#include "transport/noise/handshake_state.hpp"

namespace tovek::transport {

// Both ends of a connection must use these exact texts.
inline constexpr std::string_view protocol_label = "tovek-transport-noise-xx/v02";
inline constexpr std::string_view certificate_label = "tovek-transport-identity-cert/v0002";
static_assert(protocol_label.size() == 28);
static_assert(certificate_label.size() == 35);

inline constexpr std::size_t prologue_size = 61;
inline constexpr std::size_t certificate_message_size = 68;
using Prologue = std::array<std::uint8_t, prologue_size>;
using IdentityCertificate = std::array<std::uint8_t, certificate_size>;

// The protocol label with its zero byte, then the two 16-byte values: the
// connection id and zeros for a connection, the refresh id and the current
// connection id for a key refresh.
Prologue build_prologue(const ConnectionId& first, const ConnectionId& second) noexcept;

// The certificate label with its zero byte followed by a Noise static key.
std::array<std::uint8_t, certificate_message_size> certificate_message(const crypto::X25519Public& static_key) noexcept;

class LocalIdentity {
public:
    const IdentityKey& identity_key() const noexcept { return identity_key_; }
    const crypto::X25519Private& static_private() const noexcept { return static_.private_key; }
    const IdentityCertificate& certificate() const noexcept { return certificate_; }

private:
    friend core::Result<std::shared_ptr<const LocalIdentity>> build_noise(const crypto::Ed25519Seed&,
                                                                           crypto::RandomSource&);
    LocalIdentity(const crypto::Ed25519Seed& seed, crypto::X25519KeyPair static_keys);

    crypto::Ed25519SigningKey signing_;
    crypto::X25519KeyPair static_;
    IdentityKey identity_key_;
    IdentityCertificate certificate_{};
};

// An identity from a 32-byte seed with a fresh Noise static key pair. The
// caller wipes its copy of the seed.
core::Result<std::shared_ptr<const LocalIdentity>> build_noise(const crypto::Ed25519Seed& seed,
                                                               crypto::RandomSource& random = crypto::system_random());

// A handshake of the fixed configuration with the prologue of the two values.
core::Result<HandshakeState> build_handshake(const crypto::X25519Private& static_private, const ConnectionId& first,
                                             const ConnectionId& second, NoiseRole role,
                                             crypto::RandomSource& random = crypto::system_random(),
                                             const crypto::X25519Private* ephemeral_private = nullptr);

// The sender's identity key when the payload is a 96-byte certificate whose
// signature covers the handshake's remote static key; nothing otherwise.
std::optional<IdentityKey> verify_certificate(const HandshakeState& handshake, std::span<const std::uint8_t> payload);

// The pinned-identity rule: PermissionDenied "server identity certificate is
// invalid" without a verified key, the identity-changed error when a pinned
// key differs, success otherwise.
core::Status<> verify_server_identity(const std::optional<IdentityKey>& pinned,
                                      const std::optional<IdentityKey>& verified);

}  // namespace tovek::transport
