/*
 * Turns measured frame time into whole simulation ticks and judges whether the machine keeps pace.
 * A batch starts with advance, which adds to the backlog and zeroes batch_steps; each true answer
 * from take_tick then removes one tick from that backlog. step_allowance and tick_fraction read
 * the same backlog without changing it. KeepUpMonitor and BudgetCarry accumulate across calls, so
 * their objects must persist from frame to frame.
 */
#include "sim/clock.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"

namespace tovek::sim {
namespace {

constexpr core::u128 kTickNanos = TICK_NANOS;
constexpr Duration kOneSecond{1, 0};

std::uint64_t add_one_checked(std::uint64_t v) noexcept {
    const auto r = core::checked_add<std::uint64_t>(v, 1);
    TOVEK_ASSERT(r.has_value(), "tick counter overflow");
    return *r;
}

}  // namespace

void CostEstimate::observe(double sample) noexcept {
    if (!present) {
        mean = sample;
        present = true;
        return;
    }
    // The difference is against the old mean, so it must be taken before the mean moves. From mean
    // 4 ms and deviation 0, a sample of 8 ms gives deviation 1 ms and mean 6 ms; a following 2 ms
    // gives deviation 1.75 ms but lowers the mean only to 5.5 ms.
    const double diff = sample - mean;
    deviation = deviation + (std::fabs(diff) - deviation) * 0.25;
    mean = diff > 0.0 ? mean + diff * 0.5 : mean + diff * 0.125;
}

Duration seconds_to_duration_min1(const CostEstimate& estimate) noexcept {
    if (!estimate.present) return {};
    const Duration d = Duration::from_seconds(estimate.mean + estimate.deviation);
    // Zero is kept for an absent estimate, because units_within_budget handles a zero cost as a
    // special case.
    return d.total_nanos() <= 1 ? Duration{0, 1} : d;
}

void FixedStepClock::advance(Duration elapsed, Duration budget) noexcept {
    backlog = saturating_add(backlog, elapsed);
    max_backlog = std::max(max_backlog, backlog);
    batch_budget = budget;
    batch_steps = 0;
}

bool FixedStepClock::take_tick(Duration elapsed_in_batch, Duration next_cost) noexcept {
    if (backlog < kTick) return false;
    // With batch_steps at 0 the budget is not consulted, so a slow machine still progresses by one
    // tick per batch. A step that would exactly fill the budget still runs.
    if (batch_steps > 0 && saturating_add(elapsed_in_batch, next_cost) > batch_budget) {
        const core::u128 total = backlog.total_nanos();
        const core::u128 rest = total % kTickNanos;
        // Only whole ticks are discarded; the remainder stays so that tick_fraction keeps its
        // phase. A backlog of 40,000,000 ns drops 33,333,334 ns and keeps 6,666,666 ns, which
        // makes further calls in this batch answer false.
        dropped = saturating_add(dropped, Duration::from_nanos(total - rest));
        budget_yields = add_one_checked(budget_yields);
        backlog = Duration::from_nanos(rest);
        return false;
    }
    backlog = saturating_sub(backlog, kTick);
    if (batch_steps > 0) catchup_steps = add_one_checked(catchup_steps);
    batch_steps = add_one_checked(batch_steps);
    return true;
}

Duration FixedStepClock::step_allowance(Duration elapsed_in_batch) const noexcept {
    const core::u128 total = backlog.total_nanos();
    const core::u128 q = total / kTickNanos;
    // The room up to the next tick boundary is shared among the q ticks still due and the current
    // step. With 40 ms of backlog, q is 2 and 10,000,001 ns remain; if the budget is larger and
    // nothing has elapsed, each share is about 3.33 ms.
    const Duration until_next = Duration::from_nanos(kTickNanos - total % kTickNanos);
    const Duration cap = std::min(until_next, batch_budget);
    const Duration remaining = saturating_sub(cap, elapsed_in_batch);
    return Duration::from_seconds(remaining.as_seconds() / core::u128_to_double(q + 1));
}

Duration work_time(Duration left, Duration cap, bool& late_allowance) noexcept {
    if (left != Duration{}) return std::min(left, cap);
    if (!late_allowance) return {};
    late_allowance = false;
    // A frame that still has room in its own interval (a display faster
    // than the tick, the tick falling inside the frame's drawing) is on
    // time: the allowance stays within that room, or it would make the
    // frame miss its own interval. Only where no room is left at all does
    // the whole allowance apply: there, nothing else would ever move work
    // on.
    return cap == Duration{} ? kLateWork : std::min(kLateWork, cap);
}

Duration late_tick_window(Duration pacing_step, double rate) noexcept {
    // A rate below 1 or a non-finite one counts as 1, so slow playback does not shrink the window.
    const double r = std::isfinite(rate) ? std::max(rate, 1.0) : 1.0;
    return Duration::from_seconds(pacing_step.as_seconds() * r);
}

float FixedStepClock::tick_fraction(Duration since_last_update) const noexcept {
    const Duration t = saturating_add(backlog, since_last_update);
    const float fraction = (static_cast<float>(t.nanos) / 1e9f + static_cast<float>(t.seconds)) / kTickSeconds;
    return std::min(fraction, 1.0f);
}

std::string simulation_stats_line(const FixedStepClock& c) {
    const auto ms = [](Duration d) { return core::u128_to_string(d.total_nanos() / 1'000'000); };
    const Duration step = seconds_to_duration_min1(c.step_estimate);
    return "simulation_stats catchup_steps=" + std::to_string(c.catchup_steps) +
           " budget_yields=" + std::to_string(c.budget_yields) + " overruns=" + std::to_string(c.overruns) +
           " dropped_ms=" + ms(c.dropped) + " max_backlog_ms=" + ms(c.max_backlog) +
           " step_us=" + core::u128_to_string(step.total_nanos() / 1'000);
}

std::uint8_t KeepUpMonitor::accumulate_frame_times(Duration frame, std::uint32_t steps, Duration step_time,
                                                   Duration dropped, std::uint32_t fast,
                                                   std::uint32_t slow) noexcept {
    if (state == kGivenUp) return state;
    period_elapsed = saturating_add(period_elapsed, frame);
    period_step_time = saturating_add(period_step_time, step_time);
    period_dropped = saturating_add(period_dropped, dropped);
    period_steps = core::saturating_add(period_steps, steps);
    period_fast = core::saturating_add(period_fast, fast);
    period_slow = core::saturating_add(period_slow, slow);
    // Counters gather until a full second of frame time is in. One frame of three seconds still
    // closes just one period, so the "for" counters count evaluations.
    if (period_elapsed < kOneSecond) return state;

    // The mean step against one tick, compared exactly: a whole-nanosecond
    // quotient would call a mean of a tick and a fraction of a nanosecond
    // fast.
    const bool average_slow = period_steps > 0 && period_step_time.total_nanos() > kTickNanos * core::u128{period_steps};
    const bool dropped_slow = period_dropped > kTick;
    const bool bad = period_slow > 0 || dropped_slow || average_slow;
    if (bad) {
        // Read before the increment: the state changes only on the second bad period in a row, and
        // likewise for good ones, so a single odd second does not flip it.
        const bool was_bad = bad_for != 0;
        bad_for = add_one_checked(bad_for);
        good_for = 0;
        if (was_bad) state = kBehind;
    } else {
        const bool was_good = good_for != 0;
        good_for = add_one_checked(good_for);
        bad_for = 0;
        if (was_good) state = kKeepingUp;
    }
    // Overload needs both signs in the same period; either one alone resets the run to 0.
    overload_for = (dropped_slow && average_slow) ? add_one_checked(overload_for) : 0;
    const bool unmet = period_slow > 0 && period_fast == 0;
    unmet_for = unmet ? core::saturating_add<std::uint64_t>(unmet_for, 1) : 0;
    // Both limits are reached on the tenth consecutive period. Overload is tested first and so
    // supplies the reason when both arrive together.
    if (overload_for > 9) {
        state = kGivenUp;
        reason = kReasonOverload;
    } else if (unmet && unmet_for >= 10) {
        state = kGivenUp;
        reason = kReasonUnmet;
    }
    period_elapsed = {};
    period_step_time = {};
    period_dropped = {};
    period_fast = 0;
    period_slow = 0;
    period_steps = 0;
    return state;
}

std::uint64_t units_within_budget(BudgetCarry& carry, Duration cost, Duration budget, std::uint64_t max) noexcept {
    if (max == 0) {
        carry.carried = {};
        return 0;
    }
    // Unlike max == 0, an empty budget leaves the carried time in place for the next offer.
    if (budget == Duration{}) return 0;
    if (cost == Duration{}) {
        carry.carried = {};
        return budget == Duration::max() ? max : 1;
    }
    const core::u128 n = budget.total_nanos() / cost.total_nanos();
    if (budget >= cost) {
        carry.carried = {};
        return n > max ? max : static_cast<std::uint64_t>(n);
    }
    // With cost 5 ms and 2 ms offered per call, the carry goes 2, 4, 6 and the third call returns
    // 1. The surplus 1 ms is discarded with the carry.
    carry.carried = saturating_add(carry.carried, budget);
    if (carry.carried >= cost) {
        carry.carried = {};
        return 1;
    }
    return 0;
}

}  // namespace tovek::sim
