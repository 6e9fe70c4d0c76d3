/*
 * Moves a limiter towards each new input by the time elapsed since the last call, which it stores.
 */
#include "core/rise_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::core {

float smooth_rise(RiseLimiter& limiter, std::chrono::steady_clock::time_point now, float x) {
    const auto previous = limiter.last;
    limiter.last = now;
    if (!previous) {
        limiter.value = x;
        return x;
    }
    const double target = x;
    if (!std::isfinite(target) || !std::isfinite(limiter.value) || target <= limiter.value) {
        limiter.value = target;
    } else {
        const double dt = now > *previous ? std::chrono::duration<double>(now - *previous).count() : 0.0;
        // k is 2^(-4·dt) - 1, so it is zero or negative: after 0.25 s it is -0.5, and 10 rising
        // towards 20 reaches 15.
        const double k = std::expm1(-4.0 * std::log(2.0) * dt);
        limiter.value = std::min(limiter.value - (target - limiter.value) * k, target);
    }
    return std::min(static_cast<float>(limiter.value), x);
}

}  // namespace tovek::core
