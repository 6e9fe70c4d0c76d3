#pragma once
// Trades picture quality for frame time. Each whole second of frames is
// judged against the target interval: slow seconds lower the render scale
// and the effects density, and once both are at their floors the view
// distance; five fast seconds in a row give some back. When even the floors
// do not keep the frame rate of a live session, the verdict turns to 2 and
// the frame ends the session. A replay has no match to keep up with: its
// slow seconds still trade quality for time, but it plays slower (and says
// how far behind it is) instead of being ended.

#include <cstdint>
#include <optional>

#include "client/instant.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

inline constexpr const char* kCannotMaintainFrameRateText = "this device cannot maintain the selected frame rate";

// Whose frames the controller watches: only a live session's count towards
// the verdict.
enum class FrameSource : std::uint8_t { Live, Replay };

// Glides the view distance towards a lowered value by 20 % per second.
struct ViewDistanceLimiter {
    bool initialised = false;
    std::optional<Instant> time;
    double smoothed = 0.0;  // cells
    float last_requested = 0.0f;
    float lower = 0.0f;
    float value = 0.0f;

    void advance(Instant now) noexcept;
};

struct FrameTimeController {
    float quality = 1.0f;  // render scale, [0.5, 1]
    float density = 1.0f;  // effects density, [0, 1]
    sim::Duration elapsed_sum;
    sim::Duration cost_sum;
    std::uint32_t presented_count = 0;
    sim::Duration fast_time;
    std::optional<Instant> previous_frame;
    std::optional<sim::Duration> target;
    bool measuring = false;
    bool exhausted = false;
    sim::KeepUpMonitor rate_check;
    ViewDistanceLimiter limiter;

    // Starts a new measurement; quality, density and distances stay.
    void reset_measurements() noexcept;
    // A new view to prepare (another session, another life, another
    // player watched), which is shown only once the chunks within
    // `readiness_radius` cover it: a view distance held down to or below
    // that radius rises just past it, since frames of a view not yet shown
    // never give distance back and that view would never be shown; a limit
    // learned above it stays, so the device does not spend seconds of slow
    // frames learning it again. Quality and density stay as they are.
    void raise_view_distance_past(float readiness_radius) noexcept;
    // Once per frame after submission. Answers 0 fine, 1 degraded, 2 cannot
    // keep up (kCannotMaintainFrameRateText); always 0 for a replay's frames.
    std::uint8_t observe_frame(Instant now, sim::Duration cost, sim::Duration target, bool counts, bool presented,
                               FrameSource source) noexcept;
    // The view distance to draw with: the request, or less while the
    // controller holds it down; never below reach + near.
    float clamp_view_distance(Instant now, float requested, float reach, float near) noexcept;

private:
    bool at_floor() const noexcept;
};

// Budget helpers over cost estimates; every subtraction stops at zero.
// min(cap, until - the estimate); until itself without an estimate.
sim::Duration offer_within(const sim::CostEstimate& estimate, sim::Duration cap, sim::Duration until) noexcept;
// min(target, one tick) - the estimate - the tick cost.
sim::Duration preparation_time(const sim::CostEstimate& estimate, sim::Duration target,
                               sim::Duration tick_cost) noexcept;
// The least of: until tick - draw estimate, the preparation time, the
// smoothed work budget, and until frame - draw estimate.
sim::Duration idle_work_offer(const sim::CostEstimate& draw_cost, double work_budget_smoothed_seconds,
                              sim::Duration target, sim::Duration tick_cost, sim::Duration until_tick,
                              sim::Duration until_frame) noexcept;

}  // namespace tovek::client
