#pragma once
// Readers of the scalar value forms on a buffered value, with the same
// acceptance and messages as on the text; their errors carry no position
// (the text reader that buffered the value positions them).

#include <cstdint>
#include <string_view>

#include "platform/json/error.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

JsonResult<bool> read_bool(BufferedRef v);
// An integer in 0..=max; a float (2.0 and -0.0 included) is the invalid-type
// error, an integer outside the range the invalid-value error.
JsonResult<std::uint64_t> read_unsigned(BufferedRef v, std::uint64_t max, std::string_view expected);
JsonResult<std::int64_t> read_signed(BufferedRef v, std::int64_t min, std::int64_t max,
                                     std::string_view expected);
// Any number. float32 takes the value rounded once from the decimal text; a
// value beyond the float32 range is an infinity of its sign, not an error.
JsonResult<float> read_f32(BufferedRef v);
JsonResult<double> read_f64(BufferedRef v);
// A string, as a view valid while the buffered value lives.
JsonResult<std::string_view> read_string_view(BufferedRef v);

}  // namespace tovek::json
