/*
 * Turns the argument list into a CommandLine, or into the error of the first argument that fails.
 * One loop walks the arguments from left to right; options with a value pull the next argument
 * through a shared lambda and pass it to a parser that checks form, while the loop checks the
 * range. Repeated options overwrite earlier ones. Rules that involve several options are checked
 * after the loop, so their order on the command line does not matter.
 */
#include "client/shell/command_line.hpp"

#include <charconv>
#include <cmath>

#include "defs/utf8.hpp"
#include "net/session/server_address.hpp"

namespace tovek::client {

const std::string_view kUsageText =
    "TOVEK / OF SKERNS 0.77\n"
    "Usage: tovek [--connect HOST[:PORT]] [--server-key HEX] [--name NAME] [--fps auto|NUMBER] "
    "[--sensitivity 0.0025]\n"
    "             [--run-for SECONDS] [--diagnostics] [--headless-smoke | --headless-large-smoke]\n"
    "             [--cache DIRECTORY | --no-cache] [--volume 0..1]\n"
    "Start without --connect for servers, favorites and optional LAN discovery. Required server content "
    "downloads automatically.\n"
    "WASD move; Space jump; Shift sprint; Left Ctrl crouch; mouse aim/fire; R reload.\n"
    "1 melee / 2 build / 3 primary / 4 projectile / 5 sidearm; wheel cycle; Q last tool.\n"
    "T global chat; Y team chat; Tab scoreboard (hold); comma team / period weapon menu.\n"
    "Escape menu. Every action is configurable in Settings / Controls.\n";

namespace {

// Returns the bare error wrapper rather than a Result, so the same call works in functions and
// lambdas with different result types.
core::Unexpected<core::Error> refuse(std::string text) { return core::fail(core::invalid_input(std::move(text))); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded to lower case, so `b` must be given in lower case: "INF" matches "inf", but
// nothing with a letter would match "INF".
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// 1..32 bytes, not blank, no control or bidirectional-control characters.
bool valid_name(std::string_view name) {
    // The limit counts bytes, not characters: 16 two-byte letters fit, 17 do not.
    if (name.empty() || name.size() > 32) return false;
    bool blank = true;
    for (std::size_t at = 0; at < name.size();) {
        const auto d = defs::utf8::decode(name, at);
        if (!d.valid) return false;
        const char32_t c = d.cp;
        // In order: the C0 controls, DEL with the C1 controls, the bidirectional embeddings and
        // overrides, and the bidirectional isolates. The last two could reorder the text shown
        // around a name.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
        if (!defs::utf8::is_white_space(c)) blank = false;
        at += d.size;
    }
    return !blank;
}

// "auto", or 1..4294967295 with digits only after an optional plus sign.
std::optional<std::uint32_t> parse_fps(std::string_view text) {
    // 0 stands for automatic, which is why a typed 0 is refused below.
    if (text == "auto") return 0u;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap however long the text is.
        if (v > 0xFFFF'FFFFu) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// Checks the grammar by hand on the text without its sign, converts that, and applies the sign
// last. Infinity and NaN are accepted as values, so callers that need a finite number must test
// for it.
core::Result<float> parse_float_argument(std::string_view text) {
    if (text.empty()) return refuse("cannot parse float from empty string");
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (iequals(body, "inf") || iequals(body, "infinity"))
        return negative ? -HUGE_VALF : HUGE_VALF;
    if (iequals(body, "nan")) return std::nanf("");

    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0, mantissa_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++mantissa_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++mantissa_digits;
    }
    // Digits on either side of the point are enough: ".5" and "5." pass, while "." has none and is
    // refused.
    if (mantissa_digits == 0) return refuse("invalid float literal");
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return refuse("invalid float literal");
    }
    // The scan must have used up the text. For "0.5x" it stops at index 3 of 4, so the text is
    // refused instead of being read as 0.5.
    if (i != body.size()) return refuse("invalid float literal");

    // from_chars wants no plus sign in the exponent and rounds the decimal
    // text to float once.
    std::string plain(body);
    // "1e+3" becomes "1e3"; a minus sign stays.
    if (const auto e = plain.find_first_of("eE"); e != std::string::npos && e + 1 < plain.size() && plain[e + 1] == '+')
        plain.erase(e + 1, 1);
    float v = 0.0f;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the float range: too large reads as infinite, too small as 0.
        double d = 0.0;
        const auto rd = std::from_chars(plain.data(), plain.data() + plain.size(), d, std::chars_format::general);
        // The wider double tells the two cases apart: "1e39" reads as a double of at least 1 and
        // becomes infinite, "1e-50" becomes 0. When even double is out of range, the exponent's
        // sign decides: "1e400" is infinite, "1e-400" is 0.
        const bool huge = rd.ec == std::errc::result_out_of_range ? plain.find("e-") == std::string::npos &&
                                                                         plain.find("E-") == std::string::npos
                                                                   : std::fabs(d) >= 1.0;
        v = huge ? HUGE_VALF : 0.0f;
    }
    return negative ? -v : v;
}

core::Result<std::uint64_t> parse_u64_argument(std::string_view text) {
    if (text.empty()) return refuse("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return refuse("invalid digit found in string");
    std::uint64_t v = 0;
    // Overflow is only remembered, so the scan goes on and a later non-digit is still reported as
    // an invalid digit rather than as a number too large.
    bool too_large = false;
    for (char c : digits) {
        if (!is_digit(c)) return refuse("invalid digit found in string");
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests v * 10 + d against the maximum without computing it. With v = 1844674407370955161,
        // a 5 gives exactly UINT64_MAX and passes, while a 6 lowers the bound to
        // 1844674407370955160 and is flagged.
        if (v > (UINT64_MAX - d) / 10) too_large = true;
        if (!too_large) v = v * 10 + d;
    }
    if (too_large) return refuse("number too large to fit in target type");
    return v;
}

core::Result<CommandLineOutcome> parse_command_line(std::span<const std::string_view> args,
                                                    const CommandLineDefaults& defaults) {
    CommandLine cl;
    cl.cache = defaults.cache;
    cl.fps = defaults.fps;
    cl.sensitivity = defaults.sensitivity;
    cl.volume = defaults.volume;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!defs::utf8::is_valid(arg)) return refuse("argument is not valid UTF-8");
        // The value of an option: the next argument, whatever it looks like.
        auto value = [&](const char* missing) -> core::Result<std::string_view> {
            if (i + 1 >= args.size()) return refuse(missing);
            // Advances the loop's own index, so the value is not read again as an option. "--name
            // --fps" therefore sets the name to "--fps".
            const std::string_view v = args[++i];
            if (!defs::utf8::is_valid(v)) return refuse("argument is not valid UTF-8");
            return v;
        };

        if (arg == "--connect") {
            TOVEK_TRY(const std::string_view v, value("--connect requires HOST[:PORT]"));
            auto address = net::parse_server_address(v, net::default_server_port);
            if (!address.ok()) return refuse(address.error().text());
            cl.connect = std::move(address).value();
            cl.connect_given = true;
        } else if (arg == "--server-key") {
            TOVEK_TRY(const std::string_view v, value("--server-key requires 64 hexadecimal characters"));
            cl.server_key = transport::IdentityKey::from_hex(v);
            if (!cl.server_key) return refuse("invalid Ed25519 server public key");
        } else if (arg == "--name") {
            TOVEK_TRY(const std::string_view v, value("--name requires a player name"));
            if (!valid_name(v)) return refuse("--name requires 1..32 UTF-8 bytes");
            cl.name = std::string(v);
        } else if (arg == "--fps") {
            TOVEK_TRY(const std::string_view v, value("--fps requires auto or a positive integer"));
            const auto fps = parse_fps(v);
            if (!fps) return refuse("FPS must be auto or a positive integer");
            cl.fps = *fps;
        } else if (arg == "--sensitivity") {
            TOVEK_TRY(const std::string_view v, value("--sensitivity requires radians per mouse unit"));
            TOVEK_TRY(const float s, parse_float_argument(v));
            // Written as a negated "in range" test, so NaN is refused along with infinities; both
            // bounds are allowed.
            if (!(std::isfinite(s) && s >= 0.0001f && s <= 0.05f))
                return refuse("--sensitivity must be between 0.0001 and 0.05");
            cl.sensitivity = s;
        } else if (arg == "--volume") {
            TOVEK_TRY(const std::string_view v, value("--volume requires 0..1"));
            TOVEK_TRY(const float s, parse_float_argument(v));
            if (!(std::isfinite(s) && s >= 0.0f && s <= 1.0f)) return refuse("--volume requires 0..1");
            cl.volume = s;
        } else if (arg == "--run-for") {
            TOVEK_TRY(const std::string_view v, value("--run-for requires seconds"));
            TOVEK_TRY(const std::uint64_t s, parse_u64_argument(v));
            // Whole seconds only, since the integer parser refuses a fraction; 0 is accepted.
            cl.run_for = sim::Duration{s, 0};
        } else if (arg == "--cache") {
            TOVEK_TRY(const std::string_view v, value("--cache requires a directory"));
            cl.cache = std::filesystem::path(std::string(v));
        } else if (arg == "--no-cache") {
            // Clears the default directory as well as one given earlier. A later --cache sets it
            // again, so the last of the two wins.
            cl.cache.reset();
        } else if (arg == "--diagnostics") {
            cl.diagnostics = true;
        } else if (arg == "--trace-camera") {
            // Each trace option also turns diagnostics on, so neither needs the other to be given.
            cl.trace_camera = cl.diagnostics = true;
        } else if (arg == "--trace-frames") {
            cl.trace_frames = cl.diagnostics = true;
        } else if (arg == "--trace-navigation") {
            cl.trace_navigation = cl.diagnostics = true;
        } else if (arg == "--headless-smoke") {
            cl.headless_smoke = true;
        } else if (arg == "--headless-large-smoke") {
            cl.headless_large_smoke = true;
        } else if (arg == "-h" || arg == "--help") {
            // Returns at once: arguments after it are not checked, but an error before it has
            // already ended the parse.
            return CommandLineOutcome{HelpShown{}};
        } else {
            return refuse("unknown argument: " + std::string(arg));
        }
    }
    // Checked after the loop so that --server-key may come before --connect. Either headless mode
    // is refused with a key even when an address is given.
    if (cl.server_key && (!cl.connect_given || cl.headless_smoke || cl.headless_large_smoke))
        return refuse("--server-key requires --connect and the native client");
    return CommandLineOutcome{std::move(cl)};
}

}  // namespace tovek::client
