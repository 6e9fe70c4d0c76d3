/*
 * Reads and writes one part of a water update and decides whether its header and data agree. Both
 * directions use the same validity test, the writer before its first byte and the reader after its
 * last.
 */
#include "protocol/water_update.hpp"

#include <algorithm>

namespace tovek::protocol {

// Rounds up, so 1025 bytes need two parts; the 64-bit sum can't wrap.
std::uint32_t water_part_count(std::uint32_t total_length) noexcept {
    return static_cast<std::uint32_t>((std::uint64_t{total_length} + WATER_PART_SIZE - 1) / WATER_PART_SIZE);
}

bool water_part_valid(const WaterPartHeader& h, std::size_t data_length) noexcept {
    if (h.to_revision < h.from_revision) return false;
    if (h.total_length < WATER_PAYLOAD_MIN || h.total_length > WATER_PAYLOAD_MAX) return false;
    if (h.part >= water_part_count(h.total_length)) return false;
    const std::uint64_t start = std::uint64_t{h.part} * WATER_PART_SIZE;
    // Each part but the last must be full. A total of 2500 takes 1024, 1024 and 452 bytes. The
    // index check above keeps start below the total, so the subtraction can't wrap.
    return data_length == std::min<std::uint64_t>(WATER_PART_SIZE, h.total_length - start);
}

DecodeStatus read_payload(ReadCursor& in, WaterUpdate& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.update, in.read_u32());
    TOVEK_TRY(m.from_revision, in.read_u64());
    TOVEK_TRY(m.to_revision, in.read_u64());
    TOVEK_TRY(m.total_length, in.read_u32());
    TOVEK_TRY(m.part, in.read_u32());
    // Longer data can never be valid; refusing first keeps the copy bounded.
    if (in.remaining() > WATER_PART_SIZE) return core::fail(DecodeError::Invalid);
    m.data = in.read_rest();
    if (!water_part_valid(m.header(), m.data.size())) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const WaterUpdate& m) {
    if (!water_part_valid(m.header(), m.data.size())) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.update);
    out.put_u64(m.from_revision);
    out.put_u64(m.to_revision);
    out.put_u32(m.total_length);
    out.put_u32(m.part);
    out.put_bytes(m.data);
    return core::ok_unit;
}

}  // namespace tovek::protocol
