/*
 * Encodes, decodes and checks smoke records, whose density samples travel raw or as an LZ4 block,
 * whichever is smaller. The reader carries a SmokeListState from record to record, which holds the
 * ids seen and the message size with densities expanded. It settles lengths and budget before it
 * allocates a density. smoke_record_valid is the rule that reader and writer share.
 */
#include "protocol/smoke_record.hpp"

#include <utility>
#include <vector>

#include "protocol/distinct_ids.hpp"
#include "protocol/lz4_block.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

constexpr std::uint8_t FORM_RAW = 0;
constexpr std::uint8_t FORM_LZ4 = 1;

}  // namespace

// Widened before multiplying: three 16-bit factors stay below 2^48, so the product cannot
// overflow.
std::uint64_t smoke_sample_count(const std::array<std::uint16_t, 3>& d) noexcept {
    return std::uint64_t{d[0]} * d[1] * d[2];
}

bool smoke_record_valid(const SmokeRecord& s) noexcept {
    const std::uint64_t raw = smoke_sample_count(s.dims);
    if (raw == 0 || s.density.size() != raw || s.weapon == 255 || !position_form_valid(s.position)) return false;
    for (int a = 0; a < 3; ++a) {
        std::int64_t far;
        // Half the dimension, rounded up, must be addable to the corner: a dimension of 5 adds 3.
        // Code that computes the far corner of a valid record can thus not overflow.
        if (__builtin_add_overflow(s.corner[a], (s.dims[a] + 1) / 2, &far)) return false;
    }
    return true;
}

// Call it for the records of one message in order, with the same list. The id is stored only after
// the record has passed.
DecodeResult<SmokeRecord> read_smoke_record(ReadCursor& in, SmokeListState& list) {
    SmokeRecord s;
    TOVEK_TRY(s.id, in.read_u32());
    TOVEK_TRY(s.weapon, in.read_u8());
    if (s.weapon == 255) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(s.position, read_position(in));
    TOVEK_TRY(s.age_ticks, in.read_u32());
    for (auto& c : s.corner) {
        TOVEK_TRY(c, in.read_i64());
    }
    for (auto& d : s.dims) {
        TOVEK_TRY(d, in.read_u16());
    }
    TOVEK_TRY(const std::uint8_t form, in.read_u8());
    TOVEK_TRY(const std::uint32_t length, in.read_u32());
    if (length == 0 || list.ids.contains(s.id)) return core::fail(DecodeError::Invalid);
    if (form > FORM_LZ4 || length > in.remaining()) return core::fail(DecodeError::Invalid);
    const std::uint64_t raw = smoke_sample_count(s.dims);
    if (raw == 0) return core::fail(DecodeError::Invalid);
    // The message with every payload at its expanded size stays in the bulk
    // limit, so densities are never allocated beyond it.
    if (list.running_total < length) return core::fail(DecodeError::Length);
    // Swaps the encoded length for the expanded one: a total of 10,000 with 200 bytes that expand
    // to 5,000 becomes 14,800. A sum that wrapped would be smaller than raw and is refused.
    const std::uint64_t total = list.running_total - length + raw;
    if (total < raw || total > BULK_LIMIT) return core::fail(DecodeError::Length);
    list.running_total = total;
    if (form == FORM_RAW) {
        if (length != raw) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(s.density, in.read_bytes(length));
    } else {
        TOVEK_TRY(const std::vector<std::uint8_t> block, in.read_bytes(length));
        // The buffer is sized from the dimensions, and the block must expand to exactly that size.
        s.density.assign(raw, 0);
        if (!lz4_expand_exact(block, s.density)) return core::fail(DecodeError::Invalid);
    }
    // Covers the corner's reach, which nothing above has tested.
    if (!smoke_record_valid(s)) return core::fail(DecodeError::Invalid);
    list.ids.insert(s.id);
    return s;
}

EncodeStatus write_smoke_record(ByteWriter& out, const SmokeRecord& s) {
    if (!smoke_record_valid(s)) return core::fail(EncodeError::Invalid);
    out.put_u32(s.id);
    out.put_u8(s.weapon);
    TOVEK_TRY_STATUS(write_position(out, s.position));
    out.put_u32(s.age_ticks);
    for (auto c : s.corner) out.put_i64(c);
    for (auto d : s.dims) out.put_u16(d);
    const auto block = lz4_compress_block(s.density);
    // An empty result or one that saves nothing falls back to raw. A valid record has at least one
    // sample, so the length written is never 0, which the reader would refuse.
    if (!block.empty() && block.size() < s.density.size()) {
        out.put_u8(FORM_LZ4);
        out.put_u32(static_cast<std::uint32_t>(block.size()));
        out.put_bytes(block);
    } else {
        out.put_u8(FORM_RAW);
        out.put_u32(static_cast<std::uint32_t>(s.density.size()));
        out.put_bytes(s.density);
    }
    return core::ok_unit;
}

bool smoke_list_valid(std::span<const SmokeRecord> list) {
    std::vector<std::uint32_t> ids;
    ids.reserve(list.size());
    std::uint64_t total = 0;
    for (const auto& s : list) {
        if (!smoke_record_valid(s)) return false;
        ids.push_back(s.id);
        // Counts densities at full size even if they will be compressed, since the reader budgets
        // the expanded size. Testing inside the loop stops at the first record over the limit.
        total += SMOKE_RECORD_SIZE + s.density.size();
        if (total > BULK_LIMIT) return false;
    }
    return ids_distinct(std::move(ids));
}

}  // namespace tovek::protocol
