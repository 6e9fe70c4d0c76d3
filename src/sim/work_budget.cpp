/*
 * Turns the time offered each frame into permission to work. One function saves an eighth of it
 * towards a single costly job; the other smooths it into an item allowance and saves towards one
 * spawn.
 */
#include "sim/work_budget.hpp"

#include <algorithm>

namespace tovek::sim {

// Offered 8 ms a frame against a need of 2.5 ms, the credit runs 1, 2, 3 ms and the third call
// sets ready; the surplus is dropped. Once ready, calls change nothing until the owner clears the
// flag.
void charge_work_budget(WorkBudget& budget, Duration elapsed, Duration offered) noexcept {
    if (budget.enabled == 0 || budget.ready) return;
    const Duration share = Duration::from_nanos(offered.total_nanos() / 8);
    if (share == Duration{}) {
        budget.ready = false;
        return;
    }
    const Duration need = std::max(elapsed, seconds_to_duration_min1(budget.cost));
    if (need == Duration{} || share >= need) {
        budget.credit = {};
        budget.ready = true;
        return;
    }
    budget.credit = saturating_add(budget.credit, share);
    budget.ready = budget.credit >= need;
    if (budget.ready) budget.credit = {};
}

void charge_scaled_work_budget(ScaledWorkBudget& b, Duration offered, Duration interval, float scale) noexcept {
    const Duration spawn = seconds_to_duration_min1(b.spawn_cost);
    if (offered != Duration{}) {
        if (spawn == Duration{} || offered >= spawn) {
            b.credit = {};
            b.credit_ready = false;
        } else {
            b.credit = saturating_add(b.credit, offered);
            b.credit_ready = b.credit >= spawn;
            if (b.credit_ready) b.credit = {};
        }
        // Unlimited time is answered before the smoothing, so load_ratio keeps its earlier value.
        if (offered == Duration::max()) {
            b.allowed = scale > 0.0f ? ~std::uint64_t{0} : 0;
            b.remaining = offered;
            return;
        }
    } else {
        // With nothing offered, readiness lapses but the credit collected so far stays.
        b.credit_ready = false;
    }
    const double interval_seconds = interval.total_nanos() < 2 ? 1e-9 : interval.as_seconds();
    const double sample = offered.as_seconds() * 0.016666667 / interval_seconds;
    // Each call moves an eighth of the way: a steady 4 ms per 1/60 s takes the ratio from 0 to
    // 0.0005, then on towards 0.004.
    b.load_ratio += (sample - b.load_ratio) * 0.125;
    if (b.item_cost.present) {
        const double item = seconds_to_duration_min1(b.item_cost).as_seconds();
        b.allowed = core::saturating_cast<std::uint64_t>(b.load_ratio * static_cast<double>(scale) / item);
    } else {
        b.allowed = (scale > 0.0f && b.load_ratio > 0.0) ? 1 : 0;
    }
    b.remaining = offered;
}

}  // namespace tovek::sim
