// The replicated state message: layout, count bounds, decode order and the
// encoder's refusals.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"

namespace tovek::protocol::test::replicated_state_test {
namespace {

using core::i128;

// Takes 76 bytes: a 36-byte position in cell (1, 2, 3), nine 4-byte zeros and four single bytes.
Bytes body_bytes() {
    return cat({le<std::int64_t>(1), le<std::int64_t>(2), le<std::int64_t>(3), le(0.5f), le(0.0f), le(0.0f),
                Bytes(4 * 9, 0), Bytes{1, 0, 0, 0}});
}

// A combat state without slots or optional parts: 45 bytes.
Bytes combat_bytes() {
    return cat({Bytes{0}, le<std::uint16_t>(1), le(0.0f), Bytes{5}, le(0.0f), Bytes{0}, Bytes{0}, Bytes(19, 0),
                hex("00 00 00"), Bytes{10}, Bytes(4, 0), Bytes(4, 0)});
}

// The defaults make valid weather as long as the duration is in range. The transition comes in as
// bytes: a zero tag for none, or the output of transition().
Bytes weather_bytes(std::uint32_t duration, i128 cloud_x = 0, float phase = 0.0f, const Bytes& transition = hex("00")) {
    // The conversion to unsigned keeps the two's complement bits, so a negative drift can be split
    // into two 8-byte halves, low half first. For -1 both halves are all ones.
    const auto bits = static_cast<core::u128>(cloud_x);
    return cat({Bytes{1}, le<std::uint32_t>(1), le<std::uint16_t>(0), le<std::uint16_t>(1), le<std::uint32_t>(2),
                le(duration), le<std::uint32_t>(3), le(static_cast<std::uint64_t>(bits)),
                le(static_cast<std::uint64_t>(bits >> 64)), Bytes(16, 0), le(phase), le(0.0f), transition});
}

// The defaults give the smallest state. Sections are kept as raw bytes with their counts inside,
// so an edit can state a count without supplying the records.
struct State {
    std::uint64_t revision = 5;
    std::uint64_t floor = 5;
    std::uint8_t in_play = 1;
    Bytes players = le<std::uint16_t>(0);
    // Six empty lists, each just a 4-byte count. Byte 12 is the low byte of the fourth count, the
    // mines.
    Bytes objects = Bytes(6 * 4, 0);
    Bytes weather = hex("00");
    Bytes tail = Bytes(3 * 4, 0);
};

Bytes state(const State& s) {
    return cat({header(6), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), le<std::uint32_t>(4),
                le(s.revision), le(s.floor), Bytes{s.in_play}, body_bytes(), combat_bytes(), s.players, s.objects,
                s.weather, s.tail});
}

template <class F>
Bytes state_with(F edit) {
    State s;
    edit(s);
    return state(s);
}

// The smallest player record, 80 bytes: alive, with neither optional part present.
Bytes player(std::uint64_t id) {
    return cat({le(id), le<std::int64_t>(1), le<std::int64_t>(2), le<std::int64_t>(3), Bytes(12, 0), Bytes(16, 0),
                Bytes{0}, le<std::uint16_t>(1), Bytes{1, 0}, Bytes(4, 0), Bytes{0, 0}, Bytes(3, 0), Bytes(4, 0), hex("00 00")});
}

// The argument is the progress of the front, near the end of the block. 0.5 is accepted and 1.5 is
// refused.
Bytes transition(float progress) {
    return cat({Bytes{1}, Bytes(24, 0), le(0.0f), le(100.0f), Bytes{0}, Bytes(20, 0), Bytes(24, 0), le(0.5f),
                Bytes(48, 0), le(progress), le(0.0f)});
}

// Without an anchor the record is 67 bytes, the unit used by the size tests below. Ids must differ
// within a list, so callers pass their loop index.
PlacedEquipment equipment(std::uint32_t id) {
    PlacedEquipment o;
    o.id = id;
    o.position = world::Position{{0, 0, 0}, {0.5f, 0.0f, 0.5f}};
    return o;
}

TEST(ReplicatedState, MinimalStateIs204Bytes) {
    const Bytes wire = state({});
    // The sum is 7 bytes of header, 37 of leading fields, 76 of body, 45 of combat state, 2 for
    // the player count, 24 for the object counts, 1 for the weather tag and 12 for the tail.
    ASSERT_EQ(wire.size(), 204u);
    auto r = decode_message(wire, DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok()) << decode_error_name(r.error());
    const auto& m = std::get<ReplicatedState>(*r);
    EXPECT_EQ(m.tick, 3u);
    EXPECT_EQ(m.combat.max_health, 10);
    Bytes again;
    ASSERT_TRUE(encode_within_limit(m, again).ok());
    EXPECT_EQ(again, wire);
}

TEST(ReplicatedState, DecodeTable) {
    // The largest drift allowed in either direction, 2^96 + 1023 × 2^32. The rows test it and its
    // negative exactly, then one unit past each.
    const i128 drift_limit = (i128{1} << 96) + (i128{1023} << 32);
    const Bytes minimal = state({});
    // A count is compared with the bytes left after it. One claimed player leaves 24 + 1 + 12 = 37
    // bytes where a record needs at least 80, and one claimed mine leaves 21 of the 67 it needs.
    // Both give Invalid, while a message cut at 14 bytes or one byte too long gives Length.
    const DecodeCase cases[] = {
        {"14 bytes", Bytes(minimal.begin(), minimal.begin() + 14), DecodeError::Length},
        {"one byte more", with_extra(state({})), DecodeError::Length},
        {"in play 2", state_with([](State& s) { s.in_play = 2; }), DecodeError::Invalid},
        {"revision below floor", state_with([](State& s) { s.floor = 6; }), DecodeError::Invalid},
        {"revision at floor", state_with([](State& s) { s.floor = 5; }), std::nullopt},
        {"one player, too few bytes", state_with([](State& s) { s.players = le<std::uint16_t>(1); }), DecodeError::Invalid},
        {"two players", state_with([](State& s) { s.players = cat({le<std::uint16_t>(2), player(7), player(8)}); }),
         std::nullopt},
        {"two players, same id", state_with([](State& s) { s.players = cat({le<std::uint16_t>(2), player(7), player(7)}); }),
         DecodeError::Invalid},
        {"forty players of 80 bytes, then 37",
         state_with([](State& s) {
             s.players = le<std::uint16_t>(40);
             // Ids start at 1 and do not repeat, because a zero or repeated id would be refused
             // before the size of the list mattered.
             for (std::uint64_t id = 1; id <= 40; ++id) s.players = cat({s.players, player(id)});
         }),
         std::nullopt},
        {"one mine, too few bytes", state_with([](State& s) { s.objects[12] = 1; }), DecodeError::Invalid},
        {"weather tag 2", state_with([](State& s) { s.weather = hex("02"); }), DecodeError::Invalid},
        {"weather duration 2^31 - 2", state_with([](State& s) { s.weather = weather_bytes(2147483646); }), std::nullopt},
        {"weather duration 2^31 - 1", state_with([](State& s) { s.weather = weather_bytes(2147483647); }),
         DecodeError::Invalid},
        {"fog phase 2 pi", state_with([](State& s) { s.weather = weather_bytes(10, 0, 6.2831855f); }), DecodeError::Invalid},
        {"fog phase -0", state_with([](State& s) { s.weather = weather_bytes(10, 0, -0.0f); }), std::nullopt},
        {"cloud drift at the limit", state_with([&](State& s) { s.weather = weather_bytes(10, drift_limit); }), std::nullopt},
        {"cloud drift past the limit", state_with([&](State& s) { s.weather = weather_bytes(10, drift_limit + 1); }),
         DecodeError::Invalid},
        {"cloud drift at minus the limit", state_with([&](State& s) { s.weather = weather_bytes(10, -drift_limit); }),
         std::nullopt},
        {"cloud drift past minus the limit", state_with([&](State& s) { s.weather = weather_bytes(10, -drift_limit - 1); }),
         DecodeError::Invalid},
        {"transition", state_with([](State& s) { s.weather = weather_bytes(10, 0, 0.0f, transition(0.5f)); }), std::nullopt},
        {"transition with duration 0", state_with([](State& s) { s.weather = weather_bytes(0, 0, 0.0f, transition(0.5f)); }),
         DecodeError::Invalid},
        {"no transition with duration 0", state_with([](State& s) { s.weather = weather_bytes(0); }), std::nullopt},
        {"front progress 1.5", state_with([](State& s) { s.weather = weather_bytes(10, 0, 0.0f, transition(1.5f)); }),
         DecodeError::Invalid},
        {"transition tag 2", state_with([](State& s) { s.weather = weather_bytes(10, 0, 0.0f, hex("02")); }),
         DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input, BULK_LIMIT), c.expected) << c.name;
}

TEST(ReplicatedState, EncoderRefusals) {
    auto r = decode_message(state({}), DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    // Decoding the minimal bytes gives a base that is known to be valid; each refusal below
    // changes a copy of it.
    const ReplicatedState base = std::get<ReplicatedState>(*r);
    const world::Position p{{0, 0, 0}, {0.5f, 0.0f, 0.5f}};

    ReplicatedState floor = base;
    floor.revision_floor = floor.revision + 1;
    EXPECT_EQ(encode_error_of(floor), EncodeError::Invalid);

    ReplicatedState crowd = base;
    // One more than the two-byte player count can express. Each player gets its own nonzero id and
    // a valid position, so neither a repeated id nor a bad position accounts for the refusal.
    crowd.players.resize(65536);
    for (std::size_t i = 0; i < crowd.players.size(); ++i) {
        crowd.players[i].id = i + 1;
        crowd.players[i].position = p;
    }
    EXPECT_EQ(encode_error_of(crowd), EncodeError::Invalid);

    ReplicatedState mines = base;
    // 62,602 × 67 = 4,194,334 bytes, more than the 4,194,304 a list may take. With one mine fewer
    // it is 4,194,267, which fits as a list but not together with the rest of the state.
    for (std::uint32_t i = 0; i < 62602; ++i) mines.mines.push_back(equipment(i));
    EXPECT_EQ(encode_error_of(mines), EncodeError::Invalid);
    mines.mines.pop_back();
    // The list passes its own checks; the whole message is then too long.
    EXPECT_EQ(encode_error_of(mines), EncodeError::TooLong);

    ReplicatedState twins = base;
    twins.grenades = {ThrownGrenade{1, 0, 0, 0, p, {}, fuse::Timed{3}, 0, {}}, ThrownGrenade{1, 0, 0, 0, p, {}, fuse::Timed{3}, 0, {}}};
    EXPECT_FALSE(encode_error_of(twins).has_value());  // grenade ids may repeat
    // Supplies are placed equipment, so unlike the grenades just above they may not share an id.
    twins.supplies = {equipment(4), equipment(4)};
    EXPECT_EQ(encode_error_of(twins), EncodeError::Invalid);

    ReplicatedState weather = base;
    weather.weather = WeatherState{};
    // 2^31 - 1 is one past the longest duration, the same bound as in the decode table.
    weather.weather->duration = 2147483647;
    EXPECT_EQ(encode_error_of(weather), EncodeError::Invalid);
}

TEST(ReplicatedState, SpansFramesAsClassZero) {
    ReplicatedState big = std::get<ReplicatedState>(*decode_message(state({}), DATAGRAM_LIMIT));
    // 200 mines of 67 bytes add 13,400 bytes to the 204 of the empty state, which takes the
    // message past a single datagram.
    for (std::uint32_t i = 0; i < 200; ++i) {
        big.mines.push_back(equipment(i));
    }
    EXPECT_EQ(message_limit(big), BULK_LIMIT);
    Bytes out;
    ASSERT_TRUE(encode_within_limit(big, out).ok());
    EXPECT_GT(out.size(), DATAGRAM_LIMIT);
    auto back = decode_message(out, BULK_LIMIT);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(std::get<ReplicatedState>(*back) == big);
}

// A list of 67-byte records that passes its own size check is left to the
// message's length check (TooLong); one that fails it is Invalid. An anchor
// adds 25 bytes to a record, an armed fuse 4 to a grenade.
TEST(ReplicatedState, ObjectListSizesCountAnchorsAndArmedFuses) {
    auto r = decode_message(state({}), DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    const ReplicatedState base = std::get<ReplicatedState>(*r);
    const world::Position p{{0, 0, 0}, {0.5f, 0.0f, 0.5f}};
    const world::Position resting{{0, 5, 0}, {0.5f, 0.25f, 0.5f}};
    const Anchor top{{0, 4, 0}, {0, 1, 0}};

    const ThrownGrenade plain{1, 0, 0, 0, p, {}, fuse::Timed{3}, 0, {}};
    ThrownGrenade anchored = plain;
    // The anchor needs a position that rests on its face, 0.25 above the top of cell (0, 4, 0);
    // the plain position would make the record invalid before its size counted.
    anchored.position = resting;
    anchored.anchor = top;
    ThrownGrenade armed = plain;
    armed.fuse = fuse::Armed{5, 9};
    ASSERT_TRUE(grenade_valid(anchored));
    ASSERT_TRUE(grenade_valid(armed));
    struct GrenadeCase {
        const char* name;
        std::size_t count, anchors, armed;
        EncodeError expected;
    };
    // The plain list is 62,601 × 67 = 4,194,267 bytes, 37 below the limit. One anchor and three
    // armed fuses add 25 + 3 × 4 = 37 and land exactly on it; a fourth armed fuse goes over.
    const GrenadeCase grenades[] = {
        {"62,601 plain: 4,194,267 bytes", 62601, 0, 0, EncodeError::TooLong},
        {"one anchor, three armed: exactly 4,194,304", 62601, 1, 3, EncodeError::TooLong},
        {"one anchor, four armed: 4,194,308", 62601, 1, 4, EncodeError::Invalid},
        {"two anchors: 4,194,317", 62601, 2, 0, EncodeError::Invalid},
    };
    for (const auto& c : grenades) {
        ReplicatedState m = base;
        // Copies of one grenade will do here because grenade ids may repeat.
        m.grenades.assign(c.count, plain);
        std::fill_n(m.grenades.begin(), c.anchors, anchored);
        // Starts after the anchored ones, so no grenade is both anchored and armed and the added
        // bytes are simply 25 per anchor and 4 per armed fuse.
        std::fill_n(m.grenades.begin() + static_cast<std::ptrdiff_t>(c.anchors), c.armed, armed);
        EXPECT_EQ(encode_error_of(m), c.expected) << c.name;
    }

    // 62,587 × 67 + 39 × 25 is exactly 4,194,304.
    struct MineCase {
        const char* name;
        std::uint32_t count, anchors;
        EncodeError expected;
    };
    const MineCase mines[] = {
        {"39 anchors: exactly 4,194,304", 62587, 39, EncodeError::TooLong},
        {"40 anchors: 4,194,329", 62587, 40, EncodeError::Invalid},
        {"62,601 with two anchors: 4,194,317", 62601, 2, EncodeError::Invalid},
    };
    for (const auto& c : mines) {
        ReplicatedState m = base;
        // Built one by one, since mines need distinct ids and a repeat would give Invalid whatever
        // the size.
        for (std::uint32_t i = 0; i < c.count; ++i) {
            PlacedEquipment e = equipment(i);
            if (i < c.anchors) {
                e.position = resting;
                e.anchor = top;
            }
            m.mines.push_back(e);
        }
        EXPECT_EQ(encode_error_of(m), c.expected) << c.name;
    }
}

// Twenty emplacements of 75 bytes, then the 17 bytes of the empty lists and
// sections after them, fit their count and come back unchanged.
TEST(ReplicatedState, MinimalEmplacementsFitTheBytesAfterTheirCount) {
    ReplicatedState m = std::get<ReplicatedState>(*decode_message(state({}), DATAGRAM_LIMIT));
    const world::Position resting{{0, 5, 0}, {0.5f, 0.25f, 0.5f}};
    // Twenty is enough to expose a minimum size set one byte too high: 1,500 + 17 = 1,517 bytes
    // follow the count, and 20 × 76 = 1,520 would not fit. With 17 records or fewer the 17
    // trailing bytes would hide it.
    for (std::uint32_t i = 0; i < 20; ++i) {
        m.emplacements.push_back(EmplacementState{i, 2, 3, 4, resting, {}, 0.0f, 3.1415927f, 1.5707964f, std::nullopt});
    }
    Bytes out;
    ASSERT_TRUE(encode_within_limit(m, out).ok());
    EXPECT_EQ(out.size(), 204u + 20 * 75);
    auto back = decode_message(out, BULK_LIMIT);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(std::get<ReplicatedState>(*back) == m);
}

// Smoke payloads count at their expanded size on top of the rest of the
// message: 364 bytes of state with two players, 80 of smoke record and the
// samples may reach 4,194,304 and no more.
TEST(ReplicatedState, SmokeExpansionCountsTheWholeMessage) {
    const Bytes two_players =
        state_with([](State& s) { s.players = cat({le<std::uint16_t>(2), player(7), player(8)}); });
    // The 204 bytes of the minimal state plus two players of 80 bytes each.
    ASSERT_EQ(two_players.size(), 364u);
    const ReplicatedState base = std::get<ReplicatedState>(*decode_message(two_players, DATAGRAM_LIMIT));
    struct Case {
        std::array<std::uint16_t, 3> dims;  // 110 x 38,126 = 4,193,860; 343 x 12,227 = 4,193,861
        std::optional<DecodeError> expected;
    };
    // The first case adds up to 364 + 80 + 4,193,860 = 4,194,304 and is accepted; the second has
    // one sample more and is refused.
    for (const Case c : {Case{{110, 38126, 1}, std::nullopt}, Case{{343, 12227, 1}, DecodeError::Length}}) {
        const std::size_t samples = std::size_t{c.dims[0]} * c.dims[1] * c.dims[2];
        ReplicatedState m = base;
        // Samples that are all zero compress very well, so the bytes sent stay small and the
        // expanded size is what decides the result.
        m.smoke = {SmokeRecord{1, 2, {}, 3, {0, 0, 0}, c.dims, Bytes(samples, 0)}};
        Bytes out;
        // Both cases must encode, because the sent size is well within the limit; the difference
        // between them shows up when decoding.
        ASSERT_TRUE(encode_within_limit(m, out).ok());
        ASSERT_LT(out.size(), 364u + 80 + 100'000);  // sent compressed
        EXPECT_EQ(decode_error_of(out, BULK_LIMIT), c.expected) << samples;
    }
}

}  // namespace
}  // namespace tovek::protocol::test::replicated_state_test
