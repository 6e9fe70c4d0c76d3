/*
 * Converts a simulated body and a few optional player fields to and from bytes. Each optional
 * field starts with a presence flag, and the value follows only when that flag is set. The body is
 * checked with the same body_state_valid in both directions, after the last field when reading and
 * before the first when writing.
 */
#include "protocol/player_body_wire.hpp"

#include <cmath>

#include "protocol/wire_position.hpp"

namespace tovek::protocol {

// Refuses NaN and both infinities, so later range checks see ordinary numbers.
DecodeResult<float> read_finite_f32(ReadCursor& in) {
    TOVEK_TRY(const float v, in.read_f32());
    if (!std::isfinite(v)) return core::fail(DecodeError::Invalid);
    return v;
}

// Takes 36 bytes of position, nine floats and four one-byte flags: 36 + 36 + 4 = 76, the value of
// PLAYER_BODY_SIZE. The order must match write_body_state.
DecodeResult<PlayerBody> read_body_state(ReadCursor& in) {
    PlayerBody b;
    TOVEK_TRY(b.position, read_position(in));
    for (auto& v : b.velocity) {
        TOVEK_TRY(v, read_finite_f32(in));
    }
    TOVEK_TRY(b.step_offset, read_finite_f32(in));
    TOVEK_TRY(b.stride_phase, read_finite_f32(in));
    TOVEK_TRY(b.idle_phase, read_finite_f32(in));
    TOVEK_TRY(b.steady_time, read_finite_f32(in));
    for (auto& s : b.sway) {
        TOVEK_TRY(s, read_finite_f32(in));
    }
    TOVEK_TRY(b.grounded, in.read_bool());
    TOVEK_TRY(b.crouched, in.read_bool());
    TOVEK_TRY(b.sprinting, in.read_bool());
    TOVEK_TRY(b.swimming, in.read_bool());
    // The single floats are already known to be finite; this applies the ranges.
    if (!body_state_valid(b)) return core::fail(DecodeError::Invalid);
    return b;
}

EncodeStatus write_body_state(ByteWriter& out, const PlayerBody& b) {
    if (!body_state_valid(b)) return core::fail(EncodeError::Invalid);
    TOVEK_TRY_STATUS(write_position(out, b.position));
    for (float v : b.velocity) out.put_f32(v);
    out.put_f32(b.step_offset);
    out.put_f32(b.stride_phase);
    out.put_f32(b.idle_phase);
    out.put_f32(b.steady_time);
    for (float s : b.sway) out.put_f32(s);
    out.put_bool(b.grounded);
    out.put_bool(b.crouched);
    out.put_bool(b.sprinting);
    out.put_bool(b.swimming);
    return core::ok_unit;
}

// Uses one byte when absent and three when present, so a present 0 stays distinct from no value.
DecodeResult<std::optional<std::uint16_t>> read_optional_u16(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<std::uint16_t> value;
    if (present) {
        TOVEK_TRY(value, in.read_u16());
    }
    return value;
}

void write_optional_u16(ByteWriter& out, const std::optional<std::uint16_t>& value) {
    out.put_bool(value.has_value());
    if (value) out.put_u16(*value);
}

DecodeResult<std::optional<PlayerLink>> read_player_link(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<PlayerLink> link;
    if (present) {
        PlayerLink l;
        TOVEK_TRY(l.index, in.read_u8());
        // Refused before the flag is read, so an index of 255 at the end of the input gives
        // Invalid and not a read error.
        if (l.index == 255) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(l.flag, in.read_bool());
        link = l;
    }
    return link;
}

EncodeStatus write_player_link(ByteWriter& out, const std::optional<PlayerLink>& link) {
    // Tested before the presence flag goes out, so a refusal writes nothing.
    if (link && link->index == 255) return core::fail(EncodeError::Invalid);
    out.put_bool(link.has_value());
    if (link) {
        out.put_u8(link->index);
        out.put_bool(link->flag);
    }
    return core::ok_unit;
}

}  // namespace tovek::protocol
