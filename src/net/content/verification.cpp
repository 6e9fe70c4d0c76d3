#include "net/content/verification.hpp"

#include <algorithm>

#include "assets/step_estimate.hpp"

namespace tovek::net {

using std::chrono::nanoseconds;

Verification::Verification(assets::SharedBytes data, const crypto::Sha256Digest& expected, const os::Clock& clock)
    : data_(std::move(data)), expected_(expected), clock_(&clock) {}

core::Result<bool> Verification::step(nanoseconds budget) {
    if (state_ == State::Mismatch) return core::fail(core::other_error(std::string(kSha256Mismatch)));
    if (state_ == State::Verified) return true;
    const os::MonotonicTime call_start = clock_->now_monotonic();
    const std::span<const std::uint8_t> bytes(*data_);
    for (;;) {
        const os::MonotonicTime step_start = clock_->now_monotonic();
        const std::uint64_t end = std::min<std::uint64_t>(position_ + kVerificationStepBytes, bytes.size());
        hasher_.update(bytes.subspan(position_, end - position_));
        position_ = end;
        if (end == bytes.size()) {
            if (hasher_.finish() == expected_) {
                state_ = State::Verified;
                return true;
            }
            state_ = State::Mismatch;
            return core::fail(core::other_error(std::string(kSha256Mismatch)));
        }
        const os::MonotonicTime step_end = clock_->now_monotonic();
        step_estimate_ = assets::next_step_estimate(step_estimate_, assets::elapsed_between(step_start, step_end));
        if (assets::next_step_overruns(assets::elapsed_between(call_start, step_end), step_estimate_, budget)) {
            return false;
        }
    }
}

core::Result<assets::SharedBytes> Verification::finish() && {
    switch (state_) {
        case State::Verified: return std::move(data_);
        case State::Mismatch: return core::fail(core::other_error(std::string(kSha256Mismatch)));
        case State::Pending: break;
    }
    return core::fail(core::other_error(std::string(kIncompleteVerification)));
}

}  // namespace tovek::net
