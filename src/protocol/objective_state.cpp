/*
 * Checks an objective record and moves it to and from its wire form. The reader and writer walk
 * the same field order: header values, team count, match fields, teams, markers, supply points,
 * targets, then two bit lists with one bit per team. The reader bounds each count by the bytes
 * left before it sizes a list, and afterwards applies the validity checks that the writer runs
 * before its first byte. The length of the bit lists is not sent, since it follows from the team
 * count.
 */
#include "protocol/objective_state.hpp"

#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

// Wire bytes per list entry, used to bound counts against the remaining input. A position takes 36
// bytes (three 8-byte cells, three 4-byte offsets), so a team is 2 + 2 + 36 + 36 + 8 + 2 = 86 and
// a marker 36 + 1 + 1 + 2 + 1 = 41. A field added to an entry must be added here too.
constexpr std::size_t TEAM_SIZE = 86, MARKER_SIZE = 41, SUPPLY_SIZE = 37, TARGET_SIZE = 40;

// Rounds up to whole bytes: 0 bits need 0, 8 need 1, 9 need 2.
std::size_t bit_bytes(std::size_t n) noexcept { return (n + 7) / 8; }

// A running return countdown and a carrier exclude each other; both may be zero.
bool flag_valid(const FlagState& f) noexcept {
    return body_box_representable(f.position) && f.return_ticks <= FLAG_RETURN_MAX &&
           (f.return_ticks == 0 || f.carrier == 0);
}

// An absent index passes. With n = 0 nothing but absence does.
bool index_below(const std::optional<std::uint8_t>& i, std::size_t n) noexcept { return !i || *i < n; }

// Takes any byte other than TEAM_ABSENT as an index; objective_state_valid compares it with the
// team count later.
DecodeResult<std::optional<std::uint8_t>> read_index_byte(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t b, in.read_u8());
    std::optional<std::uint8_t> index;
    if (b != TEAM_ABSENT) index = b;
    return index;
}

void put_index(ByteWriter& out, const std::optional<std::uint8_t>& i) { out.put_u8(i ? *i : TEAM_ABSENT); }

// Packs the first entry into the lowest bit. Ten entries with 0 and 9 set become the bytes 0x01
// and 0x02; the six spare bits stay zero, as read_bit_list demands.
void put_bit_list(ByteWriter& out, const std::vector<bool>& bits) {
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        std::uint8_t byte = 0;
        for (std::size_t b = 0; b < 8 && at + b < bits.size(); ++b) byte |= static_cast<std::uint8_t>(bits[at + b] << b);
        out.put_u8(byte);
    }
}

}  // namespace

// Covers the rules that need no presence lists. It does not limit the number of supply points or
// targets, so both payload functions check those themselves.
bool objective_state_valid(const ObjectiveRecord& r) noexcept {
    const std::size_t n = r.teams.size();
    if (n > OBJECTIVE_TEAMS_MAX || r.markers.size() > CAPTURE_MARKERS_MAX) return false;
    for (const auto& m : r.markers) {
        if (!body_box_representable(m.position)) return false;
        if (!index_below(m.owner, n) || !index_below(m.capturer, n)) return false;
        // Two absent indexes are allowed, but a team cannot be capturing a marker it owns.
        if (m.owner && m.capturer && *m.owner == *m.capturer) return false;
        if (m.progress != 0 && !m.capturer) return false;
    }
    for (const auto& s : r.supply_points) {
        if (!body_box_representable(s.position)) return false;
    }
    for (const auto& t : r.targets) {
        if (!body_box_representable(t.position)) return false;
    }
    for (const auto& t : r.teams) {
        if (!body_box_representable(t.anchor) || !flag_valid(t.flag)) return false;
    }
    return index_below(r.focus_team, n) && r.countdown <= COUNTDOWN_MAX;
}

bool presence_matches(const std::vector<bool>& anchor_present, const std::vector<bool>& flag_present,
                      const ObjectiveRecord& r) noexcept {
    const std::size_t n = r.teams.size();
    // The lengths are compared first so that the loop can index both lists by team. The rule runs
    // one way: a set bit with an all-zero position still passes.
    if (anchor_present.size() != n || flag_present.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!anchor_present[i] && !position_is_zero(r.teams[i].anchor)) return false;
        if (!flag_present[i] && !position_is_zero(r.teams[i].flag.position)) return false;
    }
    return true;
}

DecodeResult<FlagState> read_flag_state(ReadCursor& in) {
    FlagState f;
    TOVEK_TRY(f.position, read_position(in));
    TOVEK_TRY(f.carrier, in.read_u64());
    TOVEK_TRY(f.return_ticks, in.read_u16());
    if (!flag_valid(f)) return core::fail(DecodeError::Invalid);
    return f;
}

// Allocates n entries before reading, so n must already be bounded; read_payload passes at most
// 254.
DecodeResult<std::vector<bool>> read_bit_list(ReadCursor& in, std::size_t n) {
    std::vector<bool> bits(n);
    for (std::size_t at = 0; at < n; at += 8) {
        TOVEK_TRY(const std::uint8_t byte, in.read_u8());
        const std::size_t used = std::min<std::size_t>(8, n - at);
        // Spare high bits must be zero, which leaves one encoding per list. For n = 10 the second
        // byte uses 2 bits, so 0x03 passes and 0x04 is refused.
        if (used < 8 && (byte >> used) != 0) return core::fail(DecodeError::Invalid);
        for (std::size_t b = 0; b < used; ++b) bits[at + b] = ((byte >> b) & 1) != 0;
    }
    return bits;
}

std::optional<FrameHeader> frame_header_of(const ObjectiveState& m) noexcept {
    return FrameHeader{m.session, m.epoch, m.tick, FRAME_CLASS_OBJECTIVES};
}

// Expects a freshly constructed m, because a detail tag of 0 leaves r.detail untouched. A failure
// can leave m partly filled.
DecodeStatus read_payload(ReadCursor& in, ObjectiveState& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.tick, in.read_u32());
    ObjectiveRecord& r = m.record;
    TOVEK_TRY(const std::uint8_t n, in.read_u8());
    // The 5 covers the focus team, countdown, running flag and detail tag (1 + 2 + 1 + 1), so two
    // teams need at least 177 more bytes. The count 255 lies above OBJECTIVE_TEAMS_MAX.
    if (n == 255 || in.remaining() < TEAM_SIZE * n + 5) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(r.focus_team, read_optional_team(in));
    TOVEK_TRY(r.countdown, in.read_u16());
    TOVEK_TRY(r.running, in.read_bool());
    TOVEK_TRY(const std::uint8_t detail_tag, in.read_u8());
    if (detail_tag > 1) return core::fail(DecodeError::Invalid);
    if (detail_tag == 1) {
        ObjectiveDetail d;
        TOVEK_TRY(d.a, in.read_u16());
        TOVEK_TRY(d.b, in.read_u32());
        r.detail = d;
    }
    r.teams.resize(n);
    for (auto& t : r.teams) {
        TOVEK_TRY(t.score, in.read_u16());
        TOVEK_TRY(t.generation, in.read_u16());
        TOVEK_TRY(t.anchor, read_position(in));
        TOVEK_TRY(t.flag, read_flag_state(in));
    }

    TOVEK_TRY(const std::uint16_t markers, in.read_u16());
    // Checked before the resize so that a short message cannot ask for a large allocation: with
    // 100 bytes left, at most 2 markers pass.
    if (markers > in.remaining() / MARKER_SIZE) return core::fail(DecodeError::Invalid);
    r.markers.resize(markers);
    for (auto& k : r.markers) {
        TOVEK_TRY(k.position, read_position(in));
        TOVEK_TRY(k.owner, read_index_byte(in));
        TOVEK_TRY(k.capturer, read_index_byte(in));
        TOVEK_TRY(k.progress, in.read_u16());
        TOVEK_TRY(k.contested, in.read_bool());
    }

    TOVEK_TRY(const std::uint32_t supplies, in.read_u32());
    if (supplies > SUPPLY_POINTS_MAX || supplies > in.remaining() / SUPPLY_SIZE) return core::fail(DecodeError::Invalid);
    r.supply_points.resize(supplies);
    for (auto& s : r.supply_points) {
        TOVEK_TRY(s.position, read_position(in));
        TOVEK_TRY(s.available, in.read_bool());
    }

    TOVEK_TRY(const std::uint32_t targets, in.read_u32());
    const std::size_t bit_list_bytes = 2 * bit_bytes(n);
    // The bytes of both bit lists are set aside before the targets are bounded; nine teams reserve
    // 2 * 2 = 4. Testing that they fit comes first, or the unsigned subtraction would wrap.
    if (in.remaining() < bit_list_bytes || targets > TARGETS_MAX ||
        targets > (in.remaining() - bit_list_bytes) / TARGET_SIZE) {
        return core::fail(DecodeError::Invalid);
    }
    r.targets.resize(targets);
    for (auto& t : r.targets) {
        TOVEK_TRY(t.position, read_position(in));
        TOVEK_TRY(t.health, in.read_u32());
    }

    // Team indexes can be judged now that the teams and markers are all read; presence_matches has
    // to wait for the two lists.
    if (!objective_state_valid(r)) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.anchor_present, read_bit_list(in, n));
    TOVEK_TRY(m.flag_present, read_bit_list(in, n));
    if (!presence_matches(m.anchor_present, m.flag_present, r)) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ObjectiveState& m) {
    const ObjectiveRecord& r = m.record;
    if (!objective_state_valid(r) || !presence_matches(m.anchor_present, m.flag_present, r)) {
        return core::fail(EncodeError::Invalid);
    }
    // These limits also keep the 32-bit counts below lossless.
    if (r.supply_points.size() > SUPPLY_POINTS_MAX || r.targets.size() > TARGETS_MAX) {
        return core::fail(EncodeError::Invalid);
    }
    if (r.focus_team && *r.focus_team > TEAM_INDEX_MAX) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.tick);
    out.put_u8(static_cast<std::uint8_t>(r.teams.size()));
    put_index(out, r.focus_team);
    out.put_u16(r.countdown);
    out.put_bool(r.running);
    out.put_bool(r.detail.has_value());
    if (r.detail) {
        out.put_u16(r.detail->a);
        out.put_u32(r.detail->b);
    }
    for (const auto& t : r.teams) {
        out.put_u16(t.score);
        out.put_u16(t.generation);
        TOVEK_TRY_STATUS(write_position(out, t.anchor));
        // The flag's fields are written in place and must keep the order that read_flag_state
        // expects: position, carrier, return ticks.
        TOVEK_TRY_STATUS(write_position(out, t.flag.position));
        out.put_u64(t.flag.carrier);
        out.put_u16(t.flag.return_ticks);
    }
    out.put_u16(static_cast<std::uint16_t>(r.markers.size()));
    for (const auto& k : r.markers) {
        TOVEK_TRY_STATUS(write_position(out, k.position));
        put_index(out, k.owner);
        put_index(out, k.capturer);
        out.put_u16(k.progress);
        out.put_bool(k.contested);
    }
    out.put_u32(static_cast<std::uint32_t>(r.supply_points.size()));
    for (const auto& s : r.supply_points) {
        TOVEK_TRY_STATUS(write_position(out, s.position));
        out.put_bool(s.available);
    }
    out.put_u32(static_cast<std::uint32_t>(r.targets.size()));
    for (const auto& t : r.targets) {
        TOVEK_TRY_STATUS(write_position(out, t.position));
        out.put_u32(t.health);
    }
    put_bit_list(out, m.anchor_present);
    put_bit_list(out, m.flag_present);
    return core::ok_unit;
}

}  // namespace tovek::protocol
