// The objective state: count bounds, flag and marker rules, bit lists.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"

namespace tovek::protocol::test {
namespace {

// Takes 36 bytes: three 8-byte cell coordinates, then three 4-byte offsets inside the cell. The
// third coordinate and the first offset can be set, so a row can make a position nonzero through
// its cell or through its offset alone.
Bytes position_bytes(std::int64_t z = 0, float ox = 0.0f) {
    return cat({le<std::int64_t>(0), le<std::int64_t>(0), le(z), le(ox), le(0.0f), le(0.0f)});
}

// One team takes 86 bytes: two 2-byte numbers, two 36-byte positions, an 8-byte carrier and 2-byte
// return ticks. Carrier 0 means nobody holds the flag. A flag that has a carrier must have return
// ticks of 0; a dropped one may have up to 7200.
Bytes team(std::uint64_t carrier = 0, std::uint16_t return_ticks = 0, const Bytes& anchor = position_bytes()) {
    return cat({le<std::uint16_t>(1), le<std::uint16_t>(2), anchor, position_bytes(), le(carrier), le(return_ticks)});
}

Bytes marker(std::uint8_t owner, std::uint8_t capturer, std::uint16_t progress) {
    return cat({position_bytes(), Bytes{owner, capturer}, le(progress), Bytes{0}});
}

struct Parts {
    std::uint8_t n = 0;
    // 255 means no team has the focus. Other values must be below the team count, so 254 is
    // refused even though it is not 255.
    std::uint8_t focus = 255;
    std::uint16_t countdown = 0;
    std::vector<Bytes> teams;
    std::vector<Bytes> markers;
    std::uint32_t supplies = 0;
    std::uint32_t targets = 0;
    Bytes bits;  // both bit lists
};

// Writes the team count from p.n but the marker count from the list itself, so an edit that adds
// or removes teams must keep n in step. The marker count is two bytes wide, while the supply and
// target counts are four.
Bytes objective(const Parts& p) {
    Bytes b = cat({header(16), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), Bytes{p.n, p.focus},
                   le(p.countdown), Bytes{1}, Bytes{0}});
    for (const auto& t : p.teams) b = cat({b, t});
    b = cat({b, le(static_cast<std::uint16_t>(p.markers.size()))});
    for (const auto& m : p.markers) b = cat({b, m});
    b = cat({b, le(p.supplies)});
    for (std::uint32_t i = 0; i < p.supplies; ++i) b = cat({b, position_bytes(), Bytes{1}});
    b = cat({b, le(p.targets)});
    for (std::uint32_t i = 0; i < p.targets; ++i) b = cat({b, position_bytes(), le<std::uint32_t>(50)});
    return cat({b, p.bits});
}

// Each bit list takes one byte per started group of eight teams: nine teams need (9 + 7) / 8 = 2
// bytes a list, 4 for both. Zero bits mark every anchor and flag absent, which agrees with the
// zero positions that team() writes.
Parts teams(std::uint8_t n) {
    Parts p;
    p.n = n;
    for (int i = 0; i < n; ++i) p.teams.push_back(team());
    p.bits = Bytes(2 * ((n + 7) / 8), 0);
    return p;
}

// The edit runs on parts that would decode, before they are turned into bytes, so a refused row
// fails because of its edit. Neither n nor the bit lists are recomputed afterwards.
template <class F>
Bytes objective_with(std::uint8_t n, F edit) {
    Parts p = teams(n);
    edit(p);
    return objective(p);
}

TEST(ObjectiveState, DecodeTable) {
    // One marker claimed with only the two 4-byte counts after it.
    Bytes overcounted = objective(teams(0));
    // Byte 29 is the low byte of the marker count: 7 bytes of header, 16 of leading numbers, 2 for
    // team count and focus, 2 of countdown and 2 single bytes come before it.
    overcounted[29] = 1;
    // With 255 teams the 100,000 zero bytes exceed 255 × 86 = 21,930, so the count itself is
    // refused. With 254, five of the 21,848 bytes precede the teams, leaving 21,843, one short of
    // 254 × 86. A count that its bytes cannot hold gives Invalid, not Length.
    const DecodeCase cases[] = {
        {"no teams, nothing listed", objective(teams(0)), std::nullopt},
        {"255 teams", cat({header(16), Bytes(16, 0), Bytes{255}, Bytes(100'000, 0)}), DecodeError::Invalid},
        {"254 teams short of bytes", cat({header(16), Bytes(16, 0), Bytes{254}, Bytes(86 * 254 + 4, 0)}),
         DecodeError::Invalid},
        {"254 teams", objective(teams(254)), std::nullopt},
        {"focus 254", objective_with(2, [](Parts& p) { p.focus = 254; }), DecodeError::Invalid},
        {"focus 1 of 2", objective_with(2, [](Parts& p) { p.focus = 1; }), std::nullopt},
        {"focus 2 of 2", objective_with(2, [](Parts& p) { p.focus = 2; }), DecodeError::Invalid},
        {"countdown 3600", objective_with(0, [](Parts& p) { p.countdown = 3600; }), std::nullopt},
        {"countdown 3601", objective_with(0, [](Parts& p) { p.countdown = 3601; }), DecodeError::Invalid},
        {"carried flag returning", objective_with(1, [](Parts& p) { p.teams[0] = team(7, 1); }), DecodeError::Invalid},
        {"dropped flag 7200", objective_with(1, [](Parts& p) { p.teams[0] = team(0, 7200); }), std::nullopt},
        {"dropped flag 7201", objective_with(1, [](Parts& p) { p.teams[0] = team(0, 7201); }), DecodeError::Invalid},
        {"progress without capturer", objective_with(2, [](Parts& p) { p.markers = {marker(0, 255, 3)}; }),
         DecodeError::Invalid},
        {"owner = capturer", objective_with(2, [](Parts& p) { p.markers = {marker(1, 1, 0)}; }), DecodeError::Invalid},
        {"owner 2 of 2", objective_with(2, [](Parts& p) { p.markers = {marker(2, 255, 0)}; }), DecodeError::Invalid},
        {"capturing marker", objective_with(2, [](Parts& p) { p.markers = {marker(0, 1, 9)}; }), std::nullopt},
        {"markers overcounted", overcounted, DecodeError::Invalid},
        {"supplies and targets", objective_with(0, [](Parts& p) { p.supplies = 2, p.targets = 3; }), std::nullopt},
        {"nine teams, bit 15 set", objective_with(9, [](Parts& p) { p.bits = hex("00 80 00 00"); }), DecodeError::Invalid},
        {"nine teams, bits 0 and 8 set, positions zero", objective_with(9, [](Parts& p) { p.bits = hex("01 01 01 01"); }),
         std::nullopt},
        {"absent anchor at a nonzero cell",
         objective_with(1, [](Parts& p) { p.teams[0] = team(0, 0, position_bytes(1)); }), DecodeError::Invalid},
        {"absent anchor with an offset",
         objective_with(1, [](Parts& p) { p.teams[0] = team(0, 0, position_bytes(0, 0.5f)); }), DecodeError::Invalid},
        {"present anchor with an offset", objective_with(1, [](Parts& p) {
             p.teams[0] = team(0, 0, position_bytes(0, 0.5f));
             // The first byte is the anchor list and its low bit marks team 0's anchor present,
             // which permits the nonzero offset. The second byte leaves the flag absent.
             p.bits = hex("01 00");
         }), std::nullopt},
        {"cut in the bit lists", without_last(objective(teams(1))), DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input, BULK_LIMIT), c.expected) << c.name;
}

TEST(ObjectiveState, BitListsReadLeastSignificantFirst) {
    // 05 sets bits 0 and 2, and 01 in the second byte sets bit 8; the last two bytes are the flag
    // list. Reading from the top bit down would put the first two at 5 and 7, so the pattern tells
    // the two orders apart.
    auto r = decode_message(objective_with(9, [](Parts& p) { p.bits = hex("05 01 00 00"); }), BULK_LIMIT);
    ASSERT_TRUE(r.ok());
    const auto& m = std::get<ObjectiveState>(*r);
    const std::vector<bool> expected{true, false, true, false, false, false, false, false, true};
    EXPECT_EQ(m.anchor_present, expected);
    EXPECT_EQ(m.flag_present, std::vector<bool>(9, false));
}

TEST(ObjectiveState, EncoderRefusesWhatTheDecoderRefuses) {
    ObjectiveState base;
    base.record.teams.resize(2);
    base.anchor_present = {false, true};
    base.flag_present = {false, false};
    // Only team 1 has its anchor bit set, so only it may hold a nonzero position. Clearing that
    // bit later is enough to make the message invalid.
    base.record.teams[1].anchor = world::Position{{5, 6, 7}, {0.5f, 0.0f, 0.0f}};
    // The base has to encode first; otherwise the refusals below could come from the base and not
    // from their edits.
    EXPECT_FALSE(encode_error_of(base).has_value());
    // Edits a fresh copy each time, so no row inherits a fault from an earlier one.
    auto with = [&](auto edit) {
        ObjectiveState m = base;
        edit(m);
        return GameMessage(m);
    };
    const std::pair<const char*, GameMessage> refused[] = {
        {"bit lists of another length", with([](auto& m) { m.flag_present.push_back(false); })},
        {"absent anchor not zero", with([](auto& m) { m.anchor_present[1] = false; })},
        {"focus beyond teams", with([](auto& m) { m.record.focus_team = 2; })},
        {"countdown 3601", with([](auto& m) { m.record.countdown = 3601; })},
        {"255 teams", with([](auto& m) {
             // Both bit lists grow together with the teams, so their lengths still agree and the
             // count of 255 is the fault left to find.
             m.record.teams.assign(255, TeamObjective{});
             m.anchor_present.assign(255, false);
             m.flag_present.assign(255, false);
         })},
        {"carried and returning", with([](auto& m) { m.record.teams[0].flag = FlagState{{}, 3, 1}; })},
        {"marker progress alone", with([](auto& m) { m.record.markers = {CaptureMarker{{}, 0, std::nullopt, 1, false}}; })},
        {"supply offset 1", with([](auto& m) { m.record.supply_points = {SupplyPoint{{{0, 0, 0}, {1.0f, 0, 0}}, true}}; })},
    };
    for (const auto& [name, m] : refused) EXPECT_EQ(encode_error_of(m), EncodeError::Invalid) << name;
}

}  // namespace
}  // namespace tovek::protocol::test
