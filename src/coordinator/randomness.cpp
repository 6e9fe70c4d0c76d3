/*
 * Turns bytes from a caller's random source into nonces and identities, and gives up with one
 * common error when the source fails, before any of its bytes are used.
 */
#include "coordinator/randomness.hpp"

#include <array>

namespace tovek::coordinator {

core::Error random_source_error() { return crypto::random_source_error(crypto::random_failure_code); }

core::Result<std::uint64_t> random_nonce(crypto::RandomSource& random) {
    std::array<std::uint8_t, 8> bytes{};
    if (!random.fill(bytes).ok()) return core::fail(random_source_error());
    std::uint64_t n = 0;
    // Each byte is widened before the shift, which reaches 56 bits. Bytes 1, 2 and six zeros give
    // 1 + 2 * 256 = 513.
    for (std::size_t i = 0; i < bytes.size(); ++i) n |= std::uint64_t{bytes[i]} << (8 * i);
    return n;
}

core::Result<std::shared_ptr<const transport::LocalIdentity>> fresh_identity(crypto::RandomSource& random) {
    crypto::Ed25519Seed seed;
    if (!random.fill(seed.bytes).ok()) return core::fail(random_source_error());
    auto identity = transport::build_noise(seed, random);
    // The result is held until here so that the seed is wiped even when building the identity
    // failed.
    seed.wipe();
    return identity;
}

}  // namespace tovek::coordinator
