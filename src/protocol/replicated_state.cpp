/*
 * Checks, writes and reads the ReplicatedState payload. Reader and writer go through the same
 * fields in the same order, so a change to one needs the same change in the other. The reader
 * tests each count against the bytes left before it reserves memory, then hands each record to its
 * own reader. The writer tests the counts, records and encoded sizes first and then emits, passing
 * on the first failed status from a nested writer.
 */
#include "protocol/replicated_state.hpp"

#include <set>

#include "protocol/distinct_ids.hpp"

namespace tovek::protocol {
namespace {

// The least encoded bytes of a record, without its optional parts. The reader divides by them to
// bound a count, and the writer multiplies them up to bound a list.
constexpr std::size_t PLAYER_MIN = 80, OBJECT_MIN = 67, EMPLACEMENT_MIN = 75;
constexpr std::uint64_t ANCHOR_EXTRA = 25, ARMED_EXTRA = 4;

// Reads a 32-bit count and that many records, in wire order. With unique set, a repeated id is
// refused as soon as its record is read. Each call has its own id set, so ids are compared within
// one list and not across lists.
template <class Record, class Reader>
DecodeResult<std::vector<Record>> read_keyed_list(ReadCursor& in, std::size_t record_min, Reader read, bool unique) {
    TOVEK_TRY(const std::uint32_t n, in.read_u32());
    // With 670 bytes left and a minimum of 67, a count of 10 passes and 11 is Invalid before
    // anything is reserved. Dividing the bytes left, rather than multiplying n, keeps a huge count
    // from overflowing.
    if (n > in.remaining() / record_min) return core::fail(DecodeError::Invalid);
    std::vector<Record> list;
    list.reserve(n);
    std::set<std::uint32_t> ids;  // ordered, not hashed: the peer chooses them
    for (std::uint32_t i = 0; i < n; ++i) {
        TOVEK_TRY(Record r, read(in));
        if (unique && !ids.insert(r.id).second) return core::fail(DecodeError::Invalid);
        list.push_back(std::move(r));
    }
    return list;
}

// Adds up what the list takes on the wire: base for each record and 25 more for an anchored one.
// Two emplacements, one of them anchored, count 75 + 75 + 25 = 175 bytes.
template <class Record>
bool encoded_size_within(const std::vector<Record>& list, std::uint64_t base) {
    std::uint64_t size = 0;
    for (const auto& r : list) size += base + (r.anchor ? ANCHOR_EXTRA : 0);
    return size <= BULK_LIMIT;
}

// Grenades have a sum of their own because an armed fuse adds 4 bytes: an anchored, armed grenade
// counts 67 + 25 + 4 = 96. Ids are not compared, which matches the reader.
bool grenades_within(const std::vector<ThrownGrenade>& list) {
    if (list.size() > PLACED_OBJECTS_MAX) return false;
    std::uint64_t size = 0;
    for (const auto& g : list) {
        if (!grenade_valid(g)) return false;
        size += OBJECT_MIN + (g.anchor ? ANCHOR_EXTRA : 0) + (std::holds_alternative<fuse::Armed>(g.fuse) ? ARMED_EXTRA : 0);
    }
    return size <= BULK_LIMIT;
}

bool equipment_within(const std::vector<PlacedEquipment>& list) {
    // The count is tested first, so an oversized list is refused before its records are walked.
    return list.size() <= PLACED_OBJECTS_MAX && equipment_list_valid(list) && encoded_size_within(list, OBJECT_MIN);
}

}  // namespace

std::optional<FrameHeader> frame_header_of(const ReplicatedState& m) noexcept {
    return FrameHeader{m.session, m.epoch, m.tick, FRAME_CLASS_REPLICATED_STATE};
}

// Fills m field by field and stops at the first fault, leaving m partly filled. Players and smoke
// are appended to what m already holds, so pass a fresh m.
DecodeStatus read_payload(ReadCursor& in, ReplicatedState& m) {
    // The whole message, header included: the start of the smoke budget.
    const std::uint64_t message_length = HEADER_SIZE + in.position() + in.remaining();
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.tick, in.read_u32());
    TOVEK_TRY(m.input_ack, in.read_u32());
    TOVEK_TRY(m.revision, in.read_u64());
    TOVEK_TRY(m.revision_floor, in.read_u64());
    TOVEK_TRY(m.in_play, in.read_bool());
    TOVEK_TRY(m.own_body, read_body_state(in));
    // Equal revisions pass. The test waits until the body is read, so a fault in the body is
    // reported ahead of this one.
    if (m.revision < m.revision_floor) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.combat, read_combat_state(in));

    TOVEK_TRY(const std::uint16_t players, in.read_u16());
    if (players > in.remaining() / PLAYER_MIN) return core::fail(DecodeError::Invalid);
    m.players.reserve(players);
    // The ids are checked once the list is read, sorted (the peer chooses
    // them): a record that fails to read after a repeated id still refuses
    // the list as the repeat, as checking each id on arrival would.
    std::vector<std::uint64_t> player_ids;
    player_ids.reserve(players);
    for (std::uint16_t i = 0; i < players; ++i) {
        auto p = read_replicated_player(in);
        if (!p) {
            // With ids 7 and 7 followed by a truncated third record, the result is Invalid, not
            // the Length error of the third. Without a repeat, the record's own error is passed
            // on.
            if (!ids_distinct(std::move(player_ids))) return core::fail(DecodeError::Invalid);
            return core::fail(std::move(p).error());
        }
        player_ids.push_back(p->id);
        m.players.push_back(*p);
    }
    if (!ids_distinct(std::move(player_ids))) return core::fail(DecodeError::Invalid);

    // Grenades may share an id. The four lists after them may not, though the same id can stand in
    // two different lists.
    TOVEK_TRY(m.grenades, read_keyed_list<ThrownGrenade>(in, OBJECT_MIN, read_thrown_grenade, false));
    TOVEK_TRY(m.supplies, read_keyed_list<PlacedEquipment>(in, OBJECT_MIN, read_placed_equipment, true));
    TOVEK_TRY(m.recon_stations, read_keyed_list<PlacedEquipment>(in, OBJECT_MIN, read_placed_equipment, true));
    TOVEK_TRY(m.mines, read_keyed_list<PlacedEquipment>(in, OBJECT_MIN, read_placed_equipment, true));
    TOVEK_TRY(m.emplacements, read_keyed_list<EmplacementState>(in, EMPLACEMENT_MIN, read_emplacement, true));

    TOVEK_TRY(const std::uint32_t smoke, in.read_u32());
    if (smoke > in.remaining() / SMOKE_RECORD_SIZE) return core::fail(DecodeError::Invalid);
    m.smoke.reserve(smoke);
    // One state is shared by all smoke records: it collects their ids and the message size as
    // densities expand, so it must outlive the loop.
    SmokeListState smoke_list{{}, message_length};
    for (std::uint32_t i = 0; i < smoke; ++i) {
        TOVEK_TRY(SmokeRecord s, read_smoke_record(in, smoke_list));
        m.smoke.push_back(std::move(s));
    }

    TOVEK_TRY(m.weather, read_weather_section(in));
    TOVEK_TRY(m.tornadoes, read_tornadoes(in));
    TOVEK_TRY(m.debris, read_debris(in));
    TOVEK_TRY(m.water_flows, read_water_flows(in));
    return core::ok_unit;
}

// The counts come before the walks over the lists, and they also keep the size casts below from
// truncating: 65,535 players still fit the 16-bit count.
EncodeStatus write_payload(ByteWriter& out, const ReplicatedState& m) {
    // Every list is checked before anything is written.
    const bool valid = m.players.size() <= REPLICATED_PLAYERS_MAX && m.revision >= m.revision_floor &&
                       players_valid(m.players) && equipment_within(m.supplies) &&
                       equipment_within(m.recon_stations) && equipment_within(m.mines) &&
                       m.emplacements.size() <= EMPLACEMENTS_MAX && emplacement_list_valid(m.emplacements) &&
                       encoded_size_within(m.emplacements, EMPLACEMENT_MIN) && combat_state_valid(m.combat) &&
                       grenades_within(m.grenades) && smoke_list_valid(m.smoke) && body_state_valid(m.own_body);
    if (!valid) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.tick);
    out.put_u32(m.input_ack);
    out.put_u64(m.revision);
    out.put_u64(m.revision_floor);
    out.put_bool(m.in_play);
    // From here on a failed status returns with the earlier bytes already in out, so the caller
    // must not send out after an error.
    TOVEK_TRY_STATUS(write_body_state(out, m.own_body));
    TOVEK_TRY_STATUS(write_combat_state(out, m.combat));
    out.put_u16(static_cast<std::uint16_t>(m.players.size()));
    for (const auto& p : m.players) TOVEK_TRY_STATUS(write_replicated_player(out, p));
    out.put_u32(static_cast<std::uint32_t>(m.grenades.size()));
    for (const auto& g : m.grenades) TOVEK_TRY_STATUS(write_thrown_grenade(out, g));
    // Three lists with one record format. Their order here is the only thing that tells them apart
    // on the wire, and the reader relies on it.
    for (const auto* list : {&m.supplies, &m.recon_stations, &m.mines}) {
        out.put_u32(static_cast<std::uint32_t>(list->size()));
        for (const auto& o : *list) TOVEK_TRY_STATUS(write_placed_equipment(out, o));
    }
    out.put_u32(static_cast<std::uint32_t>(m.emplacements.size()));
    for (const auto& e : m.emplacements) TOVEK_TRY_STATUS(write_emplacement(out, e));
    out.put_u32(static_cast<std::uint32_t>(m.smoke.size()));
    for (const auto& s : m.smoke) TOVEK_TRY_STATUS(write_smoke_record(out, s));
    TOVEK_TRY_STATUS(write_weather_section(out, m.weather));
    TOVEK_TRY_STATUS(write_tornadoes(out, m.tornadoes));
    TOVEK_TRY_STATUS(write_debris(out, m.debris));
    return write_water_flows(out, m.water_flows);
}

}  // namespace tovek::protocol
