/*
 * Measures frames in windows of at least a second and adjusts quality, density and view distance
 * to hold the target interval. observe_frame sets the limiter's goal, and clamp_view_distance
 * supplies its bounds and glides the drawn distance towards it. Cuts go from quality and density
 * to distance, and recovery runs the other way. The offer functions at the end keep no state and
 * only cap optional work by the time left.
 */
#include "client/frame/frame_time_controller.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::client {
namespace {

constexpr sim::Duration kOneSecond{1, 0};
constexpr sim::Duration kFiveSeconds{5, 0};

}  // namespace

void ViewDistanceLimiter::advance(Instant now) noexcept {
    const std::optional<Instant> prev = time;
    // Stored before the early return, so time spent at rest is not counted when a later glide
    // begins.
    time = now;
    if (!prev || smoothed == static_cast<double>(value)) return;
    const sim::Duration dt = span_between(*prev, now);
    if (dt == sim::Duration{}) return;
    const double s = dt.as_seconds();
    // Raising to the elapsed seconds makes the glide independent of the frame rate: from 100 cells
    // towards 50, half a second gives about 89, in one step or many. The max and min stop it at
    // the goal.
    const double next = smoothed > value ? std::max(smoothed * std::pow(0.8, s), static_cast<double>(value))
                                         : std::min(smoothed * std::pow(1.2, s), static_cast<double>(value));
    if (!std::isnan(next)) smoothed = next;
}

void FrameTimeController::reset_measurements() noexcept {
    previous_frame.reset();
    elapsed_sum = {};
    cost_sum = {};
    presented_count = 0;
    fast_time = {};
    target.reset();
    rate_check = {};
    measuring = false;
    exhausted = false;
    // Without this, the first glide step after a break would cover the whole break.
    if (limiter.initialised) limiter.time.reset();
}

void FrameTimeController::raise_view_distance_past(float readiness_radius) noexcept {
    if (!limiter.initialised) return;
    const float past = std::nextafter(readiness_radius, INFINITY);
    limiter.value = std::max(limiter.value, past);
    // The smoothed distance is raised too, as it is what gets drawn; gliding up to the radius
    // would delay the view.
    limiter.smoothed = std::max(limiter.smoothed, static_cast<double>(past));
}

bool FrameTimeController::at_floor() const noexcept {
    // Compares the smoothed distance, not its goal, so the floor counts as reached only when the
    // glide has arrived.
    return quality <= 0.5f && density == 0.0f && (!limiter.initialised || limiter.lower >= limiter.smoothed);
}

std::uint8_t FrameTimeController::observe_frame(Instant now, sim::Duration cost, sim::Duration target_interval,
                                                bool counts, bool presented, FrameSource source) noexcept {
    if (!counts) {
        reset_measurements();
        return 0;
    }
    const sim::Duration t = std::max(target_interval, sim::Duration{0, 1});
    if (target != t) {
        reset_measurements();
        // reset_measurements clears the target, so it is set again after the call.
        target = t;
    }
    const bool floor = at_floor();
    const std::optional<Instant> prev = previous_frame;
    previous_frame = now;
    if (!prev) {
        exhausted = floor;
        return 0;
    }
    // Stays true only if the window began at the floor and every frame since has found it there.
    exhausted = exhausted && floor;
    const sim::Duration dt = span_between(*prev, now);
    const double t_seconds = t.as_seconds();

    // A pause (a loading screen, a dragged window) restarts the window
    // instead of counting as one slow second, unless a restarted window is
    // still open.
    if (dt > kOneSecond && cost <= sim::Duration::from_seconds(1.12 * t_seconds) && !measuring) {
        reset_measurements();
        target = t;
        previous_frame = now;
        // Keeps a second long gap from restarting the window again, so a run of them is judged as
        // slow. A fast window or a reset clears it.
        measuring = true;
        exhausted = floor;
        return 0;
    }
    elapsed_sum = sim::saturating_add(elapsed_sum, dt);
    cost_sum = sim::saturating_add(cost_sum, cost);
    if (presented) ++presented_count;
    if (elapsed_sum < kOneSecond) return rate_check.state;

    // A window without a presented frame counts as infinitely slow. Otherwise 50 frames in one
    // second give 20 ms, which is slow for a 16.7 ms target because the limit is 18.7 ms.
    const double mean = presented_count == 0 ? INFINITY
                                             : std::max(cost_sum, elapsed_sum).as_seconds() / presented_count;
    const bool slow = mean > 1.12 * t_seconds;
    std::uint8_t verdict = 0;
    if (exhausted && source == FrameSource::Live) {
        verdict = rate_check.accumulate_frame_times(elapsed_sum, 0, {}, {}, slow ? 0 : 1, slow ? 1 : 0);
    } else {
        rate_check = {};
    }

    if (slow) {
        // For a 20 ms mean against 16.7 ms, q is about 0.91: quality goes from 1 to 0.91 and
        // density to 0.83. The clamp limits one window's cut to between 2 and 20 percent.
        const float q = static_cast<float>(std::clamp(std::sqrt(t_seconds / mean), 0.8, 0.98));
        if (quality <= 0.5f && density == 0.0f) {
            if (limiter.initialised) {
                // Glides up to now towards the old goal before the goal moves.
                limiter.advance(now);
                limiter.value = std::max(limiter.value * q, limiter.lower);
            }
        } else {
            quality = std::max(quality * q, 0.5f);
            // Multiplying alone would not bring density to exactly 0, which the floor tests
            // compare against, so it is set to 0 when quality reaches 0.5.
            density = quality > 0.5f ? density * (q * q) : 0.0f;
        }
        fast_time = {};
    } else if (mean <= 1.04 * t_seconds) {
        measuring = false;
        fast_time = sim::saturating_add(fast_time, elapsed_sum);
        if (fast_time >= kFiveSeconds) {
            if (limiter.initialised && limiter.last_requested > limiter.value) {
                limiter.advance(now);
                limiter.value = std::min(limiter.value * 1.04f, limiter.last_requested);
            } else {
                quality = std::min(quality * 1.04f, 1.0f);
                density = std::min(density + 0.125f, 1.0f);
            }
            fast_time = {};
        }
    } else {
        // Between 1.04 and 1.12 times the target nothing changes, which keeps the settings from
        // swinging back and forth, but the run of fast seconds is broken.
        fast_time = {};
    }
    elapsed_sum = {};
    cost_sum = {};
    presented_count = 0;
    exhausted = at_floor();
    return verdict;
}

float FrameTimeController::clamp_view_distance(Instant now, float requested, float reach, float near) noexcept {
    const float lower = std::max(reach + near, std::nextafter(near, INFINITY));
    // Keeps the lower bound from exceeding the request, since std::clamp needs its bounds in
    // order.
    const float lo = std::min(lower, requested);
    if (!limiter.initialised) {
        limiter.initialised = true;
        limiter.smoothed = requested;
        limiter.value = requested;
    } else if (limiter.value == limiter.last_requested && limiter.smoothed == limiter.last_requested) {
        // With no limit in force, a changed request applies at once instead of gliding.
        limiter.smoothed = requested;
        limiter.value = requested;
    }
    limiter.last_requested = requested;
    limiter.lower = lo;
    limiter.value = std::clamp(limiter.value, lo, requested);
    limiter.smoothed = std::clamp(limiter.smoothed, static_cast<double>(lo), static_cast<double>(requested));
    limiter.advance(now);
    return static_cast<float>(limiter.smoothed);
}

sim::Duration offer_within(const sim::CostEstimate& estimate, sim::Duration cap, sim::Duration until) noexcept {
    return std::min(cap, sim::saturating_sub(until, sim::seconds_to_duration_min1(estimate)));
}

sim::Duration preparation_time(const sim::CostEstimate& estimate, sim::Duration target,
                               sim::Duration tick_cost) noexcept {
    // A target longer than a tick earns no extra: 33.3 ms counts as 16.7 ms, and a 6 ms estimate
    // with a 2 ms tick cost leaves 8.7 ms.
    const sim::Duration base = std::min(target, sim::kTick);
    return sim::saturating_sub(sim::saturating_sub(base, sim::seconds_to_duration_min1(estimate)), tick_cost);
}

sim::Duration idle_work_offer(const sim::CostEstimate& draw_cost, double work_budget_smoothed_seconds,
                              sim::Duration target, sim::Duration tick_cost, sim::Duration until_tick,
                              sim::Duration until_frame) noexcept {
    // Each result becomes the cap of the next step. With a 4 ms draw estimate, 10.7 ms of
    // preparation, 12 ms to the tick, a 6 ms smoothed budget and 9 ms to the frame, the offer goes
    // 8, 6, then 5 ms.
    sim::Duration offer = offer_within(draw_cost, preparation_time(draw_cost, target, tick_cost), until_tick);
    offer = std::min(offer, sim::Duration::from_seconds(work_budget_smoothed_seconds));
    return offer_within(draw_cost, offer, until_frame);
}

}  // namespace tovek::client
