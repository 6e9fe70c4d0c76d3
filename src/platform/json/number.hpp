#pragma once
// JSON numbers: classification of a literal, conversion at a chosen float
// width, and the shortest float text of the canonical writer.
//
// A literal without fraction and exponent is an integer when it fits
// 0..2^64-1 or -2^63..-1; everything else ("-0" included) is a float
// literal. A float literal is rounded once, straight from its decimal text,
// to the width that is read: a float32 never passes through float64 (a
// double rounding would turn some canonical values into others).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/error.hpp"

namespace tovek::json {

enum class NumberKind : std::uint8_t {
    Unsigned,  // 0 ..= 18446744073709551615
    Negative,  // -9223372036854775808 ..= -1
    Float,     // any other number; `text` holds the literal
};

struct Number {
    NumberKind kind = NumberKind::Unsigned;
    std::uint64_t unsigned_value = 0;  // Unsigned
    std::int64_t negative_value = 0;   // Negative
    std::string_view text;             // the literal as written (every kind)

    // Nearest float64 / float32. A float literal whose nearest value is
    // infinite fails with "number out of range" (no position); one too small
    // gives a zero of its sign. Integers convert to the nearest value.
    JsonResult<double> to_f64() const;
    JsonResult<float> to_f32() const;

    // The description used in invalid-type and invalid-value messages; a
    // float literal beyond float64 fails with "number out of range".
    JsonResult<Found> found() const;
};

// Float literal text (grammar already checked) to the nearest value:
// nullopt when it rounds to infinity; underflow gives a signed zero.
std::optional<double> parse_f64(std::string_view literal) noexcept;
std::optional<float> parse_f32(std::string_view literal) noexcept;

// float64 to float32 with ties to even; beyond the float32 range an
// infinity of its sign (the buffered path's narrowing), NaN stays NaN.
float narrow_to_f32(double value) noexcept;

// Shortest float text of the canonical writer, written into `out` (room
// for kFloatTextMax bytes); returns the length. Non-finite gives "null";
// zero "0.0", negative zero "-0.0"; plain notation when the decimal
// exponent E lies in -6..12 (float32) or -5..15 (float64), otherwise
// "d[.ddd]e±E".
inline constexpr std::size_t kFloatTextMax = 32;
std::size_t format_f32(float value, char* out) noexcept;
std::size_t format_f64(double value, char* out) noexcept;

// A float inside a "floating point `x`" description: the float64 layout
// above, but the exponent carries no "+" (1e16, 1e-7).
std::string describe_float(double value);

// Decimal text of integers, as the writer writes them.
std::size_t format_u64(std::uint64_t value, char* out) noexcept;  // room for 20 bytes
std::size_t format_i64(std::int64_t value, char* out) noexcept;   // room for 20 bytes

}  // namespace tovek::json
