/*
 * Supplies time from the system's clocks or from a ManualClock that moves only when told to.
 * ManualClock keeps both times as atomic nanosecond counts, so one thread can move them while
 * others read.
 */
#include "platform/os/clock.hpp"

#include "core/assert.hpp"

namespace tovek::os {

static_assert(std::is_same_v<MonotonicTime::duration, std::chrono::nanoseconds>);
// set_wall() stores a raw count, which would silently change unit if this duration were not
// nanoseconds.
static_assert(std::is_same_v<WallTime::duration, std::chrono::nanoseconds>);

MonotonicTime SystemClock::now_monotonic() const { return std::chrono::steady_clock::now(); }
WallTime SystemClock::now_wall() const { return std::chrono::system_clock::now(); }

const Clock& system_clock() noexcept {
    // Never destroyed: detached workers (the audio output among them) may
    // still read the time while the process runs its exit destructors.
    static const SystemClock& clock = *new SystemClock;
    return clock;
}

MonotonicTime ManualClock::now_monotonic() const {
    return MonotonicTime(std::chrono::nanoseconds(monotonic_ns_.load(std::memory_order_acquire)));
}

WallTime ManualClock::now_wall() const {
    return WallTime(std::chrono::nanoseconds(wall_ns_.load(std::memory_order_acquire)));
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    TOVEK_ASSERT(by.count() >= 0, "monotonic clock moved back");
    // These are two separate updates: a reader between them sees the monotonic time moved and the
    // wall time not yet.
    monotonic_ns_.fetch_add(by.count(), std::memory_order_acq_rel);
    wall_ns_.fetch_add(by.count(), std::memory_order_acq_rel);
}

void ManualClock::set_wall(WallTime wall) { wall_ns_.store(wall.time_since_epoch().count(), std::memory_order_release); }

}  // namespace tovek::os
