#pragma once
// Stand-in for the command line until its owner lands: the options the
// application reads, parsed without the value checks of the real parser.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/standin/settings.hpp"
#include "core/result.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

struct CommandLine {
    std::string connect = "127.0.0.1:27777";
    std::optional<std::string> cache;
    std::optional<std::string> name;
    std::optional<sim::Duration> run_for;
    std::uint32_t fps = 0;
    float sensitivity = 0.0025f;
    float volume = 0.35f;
    bool connect_given = false;
    bool headless_smoke = false;
    bool headless_large_smoke = false;
    bool diagnostics = false;
    bool trace_navigation = false;
    bool trace_camera = false;
    bool trace_frames = false;
};

// None when the usage text was shown.
core::Result<std::optional<CommandLine>> parse_command_line(std::span<const std::string_view> args,
                                                            const Settings& settings);

}  // namespace tovek::client
