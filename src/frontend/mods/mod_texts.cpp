/*
 * Turns mod declarations, setting values and schemas into display text, and typed text back into
 * setting values. Long text goes through the word wrapper, which appends to the caller's list, so
 * the order of calls is the order on the page. Typed input is trimmed and parsed by the kind of
 * schema, then handed to the shared config check, which has the last word on ranges. The hint
 * shown for a setting is also the tail of the message when that check refuses a value.
 */
#include "frontend/mods/mod_texts.hpp"

#include <charconv>
#include <limits>
#include <type_traits>

#include "defs/client_mod_checks.hpp"
#include "defs/utf8.hpp"

namespace tovek::frontend {

namespace {

// Counted in decoded characters, not bytes, so accented text wraps at the same width as ASCII.
constexpr std::size_t kWrapWidth = 64;
// The 64 hex digits of a SHA-256 fill exactly two lines.
constexpr std::size_t kHashLineBytes = 32;

// Counts decode steps, so an invalid sequence adds to the width as well. The loop ends only
// because each step moves forward.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += defs::utf8::decode(text, at).size) ++n;
    return n;
}

// Scans forward for both ends, since UTF-8 is decoded from the front. `end` moves past each
// character that is not white space: for "  a b " begin is 2 and end goes to 3, then 5, giving "a
// b". Text of white space alone gives an empty view. Invalid bytes count as content and are kept.
std::string_view trim_utf8_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto d = defs::utf8::decode(text, begin);
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
        begin += d.size;
    }
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const auto d = defs::utf8::decode(text, at);
        at += d.size;
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) end = at;
    }
    return text.substr(begin, end - begin);
}

std::string float_text(double v) {
    // Shortest digits that read back to the same value, never an exponent.
    char buffer[400];
    // 400 bytes hold any finite double in fixed form: the largest has 309 digits, and the smallest
    // needs "0." and 324 decimals. That is why the error code is not looked at.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void push_labelled(std::vector<ModLine>& lines, std::string label, std::string text) {
    lines.push_back(ModLine{std::move(label), std::move(text)});
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// An optional sign and at least one ASCII digit, within 64 signed bits.
std::optional<std::int64_t> whole_number(std::string_view text) {
    bool negative = false;
    // One sign at most is removed. In "+-5" the minus is left for the digit loop, which refuses
    // it, and a lone "-" leaves nothing and fails below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a next digit of 5 still fits in 64 bits and a 6 is
        // refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The negative range reaches one further: 9223372036854775808 is accepted with a minus sign
    // and refused without one.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // The lowest value is returned directly, because its magnitude of 2^63 does not fit a signed
    // 64-bit integer and so cannot be negated there.
    if (negative) return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> decimal_number(std::string_view text) {
    // from_chars takes a minus sign but not a plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // With the plus gone, from_chars would accept the minus in "+-1.5", so a second sign is
        // refused here.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must be used: "1,5" stops at the comma and fails, while "1e3" reads as 1000.
    // A number too large for a double, such as 1e999, sets the error code.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Takes one source line per pass and gathers its words into `current`, which is pushed when the
// next word does not fit and again at the end of the line. Words are never joined across a line
// break.
void push_wrapped_text(std::vector<ModLine>& lines, std::string_view text) {
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::string current;
        std::size_t current_chars = 0;
        std::size_t at = 0;
        while (at < line.size()) {
            // Skip white space, then take one word.
            auto d = defs::utf8::decode(line, at);
            if (d.valid && defs::utf8::is_white_space(d.cp)) {
                at += d.size;
                continue;
            }
            const std::size_t start = at;
            while (at < line.size()) {
                d = defs::utf8::decode(line, at);
                // An invalid byte does not end a word; it stays in the text and counts towards the
                // width.
                if (d.valid && defs::utf8::is_white_space(d.cp)) break;
                at += d.size;
            }
            const std::string_view word = line.substr(start, at - start);
            const std::size_t word_chars = characters(word);
            if (current.empty()) {
                current = word;
                current_chars = word_chars;
            } else if (current_chars + word_chars <= kWrapWidth - 1) {
                // The limit of 63 leaves room for the joining space: 40 characters and a word of
                // 23 make 64 and fit, while a word of 24 starts a new line.
                current += ' ';
                current += word;
                current_chars += 1 + word_chars;
            } else {
                lines.push_back(ModLine{{}, std::move(current)});
                current = word;
                current_chars = word_chars;
            }
        }
        if (!current.empty()) lines.push_back(ModLine{{}, std::move(current)});
        if (end == std::string_view::npos) break;
        // When the text ends in a line break this leaves an empty view; the next pass finds no
        // words, adds nothing and stops.
        text.remove_prefix(end + 1);
    }
}

// Works without a declaration too: the import hint then takes the place of the details, and source
// and identity still follow.
void mod_detail_lines(std::vector<ModLine>& lines, const std::optional<defs::ClientMetadata>& declaration,
                      std::string_view hash, std::string_view source) {
    if (declaration) {
        const defs::ClientMetadata& d = *declaration;
        push_wrapped_text(lines, d.label);
        push_wrapped_text(lines, d.info.description);
        push_labelled(lines, "Mod ID", d.id);
        push_labelled(lines, "Contract", d.contract);
        if (!d.info.authors.empty()) push_wrapped_text(lines, "Authors (declared): " + joined(d.info.authors, ", "));
        if (d.info.license) push_wrapped_text(lines, "License: " + *d.info.license);
        // Each value other than PublicMatch shows the HUD text, so a further permission would read
        // as HUD access until it gets a branch of its own.
        for (const defs::ClientPermission permission : d.permissions) {
            push_wrapped_text(lines, permission == defs::ClientPermission::PublicMatch
                                         ? "Permission: read public teams, scores and match phase"
                                         : "Permission: display text in reserved HUD panels");
        }
        if (d.permissions.empty()) push_wrapped_text(lines, "No data or HUD permissions requested.");
        for (const std::string& dependency : d.dependencies) push_wrapped_text(lines, "Requires: " + dependency);
    } else {
        push_wrapped_text(lines, "Import the WASM file to see its description and settings.");
    }
    push_labelled(lines, "Source", std::string(source));
    lines.push_back(ModLine{{}, "Exact file identity (SHA-256):"});
    while (hash.starts_with("sha256:")) hash.remove_prefix(7);
    for (std::size_t at = 0; at < hash.size(); at += kHashLineBytes) {
        // Pieces are cut by bytes. A hash that is not plain ASCII may be split inside a character,
        // and such a piece is replaced by a fixed text instead of reaching the screen as broken
        // UTF-8.
        const std::string_view piece = hash.substr(at, kHashLineBytes);
        lines.push_back(ModLine{{}, defs::utf8::is_valid(piece) ? std::string(piece) : std::string("Invalid identity")});
    }
}

// Branches on the held type at compile time. Lists, loadouts and dictionaries show only their
// size, as a row's detail has to stay short.
std::string config_value_label(const defs::ConfigValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return v ? "On" : "Off";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return float_text(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                return std::to_string(v.size()) + " selected";
            } else if constexpr (std::is_same_v<T, std::vector<defs::LoadoutDef>>) {
                return counted(v.size(), "loadout", "loadouts");
            } else if constexpr (std::is_same_v<T, defs::ConfigDictionary>) {
                return counted(v.size(), "entry", "entries");
            } else {
                return "Unsupported value";
            }
        },
        value.held);
}

// For the numeric and list schemas both bounds are printed as declared, for example "1 to 10" or
// "auto or 1 to 10".
std::string config_schema_hint(const defs::ClientConfigSchema& schema) {
    using S = defs::ClientConfigSchema;
    return std::visit(
        [](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, S::Dictionary>) {
                return s.purpose;
            } else if constexpr (std::is_same_v<T, S::Integer>) {
                return std::to_string(s.min) + " to " + std::to_string(s.max);
            } else if constexpr (std::is_same_v<T, S::AutoInteger>) {
                return "auto or " + std::to_string(s.min) + " to " + std::to_string(s.max);
            } else if constexpr (std::is_same_v<T, S::Float>) {
                return float_text(s.min) + " to " + float_text(s.max);
            } else if constexpr (std::is_same_v<T, S::List>) {
                return std::to_string(s.min) + " to " + std::to_string(s.max) + " choices";
            } else if constexpr (std::is_same_v<T, S::String>) {
                return s.purpose + " \u2022 up to " + std::to_string(s.max_bytes) + " UTF-8 bytes";
            } else {
                return "the mod's declared choices";
            }
        },
        schema.variant);
}

core::Result<defs::ConfigValue> parse_mod_setting_text(const defs::ClientConfigSchema& schema, std::string_view text) {
    using S = defs::ClientConfigSchema;
    defs::ConfigValue value;
    const std::string_view trimmed = trim_utf8_white_space(text);
    if (std::holds_alternative<S::Integer>(schema.variant) || std::holds_alternative<S::AutoInteger>(schema.variant)) {
        // Both integer schemas get this far with the word; the check at the end decides whether
        // the schema at hand takes it.
        if (trimmed == "auto") {
            // The word alone: white space typed around it is not part of it.
            value.held = std::string("auto");
        } else if (const auto number = whole_number(trimmed)) {
            value.held = *number;
        } else {
            return core::fail(core::invalid_input("Enter a whole number."));
        }
    } else if (std::holds_alternative<S::Float>(schema.variant)) {
        const auto number = decimal_number(trimmed);
        if (!number) return core::fail(core::invalid_input("Enter a number."));
        value.held = *number;
    } else {
        // Other schemas get the text as typed, with its outer white space, since that may be part
        // of the value.
        value.held = std::string(text);
    }
    // The parsers above only settle the type. For an integer schema of 1 to 10, "12" parses and is
    // refused here with "Value does not fit 1 to 10".
    auto checked = defs::check_client_config_value(schema, value);
    if (!checked.ok()) return core::fail(core::invalid_input("Value does not fit " + config_schema_hint(schema)));
    // Returns the value the check handed back, not the one built above.
    return std::move(*checked);
}

}  // namespace tovek::frontend
