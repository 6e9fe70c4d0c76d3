/*
 * Seals and opens messages through libsodium's detached calls, keeping the tag directly behind the
 * ciphertext so that one buffer carries both.
 */
#include "platform/crypto/aead.hpp"

#include <sodium.h>

#include "core/assert.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tovek::crypto {

void aead_encrypt(const AeadKey& key, const AeadNonce& nonce, std::span<const std::uint8_t> ad,
                  std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) noexcept {
    TOVEK_ASSERT(out.size() >= plain.size() + aead_tag_size, "sealing buffer");
    ensure_sodium();
    // A 20-byte plain puts ciphertext in out[0..19] and the tag in out[20..35].
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(out.data(), out.data() + plain.size(), nullptr, plain.data(),
                                                       plain.size(), ad.data(), ad.size(), nullptr, nonce.data(),
                                                       key.data());
}

bool aead_decrypt(const AeadKey& key, const AeadNonce& nonce, std::span<const std::uint8_t> ad,
                  std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) noexcept {
    // Must come before the subtraction: sizes are unsigned, so 10 - 16 would wrap to a huge n.
    if (sealed.size() < aead_tag_size) return false;
    const std::size_t n = sealed.size() - aead_tag_size;
    TOVEK_ASSERT(out.size() >= n, "opening buffer");
    ensure_sodium();
    // A sealed size of exactly 16 gives n = 0: an empty message, whose tag and ad are still
    // checked.
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out.data(), nullptr, sealed.data(), n,
                                                              sealed.data() + n, ad.data(), ad.size(), nonce.data(),
                                                              key.data()) == 0;
}

}  // namespace tovek::crypto
