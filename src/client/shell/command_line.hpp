#pragma once
// The command line: read once at start, before any window, session or worker
// exists. It yields the options record, or shows the usage text (and the
// program ends successfully), or fails with the one-line message that the
// program prints after "tovek: ".

#include <cstdint>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.hpp"
#include "sim/duration.hpp"
#include "transport/identity_key.hpp"

namespace tovek::client {

struct CommandLine {
    std::string connect = "127.0.0.1:27777";
    std::optional<std::filesystem::path> cache;  // absent: content cache off
    std::optional<std::string> name;
    std::optional<sim::Duration> run_for;  // whole seconds
    std::uint32_t fps = 0;  // 0: automatic
    float sensitivity = 0.0f;
    float volume = 0.0f;
    std::optional<transport::IdentityKey> server_key;
    bool connect_given = false;
    bool headless_smoke = false;
    bool headless_large_smoke = false;
    bool diagnostics = false;
    bool trace_navigation = false;
    bool trace_camera = false;
    bool trace_frames = false;
};

// Values the options start from: the loaded settings' frame cap, mouse
// sensitivity and master volume, and the default cache folder.
struct CommandLineDefaults {
    std::uint32_t fps = 0;
    float sensitivity = 0.0025f;
    float volume = 1.0f;
    std::optional<std::filesystem::path> cache;
};

// Help was asked for: the caller writes kUsageText to standard output and
// the program ends successfully.
struct HelpShown {};

using CommandLineOutcome = std::variant<CommandLine, HelpShown>;

// The nine lines written for -h and --help.
extern const std::string_view kUsageText;

// `args` are the process arguments after the program name.
core::Result<CommandLineOutcome> parse_command_line(std::span<const std::string_view> args,
                                                    const CommandLineDefaults& defaults);

// The number grammars of the options, with the messages of their refusals.
// A 32-bit float: optional sign, digits with an optional point (".5" and
// "5." both count), an optional exponent; "inf", "infinity" and "nan" in any
// case are numbers too.
core::Result<float> parse_float_argument(std::string_view text);
// An unsigned 64-bit decimal with an optional single plus sign.
core::Result<std::uint64_t> parse_u64_argument(std::string_view text);

}  // namespace tovek::client
