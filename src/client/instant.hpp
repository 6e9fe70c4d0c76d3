#pragma once
// Instants of the monotonic clock and the saturating span between two of
// them, as every timer of the application measures.

#include <chrono>

#include "platform/os/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

using Instant = os::MonotonicTime;

// to - from, or zero when the clock reads earlier than `from`.
inline sim::Duration span_between(Instant from, Instant to) noexcept {
    const auto ns = (to - from).count();
    return ns > 0 ? sim::Duration::from_nanos(static_cast<core::u128>(ns)) : sim::Duration{};
}

inline std::chrono::nanoseconds to_chrono(sim::Duration d) noexcept {
    const core::u128 n = d.total_nanos();
    constexpr core::u128 kMax = static_cast<core::u128>(std::chrono::nanoseconds::max().count());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(n > kMax ? kMax : n));
}

inline Instant later_by(Instant at, sim::Duration d) noexcept {
    return at + std::chrono::duration_cast<Instant::duration>(to_chrono(d));
}

}  // namespace tovek::client
