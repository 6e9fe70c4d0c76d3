#pragma once
// Timing of work done in short steps within a caller's time budget (content
// hashed and prepared 64 KiB at a time): a running estimate of one step's
// time, so a slice stops before the next step would overrun its budget.

#include <chrono>

#include "platform/os/clock.hpp"

namespace tovek::assets {

// The running estimate after a step that took `step`: a slower step raises
// it at once, a faster one lowers it by a quarter of the difference
// (rounded down).
std::chrono::nanoseconds next_step_estimate(std::chrono::nanoseconds estimate, std::chrono::nanoseconds step) noexcept;

// Time from `from` to `to`; zero when the clock did not advance.
std::chrono::nanoseconds elapsed_between(os::MonotonicTime from, os::MonotonicTime to) noexcept;

// Whether one more step of `estimate` after `elapsed` would reach `budget`
// (the sum saturates rather than wraps).
bool next_step_overruns(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds estimate,
                        std::chrono::nanoseconds budget) noexcept;

}  // namespace tovek::assets
