#pragma once
// The application's own state as the loop's handlers share it: the
// platform services, the command line, the orderly exit, the fixed-tick
// driver and the run's counters. It answers the clock and prints the
// diagnostics lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/parts/app_services.hpp"
#include "client/shell/command_line.hpp"
#include "client/instant.hpp"
#include "client/shell/output.hpp"
#include "client/frame/tick_driver.hpp"
#include "platform/os/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

class ShellHost final {
public:
    ShellHost(AppServices services, CommandLine options)
        : services_(std::move(services)), options_(std::move(options)), ticks_driver_(services_.clock->now_monotonic()) {}

    const AppServices& services() const noexcept { return services_; }
    const CommandLine& options() const noexcept { return options_; }
    Instant now() const { return services_.clock->now_monotonic(); }
    // A line of standard error printed only with --diagnostics.
    void diagnostic(std::string_view line) const {
        if (options_.diagnostics) services_.errors->line(line);
    }

    // The run's start: the instant the animations count from, and the
    // start of the first second of statistics.
    void start_run(Instant at) noexcept { started_at_ = stats_since_ = at; }
    Instant started_at() const noexcept { return started_at_; }
    // A second of statistics ends at `at`: its length, when at least a
    // second passed; the next one counts from `step_start`.
    std::optional<sim::Duration> take_second(Instant step_start, Instant at);

    // The fixed-tick driver, started over at `at` (no lag, nothing due).
    const TickDriver& tick_driver() const noexcept { return ticks_driver_; }
    void restart_ticks(Instant at) noexcept { ticks_driver_ = TickDriver(at); }
    // An idle step from `step_start`: the ticks due within `pacing_step`
    // run through `body`.
    // `rate`: the recorded ticks a replay plays per tick (1 live).
    void run_due_ticks(Instant step_start, sim::Duration pacing_step, double rate, TickBody& body);
    // What work after a tick may spend (TickDriver::tick_work_time).
    sim::Duration tick_work_time(Instant now, const sim::CostEstimate& draw_cost) noexcept {
        return ticks_driver_.tick_work_time(now, draw_cost);
    }
    // The keep-up watchdog after the step's ticks: true when the device
    // cannot keep up with a `live` session.
    bool cannot_keep_up(bool live) noexcept { return ticks_driver_.watch(live); }
    std::uint64_t ticks() const noexcept { return ticks_; }
    void count_tick() noexcept;

    // A failure the client cannot continue after: the latest text wins.
    void fail(std::string text) { fatal_error_ = std::move(text); }
    const std::optional<std::string>& fatal_error() const noexcept { return fatal_error_; }
    // The orderly exit, begun at `at`.
    void start_exit(Instant at) noexcept;
    bool exiting() const noexcept { return exiting_; }
    // The exit has waited at least `limit` by `at`.
    bool exit_waited(Instant at, sim::Duration limit) const;
    // True once: the exit's wait ran out, to be reported.
    bool take_exit_wait_report() noexcept;

private:
    AppServices services_;
    CommandLine options_;
    std::optional<std::string> fatal_error_;
    bool exiting_ = false;
    std::optional<Instant> exit_started_at_;
    bool exit_wait_reported_ = false;
    TickDriver ticks_driver_;
    std::uint64_t ticks_ = 0;
    Instant started_at_;
    Instant stats_since_;
};

}  // namespace tovek::client
