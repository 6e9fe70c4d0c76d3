#pragma once
// A value that may drop at once but grows back smoothly: the renderer's
// visible distance and the presentation's distances follow it, so that a
// frame that sees less for a moment does not make the view pop back.

#include <chrono>
#include <optional>

namespace tovek::core {

// Drops are followed at once; rises close half the remaining gap every
// quarter second. A fresh limiter takes its first value as it is.
struct RiseLimiter {
    double value = 0.0;
    std::optional<std::chrono::steady_clock::time_point> last;
    void reset() noexcept { *this = RiseLimiter{}; }
};
float smooth_rise(RiseLimiter& limiter, std::chrono::steady_clock::time_point now, float x);

}  // namespace tovek::core
