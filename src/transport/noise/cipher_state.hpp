#pragma once
// A Noise ChaChaPoly cipher: a 32-byte key and, during the handshake, a
// counting nonce. Transport datagrams give the nonce explicitly.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/crypto/aead.hpp"

namespace tovek::transport {

inline constexpr std::uint64_t noise_reserved_nonce = ~std::uint64_t{0};

class CipherState {
public:
    CipherState() = default;  // no key: handshake encryption is the identity
    explicit CipherState(const crypto::AeadKey& key) noexcept : key_(key), has_key_(true) {}

    bool has_key() const noexcept { return has_key_; }
    std::uint64_t nonce() const noexcept { return n_; }

    // With a key: seals plain into out (plain.size() + 16 bytes) under the
    // counting nonce, which then advances. Without a key: copies plain.
    // False when the nonce is exhausted or out is too small.
    bool encrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plain,
                         std::span<std::uint8_t> out, std::size_t& written) noexcept;
    // The reverse; the nonce advances only when the message authenticates.
    bool decrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> cipher,
                         std::span<std::uint8_t> out, std::size_t& written) noexcept;

    // Explicit-nonce forms used by sealed datagrams. False without a key, for
    // the reserved nonce, or (decrypt) when the message does not authenticate.
    bool encrypt_with_nonce(std::uint64_t n, std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plain,
                            std::span<std::uint8_t> out) const noexcept;
    bool decrypt_with_nonce(std::uint64_t n, std::span<const std::uint8_t> ad, std::span<const std::uint8_t> cipher,
                            std::span<std::uint8_t> out) const noexcept;

private:
    crypto::AeadKey key_;
    bool has_key_ = false;
    std::uint64_t n_ = 0;
};

// The ChaChaPoly nonce of the Noise framework: four zero bytes, then the
// counter as 64-bit little-endian.
crypto::AeadNonce noise_nonce(std::uint64_t n) noexcept;

}  // namespace tovek::transport
