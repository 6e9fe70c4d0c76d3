/*
 * Seals and opens messages with one AEAD key. The two _with_ad methods supply the state's own
 * counter and advance it after a success, while the two _with_nonce methods do the cryptographic
 * work, take the nonce from the caller and leave the state unchanged. Both ends must process
 * counted messages in the same order, or their counters part and nothing authenticates.
 */
#include "transport/noise/cipher_state.hpp"

#include <cstring>

namespace tovek::transport {

crypto::AeadNonce noise_nonce(std::uint64_t n) noexcept {
    crypto::AeadNonce nonce{};
    // The low byte goes first: n = 0x0102 puts 02 in nonce[4] and 01 in nonce[5].
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return nonce;
}

bool CipherState::encrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plain,
                                  std::span<std::uint8_t> out, std::size_t& written) noexcept {
    if (!has_key_) {
        if (out.size() < plain.size()) return false;
        // memmove allows plain and out to overlap.
        if (!plain.empty()) std::memmove(out.data(), plain.data(), plain.size());
        written = plain.size();
        return true;
    }
    if (out.size() < plain.size() + crypto::aead_tag_size) return false;
    // Once the counter reaches the reserved value this fails and the counter stays there, so it
    // never wraps round to reuse a nonce.
    if (!encrypt_with_nonce(n_, ad, plain, out)) return false;
    ++n_;
    written = plain.size() + crypto::aead_tag_size;
    return true;
}

bool CipherState::decrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> cipher,
                                  std::span<std::uint8_t> out, std::size_t& written) noexcept {
    if (!has_key_) {
        if (out.size() < cipher.size()) return false;
        if (!cipher.empty()) std::memmove(out.data(), cipher.data(), cipher.size());
        written = cipher.size();
        return true;
    }
    // The first test guards the subtraction: a 10-byte message would wrap to a huge size.
    if (cipher.size() < crypto::aead_tag_size || out.size() < cipher.size() - crypto::aead_tag_size) return false;
    // A message that does not authenticate leaves the counter alone, so the genuine one can still
    // be opened.
    if (!decrypt_with_nonce(n_, ad, cipher, out)) return false;
    ++n_;
    written = cipher.size() - crypto::aead_tag_size;
    return true;
}

bool CipherState::encrypt_with_nonce(std::uint64_t n, std::span<const std::uint8_t> ad,
                                     std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) const noexcept {
    if (!has_key_ || n == noise_reserved_nonce || out.size() < plain.size() + crypto::aead_tag_size) return false;
    crypto::aead_encrypt(key_, noise_nonce(n), ad, plain, out);
    return true;
}

bool CipherState::decrypt_with_nonce(std::uint64_t n, std::span<const std::uint8_t> ad,
                                     std::span<const std::uint8_t> cipher, std::span<std::uint8_t> out) const noexcept {
    if (!has_key_ || n == noise_reserved_nonce || cipher.size() < crypto::aead_tag_size) return false;
    if (out.size() < cipher.size() - crypto::aead_tag_size) return false;
    return crypto::aead_decrypt(key_, noise_nonce(n), ad, cipher, out);
}

}  // namespace tovek::transport
