#include "net/content/verification.hpp"

#include <algorithm>
#include <limits>

namespace tovek::net {

using std::chrono::nanoseconds;

nanoseconds next_step_estimate(nanoseconds estimate, nanoseconds step) noexcept {
    const __int128 blended = (__int128{3} * estimate.count() + step.count()) / 4;
    const nanoseconds quarter(static_cast<nanoseconds::rep>(
        std::min<__int128>(blended, std::numeric_limits<nanoseconds::rep>::max())));
    return std::max(quarter, step);
}

nanoseconds saturating_add(nanoseconds a, nanoseconds b) noexcept {
    return a > nanoseconds::max() - b ? nanoseconds::max() : a + b;
}

Verification::Verification(assets::SharedBytes data, const crypto::Sha256Digest& expected, const os::Clock& clock)
    : data_(std::move(data)), expected_(expected), clock_(&clock) {}

core::Result<bool> Verification::step(nanoseconds budget) {
    if (state_ == State::Mismatch) return core::fail(core::other_error(std::string(kSha256Mismatch)));
    if (state_ == State::Verified) return true;
    auto elapsed = [](os::MonotonicTime from, os::MonotonicTime to) {
        return to > from ? nanoseconds(to - from) : nanoseconds(0);
    };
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
        step_estimate_ = next_step_estimate(step_estimate_, elapsed(step_start, step_end));
        if (saturating_add(elapsed(call_start, step_end), step_estimate_) >= budget) return false;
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
