/*
 * Converts between floating-point seconds and the whole-plus-nanoseconds form, saturating at the
 * top.
 */
#include "sim/duration.hpp"

#include <cmath>

namespace tovek::sim {

Duration Duration::from_seconds(double s) noexcept {
    if (!(s > 0.0)) return {};
    const double whole = std::floor(s);
    if (whole >= 18446744073709551616.0) return max();
    auto secs = static_cast<std::uint64_t>(whole);
    // Rounding may carry: 1.9999999999 splits into 1 and 1,000,000,000 nanos, which the branch
    // below turns into 2 seconds and 0 nanos.
    auto nanos = core::saturating_cast<std::uint64_t>(std::round((s - whole) * 1e9));
    if (nanos >= kNanosPerSecond) {
        if (secs == ~std::uint64_t{0}) return max();
        ++secs;
        nanos -= kNanosPerSecond;
    }
    return {secs, static_cast<std::uint32_t>(nanos)};
}

double Duration::as_seconds() const noexcept {
    return static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
}

}  // namespace tovek::sim
