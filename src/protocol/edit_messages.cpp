/*
 * Reads and writes the payloads of the three block edit messages and checks the terrain change one
 * of them carries. A reader takes the fields in wire order and judges some as soon as they are
 * read, so that order decides which error a damaged message gets. The writers run their checks
 * before the first byte goes out, so a refused message leaves nothing in the buffer. Readers and
 * writers hold to the same rules, and a field moved in one must be moved in the other.
 */
#include "protocol/edit_messages.hpp"

#include <cmath>

#include "protocol/view_angles.hpp"

namespace tovek::protocol {

std::string_view edit_outcome_name(EditOutcome outcome) noexcept {
    switch (outcome) {
    case EditOutcome::Applied: return "Applied";
    case EditOutcome::OutOfReach: return "OutOfReach";
    case EditOutcome::Obstructed: return "Obstructed";
    case EditOutcome::Protected: return "Protected";
    case EditOutcome::Occupied: return "Occupied";
    case EditOutcome::RateLimited: return "RateLimited";
    case EditOutcome::Invalid: return "Invalid";
    case EditOutcome::Unavailable: return "Unavailable";
    }
    return "Invalid";
}

// The top byte decides: 3 passes, and so does a value below 0xFC whose low two bits are 01. So
// 0x05000000 passes (5 & 3 is 1), 0xFD000000 fails the bound, and 0x00000001 fails because its top
// byte is 0 without the voxel being empty. The material is looked at for an empty voxel alone.
bool block_form_valid(const Block& block) noexcept {
    const std::uint32_t top = block.voxel >> 24;
    if (block.voxel == 0) return block.material == 0;
    if (top == 3) return true;
    return (top & 3) == 1 && top < 0xFC;
}

bool change_rules_hold(const Change& c) noexcept {
    // A `revision` of 0 cannot pass, since no unsigned `previous` lies below it.
    if (c.sequence == 0 || c.previous >= c.revision) return false;
    return !c.collapsed || (c.block.voxel == 0 && c.block.material == 0);
}

DecodeStatus read_payload(ReadCursor& in, EditRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.request, in.read_u32());
    // `place` is judged before the length of `life` is.
    TOVEK_TRY(m.place, in.read_bool());
    TOVEK_TRY(m.life, in.read_u16());
    TOVEK_TRY(m.cell, in.read_cell());
    // Both angles are read before either is judged, so a message cut inside
    // the pitch is a length fault whatever its yaw holds.
    TOVEK_TRY(m.yaw, in.read_f32());
    TOVEK_TRY(m.pitch, in.read_f32());
    if (!std::isfinite(m.yaw) || !std::isfinite(m.pitch)) return core::fail(DecodeError::Invalid);
    if (!view_angles_valid(m.yaw, m.pitch)) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.ack_a, in.read_u32());
    TOVEK_TRY(m.ack_b, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const EditRequest& m) {
    if (!view_angles_valid(m.yaw, m.pitch)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.request);
    out.put_bool(m.place);
    out.put_u16(m.life);
    out.put_cell(m.cell);
    out.put_f32(m.yaw);
    out.put_f32(m.pitch);
    out.put_u32(m.ack_a);
    out.put_u32(m.ack_b);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, EditResult& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.request, in.read_u32());
    TOVEK_TRY(const std::uint8_t outcome, in.read_u8());
    // Checked before the cast, so `outcome` holds one of the named values; 8 is the first refused.
    if (outcome >= EDIT_OUTCOME_COUNT) return core::fail(DecodeError::Invalid);
    m.outcome = static_cast<EditOutcome>(outcome);
    TOVEK_TRY(m.revision, in.read_u64());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const EditResult& m) {
    if (static_cast<std::uint8_t>(m.outcome) >= EDIT_OUTCOME_COUNT) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.request);
    out.put_u8(static_cast<std::uint8_t>(m.outcome));
    out.put_u64(m.revision);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, TerrainChange& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    Change& c = m.change;
    TOVEK_TRY(c.sequence, in.read_u64());
    TOVEK_TRY(c.revision, in.read_u64());
    TOVEK_TRY(c.previous, in.read_u64());
    for (auto& t : c.target) {
        TOVEK_TRY(t, in.read_u64());
    }
    TOVEK_TRY(c.block.voxel, in.read_u32());
    // Judged with material 0 before the material is read, so a message with a bad voxel that is
    // cut inside the material is Invalid, not a length fault. The second check can then fail just
    // for an empty voxel that names a material.
    if (!block_form_valid(Block{c.block.voxel, 0})) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(c.block.material, in.read_u16());
    if (!block_form_valid(c.block)) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(c.collapsed, in.read_bool());
    if (!change_rules_hold(c)) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const TerrainChange& m) {
    const Change& c = m.change;
    // The voxel form is checked too, so that nothing is sent that a reader
    // must refuse.
    if (!change_rules_hold(c) || !block_form_valid(c.block)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u64(c.sequence);
    out.put_u64(c.revision);
    out.put_u64(c.previous);
    for (auto t : c.target) out.put_u64(t);
    out.put_u32(c.block.voxel);
    out.put_u16(c.block.material);
    out.put_bool(c.collapsed);
    return core::ok_unit;
}

}  // namespace tovek::protocol
