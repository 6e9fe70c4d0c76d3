#pragma once
// The application's own state as the loop's handlers share it: the
// platform services, the command line, the orderly exit, the fixed-tick
// driver and the run's counters. It answers the clock and prints the
// diagnostics lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/app_services.hpp"
#include "client/command_line.hpp"
#include "client/instant.hpp"
#include "client/output.hpp"
#include "client/tick_driver.hpp"
#include "platform/os/clock.hpp"

namespace tovek::client {

class ShellHost final {
public:
    ShellHost(AppServices services, CommandLine options)
        : services(std::move(services)), options(std::move(options)), ticks_driver(this->services.clock->now_monotonic()) {}

    Instant now() const { return services.clock->now_monotonic(); }
    // A line of standard error printed only with --diagnostics.
    void diagnostic(std::string_view line) const {
        if (options.diagnostics) services.errors->line(line);
    }

    AppServices services;
    CommandLine options;
    std::optional<std::string> fatal_error;
    bool exiting = false;
    std::optional<Instant> exit_started_at;
    bool exit_wait_reported = false;
    TickDriver ticks_driver;
    std::uint64_t ticks = 0;
    Instant started_at;
    Instant stats_since;
};

}  // namespace tovek::client
