#pragma once
// Durations written as seconds and held as ticks of the 60 Hz step. The
// number is read as float64 and refused ("invalid duration in seconds", no
// position of its own) when it is not finite, negative (-0 passes), or when
// x * 60 exceeds the bound before rounding; otherwise ticks = x * 60 rounded
// half away from zero. A pair is read whole (an array of exactly two
// numbers) before either number is tested.

#include <array>
#include <cstdint>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

JsonResult<std::uint64_t> seconds_to_ticks(double seconds, std::uint64_t bound);

// One duration from the text: at most 65535 ticks, and at most 4294967295.
JsonResult<std::uint16_t> read_tick_duration(Cursor& c);
JsonResult<std::uint32_t> read_seconds_ticks_u32_json(Cursor& c);

// One buffered duration field: any number kind, read as float64 (a text,
// boolean, null, list or object is an invalid-type error expecting "f64").
JsonResult<std::uint16_t> read_tick_duration_u16_content(BufferedRef value);
JsonResult<std::uint32_t> read_tick_duration_u32_content(BufferedRef value);

namespace form {

struct SecondsTicks16 {
    using value_type = std::uint16_t;
    static JsonStatus read(Cursor& c, std::uint16_t& out);
    static JsonStatus read(BufferedRef v, std::uint16_t& out);
};

struct SecondsTicks32 {
    using value_type = std::uint32_t;
    static JsonStatus read(Cursor& c, std::uint32_t& out);
    static JsonStatus read(BufferedRef v, std::uint32_t& out);
};

// Two durations in text order; neither is stored unless both pass.
struct SecondsTicksPair {
    using value_type = std::array<std::uint32_t, 2>;
    static JsonStatus read(Cursor& c, value_type& out);
    static JsonStatus read(BufferedRef v, value_type& out);
};

}  // namespace form
}  // namespace tovek::json
