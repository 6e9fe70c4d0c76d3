/*
 * Tracks accepted counters in a bitmap relative to the newest, where bit d stands for highest_ -
 * d; check only reads it, accept slides it and marks the counter.
 */
#include "transport/anti_replay.hpp"

namespace tovek::transport {

bool AntiReplayWindow::check(std::uint64_t n) const noexcept {
    if (n == ~std::uint64_t{0}) return false;
    if (!highest_ || n > *highest_) return true;
    const std::uint64_t d = *highest_ - n;
    // With 2000 as the highest, 977 is 1023 back and still has a bit; 976 is 1024 back and is
    // refused as too old.
    return d < window_bits && !bit(d);
}

// Bit i moves to bit i + by; bits past the window fall off.
void AntiReplayWindow::shift_older(std::uint64_t by) noexcept {
    constexpr std::size_t words = window_bits / 64;
    if (by >= window_bits) {
        bits_.fill(0);
        return;
    }
    const std::size_t word_shift = static_cast<std::size_t>(by / 64);
    const unsigned bit_shift = static_cast<unsigned>(by % 64);
    // Going from the last word down reads each source before it is overwritten. For a shift of 70,
    // word 2 takes word 1 << 6 and the top six bits of word 0.
    for (std::size_t i = words; i-- > 0;) {
        std::uint64_t v = 0;
        if (i >= word_shift) {
            const std::size_t src = i - word_shift;
            v = bits_[src] << bit_shift;
            // With bit_shift 0 the right shift would be by 64, which is undefined.
            if (bit_shift != 0 && src > 0) v |= bits_[src - 1] >> (64 - bit_shift);
        }
        bits_[i] = v;
    }
}

void AntiReplayWindow::accept(std::uint64_t n) noexcept {
    if (highest_ && n > *highest_) shift_older(n - *highest_);
    if (!highest_ || n > *highest_) highest_ = n;
    const std::uint64_t d = *highest_ - n;
    if (d < window_bits) bits_[d / 64] |= std::uint64_t{1} << (d % 64);
}

}  // namespace tovek::transport
