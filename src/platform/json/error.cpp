#include "platform/json/error.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/json/number.hpp"

namespace tovek::json {

std::string JsonError::to_string() const {
    if (line_ == 0) return message_;
    std::string s = message_;
    s += " at line ";
    s += std::to_string(line_);
    s += " column ";
    s += std::to_string(column_);
    return s;
}

// The category alone picks the kind, so a caller can tell a truncated document from a malformed
// one without parsing the text. The position survives only as part of that text.
core::Error JsonError::to_core_error() const {
    return core::Error(category_ == ErrorCategory::Eof ? core::ErrorKind::UnexpectedEof : core::ErrorKind::InvalidData,
                       to_string());
}

std::string_view syntax_text(Syntax s) noexcept {
    switch (s) {
        case Syntax::EofList: return "EOF while parsing a list";
        case Syntax::EofObject: return "EOF while parsing an object";
        case Syntax::EofString: return "EOF while parsing a string";
        case Syntax::EofValue: return "EOF while parsing a value";
        case Syntax::ExpectedColon: return "expected `:`";
        case Syntax::ExpectedCommaOrBracket: return "expected `,` or `]`";
        case Syntax::ExpectedCommaOrBrace: return "expected `,` or `}`";
        case Syntax::ExpectedIdent: return "expected ident";
        case Syntax::ExpectedValue: return "expected value";
        case Syntax::KeyMustBeString: return "key must be a string";
        case Syntax::InvalidNumber: return "invalid number";
        case Syntax::NumberOutOfRange: return "number out of range";
        case Syntax::InvalidEscape: return "invalid escape";
        case Syntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
        case Syntax::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
        case Syntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
        case Syntax::ControlCharacter: return "control character (\\u0000-\\u001F) found while parsing a string";
        case Syntax::TrailingComma: return "trailing comma";
        case Syntax::TrailingCharacters: return "trailing characters";
        case Syntax::RecursionLimitExceeded: return "recursion limit exceeded";
    }
    // The switch has no default, which lets a compiler warn about an enumerator without a text.
    // This line is reached only by a value outside the enumerators.
    return "";
}

JsonError syntax_error(Syntax s) {
    // UnexpectedEndOfHexEscape is not in this list despite its wording, so it gets the Syntax
    // category. A new end-of-text enumerator must be added here, or to_core_error reports it as
    // InvalidData.
    const bool eof = s == Syntax::EofList || s == Syntax::EofObject || s == Syntax::EofString || s == Syntax::EofValue;
    return JsonError(std::string(syntax_text(s)), eof ? ErrorCategory::Eof : ErrorCategory::Syntax);
}

// The result is a view into the caller's text, a prefix of it, and lives no longer than that text.
std::string_view bounded_outside_text(std::string_view text) noexcept {
    if (text.size() <= kOutsideTextLimit) return text;
    // text[cut] is the first byte dropped, and it exists because the text is longer than the
    // limit. With a three-byte character at bytes 255 to 257, text[256] is a continuation byte, so
    // cut steps back to 255, the lead byte, and the head keeps 255 bytes.
    std::size_t cut = kOutsideTextLimit;
    // Never inside a UTF-8 sequence: back off over its continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

namespace {
// What a message shows of an outside text: the text, or its bounded head
// followed by the cut marker.
void append_outside_text(std::string& out, std::string_view text) {
    const std::string_view head = bounded_outside_text(text);
    out += head;
    // The head is a prefix, so a shorter size is enough to show that something was cut.
    if (head.size() < text.size()) out += kCutMarker;
}
}  // namespace

// Cuts first and escapes afterwards, so the limit counts bytes of the source string and the
// escaped result may be longer than it.
std::string quote_for_description(std::string_view full) {
    const std::string_view text = bounded_outside_text(full);
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t i = 0;
    const auto hex = [&out](unsigned cp) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
        out += buf;
    };
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Each continue here belongs to the while loop, not the switch; only the default case
        // reaches the checks below.
        switch (b) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case 0: out += "\\0"; ++i; continue;
            default: break;
        }
        if (b < 0x20 || b == 0x7F) {
            hex(b);
            ++i;
            continue;
        }
        // C1 controls U+0080..U+009F arrive as C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const unsigned char n = static_cast<unsigned char>(text[i + 1]);
            if (n >= 0x80 && n <= 0x9F) {
                hex(n);
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<char>(b));
        ++i;
    }
    // The marker goes inside the closing quote, and the size test uses the uncut string.
    if (text.size() < full.size()) out += kCutMarker;
    out.push_back('"');
    return out;
}

std::string describe(const Found& f) {
    switch (f.kind) {
        case Found::Kind::Null: return "null";
        case Found::Kind::Bool: return f.boolean ? "boolean `true`" : "boolean `false`";
        // Kept apart from Negative so that values above the signed 64-bit maximum print correctly.
        case Found::Kind::Unsigned: return "integer `" + std::to_string(f.unsigned_value) + "`";
        case Found::Kind::Negative: return "integer `" + std::to_string(f.negative_value) + "`";
        case Found::Kind::Float: return "floating point `" + describe_float(f.float_value) + "`";
        case Found::Kind::String: return "string " + quote_for_description(f.text);
        case Found::Kind::Sequence: return "sequence";
        case Found::Kind::Map: return "map";
        // A whole description is copied without quotes, escaping or a length limit.
        case Found::Kind::Other: return std::string(f.text);
    }
    return "";
}

// An empty list gives an empty string, which is why unknown_field and unknown_variant word that
// case themselves.
std::string name_list(std::span<const std::string_view> names) {
    std::string out;
    const auto tick = [&out](std::string_view n) {
        out.push_back('`');
        out += n;
        out.push_back('`');
    };
    if (names.size() == 1) {
        tick(names[0]);
    } else if (names.size() == 2) {
        tick(names[0]);
        out += " or ";
        tick(names[1]);
    } else if (!names.empty()) {
        out += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            tick(names[i]);
        }
    }
    return out;
}

namespace {
JsonError data(std::string message) { return JsonError(std::move(message), ErrorCategory::Data); }
// An outside name (a key, a variant) in backticks, bounded.
std::string ticked(std::string_view s) {
    std::string out;
    // Enough for any name: at most 256 bytes of text, three of marker and two backticks.
    out.reserve(std::min(s.size(), kOutsideTextLimit) + kCutMarker.size() + 2);
    out.push_back('`');
    append_outside_text(out, s);
    out.push_back('`');
    return out;
}
}  // namespace

JsonError missing_field(std::string_view key) { return data("missing field " + ticked(key)); }
JsonError duplicate_field(std::string_view key) { return data("duplicate field " + ticked(key)); }
JsonError unknown_field(std::string_view key, std::span<const std::string_view> expected) {
    if (expected.empty()) return data("unknown field " + ticked(key) + ", there are no fields");
    return data("unknown field " + ticked(key) + ", expected " + name_list(expected));
}
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    if (expected.empty()) return data("unknown variant " + ticked(name) + ", there are no variants");
    return data("unknown variant " + ticked(name) + ", expected " + name_list(expected));
}
// A string value is bounded and escaped on its way through describe.
JsonError invalid_type(const Found& found, std::string_view expected) {
    return data("invalid type: " + describe(found) + ", expected " + std::string(expected));
}
JsonError invalid_value(const Found& found, std::string_view expected) {
    return data("invalid value: " + describe(found) + ", expected " + std::string(expected));
}
JsonError invalid_length(std::uint64_t n, std::string_view expected) {
    return data("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}
JsonError untagged_no_match(std::string_view enum_name) {
    return data("data did not match any variant of untagged enum " + std::string(enum_name));
}
JsonError custom_error(std::string message) { return data(std::move(message)); }

namespace expect {
std::string array_of_length(std::uint64_t n) { return "an array of length " + std::to_string(n); }
std::string structure(std::string_view name) { return "struct " + std::string(name); }
// Only 1 takes the singular; 0 reads "with 0 elements".
std::string structure_with(std::string_view name, std::uint64_t n) {
    return "struct " + std::string(name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}
std::string struct_variant(std::string_view enum_name, std::string_view variant) {
    return "struct variant " + std::string(enum_name) + "::" + std::string(variant);
}
std::string struct_variant_with(std::string_view enum_name, std::string_view variant, std::uint64_t n) {
    return struct_variant(enum_name, variant) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}
std::string tagged_enum(std::string_view name) { return "internally tagged enum " + std::string(name); }
// The count is an exclusive bound: 3 variants accept indices 0 to 2.
std::string variant_index(std::uint64_t count) { return "variant index 0 <= i < " + std::to_string(count); }
std::string elements_in_sequence(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}
}  // namespace expect

}  // namespace tovek::json
