#pragma once
// Budgets built on a running cost estimate. A work budget lets an occasional
// expensive job run once an eighth of the time offered to its owner, summed
// over frames, has paid for it. The scaled budget turns the time offered to
// per-item work (particles) into a count of items and a spawn credit.
// Duration sums saturate; nothing here allocates.

#include <cstdint>

#include "sim/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::sim {

struct WorkBudget {
    std::uint64_t enabled = 0;  // nonzero while the budget is in use
    CostEstimate cost;          // of the job
    Duration credit;            // offered time collected so far
    bool ready = false;         // paid for; the owner clears it when it runs the job
};

// Once per frame: `elapsed` is the time the owner already spent, `offered`
// the time it was given.
void charge_work_budget(WorkBudget& budget, Duration elapsed, Duration offered) noexcept;

struct ScaledWorkBudget {
    CostEstimate item_cost;   // one item's share of the per-frame work
    CostEstimate spawn_cost;  // creating one item
    Duration credit;
    Duration remaining;       // time left for spawning in this frame
    double load_ratio = 0.0;  // smoothed offered time per 1/60 s of frame interval
    std::uint64_t allowed = 0;  // items the offered time pays for
    bool credit_ready = false;  // one spawn paid for by collected credit
};

// Once per frame, before that frame's item work. An interval below 2 ns
// counts as 1 ns.
void charge_scaled_work_budget(ScaledWorkBudget& budget, Duration offered, Duration interval, float scale) noexcept;

}  // namespace tovek::sim
