#pragma once
// ChaCha20-Poly1305 (IETF, 96-bit nonce) with the tag appended to the
// ciphertext.

#include <array>
#include <cstdint>
#include <span>

#include "platform/crypto/secure.hpp"

namespace tovek::crypto {

inline constexpr std::size_t aead_key_size = 32;
inline constexpr std::size_t aead_nonce_size = 12;
inline constexpr std::size_t aead_tag_size = 16;

using AeadKey = SecretBytes<aead_key_size>;
using AeadNonce = std::array<std::uint8_t, aead_nonce_size>;

// Writes plain.size() + 16 bytes to out (which must be that large). out may
// be the same memory as plain (in-place sealing).
void aead_encrypt(const AeadKey& key, const AeadNonce& nonce, std::span<const std::uint8_t> ad,
                  std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) noexcept;

// Opens sealed (ciphertext and tag) into out (sealed.size() - 16 bytes).
// False when sealed is shorter than a tag or does not authenticate; out is
// then zeroed.
bool aead_decrypt(const AeadKey& key, const AeadNonce& nonce, std::span<const std::uint8_t> ad,
                  std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) noexcept;

}  // namespace tovek::crypto
