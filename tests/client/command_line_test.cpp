/*
 * Runs the command-line parser on argument lists and compares the parsed options or the exact
 * refusal text. Two helpers carry most tests: one returns the raw result, for refusals and help,
 * and the other builds on it and unwraps the options of a successful parse. Defaults are passed in
 * by the caller, so the expected values do not depend on the machine. The last test calls the
 * float reader directly, since the volume and sensitivity options show its grammar only through
 * their own range checks.
 */
#include "client/shell/command_line.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovek::client {
namespace {

constexpr const char* kKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// An fps of 0 stands for auto, the same value that "--fps auto" stores, which is why a typed
// "--fps 0" can be refused.
CommandLineDefaults defaults() {
    CommandLineDefaults d;
    d.fps = 0;
    d.sensitivity = 0.0025f;
    d.volume = 0.8f;
    d.cache = "/home/p/.local/share/tovek/cache";
    return d;
}

// The views point into the strings of args, which therefore have to stay alive until the parser
// returns.
core::Result<CommandLineOutcome> parse(const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    return parse_command_line(views, defaults());
}

// Only for arguments that yield options: std::get throws std::bad_variant_access when the outcome
// is the help one.
CommandLine parsed(std::vector<std::string> args) {
    auto r = parse(std::move(args));
    EXPECT_TRUE(r.ok()) << r.error().text();
    return std::get<CommandLine>(r.value());
}

TEST(CommandLine, NoArgumentsGiveTheDefaults) {
    const CommandLine c = parsed({});
    EXPECT_EQ(c.connect, "127.0.0.1:27777");
    EXPECT_FALSE(c.connect_given);
    EXPECT_EQ(c.cache, std::filesystem::path("/home/p/.local/share/tovek/cache"));
    EXPECT_EQ(c.fps, 0u);
    EXPECT_EQ(c.sensitivity, 0.0025f);
    EXPECT_EQ(c.volume, 0.8f);
    EXPECT_FALSE(c.name || c.run_for || c.server_key);
    EXPECT_FALSE(c.headless_smoke || c.headless_large_smoke || c.diagnostics || c.trace_camera || c.trace_frames ||
                 c.trace_navigation);
}

TEST(CommandLine, RefusalsCarryTheirExactTexts) {
    // One byte over the limit of 32.
    const std::string long_name(33, 'a');
    // Each option tells a missing value from a bad one, though for --volume both share a text.
    // Number syntax is checked before range: "x" fails as a float literal, while "nan" parses and
    // then fails the range. The large integers are 2^32 and 2^64, one past what fits. Arguments
    // are read left to right and the first refusal wins, so "--fps 0 --bogus" reports the fps. The
    // demand for --connect comes after the key itself has been read, so "00" is reported as an
    // invalid key.
    const struct {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"--name", long_name}, "--name requires 1..32 UTF-8 bytes"},
        {{"--name", "   "}, "--name requires 1..32 UTF-8 bytes"},
        {{"--name", "ab\u202Ecd"}, "--name requires 1..32 UTF-8 bytes"},
        {{"--name", "a\tb"}, "--name requires 1..32 UTF-8 bytes"},
        {{"--name", ""}, "--name requires 1..32 UTF-8 bytes"},
        {{"--name"}, "--name requires a player name"},
        {{"--fps", "0"}, "FPS must be auto or a positive integer"},
        {{"--fps", "-5"}, "FPS must be auto or a positive integer"},
        {{"--fps", "4294967296"}, "FPS must be auto or a positive integer"},
        {{"--fps", "+"}, "FPS must be auto or a positive integer"},
        {{"--fps", "AUTO"}, "FPS must be auto or a positive integer"},
        {{"--fps", " 60"}, "FPS must be auto or a positive integer"},
        {{"--fps", "++60"}, "FPS must be auto or a positive integer"},
        {{"--fps"}, "--fps requires auto or a positive integer"},
        {{"--volume", "1.0001"}, "--volume requires 0..1"},
        {{"--volume", "x"}, "invalid float literal"},
        {{"--volume", ""}, "cannot parse float from empty string"},
        {{"--volume", "-0.5"}, "--volume requires 0..1"},
        {{"--volume", "nan"}, "--volume requires 0..1"},
        {{"--volume"}, "--volume requires 0..1"},
        {{"--sensitivity", "0.06"}, "--sensitivity must be between 0.0001 and 0.05"},
        {{"--sensitivity", "inf"}, "--sensitivity must be between 0.0001 and 0.05"},
        {{"--sensitivity", "NaN"}, "--sensitivity must be between 0.0001 and 0.05"},
        {{"--sensitivity", "0x1p-8"}, "invalid float literal"},
        {{"--sensitivity", " 0.01"}, "invalid float literal"},
        {{"--sensitivity", "."}, "invalid float literal"},
        {{"--sensitivity", "1e"}, "invalid float literal"},
        {{"--sensitivity"}, "--sensitivity requires radians per mouse unit"},
        {{"--run-for", ""}, "cannot parse integer from empty string"},
        {{"--run-for", "+"}, "invalid digit found in string"},
        {{"--run-for", "-"}, "invalid digit found in string"},
        {{"--run-for", "-1"}, "invalid digit found in string"},
        {{"--run-for", "18446744073709551616"}, "number too large to fit in target type"},
        {{"--run-for"}, "--run-for requires seconds"},
        {{"--cache"}, "--cache requires a directory"},
        {{"--connect"}, "--connect requires HOST[:PORT]"},
        {{"--connect", "192.0.2.7:x"}, "invalid server port"},
        {{"--server-key"}, "--server-key requires 64 hexadecimal characters"},
        {{"--server-key", "00"}, "invalid Ed25519 server public key"},
        {{"--server-key", kKey}, "--server-key requires --connect and the native client"},
        {{"--connect", "192.0.2.7", "--server-key", kKey, "--headless-smoke"},
         "--server-key requires --connect and the native client"},
        {{"--bogus", "-h"}, "unknown argument: --bogus"},
        {{""}, "unknown argument: "},
        {{"--fps=60"}, "unknown argument: --fps=60"},
        {{"--Diagnostics"}, "unknown argument: --Diagnostics"},
        {{"--fps", "0", "--bogus"}, "FPS must be auto or a positive integer"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text(), c.text);
    }
}

TEST(CommandLine, AcceptedValues) {
    // Surrounding spaces are kept as typed, although a name of spaces alone is refused.
    EXPECT_EQ(parsed({"--name", " Ana "}).name, " Ana ");
    // 32 bytes of two-byte characters.
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "\u00E9";
    EXPECT_EQ(parsed({"--name", wide}).name, wide);
    EXPECT_EQ(parsed({"--fps", "+60"}).fps, 60u);
    // The later of two repeated options wins.
    EXPECT_EQ(parsed({"--fps", "144", "--fps", "auto"}).fps, 0u);
    EXPECT_EQ(parsed({"--fps", "4294967295"}).fps, 4294967295u);
    EXPECT_EQ(parsed({"--volume", "1"}).volume, 1.0f);
    EXPECT_EQ(parsed({"--volume", "0"}).volume, 0.0f);
    EXPECT_EQ(parsed({"--volume", ".5"}).volume, 0.5f);
    EXPECT_EQ(parsed({"--volume", "1."}).volume, 1.0f);
    EXPECT_EQ(parsed({"--volume", "+5E-1"}).volume, 0.5f);
    // Negative zero passes the 0..1 check because it compares equal to zero.
    EXPECT_EQ(parsed({"--volume", "-0"}).volume, 0.0f);
    EXPECT_EQ(parsed({"--sensitivity", "0.0001"}).sensitivity, 0.0001f);
    EXPECT_EQ(parsed({"--sensitivity", "0.05"}).sensitivity, 0.05f);
    EXPECT_EQ(parsed({"--sensitivity", "25e-4"}).sensitivity, 0.0025f);
    EXPECT_EQ(parsed({"--run-for", "0"}).run_for, (sim::Duration{0, 0}));
    // The largest 64-bit count of seconds is kept whole, with no overflow into the nanoseconds.
    EXPECT_EQ(parsed({"--run-for", "+18446744073709551615"}).run_for, (sim::Duration{18446744073709551615u, 0}));
    // --cache and --no-cache override each other, the last one given deciding. In the third case
    // --no-cache is taken as the directory's name, not as an option.
    EXPECT_FALSE(parsed({"--cache", "/c", "--no-cache"}).cache);
    EXPECT_EQ(parsed({"--no-cache", "--cache", "/c"}).cache, std::filesystem::path("/c"));
    EXPECT_EQ(parsed({"--cache", "--no-cache"}).cache, std::filesystem::path("--no-cache"));

    const CommandLine joined = parsed({"--connect", "Example.ORG", "--server-key", kKey});
    // The host is lowercased and the default port 27777 is added when none is given.
    EXPECT_EQ(joined.connect, "example.org:27777");
    EXPECT_TRUE(joined.connect_given);
    ASSERT_TRUE(joined.server_key);
    EXPECT_EQ(joined.server_key->to_hex(), kKey);
    // A value is the next argument, whatever it looks like.
    const auto r = parse({"--connect", "--name"});
    ASSERT_FALSE(r.ok());
    // Only the missing-value text is ruled out, because "--name" was consumed as the host; the
    // test leaves open which refusal follows.
    EXPECT_NE(r.error().text(), "--connect requires HOST[:PORT]");

    const CommandLine traced = parsed({"--trace-frames", "--trace-camera", "--trace-navigation"});
    // Diagnostics was not asked for, yet it is on: tracing switches it on.
    EXPECT_TRUE(traced.diagnostics && traced.trace_frames && traced.trace_camera && traced.trace_navigation);
    const CommandLine smoke = parsed({"--headless-smoke", "--headless-large-smoke"});
    // The usage text shows these two as alternatives, but the parser accepts both together.
    EXPECT_TRUE(smoke.headless_smoke && smoke.headless_large_smoke);
}

TEST(CommandLine, HelpPrintsTheUsageByteForByte) {
    const std::string expected =
        "TOVEK / OF SKERNS 0.77\n"
        "Usage: tovek [--connect HOST[:PORT]] [--server-key HEX] [--name NAME] [--fps auto|NUMBER] [--sensitivity "
        "0.0025]\n"
        "             [--run-for SECONDS] [--diagnostics] [--headless-smoke | --headless-large-smoke]\n"
        "             [--cache DIRECTORY | --no-cache] [--volume 0..1]\n"
        "Start without --connect for servers, favorites and optional LAN discovery. Required server content "
        "downloads automatically.\n"
        "WASD move; Space jump; Shift sprint; Left Ctrl crouch; mouse aim/fire; R reload.\n"
        "1 melee / 2 build / 3 primary / 4 projectile / 5 sidearm; wheel cycle; Q last tool.\n"
        "T global chat; Y team chat; Tab scoreboard (hold); comma team / period weapon menu.\n"
        "Escape menu. Every action is configurable in Settings / Controls.\n";
    // Help ends the parse at once: "--bogus" after it is not reported, and a server key without
    // --connect is not refused. Arguments before it still have to be valid.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"-h", "--bogus"}, {"--server-key", kKey, "-h"}}) {
        const auto r = parse(args);
        ASSERT_TRUE(r.ok()) << r.error().text();
        EXPECT_TRUE(std::holds_alternative<HelpShown>(r.value()));
    }
    EXPECT_EQ(kUsageText, expected);
    // Nine printed lines come from eleven string pieces, since two long lines are split in the
    // source.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 9);
}

// Numbers beyond a float's range are not errors here: 1e999 becomes infinity and 1e-999 becomes
// zero. Refusing infinity is left to each option's range check.
TEST(CommandLine, FloatGrammar) {
    const struct {
        const char* text;
        float value;
    } numbers[] = {{"0.5", 0.5f}, {".5", 0.5f}, {"5.", 5.0f}, {"-5", -5.0f}, {"+1e3", 1000.0f},
                   {"1E+2", 100.0f}, {"2.5e-3", 0.0025f}, {"007", 7.0f}, {"1e999", INFINITY}, {"1e-999", 0.0f},
                   {"-inf", -INFINITY}, {"Infinity", INFINITY}};
    for (const auto& n : numbers) {
        const auto r = parse_float_argument(n.text);
        ASSERT_TRUE(r.ok()) << n.text;
        EXPECT_EQ(r.value(), n.value) << n.text;
    }
    // NaN is unequal even to itself, so it cannot sit in the table compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(parse_float_argument("nan").value()));
    // The whole text must be one decimal number. A trailing space, a second sign, an exponent
    // without digits, a digit separator or a hexadecimal prefix each fail, where strtof would read
    // "0x10" as 16 and stop quietly at the space in "1 ".
    for (const char* bad : {"e5", "1e", "1e+", "..5", "5..", "1.2.3", "0x10", "1_000", "inf5", "1 ", "+-1", "--1"})
        EXPECT_EQ(parse_float_argument(bad).error().text(), "invalid float literal") << bad;
}

}  // namespace
}  // namespace tovek::client
