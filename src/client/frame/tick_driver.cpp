/*
 * Decides how many session ticks an idle step runs and how much time the work around them may
 * take. begin_step opens a step by feeding the elapsed time to the clock; run_due_ticks then
 * repeats admission, session tick and presentation until admission is refused or the session ends.
 * Measured costs flow back through finish_session_tick and finish_tick into the estimates that the
 * next admission reads.
 */
#include "client/frame/tick_driver.hpp"

#include <algorithm>

namespace tovek::client {

sim::Duration pacing_step_for(std::optional<sim::Duration> frame_period) noexcept {
    // A frame longer than a tick, or an unknown period, is paced by the tick instead.
    if (frame_period && *frame_period <= sim::kTick) return *frame_period;
    return sim::kTick;
}

void TickDriver::begin_step(Instant now, sim::Duration pacing_step, double rate) noexcept {
    // Must be taken before last_idle_ is overwritten below; watch reads it later as the step's
    // length.
    step_elapsed_ = span_between(last_idle_, now);
    clock_.advance(step_elapsed_, pacing_step);
    last_idle_ = now;
    step_start_ = now;
    dropped_before_ = clock_.dropped;
    step_tick_time_ = {};
    step_ticks_ = 0;
    late_window_ = sim::late_tick_window(pacing_step, rate);
    late_allowance_ = true;
}

bool TickDriver::admit(Instant now) noexcept {
    return clock_.take_tick(span_between(step_start_, now), sim::seconds_to_duration_min1(session_tick_cost_));
}

bool TickDriver::admit_within_budget(Instant now) noexcept {
    const sim::Duration budget = time_per_due_tick(now);
    // The larger estimate counts: one covers the session tick alone, the other the whole tick with
    // its presentation.
    const sim::Duration cost = std::max(sim::seconds_to_duration_min1(session_tick_cost_),
                                        sim::seconds_to_duration_min1(clock_.step_estimate));
    if (budget != sim::Duration{} && budget >= cost) return true;
    // A late step may still tick inside its window: with a window of 50 ms and 40 ms gone, a cost
    // of 8 ms fits and one of 12 ms is refused.
    if (!late_step() || sim::saturating_add(span_between(step_start_, now), cost) > late_window_) return false;
    // A tick the wall time owes is paid: the lag of a replay that catches up
    // stays what live play would leave.
    if (clock_.backlog >= sim::kTick) clock_.backlog = sim::saturating_sub(clock_.backlog, sim::kTick);
    return true;
}

sim::Duration TickDriver::time_per_due_tick(Instant now) const noexcept {
    return clock_.step_allowance(span_between(step_start_, now));
}

sim::Duration TickDriver::replay_work_budget(Instant now, const sim::CostEstimate& draw_cost) const noexcept {
    const sim::Duration tick = sim::seconds_to_duration_min1(session_tick_cost_);
    const sim::Duration after_draw = sim::saturating_sub(time_per_due_tick(now), sim::seconds_to_duration_min1(draw_cost));
    // An allowance of 10 ms with 3 ms for drawing and 2 ms for the tick leaves 5 ms.
    const sim::Duration share = sim::saturating_sub(after_draw, tick);
    if (share != sim::Duration{} || !late_step()) return share;
    // A late step falls back to its window, without reserving time for the draw: 50 ms less 30 ms
    // gone and 2 ms for the tick gives 18 ms.
    return sim::saturating_sub(sim::saturating_sub(late_window_, span_between(step_start_, now)), tick);
}

sim::Duration TickDriver::tick_work_time(Instant now, const sim::CostEstimate& draw_cost) noexcept {
    return sim::work_time(sim::saturating_sub(time_per_due_tick(now), sim::seconds_to_duration_min1(draw_cost)),
                          sim::Duration::max(), late_allowance_);
}

void TickDriver::finish_session_tick(Instant tick_start, Instant now) noexcept {
    const sim::Duration took = span_between(tick_start, now);
    session_tick_cost_.observe(took.as_seconds());
    step_tick_time_ = sim::saturating_add(step_tick_time_, took);
    step_ticks_ = core::saturating_add<std::uint32_t>(step_ticks_, 1);
}

void TickDriver::finish_tick(Instant tick_start, Instant now) noexcept {
    // Measured from the same start as the session tick, so that tick's time is included.
    const sim::Duration took = span_between(tick_start, now);
    clock_.step_estimate.observe(took.as_seconds());
    if (took > clock_.batch_budget) clock_.overruns = core::saturating_add<std::uint64_t>(clock_.overruns, 1);
}

bool TickDriver::watch(bool live) noexcept {
    if (!live) {
        // Starting afresh keeps measurements from before a pause in live play out of the next
        // verdict.
        watchdog_ = {};
        return false;
    }
    return watchdog_.accumulate_frame_times(step_elapsed_, step_ticks_, step_tick_time_, dropped_this_step(), 0, 0) ==
           sim::KeepUpMonitor::kGivenUp;
}

sim::Duration TickDriver::until_next_tick() const noexcept {
    return clock_.backlog < sim::kTick ? sim::saturating_sub(sim::kTick, clock_.backlog) : sim::Duration{};
}

float TickDriver::lag_fraction() const noexcept {
    // Whole ticks still owed are dropped, leaving the part of a tick: a backlog of 2.25 ticks
    // gives 0.25.
    const core::u128 rest = clock_.backlog.total_nanos() % sim::TICK_NANOS;
    return static_cast<float>(static_cast<double>(rest) / 1e9) / sim::kTickSeconds;
}

std::uint32_t run_due_ticks(TickDriver& driver, const os::Clock& clock, TickBody& body) {
    std::uint32_t ran = 0;
    // The first tick of each call is admitted on lag; the body chooses the mode only for those
    // after it.
    TickMode mode = TickMode::Lag;
    const auto admitted = [&] {
        const Instant at = clock.now_monotonic();
        return mode == TickMode::Lag ? driver.admit(at) : driver.admit_within_budget(at);
    };
    while (admitted()) {
        const Instant tick_start = clock.now_monotonic();
        body.session_tick(tick_start);
        driver.finish_session_tick(tick_start, clock.now_monotonic());
        ++ran;
        // The ending tick is counted in the result, but finish_tick is skipped, so a tick without
        // presentation does not lower the whole-tick estimate.
        if (body.session_ended()) break;
        body.presentation();
        driver.finish_tick(tick_start, clock.now_monotonic());
        mode = body.next_mode();
    }
    return ran;
}

}  // namespace tovek::client
