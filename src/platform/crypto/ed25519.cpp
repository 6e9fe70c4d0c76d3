/*
 * Signs and verifies through libsodium. A signing key expands its seed once, at construction, and
 * each signature reuses the stored pair; verification checks the public key by itself before it
 * looks at the signature.
 */
#include "platform/crypto/ed25519.hpp"

#include <sodium.h>

#include "core/assert.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tovek::crypto {

Ed25519SigningKey::Ed25519SigningKey(const Ed25519Seed& seed) noexcept {
    ensure_sodium();
    crypto_sign_seed_keypair(public_.data(), secret_.data(), seed.data());
}

Ed25519Signature Ed25519SigningKey::sign(std::span<const std::uint8_t> message) const noexcept {
    Ed25519Signature sig{};
    const int rc = crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret_.data());
    TOVEK_ASSERT(rc == 0, "signature operation failed");
    return sig;
}

bool ed25519_public_key_valid(std::span<const std::uint8_t, ed25519_public_size> key) noexcept {
    ensure_sodium();
    // Success is 1 here, while the signing and verifying calls report it as 0.
    return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

bool ed25519_verify_strict(std::span<const std::uint8_t, ed25519_public_size> key,
                           std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, ed25519_signature_size> signature) noexcept {
    // Turns away keys outside the prime-order subgroup, which the signature check below does not
    // test for by itself.
    if (!ed25519_public_key_valid(key)) return false;
    // libsodium refuses a non-canonical S, a small-order R and a small-order
    // or non-canonical key, and checks the equation without the cofactor.
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace tovek::crypto
