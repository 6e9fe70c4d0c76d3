#pragma once
// Failures of the Noise layer. They reach callers as the common error value
// of kind Other: the text names the failure and the code holds two bytes,
// the failure's class (high byte) and its detail within the class (low byte).

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace tovek::transport {

enum class NoiseErrorClass : std::uint8_t {
    State = 1,    // the step does not fit the state's progress
    Input = 2,    // the bytes or buffers given do not fit the message
    Dh = 3,       // a key agreement gave nothing
    Decrypt = 4,  // authentication failed
    Rng = 5,      // keys could not be generated
};

// Each value is the error's code: class << 8 | detail.
enum class NoiseFailure : std::uint16_t {
    NotOurTurn = 0x0101,         // writing when a read is due, or the other way round
    HandshakeFinished = 0x0102,  // a message after the last one, or a split too early
    NonceExhausted = 0x0103,     // the nonce 2^64 - 1 is reserved
    MissingKey = 0x0104,         // a transport cipher without a key
    MessageTooShort = 0x0201,    // fewer bytes than the pattern's tokens need
    MessageTooLong = 0x0202,     // more than a Noise message may hold
    BufferTooSmall = 0x0203,     // the caller's output buffer cannot hold the result
    InvalidPublicKey = 0x0301,   // a peer key that gives an all-zero shared secret
    DecryptFailed = 0x0401,      // authentication failed
    KeyGeneration = 0x0501,      // the random source failed while making a key pair
};

std::string_view noise_failure_text(NoiseFailure failure) noexcept;
core::Error noise_error(NoiseFailure failure);

}  // namespace tovek::transport
