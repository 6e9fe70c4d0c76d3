#pragma once
// Ed25519 signatures with strict checks on public keys and signatures.

#include <array>
#include <cstdint>
#include <span>

#include "platform/crypto/secure.hpp"

namespace tovek::crypto {

inline constexpr std::size_t ed25519_seed_size = 32;
inline constexpr std::size_t ed25519_public_size = 32;
inline constexpr std::size_t ed25519_signature_size = 64;

using Ed25519Seed = SecretBytes<ed25519_seed_size>;
using Ed25519Public = std::array<std::uint8_t, ed25519_public_size>;
using Ed25519Signature = std::array<std::uint8_t, ed25519_signature_size>;

class Ed25519SigningKey {
public:
    explicit Ed25519SigningKey(const Ed25519Seed& seed) noexcept;
    const Ed25519Public& public_key() const noexcept { return public_; }
    Ed25519Signature sign(std::span<const std::uint8_t> message) const noexcept;

private:
    SecretBytes<64> secret_;  // seed followed by the public key, as libsodium keeps it
    Ed25519Public public_{};
};

// True when the bytes are the canonical encoding of a curve point that is not
// of small order and lies in the prime-order subgroup.
bool ed25519_public_key_valid(std::span<const std::uint8_t, ed25519_public_size> key) noexcept;

// Strict verification: the key must pass ed25519_public_key_valid, the
// signature's R must not be of small order and its S must be canonical.
bool ed25519_verify_strict(std::span<const std::uint8_t, ed25519_public_size> key,
                           std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, ed25519_signature_size> signature) noexcept;

}  // namespace tovek::crypto
