// The navigation state: list rules, count bounds and yaw quantisation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decode_helpers.hpp"

namespace tovek::protocol::test::navigation_state_test {
namespace {

// 36 bytes: three 64-bit cells, then three float offsets within the cell. The offsets have to stay
// below 1.
Bytes position_bytes(std::int64_t x = 0, std::int64_t y = 0, std::int64_t z = 0, float ox = 0.5f) {
    return cat({le(x), le(y), le(z), le(ox), le(0.0f), le(0.25f)});
}

// 48 bytes. The kind byte also carries the flag in its top bit: 0x80 is a player with the flag,
// 0x81 an anchor with it, which is refused. Kind 3 does not exist, with or without the flag.
Bytes subject(std::uint8_t kind, std::uint64_t id, std::uint8_t team) {
    return cat({Bytes{kind}, le(id), Bytes{team}, position_bytes(), le<std::uint16_t>(32768)});
}

// 63 bytes. The lifetime must be more than zero and less than 2^31 ticks, and the team must be
// that of the state itself.
Bytes signal(std::uint64_t issuer, std::uint8_t team, std::uint64_t issued, std::uint64_t expires) {
    return cat({le(issuer), Bytes{team}, le<std::uint16_t>(9), position_bytes(), le(issued), le(expires)});
}

Bytes report(std::uint64_t observed, std::uint64_t expires) {
    return cat({position_bytes(), le(observed), le(expires)});
}

// Writes the counts from the lists, so a wrong count has to be patched in afterwards. The count of
// subjects lies at offset 34 and the first subject at 38. A team of 255 stands for no team.
Bytes navigation(std::uint8_t team, const std::vector<Bytes>& subjects, const std::vector<Bytes>& signals = {},
                 const std::vector<Bytes>& reports = {}, std::uint32_t tick = 100) {
    Bytes b = cat({header(19), le<std::uint64_t>(1), le<std::uint32_t>(2), le(tick), le<std::uint16_t>(3), Bytes{team},
                   le<std::uint64_t>(4), le(static_cast<std::uint32_t>(subjects.size()))});
    for (const auto& s : subjects) b = cat({b, s});
    // The casts set the width on the wire: 16 bits for the count of signals, 32 for subjects and
    // reports.
    b = cat({b, le(static_cast<std::uint16_t>(signals.size()))});
    for (const auto& s : signals) b = cat({b, s});
    b = cat({b, le(static_cast<std::uint32_t>(reports.size()))});
    for (const auto& r : reports) b = cat({b, r});
    return b;
}

TEST(NavigationState, DecodeTable) {
    const Bytes smallest = navigation(255, {});
    // An ASSERT because the fixed offsets 34 and 38 used below are right only for this layout.
    ASSERT_EQ(smallest.size(), 44u);
    // n = 1 with no team, a full subject following.
    Bytes counted_without_team = navigation(255, {});
    // The low byte of the little-endian count. With the subject inserted right behind the count,
    // the message is complete, and the absent team is the only thing left to refuse.
    counted_without_team[34] = 1;
    const Bytes one = subject(0, 5, 3);
    counted_without_team.insert(counted_without_team.begin() + 38, one.begin(), one.end());
    Bytes overcounted = navigation(3, {});
    overcounted[34] = 2;
    // Two subjects need 96 bytes but only 54 follow the count, so the count itself is refused as
    // Invalid. A single subject with the last byte of the message missing passes this test, 48
    // against 53, and fails later with Length.
    overcounted = cat({overcounted, Bytes(48, 0)});
    // The report rows cross the 32-bit wrap. Observed at 4,294,967,290 and expiring at
    // 4,294,967,310, a report ends at tick 14 after the wrap: tick 4 is inside, tick 14 is already
    // lapsed, and 4,294,967,289 is one too early. The observed tick must fit in 32 bits; the
    // expiry may go beyond.
    const DecodeCase cases[] = {
        {"smallest", smallest, std::nullopt},
        {"one subject without a team", counted_without_team, DecodeError::Invalid},
        {"team 254", navigation(254, {}), DecodeError::Invalid},
        {"team 253", navigation(253, {}), std::nullopt},
        {"kind 3", navigation(3, {subject(0x83, 5, 3)}), DecodeError::Invalid},
        {"player with flag", navigation(3, {subject(0x80, 5, 3)}), std::nullopt},
        {"player id 0", navigation(3, {subject(0x00, 0, 3)}), DecodeError::Invalid},
        {"anchor with flag", navigation(3, {subject(0x81, 3, 3)}), DecodeError::Invalid},
        {"anchor id not its team", navigation(3, {subject(0x01, 4, 3)}), DecodeError::Invalid},
        {"two anchors of a team", navigation(3, {subject(1, 3, 3), subject(1, 3, 3)}), DecodeError::Invalid},
        {"anchor and marker of a team", navigation(3, {subject(1, 3, 3), subject(2, 3, 3)}), std::nullopt},
        {"two players same id", navigation(3, {subject(0, 3, 3), subject(0, 3, 1)}), DecodeError::Invalid},
        {"player and anchor id 3", navigation(3, {subject(0, 3, 3), subject(1, 3, 3)}), std::nullopt},
        {"subject team 254", navigation(3, {subject(0, 3, 254)}), DecodeError::Invalid},
        {"count above the bytes left", overcounted, DecodeError::Invalid},
        {"count fits, entry cut", without_last(navigation(3, {subject(0, 3, 3)})), DecodeError::Length},
        {"signal", navigation(3, {}, {signal(7, 3, 10, 20)}), std::nullopt},
        {"signal of another team", navigation(3, {}, {signal(7, 2, 10, 20)}), DecodeError::Invalid},
        {"signal issued = expires", navigation(3, {}, {signal(7, 3, 10, 10)}), DecodeError::Invalid},
        {"signal span 2^31", navigation(3, {}, {signal(7, 3, 0, 2147483648)}), DecodeError::Invalid},
        {"signal span 2^31 - 1", navigation(3, {}, {signal(7, 3, 0, 2147483647)}), std::nullopt},
        {"signals same issuer", navigation(3, {}, {signal(7, 3, 1, 2), signal(7, 3, 1, 2)}), DecodeError::Invalid},
        {"signal without team", navigation(255, {}, {signal(7, 3, 1, 2)}), DecodeError::Invalid},
        {"report across the wrap", navigation(3, {}, {}, {report(4294967290, 4294967310)}, 4), std::nullopt},
        {"report lapsed", navigation(3, {}, {}, {report(4294967290, 4294967310)}, 14), DecodeError::Invalid},
        {"report not yet", navigation(3, {}, {}, {report(4294967290, 4294967310)}, 4294967289), DecodeError::Invalid},
        {"report observed above 32 bits", navigation(3, {}, {}, {report(1ULL << 32, (1ULL << 32) + 5)}, 0),
         DecodeError::Invalid},
        {"report observed at 2^32 - 1", navigation(3, {}, {}, {report(4294967295, 4294967305)}, 4294967295),
         std::nullopt},
        // 5 signals leave 5 x 63 + 4 bytes after their count: the bound is
        // met exactly, where 64-byte records would not fit.
        {"five signals", navigation(3, {}, {signal(1, 3, 1, 2), signal(2, 3, 1, 2), signal(3, 3, 1, 2),
                                            signal(4, 3, 1, 2), signal(5, 3, 1, 2)}),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input, BULK_LIMIT), c.expected) << c.name;
}

TEST(NavigationState, ListCaps) {
    const world::Position p{{0, 0, 0}, {0.5f, 0.0f, 0.0f}};
    std::vector<MapSubject> subjects;
    // The ids are distinct, so only the number of players can cause a refusal. The anchor added
    // next is still accepted, because players have a cap of their own.
    for (std::uint64_t id = 1; id <= 65'535; ++id) subjects.push_back({SubjectKind::Player, false, id, 1, p, 0.0f});
    subjects.push_back({SubjectKind::Anchor, false, 1, 1, p, 0.0f});
    EXPECT_TRUE(map_subjects_valid(subjects));
    // One player more, though the list stays below 66,043 subjects.
    subjects.push_back({SubjectKind::Player, false, 65'536, 1, p, 0.0f});
    EXPECT_FALSE(map_subjects_valid(subjects));

    std::vector<MapSignal> signals;
    // 65,535 is also the largest number the 16-bit count of signals can hold.
    for (std::uint64_t issuer = 1; issuer <= 65'535; ++issuer) signals.push_back({issuer, 3, 0, p, 1, 2});
    EXPECT_TRUE(map_signals_valid(signals, 3));
    signals.push_back({65'536, 3, 0, p, 1, 2});
    EXPECT_FALSE(map_signals_valid(signals, 3));

    // A repeated player, anchor or issuer is refused wherever it stands.
    std::vector<MapSubject> repeated = {{SubjectKind::Player, false, 7, 1, p, 0.0f},
                                        {SubjectKind::Anchor, false, 1, 1, p, 0.0f},
                                        {SubjectKind::Player, false, 8, 1, p, 0.0f},
                                        {SubjectKind::Anchor, false, 2, 2, p, 0.0f}};
    EXPECT_TRUE(map_subjects_valid(repeated));
    // The team differs from that of the first player 7, which does not help: the id alone decides.
    repeated.push_back({SubjectKind::Player, false, 7, 2, p, 0.0f});
    EXPECT_FALSE(map_subjects_valid(repeated));
    repeated.back() = {SubjectKind::Anchor, false, 1, 1, p, 0.0f};
    EXPECT_FALSE(map_subjects_valid(repeated));
    // Uniqueness is kept per kind, so a marker may share id and team with an anchor.
    repeated.back() = {SubjectKind::Marker, false, 1, 1, p, 0.0f};
    EXPECT_TRUE(map_subjects_valid(repeated));
    // The first and third share issuer 4 with another between them, so comparing neighbours would
    // not be enough.
    std::vector<MapSignal> issued = {{4, 3, 0, p, 1, 2}, {5, 3, 0, p, 1, 2}, {4, 3, 1, p, 1, 2}};
    EXPECT_FALSE(map_signals_valid(issued, 3));
    issued.pop_back();
    EXPECT_TRUE(map_signals_valid(issued, 3));
}

TEST(NavigationState, YawQuantisation) {
    EXPECT_EQ(quantise_yaw(-3.1415927f), 0);
    EXPECT_EQ(quantise_yaw(3.1415927f), 65535);
    // Zero falls halfway, at 32,767.5, and is rounded up.
    EXPECT_EQ(quantise_yaw(0.0f), 32768);
    // Zero has no code of its own. It reads back as half a step, and a step is 2π / 65,535, about
    // 0.0000959.
    EXPECT_NEAR(dequantise_yaw(32768), 0.0000479f, 1e-7f);
    // The ends must come back exactly: a value even slightly past the bound would be refused when
    // encoded again.
    EXPECT_EQ(dequantise_yaw(0), -3.1415927f);
    EXPECT_EQ(dequantise_yaw(65535), 3.1415927f);
    // Every value read back is written to the same value, so a decoded state
    // encodes to the bytes it came from.
    for (std::uint32_t q = 0; q <= 65535; ++q) {
        // Runs through the whole 16-bit range. The counter is 32 bits wide because a 16-bit one
        // would wrap at 65,535 and never end the loop.
        const float yaw = dequantise_yaw(static_cast<std::uint16_t>(q));
        ASSERT_LE(std::fabs(yaw), 3.1415927f) << q;
        ASSERT_EQ(quantise_yaw(yaw), q) << q;
    }
}

TEST(NavigationState, EncoderRefusesWhatTheDecoderRefuses) {
    const world::Position p{{0, 0, 0}, {0.5f, 0.0f, 0.0f}};
    // Tick 100 and team 3 are what the rows below conflict with: a report lasting from 10 to 20
    // has lapsed, and a signal for team 2 is foreign.
    const NavigationState base{1, 2, 100, 3, 3, 4, {}, {}, {}};
    auto with = [&](auto edit) {
        NavigationState m = base;
        edit(m);
        return GameMessage(m);
    };
    // The base has to encode, otherwise the rows could be refused for a reason unrelated to their
    // edit.
    EXPECT_FALSE(encode_error_of(base).has_value());
    // The row without a team also adds a subject, since a state without a team is valid while its
    // list of subjects is empty.
    const std::pair<const char*, GameMessage> refused[] = {
        {"team 254", with([](auto& m) { m.team = 254; })},
        {"subjects without team", with([&](auto& m) { m.team.reset(), m.subjects = {MapSubject{SubjectKind::Player, false, 9, 1, p, 0.0f}}; })},
        {"yaw above pi", with([&](auto& m) { m.subjects = {MapSubject{SubjectKind::Player, false, 9, 1, p, 3.2f}}; })},
        {"anchor flag", with([&](auto& m) { m.subjects = {MapSubject{SubjectKind::Anchor, true, 1, 1, p, 0.0f}}; })},
        {"offset 1", with([&](auto& m) { m.subjects = {MapSubject{SubjectKind::Player, false, 9, 1, {{0, 0, 0}, {1.0f, 0, 0}}, 0.0f}}; })},
        {"cell at the top", with([&](auto& m) { m.subjects = {MapSubject{SubjectKind::Player, false, 9, 1, {{0, INT64_MAX - 2, 0}, {}}, 0.0f}}; })},
        {"signal team", with([&](auto& m) { m.signals = {MapSignal{5, 2, 0, p, 1, 2}}; })},
        {"report lapsed", with([&](auto& m) { m.sensor_reports = {MapSensorReport{p, 10, 20}}; })},
    };
    for (const auto& [name, m] : refused) EXPECT_EQ(encode_error_of(m), EncodeError::Invalid) << name;
}

}  // namespace
}  // namespace tovek::protocol::test::navigation_state_test
