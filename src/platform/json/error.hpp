#pragma once
// The JSON reading error: a message, an optional position (line 0 = none)
// and a category that tells a truncated text from malformed data.
//
// Readers build position-less errors with the template helpers below; the
// cursor attaches the position when the error passes through a container's
// closing step (see cursor.hpp). Fixed syntax texts come from `Syntax`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/result.hpp"

namespace tovek::json {

enum class ErrorCategory : std::uint8_t {
    Eof,     // one of the four "EOF while parsing ..." texts
    Syntax,  // any other fixed syntax text
    Data,    // templates and record-specific texts
};

class JsonError {
public:
    JsonError() = default;
    JsonError(std::string message, ErrorCategory category)
        : message_(std::move(message)), category_(category) {}

    const std::string& message() const noexcept { return message_; }
    ErrorCategory category() const noexcept { return category_; }
    std::uint32_t line() const noexcept { return line_; }
    std::uint32_t column() const noexcept { return column_; }
    bool has_position() const noexcept { return line_ != 0; }

    void set_position(std::uint32_t line, std::uint32_t column) noexcept {
        line_ = line;
        column_ = column;
    }

    // "{message}" or "{message} at line {line} column {column}".
    std::string to_string() const;
    // UnexpectedEof for the Eof category, InvalidData otherwise; text = to_string().
    core::Error to_core_error() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;

private:
    std::string message_;
    std::uint32_t line_ = 0;
    std::uint32_t column_ = 0;
    ErrorCategory category_ = ErrorCategory::Data;
};

template <class T>
using JsonResult = core::Result<T, JsonError>;
using JsonStatus = core::Status<JsonError>;

// The fixed syntax texts of the reader.
enum class Syntax : std::uint8_t {
    EofList,                  // "EOF while parsing a list"
    EofObject,                // "EOF while parsing an object"
    EofString,                // "EOF while parsing a string"
    EofValue,                 // "EOF while parsing a value"
    ExpectedColon,            // "expected `:`"
    ExpectedCommaOrBracket,   // "expected `,` or `]`"
    ExpectedCommaOrBrace,     // "expected `,` or `}`"
    ExpectedIdent,            // "expected ident"
    ExpectedValue,            // "expected value"
    KeyMustBeString,          // "key must be a string"
    InvalidNumber,            // "invalid number"
    NumberOutOfRange,         // "number out of range"
    InvalidEscape,            // "invalid escape"
    UnexpectedEndOfHexEscape, // "unexpected end of hex escape"
    LoneLeadingSurrogate,     // "lone leading surrogate in hex escape"
    InvalidUnicodeCodePoint,  // "invalid unicode code point"
    ControlCharacter,         // "control character (\u0000-\u001F) found while parsing a string"
    TrailingComma,            // "trailing comma"
    TrailingCharacters,       // "trailing characters"
    RecursionLimitExceeded,   // "recursion limit exceeded"
};

std::string_view syntax_text(Syntax s) noexcept;
// A position-less error with the fixed text and its category.
JsonError syntax_error(Syntax s);

// What the offending value was, for "invalid type: {found}, ..." and
// "invalid value: {found}, ...". The same description serves a token of the
// text and a buffered value.
struct Found {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Sequence, Map, Other };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string_view text;  // the decoded string, or the whole description for Other

    static Found null() { return {}; }
    static Found boolean_of(bool b) { Found f; f.kind = Kind::Bool; f.boolean = b; return f; }
    static Found unsigned_of(std::uint64_t v) { Found f; f.kind = Kind::Unsigned; f.unsigned_value = v; return f; }
    static Found negative_of(std::int64_t v) { Found f; f.kind = Kind::Negative; f.negative_value = v; return f; }
    static Found float_of(double v) { Found f; f.kind = Kind::Float; f.float_value = v; return f; }
    static Found string_of(std::string_view s) { Found f; f.kind = Kind::String; f.text = s; return f; }
    static Found sequence() { Found f; f.kind = Kind::Sequence; return f; }
    static Found map() { Found f; f.kind = Kind::Map; return f; }
    // A description given whole, e.g. "unit variant".
    static Found other(std::string_view description) { Found f; f.kind = Kind::Other; f.text = description; return f; }
};

// A message quotes at most this many bytes of an outside text (a key, a
// variant name, a string value): a document's own text must not grow into
// an error of its size. Past it the text is cut, never inside a UTF-8
// sequence, and the cut marker follows.
inline constexpr std::size_t kOutsideTextLimit = 256;
inline constexpr std::string_view kCutMarker = "\xE2\x80\xA6";  // U+2026 HORIZONTAL ELLIPSIS
// The head of the text a message quotes: the text itself when within the limit.
std::string_view bounded_outside_text(std::string_view text) noexcept;

// "null", "boolean `true`", "integer `-7`", "floating point `1e16`",
// "string \"a\\\"b\"", "sequence", "map".
std::string describe(const Found& found);
// The quoted form of a decoded string inside a description: `"` and `\`
// backslashed, \t \r \n \0, other control characters (C0, DEL, C1) as
// \u{1b}; everything else raw; a string past the limit bounded and marked.
std::string quote_for_description(std::string_view text);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`". Names are inserted raw.
std::string name_list(std::span<const std::string_view> names);

// Template errors, all without position and in the Data category.
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
JsonError unknown_field(std::string_view key, std::span<const std::string_view> expected);
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> expected);
JsonError invalid_type(const Found& found, std::string_view expected);
JsonError invalid_value(const Found& found, std::string_view expected);
JsonError invalid_length(std::uint64_t n, std::string_view expected);
JsonError untagged_no_match(std::string_view enum_name);  // "data did not match any variant of untagged enum X"
JsonError custom_error(std::string message);

// Expectation texts.
namespace expect {
inline constexpr std::string_view u8 = "u8";
inline constexpr std::string_view u16 = "u16";
inline constexpr std::string_view u32 = "u32";
inline constexpr std::string_view u64 = "u64";
inline constexpr std::string_view usize = "usize";
inline constexpr std::string_view i32 = "i32";
inline constexpr std::string_view i64 = "i64";
inline constexpr std::string_view f32 = "f32";
inline constexpr std::string_view f64 = "f64";
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view sequence = "a sequence";
inline constexpr std::string_view map = "a map";
inline constexpr std::string_view variant_identifier = "variant identifier";
inline constexpr std::string_view field_identifier = "field identifier";
inline constexpr std::string_view string_or_map = "string or map";
inline constexpr std::string_view unit = "unit";
inline constexpr std::string_view map_with_single_key = "map with a single key";

std::string array_of_length(std::uint64_t n);                      // "an array of length 3"
std::string structure(std::string_view name);                      // "struct X"
std::string structure_with(std::string_view name, std::uint64_t n);  // "struct X with 2 elements" / "with 1 element"
std::string struct_variant(std::string_view enum_name, std::string_view variant);  // "struct variant E::V"
std::string struct_variant_with(std::string_view enum_name, std::string_view variant, std::uint64_t n);
std::string tagged_enum(std::string_view name);                    // "internally tagged enum X"
std::string variant_index(std::uint64_t count);                    // "variant index 0 <= i < N"
std::string elements_in_sequence(std::uint64_t n);                 // "3 elements in sequence" / "1 element in sequence"
}  // namespace expect

}  // namespace tovek::json
