/*
 * Computes a playback position from the stored base and anchor without changing either, so
 * repeated calls with the same arguments agree.
 */
#include "net/replay_clock.hpp"

#include <chrono>

namespace tovek::net {

sim::Duration ReplayClock::position(os::MonotonicTime now, bool running) const noexcept {
    if (!running || waiting) return base;
    std::int64_t ns = 0;
    // No anchor, or one later than now, counts as zero elapsed time.
    if (anchor && *anchor <= now) ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *anchor).count();
    const sim::Duration elapsed = sim::Duration::from_nanos(static_cast<core::u128>(ns));
    sim::Duration scaled = elapsed;
    if (speed == 0) {
        scaled.seconds = elapsed.seconds / 2;
        // An odd second carries its half into the nanoseconds: 3 s becomes 1 s and 500,000,000 ns.
        scaled.nanos = elapsed.nanos / 2 + (elapsed.seconds % 2 == 1 ? 500'000'000u : 0u);
    } else if (speed > 1) {
        scaled = sim::Duration::from_nanos(elapsed.total_nanos() * 2);
    }
    return sim::saturating_add(base, scaled);
}

}  // namespace tovek::net
