/*
 * Splits a frame's time between drawing, session ticks and optional work. derive_frame_budget
 * works from cost estimates before the frame does any work, and effects_offer later takes its
 * share using the resulting FrameBudget. Once the frame is submitted, its FrameCosts yield the
 * next draw-cost sample and the cost for the frame-rate check, both through draw_part. The
 * smoothed work budget is the one value carried from frame to frame here, and the caller owns it.
 * The remaining functions format trace text.
 */
#include "client/frame/frame_budget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/frame/frame_time_controller.hpp"
#include "core/numeric.hpp"

namespace tovek::client {

FrameBudget derive_frame_budget(const FrameBudgetInputs& in, double& work_budget_smoothed) noexcept {
    FrameBudget b;
    b.target = in.target.value_or(sim::kTick);
    b.tick_cost = sim::seconds_to_duration_min1(in.session_tick_cost);
    // Without a draw-cost sample nothing is held back for drawing: the
    // preparation time is a whole tick until the first frame is measured.
    b.preparation = preparation_time(in.draw_cost, b.target, b.tick_cost);

    // Falling at once protects the very next frame, while the slow rise keeps one cheap frame from
    // opening the budget wide. From 4 ms, a preparation time of 2 ms gives 2 ms, but one of 12 ms
    // gives only 5 ms. A budget starting at 0 therefore takes several frames to build up.
    const double p = b.preparation.as_seconds();
    if (p < work_budget_smoothed) {
        work_budget_smoothed = p;
    } else {
        work_budget_smoothed += (p - work_budget_smoothed) * 0.125;
    }
    b.cap = sim::Duration::from_seconds(work_budget_smoothed);

    b.until_tick = time_until_tick(in.lag, in.since_idle);

    b.available = sim::saturating_sub(b.until_tick, sim::seconds_to_duration_min1(in.draw_cost));
    // A frame whose drawing reaches past the tick still moves every job on,
    // by the late allowance, within the cap: a frame with room left in its
    // own interval keeps that interval.
    bool late_allowance = true;
    b.offered = sim::work_time(b.available, b.cap, late_allowance);
    const float d = in.controller_density;
    // NaN is tested first because std::clamp would hand it straight back.
    b.density = std::isnan(d) ? 0.0f : std::clamp(d, 0.0f, 1.0f);
    b.interval = b.target;
    return b;
}

sim::Duration effects_offer(const FrameBudget& budget, const sim::CostEstimate& draw_cost, sim::Duration remaining,
                            std::uint32_t slots, bool view_prepared) noexcept {
    // Widened to 64 bits before the addition, so the largest slot count cannot wrap to 0 and make
    // the divisions below divide by zero.
    const std::uint64_t parts = view_prepared ? std::uint64_t{slots} + 1 : 1;
    const sim::Duration share = sim::Duration::from_nanos(remaining.total_nanos() / parts);
    if (budget.target <= sim::kTick) return share;
    // The interval's room: what its drawing and its ticks leave, less the
    // work the frame already offers elsewhere.
    const double ticks_per_interval = budget.target.as_seconds() / 0.016666667;
    const sim::Duration carried =
        sim::saturating_add(sim::seconds_to_duration_min1(draw_cost),
                            sim::Duration::from_seconds(ticks_per_interval * budget.tick_cost.as_seconds()));
    // Example with a 33.3 ms target, 20 ms of drawing, 2 ms ticks, 3 slots and nothing remaining:
    // carried is 24 ms and room 9.3 ms. The window is 14.7 ms, a quarter of it 3.7 ms, so the
    // effects get 3.7 ms where the plain share would be 0.
    const sim::Duration room = sim::saturating_sub(sim::saturating_sub(budget.target, carried), remaining);
    const sim::Duration window = sim::saturating_sub(sim::kTick, budget.tick_cost);
    const sim::Duration kept = sim::Duration::from_nanos(window.total_nanos() / parts);
    // The outer max means the room can only add to the plain share, never cut into it.
    return std::max(share, std::min(kept, sim::saturating_add(share, room)));
}

sim::Duration time_until_tick(sim::Duration lag, sim::Duration since_idle) noexcept {
    // The tick is due once the lag reaches a tick; the time since the idle
    // step ran has already eaten into what is left of it.
    const bool lag_below_tick = lag < sim::kTick && lag.seconds == 0;
    const sim::Duration to_tick = lag_below_tick ? sim::saturating_sub(sim::kTick, lag) : sim::Duration{};
    return since_idle.seconds != 0 ? sim::Duration{} : sim::saturating_sub(to_tick, since_idle);
}

sim::Duration replay_work_allowance(sim::Duration cap, sim::Duration frame_time, sim::Duration until_tick,
                                    const sim::CostEstimate& draw_cost) noexcept {
    // With a 6 ms cap, 4 ms of frame time, 10 ms to the tick and a 3 ms draw estimate, the choice
    // is between 2 ms and 7 ms, so 7 ms is allowed.
    return std::max(sim::saturating_sub(cap, frame_time),
                    sim::saturating_sub(until_tick, sim::seconds_to_duration_min1(draw_cost)));
}

namespace {

sim::Duration draw_part(const FrameCosts& c) noexcept {
    // Each step stops at zero, so a wait longer than the wall time gives a cost of 0 instead of
    // wrapping.
    return sim::saturating_sub(sim::saturating_sub(c.wall, c.wait), c.optional);
}

// Nanosecond totals are 128 bits wide; one too large for 64 bits prints as the largest value, not
// as its low bits.
std::uint64_t saturated(core::u128 v) noexcept {
    return v > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(v);
}

std::uint64_t micros(sim::Duration d) noexcept { return saturated(d.total_nanos() / 1000); }

std::string nanos_text(sim::Duration d) { return std::to_string(saturated(d.total_nanos())); }

}  // namespace

double measured_draw_cost(const FrameCosts& costs) noexcept { return draw_part(costs).as_seconds(); }

sim::Duration rate_check_cost(const FrameCosts& costs, sim::Duration target, sim::Duration tick_cost) noexcept {
    const double ticks_per_interval = target.as_seconds() / 0.016666667;
    // For a 33.3 ms target, 10 ms of drawing and 2 ms ticks this is 10 + 2 * 2 = 14 ms.
    return sim::Duration::from_seconds(draw_part(costs).as_seconds() + ticks_per_interval * tick_cost.as_seconds());
}

bool frame_counts(const FrameCountConditions& c) noexcept {
    // One failing condition is costly: observe_frame, given false for its counts argument, drops
    // the second it was measuring and starts over.
    return c.follows_subject && c.view_prepared && c.first_view_frame_presented && !c.link_stalled &&
           c.game_screen && !c.help_shown && c.focused && !c.occluded && c.has_area;
}

std::optional<std::string> frame_trace_line(const FrameTrace& t) {
    // 1.25 T compared exactly in nanoseconds: 4 gap > 5 T.
    const bool late_gap = t.gap.total_nanos() * 4 > t.target.total_nanos() * 5;
    if (t.presented && t.wall <= t.target && !late_gap) return std::nullopt;
    // Large enough even if all seven durations print the 20 digits of a saturated count; snprintf
    // would cut a longer line short.
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "frame_trace wall_us=%llu preparation_us=%llu draw_us=%llu optional_us=%llu wait_us=%llu "
                  "gap_us=%llu presented=%s target_us=%llu quality=%.3f",
                  static_cast<unsigned long long>(micros(t.wall)), static_cast<unsigned long long>(micros(t.preparation)),
                  static_cast<unsigned long long>(micros(t.draw)), static_cast<unsigned long long>(micros(t.optional)),
                  static_cast<unsigned long long>(micros(t.wait)), static_cast<unsigned long long>(micros(t.gap)),
                  t.presented ? "true" : "false", static_cast<unsigned long long>(micros(t.target)),
                  static_cast<double>(t.quality));
    return std::string(buf);
}

// Labels differ from field names: available_ns prints the cap, not FrameBudget::available, and
// core_cost_ns the tick cost. The time to the tick leaves since_idle out, unlike time_until_tick,
// and prints it separately.
std::string initial_scene_line(const InitialSceneTrace& t) {
    return "initial_scene_stats progress=" + t.readiness + " eye=" + world::to_string(t.eye) +
           " overview=" + (t.overview ? "true" : "false") + " available_ns=" + nanos_text(t.cap) +
           " tick_until_ns=" + nanos_text(sim::saturating_sub(sim::kTick, t.lag)) +
           " elapsed_update_ns=" + nanos_text(t.since_idle) + " draw_cost_ns=" + nanos_text(t.draw_cost) +
           " core_cost_ns=" + nanos_text(t.tick_cost) + " offered_work_ns=" + nanos_text(t.offered) +
           " water_offer_ns=" + nanos_text(t.water_offer) + " remesh_offer_ns=" + nanos_text(t.meshing_offer) +
           " work_us=" + std::to_string(micros(t.remaining));
}

std::string initial_turn_line(sim::Duration offered, sim::Duration spent, sim::Duration tick_until,
                              sim::Duration draw_until) {
    return "initial_turn_stats offered_ns=" + nanos_text(offered) + " spent_ns=" + nanos_text(spent) +
           " tick_until_ns=" + nanos_text(tick_until) + " draw_until_ns=" + nanos_text(draw_until);
}

}  // namespace tovek::client
