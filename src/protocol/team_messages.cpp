/*
 * Turns team signals, their results, water acknowledgements and join refusals into wire bytes and
 * back. Each read_payload takes the fields in exactly the order its write_payload puts them, so
 * any change to one side has to be mirrored in the other. The signal target is the one part with
 * two shapes: a leading tag byte selects the shape, and the same validity check guards both
 * directions. The other fields pass through as they stand, without checks against each other.
 */
#include "protocol/team_messages.hpp"

#include <cmath>

#include "protocol/player_body_wire.hpp"  // read_finite_f32
#include "protocol/view_angles.hpp"

namespace tovek::protocol {
namespace {

// Shared by reader and writer. Renumbering them changes the wire format, and peers with the old
// numbers would misread targets.
constexpr std::uint8_t TARGET_TAG_DIRECTION = 0;
constexpr std::uint8_t TARGET_TAG_MAP_POINT = 1;

// -0.0 compares equal to 0 and is accepted; NaN fails both comparisons.
bool fraction_valid(float f) noexcept { return f >= 0.0f && f < 1.0f; }

}  // namespace

// With only two alternatives, failing the Direction test leaves MapPoint. A third alternative
// needs its own branch here, since std::get would throw on it and a throw out of a noexcept
// function ends the program.
bool signal_target_valid(const SignalTarget& target) noexcept {
    if (const auto* d = std::get_if<signal_target::Direction>(&target)) return view_angles_valid(d->yaw, d->pitch);
    const auto& p = std::get<signal_target::MapPoint>(target);
    return fraction_valid(p.fraction_x) && fraction_valid(p.fraction_z);
}

// The tag decides how many bytes follow, so it is read first and an unknown tag stops the decoding
// at once: nothing could tell where such a target ends.
DecodeResult<SignalTarget> read_signal_target(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t tag, in.read_u8());
    SignalTarget target;
    if (tag == TARGET_TAG_DIRECTION) {
        signal_target::Direction d;
        // Each angle is judged finite as soon as it is read.
        TOVEK_TRY(d.yaw, read_finite_f32(in));
        TOVEK_TRY(d.pitch, read_finite_f32(in));
        target = d;
    } else if (tag == TARGET_TAG_MAP_POINT) {
        signal_target::MapPoint p;
        // Cell coordinates take any i64 value; only the fractions are range-checked, so 0.0 passes
        // and 1.0 belongs to the next cell.
        TOVEK_TRY(p.cell_x, in.read_i64());
        TOVEK_TRY(p.cell_z, in.read_i64());
        TOVEK_TRY(p.fraction_x, read_finite_f32(in));
        TOVEK_TRY(p.fraction_z, read_finite_f32(in));
        target = p;
    } else {
        return core::fail(DecodeError::Invalid);
    }
    // Finite values can still be out of range, such as a yaw of 4.0 or a fraction of 1.0, so the
    // whole target is judged once more after reading.
    if (!signal_target_valid(target)) return core::fail(DecodeError::Invalid);
    return target;
}

EncodeStatus write_signal_target(ByteWriter& out, const SignalTarget& target) {
    // Checked ahead of the tag so that a refused target leaves no stray byte in the output.
    if (!signal_target_valid(target)) return core::fail(EncodeError::Invalid);
    if (const auto* d = std::get_if<signal_target::Direction>(&target)) {
        out.put_u8(TARGET_TAG_DIRECTION);
        out.put_f32(d->yaw);
        out.put_f32(d->pitch);
    } else {
        const auto& p = std::get<signal_target::MapPoint>(target);
        out.put_u8(TARGET_TAG_MAP_POINT);
        out.put_i64(p.cell_x);
        out.put_i64(p.cell_z);
        out.put_f32(p.fraction_x);
        out.put_f32(p.fraction_z);
    }
    return core::ok_unit;
}

// Total over all byte values: 2, 3 and 4 have their own text, while 0, 1 and anything from 5 up
// share the default. The views point at string literals, so they never dangle.
std::string_view join_refusal_text(std::uint8_t reason) noexcept {
    switch (reason) {
    case 2: return "server stopped after a game error";
    case 3: return "you are banned from this server";
    case 4: return "server is busy; try again shortly";
    default: return "server is full or has no free spawn";
    }
}

// Fields go straight into m, so a failure partway leaves the earlier ones overwritten; use m only
// after success.
DecodeStatus read_payload(ReadCursor& in, TeamSignal& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.sequence, in.read_u32());
    TOVEK_TRY(m.life, in.read_u16());
    TOVEK_TRY(m.signal, in.read_u8());
    TOVEK_TRY(m.target, read_signal_target(in));
    TOVEK_TRY(m.ack_a, in.read_u32());
    TOVEK_TRY(m.ack_b, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const TeamSignal& m) {
    // Refused before anything is written.
    if (!signal_target_valid(m.target)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.sequence);
    out.put_u16(m.life);
    out.put_u8(m.signal);
    // The two acknowledgements follow a target whose length depends on its tag, so they have no
    // fixed offset in the body.
    TOVEK_TRY_STATUS(write_signal_target(out, m.target));
    out.put_u32(m.ack_a);
    out.put_u32(m.ack_b);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, TeamSignalResult& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.sequence, in.read_u32());
    TOVEK_TRY(m.accepted, in.read_bool());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const TeamSignalResult& m) {
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.sequence);
    out.put_bool(m.accepted);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, WaterAck& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.update, in.read_u32());
    TOVEK_TRY(m.received, in.read_u32());
    TOVEK_TRY(m.budget, in.read_u32());
    TOVEK_TRY(m.complete, in.read_bool());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const WaterAck& m) {
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.update);
    out.put_u32(m.received);
    out.put_u32(m.budget);
    out.put_bool(m.complete);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, JoinRefused& m) {
    TOVEK_TRY(m.join_token, in.read_u64());
    TOVEK_TRY(m.reason, in.read_u8());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const JoinRefused& m) {
    out.put_u64(m.join_token);
    out.put_u8(m.reason);
    return core::ok_unit;
}

}  // namespace tovek::protocol
