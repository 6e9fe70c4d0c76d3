/*
 * Turns a Noise failure into the common error value: noise_error keeps the enum's number as the
 * error code and takes the message from noise_failure_text, so DecryptFailed becomes code 0x0401
 * with "noise: decryption failed".
 */
#include "transport/noise/noise_error.hpp"

#include <string>

namespace tovek::transport {

std::string_view noise_failure_text(NoiseFailure failure) noexcept {
    switch (failure) {
    case NoiseFailure::NotOurTurn: return "noise: message out of turn";
    case NoiseFailure::HandshakeFinished: return "noise: handshake state does not allow this step";
    case NoiseFailure::NonceExhausted: return "noise: nonce exhausted";
    case NoiseFailure::MissingKey: return "noise: cipher has no key";
    case NoiseFailure::MessageTooShort: return "noise: message too short";
    case NoiseFailure::MessageTooLong: return "noise: message too long";
    case NoiseFailure::BufferTooSmall: return "noise: output buffer too small";
    case NoiseFailure::InvalidPublicKey: return "noise: invalid public key";
    case NoiseFailure::DecryptFailed: return "noise: decryption failed";
    case NoiseFailure::KeyGeneration: return "noise: key generation failed";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer. Without a
    // default label, a compiler can warn when a new enumerator has no case.
    return "noise: failure";
}

core::Error noise_error(NoiseFailure failure) {
    return core::Error::with_code(core::ErrorKind::Other, static_cast<std::uint16_t>(failure),
                                  std::string(noise_failure_text(failure)));
}

}  // namespace tovek::transport
