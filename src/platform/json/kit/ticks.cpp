/*
 * Converts durations given in seconds to whole ticks, 60 to the second, for single values and for
 * pairs. Text and buffered sources share the same templates: the number is read as a double,
 * tested against the limit of the target width, then rounded and narrowed. The named readers and
 * the form types are thin entries that fix the source and the width.
 */
#include "platform/json/kit/ticks.hpp"

#include <cmath>

#include "platform/json/kit/forms.hpp"

namespace tovek::json {
namespace {

constexpr std::uint64_t kTicks16 = UINT16_MAX;
constexpr std::uint64_t kTicks32 = UINT32_MAX;

template <class T, class Source>
JsonStatus read_one(Source& src, std::uint64_t bound, T& out) {
    double seconds = 0;
    TOVEK_TRY_STATUS(form::F64::read(src, seconds));
    TOVEK_TRY(const std::uint64_t ticks, seconds_to_ticks(seconds, bound));
    // The cast loses nothing as long as `bound` is the maximum of T, so each caller must pass the
    // limit that matches its output type.
    out = static_cast<T>(ticks);
    return core::ok_unit;
}

// A pair of durations: the array of two numbers is read whole, then each is
// tested as one duration, the first before the second; the array forms of
// records take their pair elements through this one rule.
template <class Source>
JsonStatus seconds_pair_to_ticks(Source& src, std::array<std::uint32_t, 2>& out) {
    std::array<double, 2> seconds{};
    TOVEK_TRY_STATUS((form::Fixed<form::F64, 2>::read(src, seconds)));
    TOVEK_TRY(const std::uint64_t first, seconds_to_ticks(seconds[0], kTicks32));
    TOVEK_TRY(const std::uint64_t second, seconds_to_ticks(seconds[1], kTicks32));
    // Assigned only after both durations passed, so a bad second one leaves `out` untouched.
    out = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second)};
    return core::ok_unit;
}

}  // namespace

JsonResult<std::uint64_t> seconds_to_ticks(double seconds, std::uint64_t bound) {
    // NaN fails the first test, so no comparison below sees it.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds * 60.0 > static_cast<double>(bound)) {
        return core::fail(custom_error("invalid duration in seconds"));
    }
    // Halves round away from zero: 0.125 seconds is 7.5 ticks and gives 8. The bound is a whole
    // number, so rounding cannot carry an accepted value past it.
    return static_cast<std::uint64_t>(std::round(seconds * 60.0));
}

JsonResult<std::uint16_t> read_tick_duration(Cursor& c) {
    std::uint16_t ticks = 0;
    TOVEK_TRY_STATUS(read_one(c, kTicks16, ticks));
    return ticks;
}

JsonResult<std::uint32_t> read_seconds_ticks_u32_json(Cursor& c) {
    std::uint32_t ticks = 0;
    TOVEK_TRY_STATUS(read_one(c, kTicks32, ticks));
    return ticks;
}

JsonResult<std::uint16_t> read_tick_duration_u16_content(BufferedRef value) {
    std::uint16_t ticks = 0;
    TOVEK_TRY_STATUS(read_one(value, kTicks16, ticks));
    return ticks;
}

JsonResult<std::uint32_t> read_tick_duration_u32_content(BufferedRef value) {
    std::uint32_t ticks = 0;
    TOVEK_TRY_STATUS(read_one(value, kTicks32, ticks));
    return ticks;
}

namespace form {

JsonStatus SecondsTicks16::read(Cursor& c, std::uint16_t& out) {
    TOVEK_TRY(out, read_tick_duration(c));
    return core::ok_unit;
}
JsonStatus SecondsTicks16::read(BufferedRef v, std::uint16_t& out) {
    TOVEK_TRY(out, read_tick_duration_u16_content(v));
    return core::ok_unit;
}
JsonStatus SecondsTicks32::read(Cursor& c, std::uint32_t& out) {
    TOVEK_TRY(out, read_seconds_ticks_u32_json(c));
    return core::ok_unit;
}
JsonStatus SecondsTicks32::read(BufferedRef v, std::uint32_t& out) {
    TOVEK_TRY(out, read_tick_duration_u32_content(v));
    return core::ok_unit;
}
JsonStatus SecondsTicksPair::read(Cursor& c, value_type& out) { return seconds_pair_to_ticks(c, out); }
JsonStatus SecondsTicksPair::read(BufferedRef v, value_type& out) { return seconds_pair_to_ticks(v, out); }

}  // namespace form
}  // namespace tovek::json
