#pragma once
// A non-negative span of time: whole seconds plus nanoseconds below one
// second. The tick driver's sums saturate at the largest such span instead of
// wrapping, so a stalled machine cannot turn a huge backlog into a small one.

#include <cstdint>

#include "core/numeric.hpp"

namespace tovek::sim {

struct Duration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;  // below 1,000,000,000

    static constexpr std::uint32_t kNanosPerSecond = 1'000'000'000u;

    static constexpr Duration max() noexcept { return {~std::uint64_t{0}, kNanosPerSecond - 1}; }
    // Exact for every count up to max(); larger counts saturate.
    static constexpr Duration from_nanos(core::u128 n) noexcept {
        const core::u128 s = n / kNanosPerSecond;
        if (s > ~std::uint64_t{0}) return max();
        return {static_cast<std::uint64_t>(s), static_cast<std::uint32_t>(n % kNanosPerSecond)};
    }
    constexpr core::u128 total_nanos() const noexcept {
        return core::u128{seconds} * kNanosPerSecond + nanos;
    }
    // Non-negative finite seconds rounded to the nearest nanosecond;
    // anything else saturates (NaN and negatives give zero).
    static Duration from_seconds(double s) noexcept;
    double as_seconds() const noexcept;

    friend constexpr bool operator==(const Duration&, const Duration&) = default;
    friend constexpr auto operator<=>(const Duration& a, const Duration& b) noexcept {
        return a.total_nanos() <=> b.total_nanos();
    }
};

constexpr Duration saturating_add(Duration a, Duration b) noexcept {
    return Duration::from_nanos(a.total_nanos() + b.total_nanos());
}
// a - b, or zero when b is the larger.
constexpr Duration saturating_sub(Duration a, Duration b) noexcept {
    const core::u128 x = a.total_nanos(), y = b.total_nanos();
    return x > y ? Duration::from_nanos(x - y) : Duration{};
}

}  // namespace tovek::sim
