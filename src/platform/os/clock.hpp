#pragma once
// Monotonic and wall-clock time behind one small interface, so that code that
// measures or stamps time can be driven by a test clock.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tovek::os {

using MonotonicTime = std::chrono::steady_clock::time_point;  // nanoseconds, CLOCK_MONOTONIC
using WallTime = std::chrono::system_clock::time_point;       // nanoseconds since 1970, CLOCK_REALTIME

class Clock {
public:
    virtual ~Clock() = default;
    virtual MonotonicTime now_monotonic() const = 0;
    virtual WallTime now_wall() const = 0;
};

class SystemClock final : public Clock {
public:
    MonotonicTime now_monotonic() const override;
    WallTime now_wall() const override;
};

// The process's system clock (stateless).
const Clock& system_clock() noexcept;

// A clock that moves only when told to. Safe to read from other threads while
// a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(MonotonicTime monotonic = MonotonicTime{}, WallTime wall = WallTime{})
        : monotonic_ns_(monotonic.time_since_epoch().count()), wall_ns_(wall.time_since_epoch().count()) {}

    MonotonicTime now_monotonic() const override;
    WallTime now_wall() const override;

    // Moves both clocks forward by the same amount (not negative).
    void advance(std::chrono::nanoseconds by);
    // Sets the wall clock alone, as a change of the system time does; it may
    // go back.
    void set_wall(WallTime wall);

private:
    std::atomic<std::int64_t> monotonic_ns_;
    std::atomic<std::int64_t> wall_ns_;
};

}  // namespace tovek::os
