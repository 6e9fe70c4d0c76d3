// Contacts, sightings and the two timed lists of the navigation view.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "net/age_queue.hpp"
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

std::vector<std::uint64_t> sighted(const NavigationTracker& t, std::uint64_t last_id) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 1; id <= last_id; ++id)
        if (t.sighting(id) != nullptr) ids.push_back(id);
    return ids;
}

// Of equally old sightings the one first in the list goes, and an eviction
// moves the last sighting into the gap, so the list order, not the order of
// arrival, settles the next tie.
TEST(NavigationTracker, EvictionTakesTheFirstOfEquallyOldSightingsInListOrder) {
    NavigationTracker t;
    t.reset(2);  // four sightings
    for (std::uint64_t id = 1; id <= 4; ++id) t.record_sighting(id, static_cast<std::uint32_t>(id), 10, true, true);
    const std::vector<std::vector<std::uint64_t>> after = {
        {2, 3, 4, 5},  // list 4 2 3 5: 4 moved into the gap of 1
        {2, 3, 5, 6},  // 5 2 3 6: 4, now first, goes before 2
        {3, 5, 6, 7},  // 5 6 3 7
        {5, 6, 7, 8},  // 5 6 7 8: the last received at 10
        {6, 7, 8, 9},  // 8 6 7 9: then the oldest, 5
    };
    for (std::uint64_t id = 5; id <= 9; ++id) {
        t.record_sighting(id, static_cast<std::uint32_t>(id), 6 + id, true, true);
        EXPECT_EQ(sighted(t, 9), after[id - 5]) << id;
    }

    // A replaced sighting counts as received when it was replaced.
    NavigationTracker r;
    r.reset(2);
    for (std::uint64_t id = 1; id <= 4; ++id) r.record_sighting(id, 5, 10 + id, true, false);
    r.record_sighting(1, 6, 20, true, false);
    r.record_sighting(5, 7, 21, true, false);
    EXPECT_EQ(sighted(r, 5), (std::vector<std::uint64_t>{1, 3, 4, 5}));
}

// Contacts keep their slots; a newcomer takes the slot of the contact
// received longest ago that this update has not yet seen, the first of
// equals in list order, and what it replaced can itself come back later in
// the same update and take another slot.
TEST(NavigationTracker, ContactReplacementTakesTheFirstOfTheOldestNotYetSeen) {
    NavigationTracker t;
    t.reset(3);
    t.apply_update(1, 100, std::vector{player(1), player(2), player(3)});
    t.apply_update(2, 101, std::vector{player(9), player(8)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{9, 8, 3}));
    t.apply_update(3, 102, std::vector{player(7), player(3), player(6)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{3, 6, 7}));
    for (const auto& c : t.contacts()) EXPECT_EQ(c.received, 102u);
    // A repeat within one update refreshes its own contact.
    t.apply_update(4, 103, std::vector{player(5), player(5), player(4)});
    EXPECT_EQ(contact_ids(t), (std::vector<std::uint64_t>{5, 4, 7}));
    EXPECT_EQ(t.contacts()[2].lost_since, std::optional<std::uint64_t>(103));
}

// A death marks only the player contact of that id, never an anchor or a
// marker sharing the number.
TEST(NavigationTracker, DeathMarksThePlayerContactOfItsIdOnly) {
    NavigationTracker t;
    t.reset(4);
    t.apply_update(30, 1, std::vector{anchor(7), player(6), player(7, false)});
    ASSERT_EQ(t.contacts().size(), 3u);
    EXPECT_FALSE(t.contacts()[0].seen_dead_at);
    EXPECT_FALSE(t.contacts()[1].seen_dead_at);
    EXPECT_EQ(t.contacts()[2].seen_dead_at, std::optional<std::uint32_t>(30));
    protocol::ReplicatedPlayer p[2];
    p[0].id = 6;
    p[0].alive = 0;
    p[1].id = 7;
    p[1].alive = 0;
    t.apply_player_sightings(35, 2, p);
    EXPECT_FALSE(t.contacts()[0].seen_dead_at);
    EXPECT_EQ(t.contacts()[1].seen_dead_at, std::optional<std::uint32_t>(35));
    EXPECT_EQ(t.contacts()[2].seen_dead_at, std::optional<std::uint32_t>(35));
}

// The tracker's rules done by walking its lists, to hold the tracker to
// over long runs of updates and states drawn from a few ids.
struct WalkedTracker {
    std::vector<NavigationContact> contacts;
    std::vector<NavigationSighting> sightings;
    std::size_t capacity = 0;
    std::optional<std::uint32_t> last_tick;
    std::optional<std::uint32_t> floor;

    static bool newer(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

    template <class T, class Eligible>
    static typename std::vector<T>::iterator oldest(std::vector<T>& list, Eligible eligible) {
        auto best = list.end();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (eligible(*it) && (best == list.end() || it->received < best->received)) best = it;
        return best;
    }

    void sight(std::uint64_t id, std::uint32_t tick, std::uint64_t now, bool alive, bool from_players) {
        const NavigationSighting fresh{id, now, tick, alive, from_players, true};
        auto it = std::find_if(sightings.begin(), sightings.end(), [&](const auto& s) { return s.id == id; });
        if (it != sightings.end()) {
            if (!newer(tick, it->tick) && !(tick == it->tick && from_players && !it->from_players)) return;
            *it = fresh;
        } else {
            if ((floor && !newer(tick, *floor)) || capacity == 0) return;
            if (sightings.size() == 2 * capacity) {
                auto gone = oldest(sightings, [](const auto&) { return true; });
                if (!floor || newer(gone->tick, *floor)) floor = gone->tick;
                *gone = sightings.back();
                sightings.pop_back();
            }
            sightings.push_back(fresh);
        }
        if (alive) return;
        for (auto& c : contacts)
            if (c.kind == 0 && c.id == id && (!c.seen_dead_at || newer(tick, *c.seen_dead_at))) c.seen_dead_at = tick;
    }

    void update(std::uint32_t tick, std::uint64_t now, const std::vector<MapSubject>& items) {
        if (last_tick && !newer(tick, *last_tick)) return;
        last_tick = tick;
        for (auto& s : sightings)
            if (!s.from_players) s.fresh = false;
        for (const auto& item : items)
            if (item.kind == SubjectKind::Player) sight(item.id, tick, now, item.kind_flag, false);
        for (auto& c : contacts) c.seen = false;
        for (const auto& item : items) {
            std::optional<std::uint32_t> dead;
            auto s = std::find_if(sightings.begin(), sightings.end(), [&](const auto& k) { return k.id == item.id; });
            if (item.kind == SubjectKind::Player && s != sightings.end() && !s->alive) dead = s->tick;
            const auto kind = static_cast<std::uint8_t>(item.kind);
            auto c = std::find_if(contacts.begin(), contacts.end(),
                                  [&](const auto& k) { return k.id == item.id && k.kind == kind; });
            const NavigationContact placed{std::nullopt, dead, item.id, item, kind, std::uint16_t(item.kind_flag ? 1 : 0),
                                           now, tick, true};
            if (c != contacts.end()) {
                NavigationContact kept = placed;
                kept.seen_dead_at = dead && (!c->seen_dead_at || !newer(*c->seen_dead_at, *dead)) ? dead : c->seen_dead_at;
                *c = kept;
            } else if (contacts.size() < capacity) {
                contacts.push_back(placed);
            } else if (auto r = oldest(contacts, [](const auto& k) { return !k.seen; }); r != contacts.end()) {
                *r = placed;
            }
        }
        for (auto& c : contacts)
            if (!c.seen && !c.lost_since) c.lost_since = now;
    }
};

TEST(NavigationTracker, MatchesItsRulesDoneByWalkingOverManyUpdatesAndStates) {
    for (std::uint16_t capacity : {1, 3, 8}) {
        NavigationTracker t;
        t.reset(capacity);
        WalkedTracker w;
        w.capacity = capacity;
        std::uint32_t seed = 777u + capacity;
        const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        std::uint32_t tick = 100;
        std::uint64_t now = 1;
        for (int step = 0; step < 600; ++step) {
            // Ticks mostly move on, now and then stand or step back; the
            // local clock moves on by 0 or 1, giving many equal receipts.
            tick += static_cast<std::uint32_t>(next() % 5) - 1;
            now += next() % 2;
            const std::size_t count = next() % (capacity * 3 + 2);
            if (next() % 2 == 0) {
                std::vector<MapSubject> items(count);
                for (auto& item : items) {
                    item = next() % 4 == 0 ? anchor(static_cast<std::uint8_t>(1 + next() % 3))
                                           : player(1 + next() % 20, next() % 3 != 0);
                    item.team = static_cast<std::uint8_t>(next() % 4);
                }
                t.apply_update(tick, now, items);
                w.update(tick, now, items);
            } else {
                std::vector<protocol::ReplicatedPlayer> players(count);
                for (auto& p : players) {
                    p.id = 1 + next() % 20;
                    p.alive = next() % 3 != 0;
                }
                t.apply_player_sightings(tick, now, players);
                for (auto& s : w.sightings)
                    if (s.from_players) s.fresh = false;
                for (const auto& p : players) w.sight(p.id, tick, now, p.alive != 0, true);
            }
            ASSERT_EQ(t.contacts(), w.contacts) << capacity << " " << step;
            for (std::uint64_t id = 1; id <= 20; ++id) {
                auto s = std::find_if(w.sightings.begin(), w.sightings.end(), [&](const auto& k) { return k.id == id; });
                const NavigationSighting* got = t.sighting(id);
                ASSERT_EQ(got != nullptr, s != w.sightings.end()) << capacity << " " << step << " " << id;
                if (got != nullptr) {
                    ASSERT_EQ(*got, *s) << capacity << " " << step << " " << id;
                }
            }
        }
    }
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
    EXPECT_FALSE(entry_active(20, 10, 20));  // ending first, not even at its start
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

    // Between updates the clock runs on with the local ticks.
    list.expire_estimated(610);
    EXPECT_EQ(list.clock(), (TimedNavigationList<MapSignal>::Clock{1179, 610}));
}

// The estimate runs on for 2^31 - 1 local ticks without an update; only
// beyond that are the entries dropped whole.
TEST(TimedNavigationList, TheEstimateHoldsUpToTwoToTheThirtyOneMinusOneTicks) {
    constexpr std::uint64_t kMost = 0x7FFFFFFF;
    const auto long_signal = [] { return signal(1, 100, 100 + 0x80000000ull); };
    for (const std::uint64_t later : {kMost, kMost + 1}) {
        TimedNavigationList<MapSignal> updated;
        updated.apply_estimated(100, 0, {long_signal()});
        updated.apply_estimated(101, later, {long_signal()});
        EXPECT_EQ(updated.entries().size(), later == kMost ? 1u : 0u) << later;

        TimedNavigationList<MapSignal> waiting;
        waiting.apply_estimated(100, 0, {long_signal()});
        waiting.expire_estimated(later);
        EXPECT_EQ(waiting.entries().size(), later == kMost ? 1u : 0u) << later;
    }
}

// The age queue gives the least age held whatever order ages arrive in:
// checked against an ordered multiset over runs in order, more interleaved
// runs than it keeps, descending and random ages, with takes among the adds.

TEST(AgeQueue, TakesTheLeastAsAnOrderedSetWould) {
    struct Pattern {
        const char* name;
        // The i-th age pushed of n.
        AgeQueue::Age (*age)(std::size_t i, std::size_t n, std::mt19937_64& random);
    };
    const Pattern patterns[] = {
        {"ascending", [](std::size_t i, std::size_t, std::mt19937_64&) { return AgeQueue::Age{i / 7, i}; }},
        {"descending", [](std::size_t i, std::size_t n, std::mt19937_64&) { return AgeQueue::Age{n - i, i % 5}; }},
        {"five interleaved runs", [](std::size_t i, std::size_t, std::mt19937_64&) { return AgeQueue::Age{i / 5, (i % 5) * 1000 + i}; }},
        {"few ages, random positions",
         [](std::size_t, std::size_t, std::mt19937_64& r) { return AgeQueue::Age{r() % 3, r() % 50}; }},
        {"random", [](std::size_t, std::size_t, std::mt19937_64& r) { return AgeQueue::Age{r() % 1000, r() % 1000}; }},
    };
    for (const auto& p : patterns) {
        for (const int take_every : {0, 2, 3}) {
            std::mt19937_64 random(17);
            AgeQueue queue;
            std::multiset<AgeQueue::Age> model;
            const std::size_t n = 5'000;
            for (std::size_t i = 0; i < n; ++i) {
                const AgeQueue::Age a = p.age(i, n, random);
                queue.push(a);
                model.insert(a);
                if (take_every != 0 && i % take_every == 0) {
                    ASSERT_EQ(queue.top(), *model.begin()) << p.name << " at " << i;
                    queue.pop();
                    model.erase(model.begin());
                }
            }
            ASSERT_EQ(queue.size(), model.size()) << p.name;
            while (!model.empty()) {
                ASSERT_EQ(queue.top(), *model.begin()) << p.name << " draining, " << model.size() << " left";
                queue.pop();
                model.erase(model.begin());
            }
            EXPECT_TRUE(queue.empty()) << p.name;
        }
    }
}

}  // namespace
}  // namespace tovek::net
