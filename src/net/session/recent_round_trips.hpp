#pragma once
// The last few status round trips. A client stall that lands between a
// status request and its reply stretches that one sample by the stall, so
// waits that scale with the round trip take the least of the recent ones.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace tovek::net {

class RecentRoundTrips {
public:
    static constexpr std::size_t kept = 8;

    void add(std::chrono::nanoseconds sample) noexcept {
        samples_[next_] = sample;
        next_ = (next_ + 1) % kept;
        count_ = std::min(count_ + 1, kept);
    }
    void clear() noexcept { count_ = next_ = 0; }
    std::optional<std::chrono::nanoseconds> least() const noexcept {
        if (count_ == 0) return std::nullopt;
        return *std::min_element(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count_));
    }

private:
    std::array<std::chrono::nanoseconds, kept> samples_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

}  // namespace tovek::net
