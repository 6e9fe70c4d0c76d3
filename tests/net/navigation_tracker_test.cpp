// Contacts, sightings and the two timed lists of the navigation view.

#include <gtest/gtest.h>

#include "net/navigation_tracker.hpp"

namespace tovek::net {
namespace {

using protocol::MapSensorReport;
using protocol::MapSignal;
using protocol::MapSubject;
using protocol::SubjectKind;

MapSubject player(std::uint64_t id, bool alive = true) {
    MapSubject s;
    s.kind = SubjectKind::Player;
    s.kind_flag = alive;
    s.id = id;
    return s;
}

MapSubject anchor(std::uint8_t team) {
    MapSubject s;
    s.kind = SubjectKind::Anchor;
    s.id = team;
    s.team = team;
    return s;
}

std::vector<std::uint64_t> contact_ids(const NavigationTracker& t) {
    std::vector<std::uint64_t> ids;
    for (const auto& c : t.contacts()) ids.push_back(c.id);
    return ids;
}

TEST(NavigationTracker, ContactsAreKeptLostAndReplacedByTheLeastRecentlyReceived) {
    NavigationTracker t;
    t.reset(4);
    t.apply_update(10, 100, std::vector{player(1), player(2), player(3), player(4)});
    t.apply_update(11, 101, std::vector{player(1), player(2), player(3)});
    EXPECT_EQ(t.contacts()[3].lost_since, std::optional<std::uint64_t>(101));
    EXPECT_FALSE(t.contacts()[0].lost_since);

    // The fifth takes the slot of 4, the one received longest ago that is
    // not in this update.
    t.apply_update(12, 102, std::vector{player(1), player(5)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{1, 2, 3, 5}));
    EXPECT_EQ(t.contacts()[1].lost_since, std::optional<std::uint64_t>(102));

    // Anchors are contacts of their own kind even with the same id.
    t.apply_update(13, 103, std::vector{player(1), anchor(1), player(6), player(7), player(8)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{1, 1, 6, 7}));  // 8 found no slot not seen
    EXPECT_EQ(t.contacts()[1].kind, 1);

    // An update that is not newer is ignored whole.
    t.apply_update(13, 104, std::vector{player(9)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{1, 1, 6, 7}));
    EXPECT_EQ(t.contacts()[0].received, 103u);
}

TEST(NavigationTracker, DeathSeenInAnUpdateMarksItsContactAndStays) {
    NavigationTracker t;
    t.reset(4);
    t.apply_update(20, 1, std::vector{player(7, false)});
    ASSERT_EQ(t.contacts().size(), 1u);
    EXPECT_EQ(t.contacts()[0].seen_dead_at, std::optional<std::uint32_t>(20));
    EXPECT_EQ(t.contacts()[0].flags, 0);

    t.apply_update(21, 2, std::vector{player(7, true)});
    EXPECT_EQ(t.contacts()[0].seen_dead_at, std::optional<std::uint32_t>(20));
    EXPECT_TRUE(t.sighting(7)->alive);

    // A replicated state seeing it dead later moves the mark forward.
    protocol::ReplicatedPlayer p;
    p.id = 7;
    p.alive = 0;
    t.apply_player_sightings(25, 3, std::span(&p, 1));
    EXPECT_EQ(t.contacts()[0].seen_dead_at, std::optional<std::uint32_t>(25));
    EXPECT_TRUE(t.sighting(7)->from_players);
}

TEST(NavigationTracker, SightingsPreferNewerTicksAndReplicatedStatesAndEvictTheOldest) {
    NavigationTracker t;
    t.reset(4);  // room for eight sightings
    t.record_sighting(1, 50, 10, true, false);
    t.record_sighting(1, 50, 11, false, true);  // same tick, from the players: replaces
    EXPECT_FALSE(t.sighting(1)->alive);
    t.record_sighting(1, 50, 12, true, false);  // same tick, from an update: ignored
    EXPECT_FALSE(t.sighting(1)->alive);
    t.record_sighting(1, 49, 13, true, true);  // older: ignored
    EXPECT_EQ(t.sighting(1)->received, 11u);

    for (std::uint64_t id = 2; id <= 8; ++id) t.record_sighting(id, 60, 20 + id, true, false);
    for (std::uint64_t id = 1; id <= 8; ++id) EXPECT_NE(t.sighting(id), nullptr) << id;
    t.record_sighting(9, 61, 40, true, false);  // the ninth evicts id 1 (received 11)
    for (std::uint64_t id = 2; id <= 9; ++id) EXPECT_NE(t.sighting(id), nullptr) << id;
    EXPECT_EQ(t.sighting(1), nullptr);

    // The evicted tick, 50, is the floor.
    t.record_sighting(1, 50, 41, true, false);  // not newer than the floor
    EXPECT_EQ(t.sighting(1), nullptr);
    t.record_sighting(10, 51, 42, true, false);
    EXPECT_NE(t.sighting(10), nullptr);

    // Freshness belongs to the source of the latest update.
    t.apply_update(70, 50, std::vector<MapSubject>{});
    EXPECT_FALSE(t.sighting(9)->fresh);

    NavigationTracker none;
    none.reset(0);
    none.record_sighting(1, 1, 1, true, true);
    none.apply_update(1, 1, std::vector{player(2)});
    EXPECT_EQ(none.sighting(1), nullptr);
    EXPECT_EQ(none.sighting(2), nullptr);
    EXPECT_TRUE(none.contacts().empty());
}

MapSignal signal(std::uint64_t issuer, std::uint64_t issued, std::uint64_t expires) {
    MapSignal s;
    s.issuer = issuer;
    s.issued = issued;
    s.expires = expires;
    return s;
}

MapSensorReport report(std::uint64_t observed, std::uint64_t expires) {
    MapSensorReport r;
    r.observed = observed;
    r.expires = expires;
    return r;
}

TEST(TimedNavigationList, EntriesLapseAtTheirEndAndNeverLiveWhenTheyEndFirst) {
    EXPECT_TRUE(entry_active(10, 20, 10));
    EXPECT_TRUE(entry_active(10, 20, 19));
    EXPECT_FALSE(entry_active(10, 20, 20));
    EXPECT_FALSE(entry_active(10, 20, 9));
    EXPECT_FALSE(entry_active(20, 20, 20));
    EXPECT_FALSE(entry_active(20, 10, 15));
    // Across the wrap of the server tick.
    EXPECT_TRUE(entry_active(0xFFFFFFF0u, 0x100000010u, 5));

    TimedNavigationList<MapSensorReport> at;
    at.apply_at_tick(100, 1, {report(90, 110), report(101, 120), report(50, 100), report(100, 101)});
    ASSERT_EQ(at.entries().size(), 2u);  // 101 has not started, 50..100 has lapsed
    EXPECT_EQ(at.entries()[0].observed, 90u);
    EXPECT_EQ(at.entries()[1].observed, 100u);
    at.apply_at_tick(100, 2, {});
    EXPECT_EQ(at.entries().size(), 2u);  // same tick: ignored, its local tick too
    at.expire_at_tick(2);  // tick 101 by the first update's local tick: 100..101 lapses
    ASSERT_EQ(at.entries().size(), 1u);
    EXPECT_EQ(at.entries()[0].observed, 90u);
    at.expire_at_tick(11);  // tick 110: 90..110 lapses
    EXPECT_TRUE(at.entries().empty());
}

TEST(TimedNavigationList, TheEstimatedListRunsOnAClockThatALateUpdateDoesNotSetBack) {
    TimedNavigationList<MapSignal> list;
    list.apply_estimated(1000, 500, {signal(1, 990, 1010)});
    EXPECT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.clock()->server, 1000u);

    // 30 local ticks later an update of server tick 1005 arrives late: the
    // estimate (1030) stands and the signal (to 1010) has lapsed.
    list.apply_estimated(1005, 530, {signal(1, 990, 1010), signal(2, 1000, 1040)});
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].issuer, 2u);
    EXPECT_EQ(list.clock()->server, 1030u);
    EXPECT_EQ(list.clock()->local, 530u);

    // An update ahead of the estimate sets the clock to it.
    list.apply_estimated(1100, 531, {signal(3, 1090, 1101)});
    EXPECT_EQ(list.clock()->server, 1100u);
    EXPECT_EQ(list.entries().size(), 1u);

    // The tick of the last update, not the clock, guards staleness.
    list.apply_estimated(1100, 600, {});
    EXPECT_EQ(list.entries().size(), 1u);
}

}  // namespace
}  // namespace tovek::net
