/*
 * Reads and writes two player records: the detailed CombatState, field by field, and the compact
 * ReplicatedPlayer, whose 78 fixed bytes are taken in one piece. FixedFields walks that piece, and
 * how far it has got decides whether a refusal counts as bad data or as missing data. Writers
 * validate a record before putting out a byte; readers validate it after the last field. The
 * optional tail of a ReplicatedPlayer goes through the shared helpers for optional fields.
 */
#include "protocol/player_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/distinct_ids.hpp"
#include "protocol/view_angles.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

// Both counts are zero or neither is: 0 of 0 and 3 of 10 pass, 0 of 10 fails.
bool task_valid(std::uint16_t remaining, std::uint16_t total) noexcept {
    return remaining <= total && (remaining == 0) == (total == 0);
}

// Takes one byte when absent and four when present. An item of 255 is refused.
DecodeResult<std::optional<LoadoutChoice>> read_loadout_choice(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<LoadoutChoice> choice;
    if (present) {
        LoadoutChoice c;
        TOVEK_TRY(c.index, in.read_u16());
        TOVEK_TRY(c.item, in.read_u8());
        if (c.item == 255) return core::fail(DecodeError::Invalid);
        choice = c;
    }
    return choice;
}

// Has no way to report a failure, so write_combat_state runs combat_state_valid before calling it.
void write_loadout_choice(ByteWriter& out, const std::optional<LoadoutChoice>& c) {
    out.put_bool(c.has_value());
    if (c) {
        out.put_u16(c->index);
        out.put_u8(c->item);
    }
}

DecodeResult<std::optional<std::uint8_t>> read_optional_u8(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<std::uint8_t> value;
    if (present) {
        TOVEK_TRY(value, in.read_u8());
    }
    return value;
}

// A present state takes 19 bytes: the flag, the weapon, four 32-bit values and the active flag.
DecodeResult<std::optional<JetpackState>> read_jetpack_state(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<JetpackState> state;
    if (present) {
        JetpackState j;
        TOVEK_TRY(j.weapon, in.read_u8());
        if (j.weapon == 255) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(j.fuel, in.read_u32());
        TOVEK_TRY(j.ignition, in.read_u32());
        TOVEK_TRY(j.recovery, in.read_u32());
        TOVEK_TRY(j.recharge_remainder, in.read_u32());
        TOVEK_TRY(j.active, in.read_bool());
        state = j;
    }
    return state;
}

void write_jetpack_state(ByteWriter& out, const std::optional<JetpackState>& state) {
    out.put_bool(state.has_value());
    if (state) {
        out.put_u8(state->weapon);
        out.put_u32(state->fuel);
        out.put_u32(state->ignition);
        out.put_u32(state->recovery);
        out.put_u32(state->recharge_remainder);
        out.put_bool(state->active);
    }
}

}  // namespace

DecodeResult<CombatState> read_combat_state(ReadCursor& in) {
    CombatState c;
    TOVEK_TRY(c.team, read_team_index(in));
    TOVEK_TRY(c.life, in.read_u16());
    TOVEK_TRY(c.angle, read_finite_f32(in));
    TOVEK_TRY(c.health, in.read_u8());
    TOVEK_TRY(c.fraction, read_finite_f32(in));
    TOVEK_TRY(c.weapon, in.read_u8());
    if (c.weapon == 255) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(const std::uint8_t n, in.read_u8());
    // Each entry needs one magazine byte and two reserve bytes, so n = 10 needs 30. Testing the
    // sum up front reports a short input before either list is filled.
    if (in.remaining() < 3 * std::size_t{n}) return core::fail(DecodeError::Length);
    // The lists are stored one after the other, not interleaved: all magazine bytes first, then
    // all reserve values.
    TOVEK_TRY(c.magazine, in.read_bytes(n));
    c.reserve.resize(n);
    for (auto& r : c.reserve) {
        TOVEK_TRY(r, in.read_u16());
    }
    TOVEK_TRY(c.reload_ticks, in.read_u16());
    TOVEK_TRY(c.place_cooldown, in.read_u16());
    TOVEK_TRY(c.blocks, in.read_u8());
    TOVEK_TRY(c.cargo, in.read_u32());
    TOVEK_TRY(c.respawn_ticks, in.read_u16());
    TOVEK_TRY(c.kills, in.read_u16());
    TOVEK_TRY(c.deaths, in.read_u16());
    TOVEK_TRY(c.aux, in.read_u32());
    for (auto& b : c.block_color) {
        TOVEK_TRY(b, in.read_u8());
    }
    TOVEK_TRY(c.max_health, in.read_u8());
    TOVEK_TRY(c.task_remaining, in.read_u16());
    TOVEK_TRY(c.task_total, in.read_u16());
    TOVEK_TRY(c.loadout, read_loadout_choice(in));
    TOVEK_TRY(c.next_loadout, read_loadout_choice(in));
    TOVEK_TRY(c.next_team, read_optional_u8(in));
    TOVEK_TRY(c.action, read_jetpack_state(in));
    // Rules that span several fields wait until the whole state is read.
    if (!combat_state_valid(c)) return core::fail(DecodeError::Invalid);
    return c;
}

EncodeStatus write_combat_state(ByteWriter& out, const CombatState& c) {
    if (!combat_state_valid(c)) return core::fail(EncodeError::Invalid);
    out.put_u8(c.team);
    out.put_u16(c.life);
    out.put_f32(c.angle);
    out.put_u8(c.health);
    out.put_f32(c.fraction);
    out.put_u8(c.weapon);
    // One count serves both lists: the reader sizes reserve from it, so reserve must be as long as
    // magazine.
    out.put_u8(static_cast<std::uint8_t>(c.magazine.size()));
    out.put_bytes(c.magazine);
    for (auto r : c.reserve) out.put_u16(r);
    out.put_u16(c.reload_ticks);
    out.put_u16(c.place_cooldown);
    out.put_u8(c.blocks);
    out.put_u32(c.cargo);
    out.put_u16(c.respawn_ticks);
    out.put_u16(c.kills);
    out.put_u16(c.deaths);
    out.put_u32(c.aux);
    out.put_bytes(c.block_color);
    out.put_u8(c.max_health);
    out.put_u16(c.task_remaining);
    out.put_u16(c.task_total);
    write_loadout_choice(out, c.loadout);
    write_loadout_choice(out, c.next_loadout);
    // Written in place, in the form read_optional_u8 expects.
    out.put_bool(c.next_team.has_value());
    if (c.next_team) out.put_u8(*c.next_team);
    write_jetpack_state(out, c.action);
    return core::ok_unit;
}

bool player_record_valid(const ReplicatedPlayer& p) noexcept {
    // The negated comparisons also refuse NaN, for which every ordered comparison is false.
    if (p.id == 0 || !(std::fabs(p.motion[0]) <= 1.0f) || !(std::fabs(p.motion[1]) <= 1.0f)) return false;
    // alive is a byte here, not a bool, so values above 1 have to be ruled out.
    if (p.alive > 1 || !task_valid(p.task_remaining, p.task_total)) return false;
    // A player who is not alive can have no task, no high signal and no link with its flag set.
    if (p.alive == 0 && (p.task_remaining != 0 || p.signal_high || (p.link && p.link->flag))) return false;
    if (p.link && p.link->index == 255) return false;
    if (!body_box_representable(p.position) || !view_angles_valid(p.yaw, p.pitch)) return false;
    return p.team <= TEAM_INDEX_MAX && p.weapon != 255;
}

// Fails on the first bad record, and compares ids only once every record has passed.
bool players_valid(std::span<const ReplicatedPlayer> players) {
    std::vector<std::uint64_t> ids;
    ids.reserve(players.size());
    for (const auto& p : players) {
        if (!player_record_valid(p)) return false;
        ids.push_back(p.id);
    }
    return ids_distinct(std::move(ids));
}

namespace {

// Every field of a record before its optional tail: id, position (three
// cells, three offsets), motion, yaw, pitch, team, life, alive, weapon,
// stamp, crouched, signals, block color and the task's two counts.
constexpr std::size_t kPlayerFixedBytes = 8 + 3 * 8 + 3 * 4 + 2 * 4 + 4 + 4 + 1 + 2 + 1 + 1 + 4 + 1 + 1 + 3 + 2 + 2;

// The unsigned word a field is assembled in.
template <class T>
struct Bits {
    using type = std::make_unsigned_t<T>;
};
// std::make_unsigned_t does not accept float, so its 32-bit word is named here.
template <>
struct Bits<float> {
    using type = std::uint32_t;
};

// Little-endian fields of bytes whose length was checked for all of them.
class FixedFields {
public:
    // Neither the constructor nor next() checks bounds; the bytes behind the pointer must cover
    // every field that will be taken.
    explicit FixedFields(const std::uint8_t* at) noexcept : start_(at), at_(at) {}
    template <class T>
    T next() noexcept {
        using U = typename Bits<T>::type;
        U bits = 0;
        // Byte i lands at bit 8 * i, so 0x34 0x12 gives 0x1234 whatever the host's byte order. The
        // outer cast brings narrow types back from int after promotion.
        for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(at_[i]) << (8 * i));
        at_ += sizeof(T);
        T value;
        // Copies the bit pattern, which turns the word into a float without converting its value.
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    // How many bytes the fields taken so far span.
    std::size_t read() const noexcept { return static_cast<std::size_t>(at_ - start_); }

private:
    // Kept so that read() can measure the distance covered.
    const std::uint8_t* start_;
    const std::uint8_t* at_;
};

}  // namespace

// The fixed part's length is checked once, not field by field. A record cut
// short within it is read on from zeros; a check that fails there refuses
// the record as reading it field by field would: Invalid when the fields it
// judges were all received, else Length.
DecodeResult<ReplicatedPlayer> read_replicated_player(ReadCursor& in) {
    // Must outlive fixed, which may be pointed at it below.
    std::array<std::uint8_t, kPlayerFixedBytes> padded{};
    // May return fewer bytes than asked for, so a short record is noticed here and not at each
    // field.
    std::span<const std::uint8_t> fixed = in.take_up_to(kPlayerFixedBytes);
    const std::size_t received = fixed.size();
    if (received < kPlayerFixedBytes) {
        std::copy(fixed.begin(), fixed.end(), padded.begin());
        fixed = padded;
    }
    FixedFields f(fixed.data());
    const auto refused = [&f, received] {
        // Counts the field just taken. The weapon ends at byte 65: a value of 255 there gives
        // Invalid if 65 bytes arrived. With 40 bytes, a position refused after its third offset,
        // which ends at byte 44, gives Length.
        return core::fail(f.read() <= received ? DecodeError::Invalid : DecodeError::Length);
    };
    // Each float must be tested right after it is taken; taking more fields first would move
    // read() on and could change the error.
    const auto finite = [&f](float& v) {
        v = f.next<float>();
        return std::isfinite(v);
    };
    ReplicatedPlayer p;
    p.id = f.next<std::uint64_t>();
    world::Cell3 cell;
    for (auto& c : cell) c = f.next<std::int64_t>();
    world::Offset3 offset;
    for (auto& o : offset)
        if (!finite(o)) return refused();
    // Needs all three cells and offsets, so a refusal here is judged at byte 44.
    const auto position = world::Position::create(cell, offset);
    if (!position) return refused();
    p.position = *position;
    for (auto& m : p.motion)
        if (!finite(m)) return refused();
    if (!finite(p.yaw)) return refused();
    if (!finite(p.pitch)) return refused();
    p.team = f.next<std::uint8_t>();
    if (p.team > TEAM_INDEX_MAX) return refused();
    p.life = f.next<std::uint16_t>();
    p.alive = f.next<std::uint8_t>();
    p.weapon = f.next<std::uint8_t>();
    if (p.weapon == 255) return refused();
    p.stamp = f.next<std::uint32_t>();
    const std::uint8_t crouched = f.next<std::uint8_t>();
    if (crouched > 1) return refused();
    p.crouched = crouched == 1;
    const std::uint8_t signals = f.next<std::uint8_t>();
    // Two bits are in use: 2 sets only signal_high, 3 sets both.
    if (signals > 3) return refused();
    p.signal_low = (signals & 1) != 0;
    p.signal_high = (signals & 2) != 0;
    for (auto& b : p.block_color) b = f.next<std::uint8_t>();
    p.task_remaining = f.next<std::uint16_t>();
    p.task_total = f.next<std::uint16_t>();
    // Catches a cut record whose zero padding passed the checks above. It must come before the
    // tail, which reads from the cursor itself.
    if (received < kPlayerFixedBytes) return core::fail(DecodeError::Length);
    TOVEK_TRY(p.loadout, read_optional_u16(in));
    TOVEK_TRY(p.link, read_player_link(in));
    // Adds what was not tested on the way: a nonzero id, motion within -1..1, alive at most 1, and
    // the rules between fields.
    if (!player_record_valid(p)) return core::fail(DecodeError::Invalid);
    return p;
}

// Must put the fields out in the order the reader takes them, and any change to the fixed part
// must also change kPlayerFixedBytes.
EncodeStatus write_replicated_player(ByteWriter& out, const ReplicatedPlayer& p) {
    if (!player_record_valid(p)) return core::fail(EncodeError::Invalid);
    out.put_u64(p.id);
    TOVEK_TRY_STATUS(write_position(out, p.position));
    for (float m : p.motion) out.put_f32(m);
    out.put_f32(p.yaw);
    out.put_f32(p.pitch);
    out.put_u8(p.team);
    out.put_u16(p.life);
    out.put_u8(p.alive);
    out.put_u8(p.weapon);
    out.put_u32(p.stamp);
    out.put_bool(p.crouched);
    // The inverse of the reader's two masks: high alone gives 2, low alone 1.
    out.put_u8(static_cast<std::uint8_t>(p.signal_high * 2 + p.signal_low));
    out.put_bytes(p.block_color);
    out.put_u16(p.task_remaining);
    out.put_u16(p.task_total);
    write_optional_u16(out, p.loadout);
    return write_player_link(out, p.link);
}

}  // namespace tovek::protocol
