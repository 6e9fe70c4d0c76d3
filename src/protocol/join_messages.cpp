/*
 * Reads and writes the payloads for joining, world transfer, loading allowance, client input and
 * leaving. Each reader takes its fields in the order its writer puts them and stops at the first
 * fault, which may leave the message partly filled. The writers with rules to keep check them
 * before the first byte. ClientInput wraps the tick input, which has its own reader and writer;
 * tick_input_valid serves both directions, as close_reason_valid does for the closing text. Plain
 * numbers such as tokens and sequences are passed on unjudged.
 */
#include "protocol/join_messages.hpp"

#include <cmath>

#include "protocol/text.hpp"
#include "protocol/view_angles.hpp"

namespace tovek::protocol {
namespace {

bool axis_valid(std::int8_t v) noexcept { return v >= -1 && v <= 1; }

// The length is counted in bytes, not characters, so a reason with multi-byte characters reaches
// the limit sooner.
bool close_reason_valid(const std::string& reason) noexcept {
    return !reason.empty() && reason.size() <= CLOSE_REASON_MAX && is_utf8(reason) && !contains_control(reason);
}

}  // namespace

bool tick_input_valid(const TickInput& t) noexcept {
    return axis_valid(t.forward) && axis_valid(t.strafe) && view_angles_valid(t.yaw, t.pitch);
}

DecodeResult<TickInput> read_tick_input(ReadCursor& in) {
    TickInput t;
    TOVEK_TRY(const std::uint8_t forward, in.read_u8());
    TOVEK_TRY(const std::uint8_t strafe, in.read_u8());
    // The axes travel as raw bytes: 0xFF becomes -1, while 0x02 is read here and refused by the
    // check at the end.
    t.forward = static_cast<std::int8_t>(forward);
    t.strafe = static_cast<std::int8_t>(strafe);
    TOVEK_TRY(t.jump, in.read_bool());
    TOVEK_TRY(t.crouch, in.read_bool());
    TOVEK_TRY(t.sprint, in.read_bool());
    TOVEK_TRY(t.primary, in.read_bool());
    TOVEK_TRY(t.secondary, in.read_bool());
    // The reserved bytes are kept as received and written back unchanged, without being judged.
    for (auto& r : t.reserved) {
        TOVEK_TRY(r, in.read_u8());
    }
    TOVEK_TRY(t.actions, in.read_u32());
    TOVEK_TRY(t.yaw, in.read_f32());
    // Whether an angle is finite is judged as it arrives, so a non-finite yaw is Invalid even when
    // the message is cut inside the pitch. In EditRequest the same cut gives a length fault.
    if (!std::isfinite(t.yaw)) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(t.pitch, in.read_f32());
    if (!std::isfinite(t.pitch)) return core::fail(DecodeError::Invalid);
    // The axes and the angle bounds are judged once the record is whole.
    if (!tick_input_valid(t)) return core::fail(DecodeError::Invalid);
    return t;
}

EncodeStatus write_tick_input(ByteWriter& out, const TickInput& t) {
    if (!tick_input_valid(t)) return core::fail(EncodeError::Invalid);
    out.put_u8(static_cast<std::uint8_t>(t.forward));
    out.put_u8(static_cast<std::uint8_t>(t.strafe));
    out.put_bool(t.jump);
    out.put_bool(t.crouch);
    out.put_bool(t.sprint);
    out.put_bool(t.primary);
    out.put_bool(t.secondary);
    out.put_bytes(t.reserved);
    out.put_u32(t.actions);
    out.put_f32(t.yaw);
    out.put_f32(t.pitch);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, JoinRequest& m) {
    TOVEK_TRY(m.join_token, in.read_u64());
    TOVEK_TRY(m.allowance, in.read_u64());
    TOVEK_TRY(m.allowance_with_world, in.read_u64());
    TOVEK_TRY(m.world_bytes, in.read_u64());
    return core::ok_unit;
}

// No field has a rule here, so the writer has nothing to refuse.
EncodeStatus write_payload(ByteWriter& out, const JoinRequest& m) {
    out.put_u64(m.join_token);
    out.put_u64(m.allowance);
    out.put_u64(m.allowance_with_world);
    out.put_u64(m.world_bytes);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, WorldTransferRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.snapshot, in.read_bool());
    TOVEK_TRY(m.first, in.read_u32());
    TOVEK_TRY(m.mask, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const WorldTransferRequest& m) {
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_bool(m.snapshot);
    out.put_u32(m.first);
    out.put_u32(m.mask);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, WorldTransferPart& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.snapshot, in.read_bool());
    TOVEK_TRY(m.part, in.read_u32());
    TOVEK_TRY(const std::uint16_t n, in.read_u16());
    // A size fault of the data is a length fault, by contract.
    if (n == 0 || n > TRANSFER_PART_SIZE || in.remaining() != n) return core::fail(DecodeError::Length);
    // The count equals the bytes that remain, so this read takes the whole rest of the payload.
    TOVEK_TRY(m.data, in.read_bytes(n));
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const WorldTransferPart& m) {
    // An empty or oversized part is Invalid here, though the reader calls the same fault Length.
    // The bound comes before the cast to 16 bits below, which would cut a larger size down.
    if (m.data.empty() || m.data.size() > TRANSFER_PART_SIZE) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_bool(m.snapshot);
    out.put_u32(m.part);
    out.put_u16(static_cast<std::uint16_t>(m.data.size()));
    out.put_bytes(m.data);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, LoadingAllowance& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.sequence, in.read_u32());
    TOVEK_TRY(m.allowance, in.read_u64());
    TOVEK_TRY(m.allowance_with_world, in.read_u64());
    TOVEK_TRY(m.world_bytes, in.read_u64());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const LoadingAllowance& m) {
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.sequence);
    out.put_u64(m.allowance);
    out.put_u64(m.allowance_with_world);
    out.put_u64(m.world_bytes);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ClientInput& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.sequence, in.read_u32());
    TOVEK_TRY(m.applied_terrain_sequence, in.read_u64());
    TOVEK_TRY(m.allowance, in.read_u64());
    TOVEK_TRY(m.allowance_with_world, in.read_u64());
    TOVEK_TRY(m.world_bytes, in.read_u64());
    // An error from the nested record is passed on as it is, and the fields after it are then not
    // read.
    TOVEK_TRY(m.input, read_tick_input(in));
    TOVEK_TRY(m.life, in.read_u16());
    TOVEK_TRY(m.view_tick, in.read_u32());
    TOVEK_TRY(m.ack_a, in.read_u32());
    TOVEK_TRY(m.ack_b, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ClientInput& m) {
    // write_tick_input checks the input too, but by then the fields before it are written;
    // checking here keeps a refused message from leaving bytes in `out`.
    if (!tick_input_valid(m.input)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.sequence);
    out.put_u64(m.applied_terrain_sequence);
    out.put_u64(m.allowance);
    out.put_u64(m.allowance_with_world);
    out.put_u64(m.world_bytes);
    TOVEK_TRY_STATUS(write_tick_input(out, m.input));
    out.put_u16(m.life);
    out.put_u32(m.view_tick);
    out.put_u32(m.ack_a);
    out.put_u32(m.ack_b);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, Depart& m) {
    TOVEK_TRY(m.session, in.read_u64());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const Depart& m) {
    out.put_u64(m.session);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ServerClose& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(const std::uint16_t n, in.read_u16());
    // The count is judged before the text is read, so a count above the limit is Invalid even if
    // the text is also cut short, and no more than CLOSE_REASON_MAX bytes are asked for.
    if (n == 0 || n > CLOSE_REASON_MAX) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.reason, in.read_text_bytes(n));
    // The count is already in range; this adds the UTF-8 and control character rules.
    if (!close_reason_valid(m.reason)) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ServerClose& m) {
    if (!close_reason_valid(m.reason)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u16(static_cast<std::uint16_t>(m.reason.size()));
    out.put_text_bytes(m.reason);
    return core::ok_unit;
}

}  // namespace tovek::protocol
