#pragma once
// The frame's time model. Before any world work a frame works out how much
// optional preparation (meshing, water, overview, weather, disposal, files)
// fits without delaying the next tick or the next frame; after submission it
// measures what its own non-optional work cost, so the next offer is right,
// and feeds the frame-rate check. All durations saturate at zero; only the
// smoothing, the estimator and the rate-check scaling use float seconds.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "world/position.hpp"

namespace tovek::client {

// What the derivation reads at the frame start.
struct FrameBudgetInputs {
    std::optional<sim::Duration> target;  // the pacer's target interval, if any
    sim::CostEstimate draw_cost;          // the frame's non-optional work
    sim::CostEstimate session_tick_cost;  // the idle step's session tick
    sim::Duration lag;                    // the tick clock's leftover lag
    sim::Duration since_idle;             // frame start - the last idle step
    float controller_density = 1.0f;      // the frame-time controller's density
};

struct FrameBudget {
    sim::Duration target;       // T: the interval frames are measured against
    sim::Duration tick_cost;    // C
    sim::Duration preparation;  // P
    sim::Duration cap;          // K: the smoothed preparation time
    sim::Duration until_tick;   // U
    sim::Duration available;    // A
    sim::Duration offered;      // W = min(A, K), or the late allowance when A is 0: what world preparation spends
    float density = 1.0f;       // effects density in [0, 1]
    sim::Duration interval;     // Fi: the frame interval the effects step with
};

// Derives the frame's budget; `work_budget_smoothed` (seconds) falls to the
// new preparation time at once and rises towards it by an eighth.
FrameBudget derive_frame_budget(const FrameBudgetInputs& in, double& work_budget_smoothed) noexcept;

// The particle effects' offer out of `remaining`, the frame's work time
// after the first camera placement: an equal share beside the `slots` work
// slots once the view is prepared, all of it before. The work time comes
// from a window of one tick less the drawing, while the frame-time
// controller raises the render scale as long as frames fit their own
// interval: below 60 frames a second the drawing then fills that window and
// leaves the particles (stepped per tick, several ticks a frame) nothing,
// on a device whose frames have time to spare. So where the interval is
// longer than a tick, the effects keep the share that window gives them
// without the drawing, as far as the interval has room for it beside the
// drawing, the ticks each frame carries and the frame's other work.
sim::Duration effects_offer(const FrameBudget& budget, const sim::CostEstimate& draw_cost, sim::Duration remaining,
                            std::uint32_t slots, bool view_prepared) noexcept;

// The time left before the next tick falls due: one tick less the tick
// clock's leftover lag (nothing once the lag is a tick), less the time since
// the idle step ran (nothing once that reaches a whole second).
sim::Duration time_until_tick(sim::Duration lag, sim::Duration since_idle) noexcept;

// What replay file work may take after a presented frame while a session
// plays: the larger of what the cap K leaves after the frame's own time (its
// wall time so far less the renderer's wait) and what the next tick leaves
// after the draw-cost estimate. A save started during play thus moves on in
// the slack of a short frame as well as in the time a cheap frame leaves
// before the tick.
sim::Duration replay_work_allowance(sim::Duration cap, sim::Duration frame_time, sim::Duration until_tick,
                                    const sim::CostEstimate& draw_cost) noexcept;

// What a frame that the renderer accepted measured.
struct FrameCosts {
    sim::Duration wall;      // Wt: now - frame start
    sim::Duration wait;      // the renderer's surface wait
    sim::Duration optional;  // O: budgeted work of the frame and the renderer
};

// The draw-cost sample x: Wt - wait - O in seconds (saturating).
double measured_draw_cost(const FrameCosts& costs) noexcept;
// Fc: the draw cost plus the session ticks one target interval carries.
sim::Duration rate_check_cost(const FrameCosts& costs, sim::Duration target, sim::Duration tick_cost) noexcept;

// Whether a frame counts towards the frame-rate check.
struct FrameCountConditions {
    bool follows_subject = false;
    bool view_prepared = false;
    bool first_view_frame_presented = false;
    bool link_stalled = false;
    bool game_screen = false;
    bool help_shown = false;  // first-run hint or context help
    bool focused = false;
    bool occluded = false;
    bool has_area = false;
};
bool frame_counts(const FrameCountConditions& c) noexcept;

// The frame trace, or nothing for an unremarkable frame (presented, wall
// time within T, gap to the previous presented frame within 1.25 T).
struct FrameTrace {
    sim::Duration wall;
    sim::Duration preparation;  // frame start to the start of submission
    sim::Duration draw;         // start of submission to now
    sim::Duration optional;
    sim::Duration wait;
    sim::Duration gap;  // previous presented frame to this frame's start; 0 without one
    bool presented = false;
    sim::Duration target;
    float quality = 1.0f;
};
std::optional<std::string> frame_trace_line(const FrameTrace& t);

// What a frame knew while the first view of its subject was still being
// prepared, printed every 60th frame to show why the world takes long.
struct InitialSceneTrace {
    std::string readiness;  // the renderer's readiness summary
    world::Position eye;
    bool overview = false;
    sim::Duration cap;          // K
    sim::Duration lag;          // the tick clock's leftover lag
    sim::Duration since_idle;   // frame start - the last idle step
    sim::Duration draw_cost;    // the draw-cost estimate
    sim::Duration tick_cost;    // the session tick's
    sim::Duration offered;      // W
    sim::Duration water_offer;  // what water optics and meshing were offered
    sim::Duration meshing_offer;
    sim::Duration remaining;    // B after the camera's second placement
};
// Durations in nanoseconds, the remaining work time in microseconds; the
// time to the tick is one tick less the lag, 0 once the lag is a tick.
std::string initial_scene_line(const InitialSceneTrace& t);

// "initial_turn_stats offered_ns=… spent_ns=… tick_until_ns=… draw_until_ns=…":
// the spare time an idle step offered content installation, what it spent,
// and the time left before the next tick and before the pacer's deadline.
std::string initial_turn_line(sim::Duration offered, sim::Duration spent, sim::Duration tick_until,
                              sim::Duration draw_until);

}  // namespace tovek::client
