// Records of the replicated state: the combat state, player records, and
// thrown and placed objects with their fuses and anchors.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "decode_helpers.hpp"
#include "protocol/object_records.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/player_records.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol::test {
namespace {

// Serializes one record with the given writer. A failed write is reported by the EXPECT but does
// not stop the test, so the bytes returned may then be incomplete.
template <class Record, class Writer>
Bytes written(const Record& record, Writer write) {
    Bytes out;
    ByteWriter w(out);
    EXPECT_TRUE(write(w, record).ok());
    return out;
}

// The slot section starts at byte 14 and holds n one-byte magazines followed by n two-byte
// reserves, 3 bytes a slot. slot_bytes is separate from n so that a caller can state a count and a
// size that disagree.
Bytes combat_bytes(std::uint8_t n, std::size_t slot_bytes, std::uint16_t reserve0 = 7, std::uint8_t health = 5,
                   std::uint16_t respawn = 0) {
    Bytes slots = Bytes(slot_bytes, 1);
    // The first reserve follows the n magazine bytes, low byte first: with two slots, 4096 puts 00
    // in slots[2] and 10 hex in slots[3]. The check keeps both writes inside the section.
    if (slot_bytes >= n * 3u && n > 0) {
        slots[n] = static_cast<std::uint8_t>(reserve0);
        slots[n + 1] = static_cast<std::uint8_t>(reserve0 >> 8);
    }
    // The 4-byte number before the respawn ticks is 5 for a living player and 0 for a dead one, so
    // the dead row stays consistent.
    return cat({Bytes{2}, le<std::uint16_t>(1), le(0.5f), Bytes{health}, le(1.0f), Bytes{0}, Bytes{n}, slots,
                le<std::uint16_t>(3600), le<std::uint16_t>(0), Bytes{9}, le<std::uint32_t>(health ? 5 : 0), le(respawn),
                le<std::uint16_t>(1), le<std::uint16_t>(2), le<std::uint32_t>(3), hex("01 02 03"), Bytes{100},
                le<std::uint16_t>(0), le<std::uint16_t>(0), hex("01 02 00 04"), hex("00"), hex("00"), hex("00")});
}

TEST(ReplicatedRecords, CombatStateTable) {
    const auto read = [](ReadCursor& in) { return read_combat_state(in); };
    EXPECT_EQ(combat_bytes(0, 0).size(), 45u + 3);  // with one loadout choice present
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<DecodeError> expected;
    };
    // 255 slots need 255 × 3 = 765 bytes. The row cut after 764 of them ends one byte inside the
    // last reserve and gives Length, since the bytes ran out before any rule was broken.
    const Bytes n255 = combat_bytes(255, 765);
    Bytes team254 = combat_bytes(0, 0);
    team254[0] = 254;
    // A reserve fits in 12 bits, so 4095 passes and 4096 does not. Respawn ticks up to 3600 go
    // with zero health; a living player may not have even one.
    const Case cases[] = {
        {"no slots", combat_bytes(0, 0), std::nullopt},
        {"255 slots with 765 bytes", n255, std::nullopt},
        {"255 slots with 764 bytes", Bytes(n255.begin(), n255.begin() + 14 + 764), DecodeError::Length},
        {"reserve 4096", combat_bytes(2, 6, 4096), DecodeError::Invalid},
        {"reserve 4095", combat_bytes(2, 6, 4095), std::nullopt},
        {"dead, respawning 3600", combat_bytes(0, 0, 0, 0, 3600), std::nullopt},
        {"alive, respawning 1", combat_bytes(0, 0, 0, 1, 1), DecodeError::Invalid},
        {"team 254", team254, DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.bytes, read), c.expected) << c.name;

    ReadCursor in(n255);
    auto c = read_combat_state(in);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->magazine.size(), 255u);
    // The choice is read from 01 02 00 04: a presence tag, 2 as a two-byte number, then 4 as one
    // byte.
    EXPECT_EQ(c->loadout, (LoadoutChoice{2, 4}));
    // Writing the decoded state must give back the same bytes, which also checks the fields that
    // are not compared one by one here.
    EXPECT_EQ(written(*c, [](ByteWriter& w, const CombatState& s) { return write_combat_state(w, s); }), n255);
}

TEST(ReplicatedRecords, CombatStateRules) {
    CombatState base;
    base.health = 5;
    base.max_health = 10;
    base.magazine = {1};
    base.reserve = {2};
    base.life = 1;
    // The jetpack is what makes several edits below meaningful: it needs a living player, a
    // nonzero life and a weapon index inside the slots. There is one slot, so 0 is the only index
    // that passes.
    base.action = JetpackState{.fuel = 100, .weapon = 0, .active = true};
    ASSERT_TRUE(combat_state_valid(base));
    // Each edit should break a single rule. The task and cargo edits therefore reset the action as
    // well, because a burning jetpack on a dead player is refused by itself and would hide the
    // rule under test.
    const std::pair<const char*, std::function<void(CombatState&)>> broken[] = {
        {"health above max", [](CombatState& c) { c.health = 11; }},
        {"angle above pi", [](CombatState& c) { c.angle = 3.15f; }},
        {"fraction NaN", [](CombatState& c) { c.fraction = NaN; }},
        {"task while dead", [](CombatState& c) { c.health = 0, c.action.reset(), c.task_remaining = 1, c.task_total = 2; }},
        {"cargo while dead", [](CombatState& c) { c.health = 0, c.action.reset(), c.cargo = 1; }},
        {"jetpack weapon beyond the slots", [](CombatState& c) { c.action->weapon = 1; }},
        {"jetpack with life 0", [](CombatState& c) { c.life = 0; }},
        {"jetpack burning while dead", [](CombatState& c) { c.health = 0; }},
        {"next team without next loadout", [](CombatState& c) { c.next_team = 1; }},
        {"reserve count differs", [](CombatState& c) { c.reserve.push_back(1); }},
        {"reload 3601", [](CombatState& c) { c.reload_ticks = 3601; }},
    };
    for (const auto& [name, edit] : broken) {
        CombatState c = base;
        edit(c);
        EXPECT_FALSE(combat_state_valid(c)) << name;
        Bytes out;
        ByteWriter w(out);
        // The writer applies the same rules as combat_state_valid, so an invalid state cannot
        // reach the wire through it.
        EXPECT_FALSE(write_combat_state(w, c).ok()) << name;
    }
}

// The fixed part is 78 bytes. The default tail adds two optional parts: tag 01 with two bytes,
// then a link of tag 01, index 7 and flag 0. With both absent the tail is two zero tags and the
// record is 80 bytes.
Bytes player_bytes(std::uint64_t id, std::uint8_t alive, std::uint8_t signals, std::uint16_t remaining = 0,
                   std::uint16_t total = 0, const Bytes& tail = hex("01 05 00 01 07 00")) {
    return cat({le(id), le<std::int64_t>(1), le<std::int64_t>(2), le<std::int64_t>(3), le(0.0f), le(0.5f), le(0.0f),
                le(1.0f), le(-1.0f), le(3.1415927f), le(1.54f), Bytes{3}, le<std::uint16_t>(4), Bytes{alive, 5},
                le<std::uint32_t>(6), Bytes{0, signals}, hex("0A 0B 0C"), le(remaining), le(total), tail});
}

TEST(ReplicatedRecords, PlayerTable) {
    const auto read = [](ReadCursor& in) { return read_replicated_player(in); };
    EXPECT_EQ(player_bytes(1, 1, 3).size(), 84u);
    EXPECT_EQ(player_bytes(1, 1, 3, 0, 0, hex("00 00")).size(), 80u);
    // The signal byte has two usable bits, low (1) and high (2), so 4 is refused. A dead player
    // may have the low signal and an unflagged link, but neither the high signal nor a flagged
    // link. Task counts are both zero, or the remaining part is at least 1: 5 of 5 passes and 0 of
    // 5 does not.
    const DecodeCase cases[] = {
        {"alive with both signals", player_bytes(1, 1, 3), std::nullopt},
        {"dead with the low signal", player_bytes(1, 0, 1, 0, 0, hex("00 01 07 00")), std::nullopt},
        {"dead with the high signal", player_bytes(1, 0, 2, 0, 0, hex("00 00")), DecodeError::Invalid},
        {"dead with a flagged link", player_bytes(1, 0, 0, 0, 0, hex("00 01 07 01")), DecodeError::Invalid},
        {"signals 4", player_bytes(1, 1, 4), DecodeError::Invalid},
        {"alive 2", player_bytes(1, 2, 0), DecodeError::Invalid},
        {"task 0 of 5", player_bytes(1, 1, 0, 0, 5), DecodeError::Invalid},
        {"task 5 of 5", player_bytes(1, 1, 0, 5, 5), std::nullopt},
        {"id 0", player_bytes(0, 1, 0), DecodeError::Invalid},
        {"link index 255", player_bytes(1, 1, 0, 0, 0, hex("00 01 FF 00")), DecodeError::Invalid},
        {"loadout tag 2", player_bytes(1, 1, 0, 0, 0, hex("02 00 00 00")), DecodeError::Invalid},
        {"cut in the link", without_last(player_bytes(1, 1, 3)), DecodeError::Length},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.input, read), c.expected) << c.name;

    const Bytes wire = player_bytes(9, 1, 3);
    ReadCursor in(wire);
    auto p = read_replicated_player(in);
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p->signal_low && p->signal_high);
    EXPECT_EQ(written(*p, [](ByteWriter& w, const ReplicatedPlayer& r) { return write_replicated_player(w, r); }),
              player_bytes(9, 1, 3));
    // Both copies are valid alone, as the one-element span shows; the shared id is what makes the
    // list fail.
    const std::vector<ReplicatedPlayer> twice{*p, *p};
    EXPECT_FALSE(players_valid(twice));
    EXPECT_TRUE(players_valid(std::span(twice).first(1)));

    // A repeat far from its first, among ids a hash set would crowd into
    // one bucket: found the same.
    std::vector<ReplicatedPlayer> spread(300, *p);
    for (std::size_t i = 0; i < spread.size(); ++i) spread[i].id = (i + 1) * 65'537;
    EXPECT_TRUE(players_valid(spread));
    // The repeat lies 247 places after its first, so comparing neighbours alone would miss it.
    spread[250].id = spread[3].id;
    EXPECT_FALSE(players_valid(spread));
}

// A record cut anywhere fails as reading it field by field does: Invalid
// once every field a failing check judges has arrived, Length before.
TEST(ReplicatedRecords, PlayerCutAnywhere) {
    const auto read = [](ReadCursor& in) { return read_replicated_player(in); };
    struct Broken {
        const char* name;
        std::size_t at;  // where the edit's bytes go
        Bytes bytes;
        // Zero marks the row without a fault, which has to succeed once the whole record is there.
        std::size_t judged;  // the bytes the failing check needs
    };
    const Broken cases[] = {
        {"none", 0, {}, 0},
        {"offset x not finite", 32, le(NaN), 36},
        // The offsets are judged as a position once all three are read.
        {"offset y at 1", 36, le(1.0f), 44},
        {"motion not finite", 44, le(std::numeric_limits<float>::infinity()), 48},
        {"pitch not finite", 56, le(NaN), 60},
        {"team 254", 60, Bytes{254}, 61},
        {"weapon 255", 64, Bytes{255}, 65},
        {"crouched 2", 69, Bytes{2}, 70},
        {"signals 4", 70, Bytes{4}, 71},
        {"id 0", 0, le<std::uint64_t>(0), 84},
    };
    for (const auto& c : cases) {
        Bytes record = player_bytes(1, 1, 3);
        // Overwrites bytes in place, so the record keeps its 84 bytes and the other fields keep
        // their offsets.
        std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(c.at));
        // The bound is inclusive: the last round feeds the uncut record, the only one in which the
        // id can be judged.
        for (std::size_t cut = 0; cut <= record.size(); ++cut) {
            std::optional<DecodeError> expected = DecodeError::Length;
            // For the y offset of 1, cuts at 40 to 43 still give Length although the bad value has
            // fully arrived, because the z offset is needed too; from 44 on the result is Invalid.
            // A zero id is judged last, so a cut at 83 gives Length and the full 84 bytes give
            // Invalid.
            if (c.judged != 0 && cut >= c.judged) expected = DecodeError::Invalid;
            if (c.judged == 0 && cut == record.size()) expected = std::nullopt;
            const Bytes input(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(read_error_of(input, read), expected) << c.name << " cut at " << cut;
        }
    }
}

// Velocity, fuse and anchor come in as ready-made bytes, so rows can use unknown tags or parts of
// another length. With a timed fuse and no anchor the record is 67 bytes.
Bytes grenade_bytes(const Bytes& velocity, const Bytes& fuse, const Bytes& anchor, std::uint8_t phase = 4) {
    // Resting 0.25 above the top of cell (0, 4, 0), in the face's square.
    return cat({le<std::uint32_t>(1), le<std::uint64_t>(2), Bytes{3, 4}, le<std::int64_t>(0), le<std::int64_t>(5),
                le<std::int64_t>(0), le(0.5f), le(0.25f), le(0.5f), velocity, fuse, Bytes{phase}, anchor});
}

// A present anchor is a tag, the cell (0, 4, 0) and one byte naming the face. Face 3 is the top,
// which matches the position in grenade_bytes; 6 is outside the range.
Bytes anchor_bytes(std::uint8_t face) {
    return cat({Bytes{1}, le<std::int64_t>(0), le<std::int64_t>(4), le<std::int64_t>(0), Bytes{face}});
}

// Negative zero has a different bit pattern but compares equal to zero, so an anchored object with
// it still counts as at rest.
Bytes still() { return cat({le(0.0f), le(-0.0f), le(0.0f)}); }

TEST(ReplicatedRecords, GrenadeTable) {
    const auto read = [](ReadCursor& in) { return read_thrown_grenade(in); };
    const Bytes timed = cat({Bytes{0}, le<std::uint16_t>(30)});
    // This speed is just inside the limit; the row with 425.02 is just outside.
    const Bytes moving = cat({le(0.0f), le(425.01935f), le(0.0f)});
    // A timed fuse needs at least one tick, and the first number of an armed fuse must be below
    // its second, so 8 of 9 passes and 9 of 9 fails. An anchor demands zero velocity: even 0.001
    // is refused.
    const DecodeCase cases[] = {
        {"in flight", grenade_bytes(moving, timed, hex("00")), std::nullopt},
        {"too fast", grenade_bytes(cat({le(0.0f), le(425.02f), le(0.0f)}), timed, hex("00")), DecodeError::Invalid},
        {"timed 0", grenade_bytes(moving, cat({Bytes{0}, le<std::uint16_t>(0)}), hex("00")), DecodeError::Invalid},
        {"armed 9 of 9", grenade_bytes(moving, cat({Bytes{1}, le<std::uint16_t>(9), le<std::uint32_t>(9)}), hex("00")),
         DecodeError::Invalid},
        {"armed 8 of 9", grenade_bytes(moving, cat({Bytes{1}, le<std::uint16_t>(8), le<std::uint32_t>(9)}), hex("00")),
         std::nullopt},
        {"fuse tag 2", grenade_bytes(moving, cat({Bytes{2}, le<std::uint16_t>(1)}), hex("00")), DecodeError::Invalid},
        {"phase 5", grenade_bytes(moving, timed, hex("00"), 5), DecodeError::Invalid},
        {"resting on top", grenade_bytes(still(), timed, anchor_bytes(3)), std::nullopt},
        {"anchored while moving", grenade_bytes(cat({le(0.0f), le(0.001f), le(0.0f)}), timed, anchor_bytes(3)),
         DecodeError::Invalid},
        {"face 6", grenade_bytes(still(), timed, anchor_bytes(6)), DecodeError::Invalid},
        {"anchor tag 2", grenade_bytes(still(), timed, hex("02")), DecodeError::Invalid},
        {"resting beside a side face, out of its band", grenade_bytes(still(), timed, anchor_bytes(1)),
         DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.input, read), c.expected) << c.name;
}

TEST(ReplicatedRecords, RestPositions) {
    const Anchor top{{0, 4, 0}, {0, 1, 0}};
    // Stays in the middle of the cell in x and z, so the height above the anchor's face decides
    // the result.
    auto at = [](std::int64_t y, float oy) { return world::Position{{0, y, 0}, {0.5f, oy, 0.5f}}; };
    EXPECT_TRUE(rest_position_valid(top, at(5, 0.02f)));
    EXPECT_FALSE(rest_position_valid(top, at(5, 0.019f)));
    // The upper bound has a small tolerance: slightly above 0.5 passes, while 0.5002 does not. The
    // lower bound is 0.02, and 0.019 is already too close to the face.
    EXPECT_TRUE(rest_position_valid(top, at(5, 0.50009995f)));
    EXPECT_FALSE(rest_position_valid(top, at(5, 0.5002f)));
    // The normal must point along one axis. A zero normal and a diagonal one are refused at a
    // height that the top face would accept.
    EXPECT_FALSE(rest_position_valid(Anchor{{0, 4, 0}, {0, 0, 0}}, at(5, 0.1f)));
    EXPECT_FALSE(rest_position_valid(Anchor{{0, 4, 0}, {1, 1, 0}}, at(5, 0.1f)));
    // Beside the +x face: x between 1.02 and 1.5 past the cell's corner.
    const Anchor side{{0, 4, 0}, {1, 0, 0}};
    // Cell 1 plus offset 0.25 is 1.25 past the anchor cell's corner, inside the band.
    EXPECT_TRUE(rest_position_valid(side, world::Position{{1, 4, 0}, {0.25f, 0.5f, 0.5f}}));
    // Cells far apart are compared exactly.
    EXPECT_FALSE(rest_position_valid(Anchor{{INT64_MIN, 4, 0}, {0, 1, 0}}, at(5, 0.1f)));
}

TEST(ReplicatedRecords, PlacedObjects) {
    const world::Position resting{{0, 5, 0}, {0.5f, 0.25f, 0.5f}};
    const Anchor top{{0, 4, 0}, {0, 1, 0}}, side{{0, 4, 0}, {1, 0, 0}};
    PlacedEquipment mine{1, 2, 3, 4, resting, {0.0f, -0.0f, 0.0f}, 0.5f, top};
    EXPECT_TRUE(placed_equipment_valid(mine));
    PlacedEquipment on_side = mine;
    on_side.anchor = side;
    on_side.position = world::Position{{1, 4, 0}, {0.25f, 0.5f, 0.5f}};
    // Placed equipment may not rest against a side face, even where the position is in that face's
    // band.
    EXPECT_FALSE(placed_equipment_valid(on_side));
    // The same resting place is fine for a grenade.
    ThrownGrenade g{1, 2, 3, 4, on_side.position, {}, fuse::Timed{5}, 0, side};
    EXPECT_TRUE(grenade_valid(g));
    PlacedEquipment tiny = mine;
    // Anchored equipment must have exactly zero velocity. The square of 1e-30 underflows to zero
    // in a float, so a test of the squared speed in single precision would miss this value.
    tiny.velocity[0] = 1e-30f;
    EXPECT_FALSE(placed_equipment_valid(tiny));

    const std::vector<PlacedEquipment> two{mine, mine};
    // The two records are valid by themselves, but equipment ids must differ within a list.
    EXPECT_FALSE(equipment_list_valid(two));
    // The angles sit at their upper ends, pi for one and half of pi for the pitch, each as the
    // nearest float. A pitch of 1.58 is past the end.
    EmplacementState gun{1, 2, 3, 4, resting, {}, 0.0f, 3.1415927f, 1.5707964f, std::nullopt};
    EXPECT_TRUE(emplacement_state_valid(gun));
    gun.aim_pitch = 1.58f;
    EXPECT_FALSE(emplacement_state_valid(gun));

    // Round trips through the writers and readers.
    const Bytes mine_wire = written(mine, [](ByteWriter& w, const PlacedEquipment& o) { return write_placed_equipment(w, o); });
    // 67 bytes without an anchor, plus 24 for the anchor's cell and 1 for its face.
    EXPECT_EQ(mine_wire.size(), 92u);
    ReadCursor in(mine_wire);
    auto back = read_placed_equipment(in);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, mine);
    // Brings the pitch back into range, since written() expects the write to succeed.
    gun.aim_pitch = 0.0f;
    EXPECT_EQ(written(gun, [](ByteWriter& w, const EmplacementState& o) { return write_emplacement(w, o); }).size(), 75u);
    Bytes out;
    ByteWriter w(out);
    ThrownGrenade odd = g;
    // The wire stores a face number, not a vector, so a normal of length 2 has no byte to stand
    // for it and the write must fail.
    odd.anchor->normal = {0, 2, 0};
    EXPECT_FALSE(write_thrown_grenade(w, odd).ok());
    PlacedEquipment team = mine;
    team.team = 254;
    EXPECT_FALSE(write_placed_equipment(w, team).ok());
}

// An optional team is one byte: an index up to 253, 255 for none; 254 is
// refused both ways.
TEST(ReplicatedRecords, OptionalTeamBytes) {
    // Here an empty result means the value cannot be written, whereas an empty argument means no
    // team and becomes 255. Index 254 gives an empty result.
    EXPECT_EQ(optional_team_byte(std::nullopt), std::optional<std::uint8_t>{255});
    EXPECT_EQ(optional_team_byte(0), std::optional<std::uint8_t>{0});
    EXPECT_EQ(optional_team_byte(253), std::optional<std::uint8_t>{253});
    EXPECT_EQ(optional_team_byte(254), std::nullopt);
    struct Case {
        std::uint8_t byte;
        // The two levels differ: an empty outer optional is a refused byte, while a filled outer
        // one with nothing inside is a valid "no team".
        std::optional<std::optional<std::uint8_t>> team;  // none: refused
    };
    // nullopt empties the outer optional, but an empty optional of the inner type fills the outer
    // one with "no team". Replacing the last entry's value with nullopt would turn 255 into an
    // expected refusal.
    for (const Case c : {Case{0, std::optional<std::uint8_t>{0}}, Case{253, std::optional<std::uint8_t>{253}},
                         Case{254, std::nullopt}, Case{255, std::optional<std::uint8_t>{}}}) {
        const Bytes bytes{c.byte};
        ReadCursor in(bytes);
        const auto got = read_optional_team(in);
        if (c.team) {
            ASSERT_TRUE(got.ok()) << int{c.byte};
            EXPECT_EQ(*got, *c.team) << int{c.byte};
        } else {
            EXPECT_FALSE(got.ok()) << int{c.byte};
        }
    }
}

// A present player link carries an index below 255 and a flag; 255 is
// refused when read and when written.
TEST(ReplicatedRecords, PlayerLinkIndex) {
    struct Case {
        Bytes bytes;
        std::optional<std::optional<PlayerLink>> link;  // none: refused
    };
    // Absent is the single byte 0; a present link is tag, index and flag. Index 254 is the highest
    // accepted.
    const Case cases[] = {
        {Bytes{0}, std::optional<PlayerLink>{}},
        {Bytes{1, 254, 1}, std::optional<PlayerLink>{PlayerLink{254, true}}},
        {Bytes{1, 0, 0}, std::optional<PlayerLink>{PlayerLink{0, false}}},
        {Bytes{1, 255, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        ReadCursor in(c.bytes);
        const auto got = read_player_link(in);
        if (c.link) {
            ASSERT_TRUE(got.ok()) << c.bytes.size();
            EXPECT_EQ(*got, *c.link);
            Bytes out;
            ByteWriter w(out);
            ASSERT_TRUE(write_player_link(w, *c.link).ok());
            // Each accepted form has one encoding, so writing the link must reproduce its input
            // exactly.
            EXPECT_EQ(out, c.bytes);
        } else {
            EXPECT_FALSE(got.ok());
        }
    }
    Bytes out;
    ByteWriter w(out);
    EXPECT_FALSE(write_player_link(w, PlayerLink{255, false}).ok());
    // The index is checked before the tag goes out, so a refused link leaves no stray byte behind.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace tovek::protocol::test
