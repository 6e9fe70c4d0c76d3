#pragma once
// HMAC-SHA256 with keys of any length, whole or incremental.

#include <array>
#include <cstdint>
#include <span>

#include <sodium/crypto_auth_hmacsha256.h>

namespace tovek::crypto {

inline constexpr std::size_t hmac_sha256_size = 32;
using HmacSha256Tag = std::array<std::uint8_t, hmac_sha256_size>;

class HmacSha256 {
public:
    explicit HmacSha256(std::span<const std::uint8_t> key) noexcept;
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    void update(std::span<const std::uint8_t> data) noexcept;
    // Writes the tag into out; the object must not be updated afterwards.
    void finish(std::span<std::uint8_t, hmac_sha256_size> out) noexcept;

private:
    crypto_auth_hmacsha256_state state_;
};

}  // namespace tovek::crypto
