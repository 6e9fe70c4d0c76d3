#pragma once
// Checks a complete object against its SHA-256 digest in 64 KiB steps, and
// stops before a step would overrun the time the caller offered, so that a
// large object never stalls a tick. The first step of a call always runs.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"

namespace tovek::net {

inline constexpr std::size_t kVerificationStepBytes = 65'536;
inline constexpr std::string_view kSha256Mismatch = "SHA-256 mismatch";
inline constexpr std::string_view kIncompleteVerification = "incomplete SHA-256 verification";


class Verification {
public:
    enum class State : std::uint8_t { Pending, Verified, Mismatch };

    Verification(assets::SharedBytes data, const crypto::Sha256Digest& expected,
                 const os::Clock& clock = os::system_clock());

    // True once verified, false while more steps are needed, "SHA-256
    // mismatch" (Other) once the digest differs.
    core::Result<bool> step(std::chrono::nanoseconds budget);
    // The verified bytes, shared without copying; "SHA-256 mismatch" or
    // "incomplete SHA-256 verification" otherwise.
    core::Result<assets::SharedBytes> finish() &&;

    State state() const noexcept { return state_; }
    std::uint64_t position() const noexcept { return position_; }
    std::uint64_t size() const noexcept { return data_->size(); }
    std::chrono::nanoseconds step_estimate() const noexcept { return step_estimate_; }

private:
    std::chrono::nanoseconds step_estimate_{0};
    assets::SharedBytes data_;
    crypto::Sha256Digest expected_;
    crypto::Sha256 hasher_;
    std::uint64_t position_ = 0;
    State state_ = State::Pending;
    const os::Clock* clock_;
};

}  // namespace tovek::net
