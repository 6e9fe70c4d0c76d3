/*
 * Wraps libsodium's incremental HMAC: construction absorbs the key, updates feed the message in
 * order, and finish writes the tag.
 */
#include "platform/crypto/hmac.hpp"

#include "platform/crypto/secure.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tovek::crypto {

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) noexcept {
    ensure_sodium();
    crypto_auth_hmacsha256_init(&state_, key.data(), key.size());
}

// The state holds key-derived pads.
HmacSha256::~HmacSha256() { secure_wipe(&state_, sizeof state_); }

// Piece boundaries do not matter: "ab" then "c" gives the same tag as "abc".
void HmacSha256::update(std::span<const std::uint8_t> data) noexcept {
    crypto_auth_hmacsha256_update(&state_, data.data(), data.size());
}

void HmacSha256::finish(std::span<std::uint8_t, hmac_sha256_size> out) noexcept {
    crypto_auth_hmacsha256_final(&state_, out.data());
}

}  // namespace tovek::crypto
