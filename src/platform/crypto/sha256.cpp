/*
 * Hashes through libsodium's incremental SHA-256; the one-call form runs the same steps on a local
 * object.
 */
#include "platform/crypto/sha256.hpp"

#include "platform/crypto/secure.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tovek::crypto {

Sha256::Sha256() noexcept {
    ensure_sodium();
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::span<const std::uint8_t> data) noexcept {
    // Pieces are hashed as one message, so only their order counts, not where they are split.
    crypto_hash_sha256_update(&state_, data.data(), data.size());
}

Sha256Digest Sha256::finish() noexcept {
    Sha256Digest out{};
    crypto_hash_sha256_final(&state_, out.data());
    return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> data) noexcept {
    Sha256 h;
    h.update(data);
    return h.finish();
}

}  // namespace tovek::crypto
