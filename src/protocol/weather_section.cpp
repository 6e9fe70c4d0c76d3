/*
 * Reads and writes the optional weather state as a flat run of fields, with a presence byte before
 * the state, its transition and the transition's ground fog. Nothing on the wire names a field, so
 * reader and writer must keep the same order and widths. The section reader builds the state from
 * the transition and front readers and checks it as a whole at the end; the writer runs that same
 * check at the start.
 */
#include "protocol/weather_section.hpp"

#include "defs/weather_consistency.hpp"
#include "protocol/player_body_wire.hpp"

namespace tovek::protocol {
namespace {

// The element count comes from the array type and is not sent, so resizing such an array changes
// the wire format.
template <std::size_t N>
DecodeStatus read_floats(ReadCursor& in, std::array<float, N>& out) {
    for (auto& v : out) {
        TOVEK_TRY(v, read_finite_f32(in));
    }
    return core::ok_unit;
}

template <std::size_t N>
void put_floats(ByteWriter& out, const std::array<float, N>& values) {
    for (float v : values) out.put_f32(v);
}

// Signed 128 bits, low 8 bytes first.
DecodeResult<core::i128> read_i128(ReadCursor& in) {
    TOVEK_TRY(const std::uint64_t low, in.read_u64());
    TOVEK_TRY(const std::uint64_t high, in.read_u64());
    // Joined as unsigned so that the shift never touches a sign bit; two words of all ones come
    // back as -1.
    return static_cast<core::i128>((static_cast<core::u128>(high) << 64) | low);
}

// Mirror of read_i128: the cast to unsigned keeps the bit pattern, and the low word goes out
// first.
void put_i128(ByteWriter& out, core::i128 v) {
    const auto bits = static_cast<core::u128>(v);
    out.put_u64(static_cast<std::uint64_t>(bits));
    out.put_u64(static_cast<std::uint64_t>(bits >> 64));
}

void put_front_values(ByteWriter& out, const defs::FrontValues& f) {
    out.put_f32(f.clouds);
    put_floats(out, f.tint);
    out.put_f32(f.rain);
    out.put_f32(f.storm);
}

}  // namespace

// Must follow the order of put_front_values: clouds, tint, rain, storm. It checks only that the
// floats are finite; ranges are not judged here.
DecodeResult<defs::FrontValues> read_front_values(ReadCursor& in) {
    defs::FrontValues f;
    TOVEK_TRY(f.clouds, read_finite_f32(in));
    TOVEK_TRY_STATUS(read_floats(in, f.tint));
    TOVEK_TRY(f.rain, read_finite_f32(in));
    TOVEK_TRY(f.storm, read_finite_f32(in));
    return f;
}

// An absent transition is a successful read with an empty result, not an error. A present one is
// returned without a consistency check, which read_weather_section makes on the full state.
DecodeResult<std::optional<defs::WeatherTransition>> read_weather_transition(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<defs::WeatherTransition> result;
    if (!present) return result;
    defs::WeatherTransition t;
    defs::LinearValues& v = t.values;
    TOVEK_TRY_STATUS(read_floats(in, v.sky));
    TOVEK_TRY_STATUS(read_floats(in, v.horizon));
    TOVEK_TRY(v.fog_start, read_finite_f32(in));
    TOVEK_TRY(v.fog_end, read_finite_f32(in));
    TOVEK_TRY(const bool has_ground_fog, in.read_bool());
    // Three floats follow only when the flag is set. Otherwise ground_fog stays empty and the wind
    // values come next.
    if (has_ground_fog) {
        defs::GroundFog g;
        TOVEK_TRY(g.height, read_finite_f32(in));
        TOVEK_TRY(g.falloff, read_finite_f32(in));
        TOVEK_TRY(g.density, read_finite_f32(in));
        v.ground_fog = g;
    }
    TOVEK_TRY_STATUS(read_floats(in, v.wind));
    TOVEK_TRY_STATUS(read_floats(in, v.cloud_wind));
    TOVEK_TRY(v.gust, read_finite_f32(in));
    TOVEK_TRY(v.clouds, read_finite_f32(in));
    TOVEK_TRY_STATUS(read_floats(in, v.cloud_tint));
    TOVEK_TRY(v.rain, read_finite_f32(in));
    TOVEK_TRY(v.storm, read_finite_f32(in));
    TOVEK_TRY(v.light, read_finite_f32(in));
    TOVEK_TRY(t.front.from, read_front_values(in));
    TOVEK_TRY(t.front.to, read_front_values(in));
    TOVEK_TRY(t.front.progress, read_finite_f32(in));
    TOVEK_TRY(t.front.rising, read_finite_f32(in));
    result = t;
    return result;
}

// A zero presence byte ends the section at once, giving an empty optional.
DecodeResult<std::optional<WeatherState>> read_weather_section(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<WeatherState> result;
    if (!present) return result;
    WeatherState s;
    TOVEK_TRY(s.revision, in.read_u32());
    TOVEK_TRY(s.from, in.read_u16());
    TOVEK_TRY(s.to, in.read_u16());
    TOVEK_TRY(s.start, in.read_u32());
    TOVEK_TRY(s.duration, in.read_u32());
    TOVEK_TRY(s.daylight_ticks, in.read_u32());
    for (auto& o : s.cloud_offset) {
        TOVEK_TRY(o, read_i128(in));
    }
    TOVEK_TRY_STATUS(read_floats(in, s.fog_phases));
    TOVEK_TRY(s.transition, read_weather_transition(in));
    // Runs last because it judges the complete state, transition included.
    if (!defs::is_valid_weather_state(s)) return core::fail(DecodeError::Invalid);
    result = s;
    return result;
}

EncodeStatus write_weather_section(ByteWriter& out, const std::optional<WeatherState>& weather) {
    // Checked before the presence byte goes out, so a refused state leaves the writer untouched.
    if (weather && !defs::is_valid_weather_state(*weather)) return core::fail(EncodeError::Invalid);
    out.put_bool(weather.has_value());
    if (!weather) return core::ok_unit;
    const WeatherState& s = *weather;
    out.put_u32(s.revision);
    out.put_u16(s.from);
    out.put_u16(s.to);
    out.put_u32(s.start);
    out.put_u32(s.duration);
    out.put_u32(s.daylight_ticks);
    for (auto o : s.cloud_offset) put_i128(out, o);
    put_floats(out, s.fog_phases);
    out.put_bool(s.transition.has_value());
    // The presence byte just written already says there is no transition, so the section ends
    // here.
    if (!s.transition) return core::ok_unit;
    const defs::LinearValues& v = s.transition->values;
    put_floats(out, v.sky);
    put_floats(out, v.horizon);
    out.put_f32(v.fog_start);
    out.put_f32(v.fog_end);
    out.put_bool(v.ground_fog.has_value());
    // Must match the flag above, or the reader would take wind values for fog.
    if (v.ground_fog) {
        out.put_f32(v.ground_fog->height);
        out.put_f32(v.ground_fog->falloff);
        out.put_f32(v.ground_fog->density);
    }
    put_floats(out, v.wind);
    put_floats(out, v.cloud_wind);
    out.put_f32(v.gust);
    out.put_f32(v.clouds);
    put_floats(out, v.cloud_tint);
    out.put_f32(v.rain);
    out.put_f32(v.storm);
    out.put_f32(v.light);
    put_front_values(out, s.transition->front.from);
    put_front_values(out, s.transition->front.to);
    out.put_f32(s.transition->front.progress);
    out.put_f32(s.transition->front.rising);
    return core::ok_unit;
}

}  // namespace tovek::protocol
