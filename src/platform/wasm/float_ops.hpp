#pragma once
// Float operations with the engine's NaN rule: every NaN an arithmetic,
// min/max, square root, rounding, promotion or demotion produces is the
// positive canonical quiet NaN, so results never depend on the host CPU's
// NaN propagation.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovek::wasm::fops {

inline constexpr std::uint32_t kCanonicalNan32 = 0x7FC00000u;
inline constexpr std::uint64_t kCanonicalNan64 = 0x7FF8000000000000ull;

inline std::uint32_t canon(float f) noexcept {
    return std::isnan(f) ? kCanonicalNan32 : std::bit_cast<std::uint32_t>(f);
}
inline std::uint64_t canon(double d) noexcept {
    return std::isnan(d) ? kCanonicalNan64 : std::bit_cast<std::uint64_t>(d);
}

template <class F>
F fmin(F a, F b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<F>::quiet_NaN();
    if (a == b) return std::signbit(a) ? a : b;  // -0 is below +0
    return a < b ? a : b;
}
template <class F>
F fmax(F a, F b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<F>::quiet_NaN();
    if (a == b) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}
// Round half to even, independent of the current rounding mode.
template <class F>
F nearest(F x) noexcept {
    if (std::isnan(x) || std::isinf(x)) return x;
    const F r = std::round(x);  // half away from zero
    if (std::fabs(x - std::trunc(x)) == F(0.5)) {
        const F down = std::trunc(x);
        const F even = std::fmod(down, F(2)) == 0 ? down : r;
        return std::copysign(even, x);
    }
    return std::copysign(r, x);
}

}  // namespace tovek::wasm::fops
