/*
 * Derives, generates and agrees on Curve25519 keys through libsodium, calling ensure_sodium()
 * before the library is used.
 */
#include "platform/crypto/x25519.hpp"

#include <sodium.h>

#include "platform/crypto/sodium_init.hpp"

namespace tovek::crypto {

X25519Public x25519_public_key(const X25519Private& private_key) noexcept {
    ensure_sodium();
    X25519Public pub{};
    crypto_scalarmult_curve25519_base(pub.data(), private_key.data());
    return pub;
}

X25519KeyPair x25519_key_pair(const X25519Private& private_key) noexcept {
    X25519KeyPair pair;
    pair.private_key = private_key;
    pair.public_key = x25519_public_key(private_key);
    return pair;
}

core::Result<X25519KeyPair> x25519_generate(RandomSource& random) {
    X25519Private key;
    // A failed fill returns here, before a pair is built from an unfilled key.
    TOVEK_TRY_STATUS(random.fill(key.span()));
    return x25519_key_pair(key);
}

bool x25519(const X25519Private& private_key, std::span<const std::uint8_t, x25519_key_size> peer,
            SecretBytes<x25519_key_size>& shared) noexcept {
    ensure_sodium();
    // libsodium answers nonzero for an all-zero result, so callers must check the returned bool
    // before using shared.
    return crypto_scalarmult_curve25519(shared.data(), private_key.data(), peer.data()) == 0;
}

}  // namespace tovek::crypto
