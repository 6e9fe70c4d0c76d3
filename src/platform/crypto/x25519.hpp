#pragma once
// X25519 Diffie-Hellman.

#include <array>
#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/secure.hpp"

namespace tovek::crypto {

inline constexpr std::size_t x25519_key_size = 32;
using X25519Public = std::array<std::uint8_t, x25519_key_size>;
using X25519Private = SecretBytes<x25519_key_size>;

struct X25519KeyPair {
    X25519Private private_key;
    X25519Public public_key{};
};

X25519Public x25519_public_key(const X25519Private& private_key) noexcept;
X25519KeyPair x25519_key_pair(const X25519Private& private_key) noexcept;
// A fresh key pair from the random source; its failure is returned.
core::Result<X25519KeyPair> x25519_generate(RandomSource& random);

// The shared secret of a private and a peer's public key. False when the
// result is all zeros (a peer key of small order contributes nothing).
bool x25519(const X25519Private& private_key, std::span<const std::uint8_t, x25519_key_size> peer,
            SecretBytes<x25519_key_size>& shared) noexcept;

}  // namespace tovek::crypto
