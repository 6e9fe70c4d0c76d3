#pragma once
// The fixed 1/60 s step of the simulation and the small timing records that
// let the interactive thread decide, frame by frame, how many steps to run,
// where the frame lies between two steps, how much optional work fits, and
// whether the machine keeps up with the match. Nothing here reads a clock:
// callers measure with a monotonic clock and pass durations in.

#include <cstdint>
#include <string>

#include "sim/duration.hpp"

namespace tovek::sim {

inline constexpr std::uint64_t TICK_NANOS = 16'666'667;
inline constexpr Duration kTick = Duration::from_nanos(TICK_NANOS);
// The step in seconds as every per-tick rate of the simulation uses it.
inline constexpr float kTickSeconds = 0.016666668f;

// The text that ends a match when the keep-up monitor gives up.
inline constexpr const char* kCannotKeepUpText = "this device cannot keep up with the match";

// A running estimate of how long one piece of work takes: rises fast,
// falls slowly.
struct CostEstimate {
    bool present = false;
    double mean = 0.0;       // seconds
    double deviation = 0.0;  // seconds

    // A non-negative finite sample in seconds.
    void observe(double sample) noexcept;
};

// Zero when absent; otherwise mean + deviation, at least 1 ns.
Duration seconds_to_duration_min1(const CostEstimate& estimate) noexcept;

struct FixedStepClock {
    CostEstimate step_estimate;
    Duration backlog;
    Duration batch_budget;
    std::uint64_t catchup_steps = 0;
    std::uint64_t budget_yields = 0;
    std::uint64_t overruns = 0;
    Duration dropped;
    Duration max_backlog;
    std::uint64_t batch_steps = 0;
    CostEstimate tick_estimate;

    // A new frame: the elapsed time joins the backlog.
    void advance(Duration elapsed, Duration budget) noexcept;
    // Whether to run one more step now; the first due step of a frame
    // always runs, later ones only within the budget.
    bool take_tick(Duration elapsed_in_batch, Duration next_cost) noexcept;
    // The time optional work beside the current step may take.
    Duration step_allowance(Duration elapsed_in_batch) const noexcept;
    // Where the view lies between the two latest steps, in [0, 1].
    float tick_fraction(Duration since_last_update) const noexcept;
};

// Budgeted work on a late frame. Every time budget of a frame or an idle
// step is measured against the next tick: the time left before it, less the
// frame's drawing, shared among the ticks due. On a device that draws for
// longer than a tick that time is gone before any work starts, on every
// frame, and a budget of zero starves every job for ever: the view never
// fills, the rain never falls, a replay that fell behind never catches up.
// So work that finds its window gone (the frame is late) is measured from
// the start of its own frame or idle step instead, once per frame or step:
// optional work (the frame's preparation with its particles, the weather
// after the ticks) gets kLateWork; the ticks a replay runs to catch up with
// its clock get what live catch-up gets, the pacing step, times the
// replay's rate. A late frame takes at most that much beyond its budget.
inline constexpr Duration kLateWork = Duration::from_nanos(2'000'000);

// The time a job may take: the window left (the time to the tick less the
// frame's drawing) within `cap`. When the window is gone and the frame or
// step has not yet spent its late allowance (which this takes): kLateWork
// within `cap`, or the whole kLateWork when `cap` is zero (no room left in
// the frame's own interval).
Duration work_time(Duration left, Duration cap, bool& late_allowance) noexcept;
// The most the catch-up ticks of a late step may spend, from its start.
Duration late_tick_window(Duration pacing_step, double rate) noexcept;

// The diagnostics line of the tick driver.
std::string simulation_stats_line(const FixedStepClock& clock);

struct KeepUpMonitor {
    static constexpr std::uint8_t kKeepingUp = 0;
    static constexpr std::uint8_t kBehind = 1;
    static constexpr std::uint8_t kGivenUp = 2;
    static constexpr std::uint8_t kReasonOverload = 0;
    static constexpr std::uint8_t kReasonUnmet = 1;
    static constexpr std::uint8_t kReasonNone = 2;

    Duration period_elapsed;
    Duration period_step_time;
    Duration period_dropped;
    std::uint64_t bad_for = 0;       // whole seconds
    std::uint64_t good_for = 0;      // whole seconds
    std::uint64_t overload_for = 0;  // whole seconds
    std::uint64_t unmet_for = 0;     // whole seconds
    std::uint32_t period_fast = 0;
    std::uint32_t period_slow = 0;
    std::uint32_t period_steps = 0;
    std::uint8_t state = kKeepingUp;
    std::uint8_t reason = kReasonNone;

    // Feeds one frame; evaluates once per second of frame time. Returns the
    // state; 2 is final.
    std::uint8_t accumulate_frame_times(Duration frame, std::uint32_t steps, Duration step_time, Duration dropped,
                                        std::uint32_t fast, std::uint32_t slow) noexcept;
};

// Time offered to one kind of optional work but not yet enough for a unit.
struct BudgetCarry {
    Duration carried;
};

// How many units of a work whose unit costs `cost` to run within `budget`;
// work that never fits one frame still runs once enough frames offered it
// their time.
std::uint64_t units_within_budget(BudgetCarry& carry, Duration cost, Duration budget, std::uint64_t max) noexcept;

}  // namespace tovek::sim
