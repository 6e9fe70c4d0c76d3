/*
 * Reads and writes one frame part, with frame_part_valid as the shared gate: the reader applies it
 * to the filled part, the writer before its first byte. The data has no length field of its own;
 * it is the rest of the datagram.
 */
#include "protocol/frame_part.hpp"

#include <algorithm>

namespace tovek::protocol {

bool frame_part_valid(const FramePart& p) noexcept {
    if (p.session == 0 || p.frame_class >= FRAME_CLASS_COUNT) return false;
    if (p.total <= DATAGRAM_LIMIT || p.total > BULK_LIMIT) return false;
    if (p.offset % FRAME_PART_SIZE != 0 || p.offset >= p.total) return false;
    // The offset is below the total by now, so the subtraction cannot wrap. With a total of 2500,
    // offset 2048 needs exactly 452 bytes and offset 1024 needs 1024.
    return p.data.size() == std::min<std::uint32_t>(p.total - p.offset, FRAME_PART_SIZE);
}

DecodeStatus read_payload(ReadCursor& in, FramePart& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.frame_class, in.read_u8());
    TOVEK_TRY(m.sequence, in.read_u32());
    TOVEK_TRY(m.total, in.read_u32());
    TOVEK_TRY(m.offset, in.read_u32());
    // The rest of a datagram is at most 1153 - 32 bytes: the copy is bounded.
    if (in.remaining() > FRAME_PART_SIZE) return core::fail(DecodeError::Invalid);
    m.data = in.read_rest();
    if (!frame_part_valid(m)) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const FramePart& m) {
    if (!frame_part_valid(m)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u8(m.frame_class);
    out.put_u32(m.sequence);
    out.put_u32(m.total);
    out.put_u32(m.offset);
    out.put_bytes(m.data);
    return core::ok_unit;
}

}  // namespace tovek::protocol
