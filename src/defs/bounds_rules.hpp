#pragma once
// The small comparisons that every record bound is written with. A NaN is in
// no range, so each test is phrased so that NaN answers false.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tovek::defs::bounds {

// lo <= x <= hi, NaN false.
inline bool in(float x, float lo, float hi) noexcept { return x >= lo && x <= hi; }
// lo < x <= hi, NaN false.
inline bool in_open_low(float x, float lo, float hi) noexcept { return x > lo && x <= hi; }
inline bool finite(float x) noexcept { return std::isfinite(x); }
inline bool positive_finite(float x) noexcept { return std::isfinite(x) && x > 0.0f; }
inline bool finite_nonnegative(float x) noexcept { return std::isfinite(x) && x >= 0.0f; }

// Every component finite with |c| <= b.
template <std::size_t N>
bool each_within(const std::array<float, N>& v, float b) noexcept {
    for (float c : v) {
        if (!(std::isfinite(c) && std::fabs(c) <= b)) return false;
    }
    return true;
}

// round(x * 1000) >= 1, halves away from zero, computed in float32: values
// too small to round to one thousandth are refused.
inline bool thousandths(float x) noexcept { return std::round(x * 1000.0f) >= 1.0f; }
// The same in float64; the product must also stay below 2^63.
inline bool thousandths_f64(float x) noexcept {
    const double p = static_cast<double>(x) * 1000.0;
    return p < 9223372036854775808.0 && std::round(p) >= 1.0;
}

// A content length in [lo, hi] ticks.
template <class T>
bool ticks_in(T v, std::uint64_t lo, std::uint64_t hi) noexcept {
    return static_cast<std::uint64_t>(v) >= lo && static_cast<std::uint64_t>(v) <= hi;
}

// Finite, at least `lo` and below 2^64.
inline bool below_two_64(float v, float lo) noexcept {
    return std::isfinite(v) && v >= lo && v < 18446744073709551616.0f;
}

// A muzzle point: x and y within 2, z (forward) in [0.05, 2].
inline bool muzzle_within(const std::array<float, 3>& v) noexcept {
    return each_within(std::array<float, 2>{v[0], v[1]}, 2) && in(v[2], 0.05f, 2);
}

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kTwoPi = 6.2831855f;

}  // namespace tovek::defs::bounds
