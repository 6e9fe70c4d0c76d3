/*
 * Plain arithmetic on durations that lets a caller learn how long one step takes and decide
 * whether another still fits its budget.
 */
#include "assets/step_estimate.hpp"

#include <algorithm>
#include <limits>

namespace tovek::assets {

using std::chrono::nanoseconds;

nanoseconds next_step_estimate(nanoseconds estimate, nanoseconds step) noexcept {
    // Formed in 128 bits, so three times a large estimate cannot overflow; estimate 100 and step
    // 60 give 360 / 4 = 90.
    const __int128 blended = (__int128{3} * estimate.count() + step.count()) / 4;
    const nanoseconds quarter(static_cast<nanoseconds::rep>(
        std::min<__int128>(blended, std::numeric_limits<nanoseconds::rep>::max())));
    return std::max(quarter, step);
}

nanoseconds elapsed_between(os::MonotonicTime from, os::MonotonicTime to) noexcept {
    return to > from ? nanoseconds(to - from) : nanoseconds(0);
}

bool next_step_overruns(nanoseconds elapsed, nanoseconds estimate, nanoseconds budget) noexcept {
    const nanoseconds planned = elapsed > nanoseconds::max() - estimate ? nanoseconds::max() : elapsed + estimate;
    return planned >= budget;
}

}  // namespace tovek::assets
