#pragma once
// Readers of the scalar value forms on the text path. Each peeks first (the
// end of the text is "EOF while parsing a value"), and refuses another kind
// of value with the invalid-type error built by the cursor.

#include <cstdint>
#include <string_view>

#include "platform/json/cursor.hpp"

namespace tovek::json {

JsonResult<bool> read_bool(Cursor& c);
// An integer literal in 0..=max; a float literal is the invalid-type error,
// an integer outside the range "invalid value: integer `n`, expected {exp}"
// positioned after the number.
JsonResult<std::uint64_t> read_unsigned(Cursor& c, std::uint64_t max, std::string_view expected);
JsonResult<std::int64_t> read_signed(Cursor& c, std::int64_t min, std::int64_t max, std::string_view expected);
inline JsonResult<std::uint64_t> read_u64(Cursor& c, std::string_view expected = expect::u64) {
    return read_unsigned(c, UINT64_MAX, expected);
}
// Any number. float32 rounds once from the decimal text; a value that
// rounds to infinity is "number out of range" after the number.
JsonResult<float> read_f32(Cursor& c);
JsonResult<double> read_f64(Cursor& c);
// A string as a view valid until the cursor reads the next string.
JsonResult<std::string_view> read_string_view(Cursor& c);
// The literal null gives true (consumed); any other value gives false and
// is left for the caller. A broken null is "expected ident".
JsonResult<bool> read_null(Cursor& c);

}  // namespace tovek::json
