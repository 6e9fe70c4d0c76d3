/*
 * Times the statistics intervals and the orderly exit from instants the caller passes in, and
 * hands due ticks to the driver.
 */
#include "client/parts/shell_host.hpp"

#include "core/numeric.hpp"

namespace tovek::client {

std::optional<sim::Duration> ShellHost::take_second(Instant step_start, Instant at) {
    const sim::Duration since = span_between(stats_since_, at);
    if (since < sim::Duration{1, 0}) return std::nullopt;
    // The interval returned runs to `at`, but the next starts at the step's start: from 10.0 with
    // a step at 11.0 and `at` 11.2, it returns 1.2 and counts on from 11.0.
    stats_since_ = step_start;
    return since;
}

void ShellHost::run_due_ticks(Instant step_start, sim::Duration pacing_step, double rate, TickBody& body) {
    ticks_driver_.begin_step(step_start, pacing_step, rate);
    client::run_due_ticks(ticks_driver_, *services_.clock, body);
}

void ShellHost::count_tick() noexcept { ticks_ = core::saturating_add<std::uint64_t>(ticks_, 1); }

void ShellHost::start_exit(Instant at) noexcept {
    exiting_ = true;
    exit_started_at_ = at;
}

bool ShellHost::exit_waited(Instant at, sim::Duration limit) const {
    return exit_started_at_ && span_between(*exit_started_at_, at) >= limit;
}

bool ShellHost::take_exit_wait_report() noexcept {
    if (exit_wait_reported_) return false;
    exit_wait_reported_ = true;
    return true;
}

}  // namespace tovek::client
