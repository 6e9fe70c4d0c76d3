/*
 * Reads and writes the SessionDescription payload and holds the rules both directions share. The
 * reader applies each rule as soon as the fields it needs are in, so the order of fields and tests
 * decides which error a bad message gets. The writer applies them all at once, before its first
 * byte, and answers any breach with Invalid.
 */
#include "protocol/session_description.hpp"

#include <algorithm>

#include "world/page_grid.hpp"

namespace tovek::protocol {
namespace {

bool is_zero(const Hash& h) noexcept {
    return std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 0; });
}

// Length and hash must agree: both zero, or both nonzero. A length of 0 with a nonzero hash fails,
// and so does a length of 100 with a zero hash.
bool manifest_valid(std::uint32_t length, const Hash& hash) noexcept {
    return length <= MANIFEST_LENGTH_MAX && (length == 0) == is_zero(hash);
}

}  // namespace

// Equal bounds fail too, so a valid world is at least one unit wide on each axis.
bool world_box_valid(const std::array<std::int64_t, 3>& min, const std::array<std::int64_t, 3>& max) noexcept {
    for (int a = 0; a < 3; ++a) {
        if (max[a] <= min[a]) return false;
    }
    return true;
}

// Call it only once world_box_valid has passed, since the extents mean nothing for an inverted
// axis.
bool interest_box_valid(const SessionDescription& m) noexcept {
    world::TerrainCell extents;
    for (int a = 0; a < 3; ++a) {
        // Unsigned, as the decoder forms it after the signed test.
        extents[a] = static_cast<std::uint64_t>(m.world_max[a]) - static_cast<std::uint64_t>(m.world_min[a]);
    }
    return world::terrain_box_aligned(world::TerrainBox{m.interest_min, m.interest_max}, extents);
}

DecodeStatus read_payload(ReadCursor& in, SessionDescription& m) {
    TOVEK_TRY(m.capacity, in.read_u16());
    if (m.capacity == 0) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.join_token, in.read_u64());
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.social_epoch, in.read_u32());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.revision, in.read_u64());
    TOVEK_TRY(m.water_revision, in.read_u64());
    for (auto& v : m.world_min) {
        TOVEK_TRY(v, in.read_i64());
    }
    for (auto& v : m.world_max) {
        TOVEK_TRY(v, in.read_i64());
    }
    // Must stay ahead of interest_box_valid, which subtracts these bounds.
    if (!world_box_valid(m.world_min, m.world_max)) return core::fail(DecodeError::Invalid);
    for (auto& v : m.interest_min) {
        TOVEK_TRY(v, in.read_u64());
    }
    for (auto& v : m.interest_max) {
        TOVEK_TRY(v, in.read_u64());
    }
    TOVEK_TRY(m.early_state, in.read_bool());
    // Judged after early_state is read, so a short or bad flag byte is reported before a bad
    // interest box.
    if (!interest_box_valid(m)) return core::fail(DecodeError::Invalid);
    // Size faults of the three objects are length faults, by contract.
    TOVEK_TRY(m.description_length, in.read_u32());
    if (m.description_length < DESCRIPTION_LENGTH_MIN) return core::fail(DecodeError::Length);
    TOVEK_TRY(m.description_hash, in.read_hash());
    TOVEK_TRY(m.snapshot_length, in.read_u32());
    if (m.snapshot_length < SNAPSHOT_LENGTH_MIN) return core::fail(DecodeError::Length);
    TOVEK_TRY(m.snapshot_hash, in.read_hash());
    // The manifest sends its hash before its length, the reverse of the two objects above, so its
    // check waits for both.
    TOVEK_TRY(m.manifest_hash, in.read_hash());
    TOVEK_TRY(m.manifest_length, in.read_u32());
    if (!manifest_valid(m.manifest_length, m.manifest_hash)) return core::fail(DecodeError::Length);
    TOVEK_TRY(m.input_sequence, in.read_u32());
    TOVEK_TRY(m.body, read_body_state(in));
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const SessionDescription& m) {
    // The world box is checked on its own too: an inverted axis would wrap
    // the unsigned extent and could pass the interest rule.
    if (m.capacity == 0 || !world_box_valid(m.world_min, m.world_max) || !interest_box_valid(m) ||
        m.description_length < DESCRIPTION_LENGTH_MIN || m.snapshot_length < SNAPSHOT_LENGTH_MIN ||
        !manifest_valid(m.manifest_length, m.manifest_hash) || !body_state_valid(m.body)) {
        return core::fail(EncodeError::Invalid);
    }
    out.put_u16(m.capacity);
    out.put_u64(m.join_token);
    out.put_u64(m.session);
    out.put_u32(m.social_epoch);
    out.put_u32(m.epoch);
    out.put_u64(m.revision);
    out.put_u64(m.water_revision);
    for (auto v : m.world_min) out.put_i64(v);
    for (auto v : m.world_max) out.put_i64(v);
    for (auto v : m.interest_min) out.put_u64(v);
    for (auto v : m.interest_max) out.put_u64(v);
    out.put_bool(m.early_state);
    out.put_u32(m.description_length);
    out.put_hash(m.description_hash);
    out.put_u32(m.snapshot_length);
    out.put_hash(m.snapshot_hash);
    out.put_hash(m.manifest_hash);
    out.put_u32(m.manifest_length);
    out.put_u32(m.input_sequence);
    // The body was already judged in the test at the top, so a bad one is refused before any field
    // goes out.
    return write_body_state(out, m.body);
}

}  // namespace tovek::protocol
