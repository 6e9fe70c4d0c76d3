#pragma once
// SHA-256, whole or incremental.

#include <array>
#include <cstdint>
#include <span>

#include <sodium/crypto_hash_sha256.h>

namespace tovek::crypto {

inline constexpr std::size_t sha256_size = 32;
using Sha256Digest = std::array<std::uint8_t, sha256_size>;

class Sha256 {
public:
    Sha256() noexcept;
    void update(std::span<const std::uint8_t> data) noexcept;
    // Ends the hash; the object must not be updated afterwards.
    Sha256Digest finish() noexcept;

private:
    crypto_hash_sha256_state state_;
};

Sha256Digest sha256(std::span<const std::uint8_t> data) noexcept;

}  // namespace tovek::crypto
