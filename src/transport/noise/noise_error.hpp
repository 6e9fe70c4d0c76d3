#pragma once
// Failures of the Noise layer. They reach callers as the common error value
// of kind Other whose text names the failure.

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace tovek::transport {

enum class NoiseFailure : std::uint8_t {
    NotOurTurn = 1,      // writing when a read is due, or the other way round
    HandshakeFinished,   // a message after the last one, or a split too early
    MessageTooShort,     // fewer bytes than the pattern's tokens need
    MessageTooLong,      // more than a Noise message may hold
    BufferTooSmall,      // the caller's output buffer cannot hold the result
    DecryptFailed,       // authentication failed
    InvalidPublicKey,    // a peer key that gives an all-zero shared secret
    NonceExhausted,      // the nonce 2^64 - 1 is reserved
    MissingKey,          // a transport cipher without a key
};

std::string_view noise_failure_text(NoiseFailure failure) noexcept;
core::Error noise_error(NoiseFailure failure);

}  // namespace tovek::transport
