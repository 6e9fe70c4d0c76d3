/*
 * Converts one replay operation to bytes and back: a tag byte, then a payload whose shape the tag
 * decides. Encoding writes the tag and visits the operation with Encoder, which checks the values
 * before it writes them. Decoding picks the reader by tag in decode_payload and then refuses
 * leftover bytes, except for operations that take the whole remainder. The two directions mirror
 * each other field by field, so a change to order, width or limits belongs in both.
 */
#include "net/replay_operation.hpp"

#include <cmath>
#include <cstring>

#include "protocol/codec.hpp"
#include "protocol/game_message.hpp"
#include "protocol/text.hpp"

namespace tovek::net {

namespace {

using core::fail;
using core::invalid_data;
using protocol::ByteWriter;
using protocol::ReadCursor;

// One past the highest tag, 15. A new operation needs this raised as well as a case in
// decode_payload, or its tag is refused before the switch.
constexpr std::uint8_t TAG_COUNT = 16;

// Shared by the encoder and decode_input, so both accept the same range, limits included.
bool angles_in_range(float yaw, float pitch) noexcept {
    return std::isfinite(yaw) && std::isfinite(pitch) && std::fabs(yaw) <= REPLAY_YAW_MAX &&
           std::fabs(pitch) <= REPLAY_PITCH_MAX;
}

bool axis_valid(std::int8_t axis) noexcept { return axis >= -1 && axis <= 1; }

// Packs the five buttons into bits 0 to 4: jump with sprint gives 1 | 4 = 5, and the largest value
// is 31, the limit decode_input checks.
std::uint8_t input_buttons(const sim::TickInput& in) noexcept {
    return static_cast<std::uint8_t>((in.jump ? 1 : 0) | (in.crouch ? 2 : 0) | (in.sprint ? 4 : 0) |
                                     (in.primary ? 8 : 0) | (in.secondary ? 16 : 0));
}

// The session and counters of an embedded message are zero: a replay keeps
// only the request itself.
protocol::Social bare_social(const replay_op::Social& op) {
    protocol::Social m;
    m.body = protocol::social::Request{0, 0, op.request};
    return m;
}

// Fields other than signal and target keep their defaults. Those have to stay zero, because
// decoding tag 13 refuses a nonzero session, epoch, sequence, life or acknowledgement.
protocol::TeamSignal bare_signal(const replay_op::PointAction& op) {
    protocol::TeamSignal m;
    m.signal = op.signal;
    m.target = op.target;
    return m;
}

// The encoder refuses what the decoder would refuse, with the decoder's
// text, so that every recording written can be read back.
core::Status<> finite_angles(float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return fail(invalid_data("nonfinite replay angle"));
    return core::ok_unit;
}

core::Status<> edit_flag_valid(std::uint8_t flag) {
    if (flag > 1) return fail(invalid_data("invalid replay edit"));
    return core::ok_unit;
}

// Writes the payload that follows the tag. Each overload refuses bad values before its first
// write, and the fields go out in the order decode_payload reads them.
struct Encoder {
    ByteWriter& out;

    core::Status<> operator()(const replay_op::Input& op) {
        const auto& in = op.input;
        if (op.recovery > 1) return fail(invalid_data("invalid replay recovery flag"));
        if (!axis_valid(in.forward) || !axis_valid(in.strafe) || !angles_in_range(in.yaw, in.pitch))
            return fail(invalid_data("cannot record invalid client input"));
        out.put_u8(op.recovery);
        // Signed axes travel as their bit pattern: -1 is stored as 255, and decode_input casts it
        // back to -1.
        out.put_u8(static_cast<std::uint8_t>(in.forward));
        out.put_u8(static_cast<std::uint8_t>(in.strafe));
        out.put_u8(input_buttons(in));
        out.put_u8(in.reserved[0]);
        out.put_u8(in.reserved[1]);
        out.put_u8(in.reserved[2]);
        out.put_u32(in.actions);
        out.put_f32(in.yaw);
        out.put_f32(in.pitch);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::Pump&) { return core::ok_unit; }
    core::Status<> operator()(const replay_op::ServerMessage& op) {
        if (op.readiness > 15) return fail(invalid_data("invalid replay readiness"));
        // The decoded message is thrown away; decoding is just the test that playback will accept
        // these bytes. The original bytes are what gets recorded.
        if (op.bytes.size() > REPLAY_DATAGRAM_MAX || !protocol::decode_message(op.bytes, REPLAY_DATAGRAM_MAX).ok())
            return fail(invalid_data("invalid replay datagram"));
        out.put_u8(op.readiness);
        out.put_bytes(op.bytes);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::Action& op) {
        if (op.kind > 8) return fail(invalid_data("invalid replay action"));
        TOVEK_TRY_STATUS(finite_angles(op.first, op.second));
        out.put_u8(op.kind);
        out.put_u8(op.argument);
        out.put_f32(op.first);
        out.put_f32(op.second);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::BlockEdit& op) {
        TOVEK_TRY_STATUS(edit_flag_valid(op.flag));
        TOVEK_TRY_STATUS(finite_angles(op.yaw, op.pitch));
        out.put_u8(op.flag);
        out.put_f32(op.yaw);
        out.put_f32(op.pitch);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::EditRequest& op) {
        TOVEK_TRY_STATUS(edit_flag_valid(op.flag));
        TOVEK_TRY_STATUS(finite_angles(op.yaw, op.pitch));
        out.put_u8(op.flag);
        for (auto c : op.cell) out.put_i64(c);
        out.put_f32(op.yaw);
        out.put_f32(op.pitch);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::PlaceLine& op) {
        TOVEK_TRY_STATUS(finite_angles(op.yaw, op.pitch));
        out.put_f32(op.yaw);
        out.put_f32(op.pitch);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::ClearPlacementPreview&) { return core::ok_unit; }
    core::Status<> operator()(const replay_op::CancelPlacement&) { return core::ok_unit; }
    core::Status<> operator()(const replay_op::Social& op) {
        return put_message(bare_social(op), "invalid recorded social operation");
    }
    core::Status<> operator()(const replay_op::PlayerName& op) {
        if (!protocol::is_display_text(op.name, REPLAY_NAME_MAX))
            return fail(invalid_data("cannot record invalid client name"));
        // No length is stored. The name runs to the end of the operation, which is why tag 10 is
        // listed in takes_rest.
        out.put_bytes(std::span(reinterpret_cast<const std::uint8_t*>(op.name.data()), op.name.size()));
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::ContentConfirmation& op) {
        out.put_bytes(op.identity);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::AllowanceSequence& op) {
        out.put_u32(op.sequence);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::PointAction& op) {
        return put_message(bare_signal(op), "invalid recorded point operation");
    }
    // Any row and choice are recorded as they are, and decoding does not check them either.
    core::Status<> operator()(const replay_op::Selection& op) {
        out.put_u16(op.row);
        out.put_u8(op.choice);
        return core::ok_unit;
    }
    core::Status<> operator()(const replay_op::PlaceStencil& op) {
        TOVEK_TRY_STATUS(finite_angles(op.yaw, op.pitch));
        out.put_f32(op.yaw);
        out.put_f32(op.pitch);
        return core::ok_unit;
    }

    // Encodes into a separate buffer first, so a message the encoder refuses adds nothing to out.
    // Nothing marks its length, so it must be the last thing in the payload.
    template <class Message>
    core::Status<> put_message(const Message& m, const char* refusal) {
        std::vector<std::uint8_t> encoded;
        if (!protocol::encode_message(protocol::GameMessage(m), encoded, REPLAY_DATAGRAM_MAX).ok())
            return fail(invalid_data(refusal));
        out.put_bytes(encoded);
        return core::ok_unit;
    }
};

// Every short field of an operation is the same refusal.
template <class T>
core::Result<T> field(protocol::DecodeResult<T> r) {
    if (!r.ok()) return fail(invalid_data("truncated replay"));
    return std::move(r).value();
}

// Checks finiteness alone. The yaw and pitch limits apply just to Input, through angles_in_range.
core::Result<float> angle(ReadCursor& in) {
    TOVEK_TRY(float v, field(in.read_f32()));
    if (!std::isfinite(v)) return fail(invalid_data("nonfinite replay angle"));
    return v;
}

// Reads the 19 payload bytes of an Input: seven single bytes, a 32-bit action word and two floats.
// The fixed fields are read before buttons and axes are judged, so a short payload is reported as
// truncated even if its buttons are also invalid.
core::Result<ReplayOperation> decode_input(ReadCursor& in) {
    replay_op::Input op;
    TOVEK_TRY(op.recovery, field(in.read_u8()));
    if (op.recovery > 1) return fail(invalid_data("invalid replay recovery flag"));
    TOVEK_TRY(std::uint8_t forward, field(in.read_u8()));
    TOVEK_TRY(std::uint8_t strafe, field(in.read_u8()));
    TOVEK_TRY(std::uint8_t buttons, field(in.read_u8()));
    TOVEK_TRY(std::uint8_t r0, field(in.read_u8()));
    TOVEK_TRY(std::uint8_t r1, field(in.read_u8()));
    TOVEK_TRY(std::uint8_t r2, field(in.read_u8()));
    TOVEK_TRY(op.input.actions, field(in.read_u32()));
    TOVEK_TRY(op.input.yaw, angle(in));
    TOVEK_TRY(op.input.pitch, angle(in));
    // Bits 5 to 7 have no button. Refusing them, as with the value 32, keeps an unknown flag from
    // being silently dropped.
    if (buttons > 31) return fail(invalid_data("invalid replay input flags"));
    op.input.forward = static_cast<std::int8_t>(forward);
    op.input.strafe = static_cast<std::int8_t>(strafe);
    op.input.jump = buttons & 1;
    op.input.crouch = buttons & 2;
    op.input.sprint = buttons & 4;
    op.input.primary = buttons & 8;
    op.input.secondary = buttons & 16;
    op.input.reserved = {r0, r1, r2};
    // A stored byte such as 2 or 128 survives the cast as 2 or -128, so the axis range has to be
    // tested after the conversion.
    if (!axis_valid(op.input.forward) || !axis_valid(op.input.strafe) ||
        !angles_in_range(op.input.yaw, op.input.pitch))
        return fail(invalid_data("invalid replay input"));
    return ReplayOperation(op);
}

core::Result<std::uint8_t> edit_flag(ReadCursor& in) {
    TOVEK_TRY(std::uint8_t flag, field(in.read_u8()));
    if (flag > 1) return fail(invalid_data("invalid replay edit"));
    return flag;
}

// The operations that end with a whole message or a name take every byte
// after their fixed fields.
std::span<const std::uint8_t> rest_of(std::span<const std::uint8_t> bytes, const ReadCursor& in) {
    return bytes.subspan(in.position());
}

// These cases take their tail from the span without advancing the cursor, so the end check in
// decode_replay_operation would wrongly refuse them. A new operation with an open-ended tail must
// be added here.
bool takes_rest(std::uint8_t tag) noexcept { return tag == 2 || tag == 9 || tag == 10 || tag == 13; }

// Takes the payload both as a span and as a cursor over that span: fixed fields come from the
// cursor, open-ended tails from the span.
core::Result<ReplayOperation> decode_payload(std::uint8_t tag, std::span<const std::uint8_t> bytes,
                                             ReadCursor& in) {
    switch (tag) {
        case 0:
            return decode_input(in);
        case 1:
            return ReplayOperation(replay_op::Pump{});
        case 2: {
            replay_op::ServerMessage op;
            TOVEK_TRY(op.readiness, field(in.read_u8()));
            if (op.readiness > 15) return fail(invalid_data("invalid replay readiness"));
            auto rest = rest_of(bytes, in);
            if (rest.size() > REPLAY_DATAGRAM_MAX || !protocol::decode_message(rest, REPLAY_DATAGRAM_MAX).ok())
                return fail(invalid_data("invalid replay datagram"));
            op.bytes.assign(rest.begin(), rest.end());
            return ReplayOperation(std::move(op));
        }
        case 3: {
            replay_op::Action op;
            TOVEK_TRY(op.kind, field(in.read_u8()));
            TOVEK_TRY(op.argument, field(in.read_u8()));
            // Tested after the argument is read, so the bytes {3, 9} report a truncated replay,
            // while {3, 9, 0} reports an invalid action.
            if (op.kind > 8) return fail(invalid_data("invalid replay action"));
            TOVEK_TRY(op.first, angle(in));
            TOVEK_TRY(op.second, angle(in));
            return ReplayOperation(op);
        }
        case 4: {
            replay_op::BlockEdit op;
            TOVEK_TRY(op.flag, edit_flag(in));
            TOVEK_TRY(op.yaw, angle(in));
            TOVEK_TRY(op.pitch, angle(in));
            return ReplayOperation(op);
        }
        case 5: {
            replay_op::EditRequest op;
            TOVEK_TRY(op.flag, edit_flag(in));
            for (auto& c : op.cell) {
                TOVEK_TRY(c, field(in.read_i64()));
            }
            TOVEK_TRY(op.yaw, angle(in));
            TOVEK_TRY(op.pitch, angle(in));
            return ReplayOperation(op);
        }
        case 6:
        case 15: {
            // Both operations carry the same two floats, 8 bytes, and differ only in their tag.
            TOVEK_TRY(float yaw, angle(in));
            TOVEK_TRY(float pitch, angle(in));
            if (tag == 6) return ReplayOperation(replay_op::PlaceLine{yaw, pitch});
            return ReplayOperation(replay_op::PlaceStencil{yaw, pitch});
        }
        case 7:
            return ReplayOperation(replay_op::ClearPlacementPreview{});
        case 8:
            return ReplayOperation(replay_op::CancelPlacement{});
        case 9: {
            auto decoded = protocol::decode_message(rest_of(bytes, in), REPLAY_DATAGRAM_MAX);
            // Each step yields null if the one before failed or the message is of another kind, so
            // the single test below covers undecodable bytes, a different message and a different
            // social body.
            const auto* social = decoded.ok() ? std::get_if<protocol::Social>(&decoded.value()) : nullptr;
            const auto* request = social ? std::get_if<protocol::social::Request>(&social->body) : nullptr;
            // bare_social writes these counters as zero. A nonzero one means the bytes did not
            // come from this encoder, and it is refused because Social keeps just the request and
            // would lose it.
            if (!request || social->session != 0 || social->social_epoch != 0 || request->sequence != 0 ||
                request->base != 0)
                return fail(invalid_data("invalid replay social operation"));
            return ReplayOperation(replay_op::Social{request->request});
        }
        case 10: {
            auto rest = rest_of(bytes, in);
            std::string name(reinterpret_cast<const char*>(rest.data()), rest.size());
            // Tested ahead of the display rules so that broken text gets its own message. The
            // encoder has the single display test.
            if (!protocol::is_utf8(name)) return fail(invalid_data("replay name is not valid UTF-8"));
            if (!protocol::is_display_text(name, REPLAY_NAME_MAX)) return fail(invalid_data("invalid replay name"));
            return ReplayOperation(replay_op::PlayerName{std::move(name)});
        }
        case 11: {
            replay_op::ContentConfirmation op;
            TOVEK_TRY(op.identity, field(in.read_hash()));
            return ReplayOperation(op);
        }
        case 12: {
            TOVEK_TRY(std::uint32_t sequence, field(in.read_u32()));
            return ReplayOperation(replay_op::AllowanceSequence{sequence});
        }
        case 13: {
            auto decoded = protocol::decode_message(rest_of(bytes, in), REPLAY_DATAGRAM_MAX);
            const auto* signal = decoded.ok() ? std::get_if<protocol::TeamSignal>(&decoded.value()) : nullptr;
            // The same rule as for tag 9: PointAction has room for the signal and target alone, so
            // any other nonzero field is refused rather than dropped.
            if (!signal || signal->session != 0 || signal->epoch != 0 || signal->sequence != 0 || signal->life != 0 ||
                signal->ack_a != 0 || signal->ack_b != 0)
                return fail(invalid_data("invalid replay point action"));
            return ReplayOperation(replay_op::PointAction{signal->signal, signal->target});
        }
        case 14: {
            replay_op::Selection op;
            TOVEK_TRY(op.row, field(in.read_u16()));
            TOVEK_TRY(op.choice, field(in.read_u8()));
            return ReplayOperation(op);
        }
        default:
            return fail(invalid_data("unknown replay operation"));
    }
}

}  // namespace

// The tag comes from replay_tag and must agree with the case numbers in decode_payload. If the
// visitor refuses the operation, the buffer holding the tag is discarded and the caller gets just
// the error.
core::Result<std::vector<std::uint8_t>> encode_replay_operation(const ReplayOperation& op) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.put_u8(replay_tag(op));
    TOVEK_TRY_STATUS(std::visit(Encoder{out}, op));
    return bytes;
}

core::Result<ReplayOperation> decode_replay_operation(std::span<const std::uint8_t> bytes) {
    // Guards the bytes[0] and subspan(1) below, which need at least one byte.
    if (bytes.empty()) return fail(invalid_data("truncated replay"));
    const std::uint8_t tag = bytes[0];
    if (tag >= TAG_COUNT) return fail(invalid_data("unknown replay operation"));
    ReadCursor in(bytes.subspan(1));
    // The same span the cursor was made from, as rest_of requires.
    auto payload = bytes.subspan(1);
    TOVEK_TRY(ReplayOperation op, decode_payload(tag, payload, in));
    // Catches a payload longer than its tag calls for: {1} is a valid Pump, {1, 0} is refused.
    if (!takes_rest(tag) && !in.at_end()) return fail(invalid_data("trailing replay operation bytes"));
    return op;
}

}  // namespace tovek::net
