/*
 * Turns the argument list into a CommandLine in one left-to-right pass. The settings and the
 * environment give the starting values, and options then overwrite single fields, so a later
 * option wins over an earlier one for the same field. The outcome is a filled CommandLine, an
 * empty optional after the usage text, or an InvalidInput error at the first argument that fails.
 */
#include "client/standin/command_line.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tovek::client {
namespace {

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidInput, std::move(text)); }

}  // namespace

core::Result<std::optional<CommandLine>> parse_command_line(std::span<const std::string_view> args,
                                                            const Settings& settings) {
    CommandLine c;
    c.fps = settings.fps.frames_per_second;
    c.sensitivity = settings.sensitivity;
    c.volume = settings.master;
    // An unset or empty LOCALAPPDATA leaves the cache without a value, just as --no-cache does.
    if (const char* base = std::getenv("LOCALAPPDATA"); base && *base) {
        c.cache = std::string(base) + "/tovek/objects";
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Takes the argument after the option and moves the loop's own index onto it, so the loop
        // does not read it again as an option. At the end of the list it fails with the given
        // text.
        const auto value = [&](const char* missing) -> core::Result<std::string_view> {
            if (i + 1 >= args.size()) return core::fail(refused(missing));
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs("TOVEK / OF SKERNS 0.77\nUsage: tovek [--connect HOST[:PORT]] [--run-for SECONDS] "
                       "[--diagnostics]\n",
                       stdout);
            // Arguments after the help option are not looked at, but a bad one before it has
            // already ended the parse.
            return std::optional<CommandLine>{};
        } else if (a == "--connect") {
            auto v = value("--connect requires HOST[:PORT]");
            if (!v) return core::fail(v.error());
            c.connect = std::string(*v);
            // Only a value with no colon gets the default port: "localhost" becomes
            // "localhost:27777".
            if (c.connect.find(':') == std::string::npos) c.connect += ":27777";
            c.connect_given = true;
        } else if (a == "--run-for") {
            auto v = value("--run-for requires seconds");
            if (!v) return core::fail(v.error());
            std::uint64_t seconds = 0;
            const auto r = std::from_chars(v->data(), v->data() + v->size(), seconds);
            // from_chars stops at the first non-digit without an error, so the end pointer is
            // checked too: "12s" parses as 12 but is refused.
            if (r.ec != std::errc{} || r.ptr != v->data() + v->size()) {
                return core::fail(refused("invalid digit found in string"));
            }
            c.run_for = sim::Duration{seconds, 0};
        } else if (a == "--name") {
            auto v = value("--name requires a player name");
            if (!v) return core::fail(v.error());
            c.name = std::string(*v);
        } else if (a == "--cache") {
            auto v = value("--cache requires a directory");
            if (!v) return core::fail(v.error());
            c.cache = std::string(*v);
        } else if (a == "--fps") {
            auto v = value("--fps requires auto or a positive integer");
            if (!v) return core::fail(v.error());
            // Zero stands for auto from here on, which is why a typed 0 is refused below.
            std::uint32_t fps = 0;
            if (*v != "auto") {
                const auto r = std::from_chars(v->data(), v->data() + v->size(), fps);
                if (r.ec != std::errc{} || r.ptr != v->data() + v->size() || fps == 0) {
                    return core::fail(refused("FPS must be auto or a positive integer"));
                }
            }
            c.fps = fps;
        } else if (a == "--no-cache") {
            c.cache.reset();
        } else if (a == "--diagnostics") {
            c.diagnostics = true;
        } else if (a == "--trace-camera") {
            c.trace_camera = c.diagnostics = true;
        } else if (a == "--trace-frames") {
            c.trace_frames = c.diagnostics = true;
        } else if (a == "--trace-navigation") {
            c.trace_navigation = c.diagnostics = true;
        } else if (a == "--headless-smoke") {
            c.headless_smoke = true;
        } else if (a == "--headless-large-smoke") {
            c.headless_large_smoke = true;
        } else {
            return core::fail(refused("unknown argument: " + std::string(a)));
        }
    }
    return std::optional<CommandLine>{std::move(c)};
}

}  // namespace tovek::client
