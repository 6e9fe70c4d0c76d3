#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "net/interpolation_clock.hpp"
#include "net/interpolation_gauge.hpp"
#include "net/interpolation_players.hpp"
#include "net/interpolation_pose.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net::test {
namespace {

TEST(SnapshotClock, FirstSnapshotStartsWithoutMovingThePosition) {
    SnapshotClock c;
    EXPECT_TRUE(c.accept(1000, 50));
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(c.position, 0.0);
    EXPECT_EQ(c.rate, 1.0);
    EXPECT_EQ(c.render_time(50, 0.5f), 0.0);
    EXPECT_EQ(c.view_tick(50), 1000u);
}

TEST(SnapshotClock, SecondSnapshotAdvancesCountPositionAndRate) {
    SnapshotClock c;
    ASSERT_TRUE(c.accept(1000, 50));
    ASSERT_TRUE(c.accept(1003, 52));
    EXPECT_EQ(c.count, 3u);
    EXPECT_EQ(c.position, 2.0);
    EXPECT_DOUBLE_EQ(c.rate, 1.0 + 1.0 / 60.0);
}

TEST(SnapshotClock, RefusesStaleTicksAndAcceptsWrappedOnes) {
    struct Case {
        std::uint32_t first, next;
        bool accepted;
    };
    const Case cases[] = {
        {1000, 1000, false},
        {1000, 999, false},
        {1000, 1000 + 0x80000000u, false},  // reads as a negative difference
        {0xFFFFFFF0u, 5, true},
        {0xFFFFFFF0u, 0xFFFFFFF0u + 0x7FFFFFFFu, true},
    };
    for (const Case& k : cases) {
        SnapshotClock c;
        ASSERT_TRUE(c.accept(k.first, 10));
        const SnapshotClock before = c;
        EXPECT_EQ(c.accept(k.next, 20), k.accepted) << k.first << " " << k.next;
        if (!k.accepted) EXPECT_EQ(c, before);
        else EXPECT_EQ(c.count, static_cast<std::uint32_t>(k.next - k.first));
    }
}

TEST(SnapshotClock, PositionFarBehindIsPulledIntoTheWindow) {
    SnapshotClock c;
    c.started = true;
    c.last_tick = 100;
    c.count = 50;
    c.position = 50.0;
    c.last_local = 10;
    ASSERT_TRUE(c.accept(150, 10));
    EXPECT_EQ(c.count, 100u);
    EXPECT_EQ(c.position, 94.0);
    EXPECT_EQ(c.rate, 1.05);
    // And far ahead is pulled back, the rate bottoming out.
    ASSERT_TRUE(c.accept(151, 1000));
    EXPECT_EQ(c.position, 107.0);
    EXPECT_EQ(c.rate, 0.95);
}

TEST(SnapshotClock, RenderTimeStaysBetweenZeroAndCount) {
    SnapshotClock c;
    c.started = true;
    c.count = 20;
    c.position = 20.0;
    c.last_local = 100;
    c.last_tick = 500;
    EXPECT_EQ(c.render_time(100, 0.0f), 14.0);
    EXPECT_EQ(c.render_time(100, 0.5f), 14.5);
    EXPECT_EQ(c.render_time(100, 7.0f), 15.0);  // fraction clamped to 1
    EXPECT_EQ(c.render_time(100, std::numeric_limits<float>::quiet_NaN()), 14.0);
    EXPECT_EQ(c.render_time(10'000, 0.0f), 20.0);
    EXPECT_EQ(c.render_time(50, 0.0f), 14.0);  // a local tick from the past counts as no time
    EXPECT_EQ(c.view_tick(100), 494u);
    c.position = 2.0;
    EXPECT_EQ(c.render_time(100, 0.0f), 0.0);
    EXPECT_EQ(c.view_tick(100), 480u);
    EXPECT_EQ(SnapshotClock{}.view_tick(100), 0u);
}

EmplacementPoseRing ring_of(std::initializer_list<EmplacementPose> poses) {
    EmplacementPoseRing r;
    for (const auto& p : poses) r.push(p);
    return r;
}

TEST(EmplacementPose, InterpolatesInsideTheWindowAndHoldsTheEnds) {
    const auto ring = ring_of({{true, 10, 0.0f, 0.0f}, {true, 20, 1.0f, 0.5f}, {true, 30, 2.0f, 1.0f}});
    struct Case {
        double x;
        float yaw, pitch;
    };
    const Case cases[] = {
        {0.0, 0.0f, 0.0f},  {10.0, 0.0f, 0.0f}, {15.0, 0.5f, 0.25f},
        {20.0, 1.0f, 0.5f}, {25.0, 1.5f, 0.75f}, {99.0, 2.0f, 1.0f},
    };
    for (const Case& k : cases) {
        const GunPose p = interpolate_emplacement_pose(ring, k.x);
        EXPECT_NEAR(p.yaw, k.yaw, 1e-6f) << k.x;
        EXPECT_NEAR(p.pitch, k.pitch, 1e-6f) << k.x;
    }
}

TEST(EmplacementPose, YawTakesTheShorterArcThroughHalfTurn) {
    const auto ring = ring_of({{true, 0, 3.0f, 0.0f}, {true, 2, -3.0f, 0.0f}});
    const GunPose p = interpolate_emplacement_pose(ring, 1.0);
    EXPECT_NEAR(std::fabs(p.yaw), 3.1415927f, 1e-5f);
}

TEST(EmplacementPose, SkipsAbsentPosesAndKeepsTheNewestEight) {
    const auto gap = ring_of({{true, 0, 0.0f, 0.0f}, {false, 5, 9.0f, 9.0f}, {true, 10, 1.0f, 1.0f}});
    EXPECT_NEAR(interpolate_emplacement_pose(gap, 5.0).pitch, 0.5f, 1e-6f);

    EmplacementPoseRing r;
    for (std::uint64_t i = 1; i <= 9; ++i) r.push({true, i, 0.0f, static_cast<float>(i)});
    ASSERT_EQ(r.length, 8);
    EXPECT_EQ(r.poses[0].count, 2u);
    EXPECT_EQ(r.poses[7].count, 9u);
}

protocol::ReplicatedPlayer player(std::uint64_t id, std::int64_t x, std::uint16_t life = 1, std::uint8_t alive = 1) {
    protocol::ReplicatedPlayer p;
    p.id = id;
    p.position.cell = {x, 0, 0};
    p.life = life;
    p.alive = alive;
    return p;
}

TEST(PlayerSamples, KeepsSlotsInOrderAndFreesLeavers) {
    PlayerSamples s;
    EXPECT_TRUE(record_player_samples(s, 1, 1, std::vector{player(7, 0), player(3, 0), player(9, 0)}).ok());
    ASSERT_EQ(s.slots.size(), 3u);
    EXPECT_TRUE(record_player_samples(s, 2, 2, std::vector{player(9, 0), player(4, 0)}).ok());
    ASSERT_EQ(s.slots.size(), 2u);
    EXPECT_EQ(s.slots[0].player, 9u);
    EXPECT_EQ(s.slots[0].count, 2u);
    EXPECT_EQ(s.slots[0].sample(1).count, 1u);
    EXPECT_EQ(s.slots[1].player, 4u);
    EXPECT_EQ(s.slots[1].count, 1u);
    // A stale snapshot changes nothing.
    EXPECT_TRUE(record_player_samples(s, 2, 3, std::vector<protocol::ReplicatedPlayer>{}).ok());
    EXPECT_EQ(s.slots.size(), 2u);
    // An empty list frees everyone.
    EXPECT_TRUE(record_player_samples(s, 3, 3, std::vector<protocol::ReplicatedPlayer>{}).ok());
    EXPECT_TRUE(s.slots.empty());
}

// A respawn is a new life counter, near or far; the record's `stamp` is
// carried unchanged and a change of it alone continues the history.
TEST(PlayerSamples, HistoryRestartsOnJumpRespawnOrAliveChange) {
    struct Case {
        const char* what;
        protocol::ReplicatedPlayer next;
        std::uint64_t count;
    };
    protocol::ReplicatedPlayer near = player(1, 8);
    protocol::ReplicatedPlayer far = player(1, 8);
    far.position.offset = {0.01f, 0.0f, 0.0f};
    protocol::ReplicatedPlayer restamped = player(1, 0);
    restamped.stamp = 7;
    const Case cases[] = {
        {"8 cells on", near, 2},
        {"8.01 cells on", far, 1},
        {"respawned on the spot", player(1, 0, 2), 1},
        {"respawned 3 cells on", player(1, 3, 2), 1},
        {"died", player(1, 0, 1, 0), 1},
        {"a new stamp", restamped, 2},
    };
    for (const Case& k : cases) {
        PlayerSamples s;
        EXPECT_TRUE(record_player_samples(s, 1, 1, std::vector{player(1, 0)}).ok());
        EXPECT_TRUE(record_player_samples(s, 2, 2, std::vector{k.next}).ok());
        ASSERT_EQ(s.slots.size(), 1u) << k.what;
        EXPECT_EQ(s.slots[0].count, k.count) << k.what;
        EXPECT_EQ(s.slots[0].sample(s.slots[0].count - 1).record, k.next) << k.what;
    }
}

TEST(PlayerSamples, NinthSampleDropsTheOldest) {
    PlayerSamples s;
    for (std::uint32_t t = 1; t <= 9; ++t) EXPECT_TRUE(record_player_samples(s, t, t, std::vector{player(1, 0)}).ok());
    ASSERT_EQ(s.slots[0].count, 8u);
    EXPECT_EQ(s.slots[0].sample(0).count, 1u);
    EXPECT_EQ(s.slots[0].sample(7).count, 8u);
}

TEST(PlayerSamples, RepeatedIdInAListIsDroppedNotTrusted) {
    PlayerSamples s;
    EXPECT_TRUE(record_player_samples(s, 1, 1, std::vector{player(1, 0), player(1, 0), player(2, 0)}).ok());
    ASSERT_EQ(s.slots.size(), 3u);
    EXPECT_EQ(s.slots[0].count, 2u);
    EXPECT_EQ(s.slots[1].player, 2u);
}

std::vector<std::uint64_t> slot_players(const PlayerSamples& s) {
    std::vector<std::uint64_t> ids;
    for (const auto& slot : s.slots) ids.push_back(slot.used ? slot.player : 0);
    return ids;
}

// Stayers keep their slots in their old order; newcomers follow in the order
// they first appear in the list, wherever that is; a repeat adds to its
// slot and leaves a spare slot at the end, which the next list frees.
TEST(PlayerSamples, NewcomersFollowTheStayersInTheOrderTheyFirstAppear) {
    PlayerSamples s;
    EXPECT_TRUE(record_player_samples(s, 1, 1, std::vector{player(5, 0), player(3, 0), player(8, 0)}).ok());
    EXPECT_TRUE(record_player_samples(s, 2, 2,
                          std::vector{player(2, 0), player(8, 0), player(6, 0), player(5, 0), player(6, 0), player(1, 0)}).ok());
    EXPECT_EQ(slot_players(s), (std::vector<std::uint64_t>{5, 8, 2, 6, 1, 0}));
    EXPECT_EQ(s.slots[0].count, 2u);
    EXPECT_EQ(s.slots[1].count, 2u);
    EXPECT_EQ(s.slots[2].count, 1u);
    EXPECT_EQ(s.slots[3].count, 2u);
    EXPECT_EQ(s.slots[3].sample(1).count, 1u);

    EXPECT_TRUE(record_player_samples(s, 3, 3, std::vector{player(1, 0), player(9, 0), player(6, 0), player(8, 0)}).ok());
    EXPECT_EQ(slot_players(s), (std::vector<std::uint64_t>{8, 6, 1, 9}));
    EXPECT_EQ(s.slots[0].count, 3u);
    EXPECT_EQ(s.slots[1].count, 3u);
    EXPECT_EQ(s.slots[2].count, 2u);
    EXPECT_EQ(s.slots[3].count, 1u);
}

// The slots as the list-walking rule makes them, for lists drawn from a
// small set of ids so that players stay, leave, return and repeat.
void record_by_walking(PlayerSamples& store, std::uint32_t tick, std::uint64_t local,
                       std::span<const protocol::ReplicatedPlayer> players) {
    if (!store.clock.accept(tick, local)) return;
    std::erase_if(store.slots, [&](const PlayerSampleRing& slot) {
        return !slot.used || std::none_of(players.begin(), players.end(),
                                          [&](const auto& p) { return p.id == slot.player; });
    });
    store.slots.resize(players.size());
    for (const auto& r : players) {
        auto it = std::find_if(store.slots.begin(), store.slots.end(),
                               [&](const auto& slot) { return slot.used && slot.player == r.id; });
        if (it == store.slots.end()) {
            it = std::find_if(store.slots.begin(), store.slots.end(), [](const auto& slot) { return !slot.used; });
            *it = PlayerSampleRing{};
            it->used = true;
            it->player = r.id;
        }
        if (it->count > 0 && it->samples[it->count - 1].record.life != r.life) {
            it->count = 0;
            it->samples = {};
        }
        if (it->count == kPlayerSampleCapacity) {
            std::move(it->samples.begin() + 1, it->samples.end(), it->samples.begin());
            it->samples[--it->count] = PlayerSample{};
        }
        it->samples[it->count++] = PlayerSample{true, store.clock.count, r};
    }
}

// Sparse lists make players come and go; dense ones keep most of them
// listed long enough for their rings to wrap round many times, restarting
// at any point of the circle.
TEST(PlayerSamples, SlotsMatchTheListWalkingRuleOverManyLists) {
    struct Draw {
        std::uint32_t seed;
        std::uint32_t ids;
        std::uint32_t longest;
    };
    for (const Draw draw : {Draw{12345, 40, 24}, Draw{777, 10, 12}, Draw{4242, 6, 6}}) {
        PlayerSamples fast, walked;
        std::uint32_t seed = draw.seed;
        const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        for (std::uint32_t tick = 1; tick <= 400; ++tick) {
            std::vector<protocol::ReplicatedPlayer> list(next() % (draw.longest + 1));
            for (auto& p : list) {
                const std::uint64_t id = 1 + next() % draw.ids;
                p = player(id, 0, next() % 16 == 0 ? 2 : 1);
            }
            // Now and then a stale tick, which both refuse.
            const std::uint32_t at = next() % 10 == 0 ? tick - 1 : tick;
            EXPECT_TRUE(record_player_samples(fast, at, tick, list).ok());
            record_by_walking(walked, at, tick, list);
            ASSERT_EQ(fast.slots.size(), walked.slots.size()) << tick;
            for (std::size_t i = 0; i < fast.slots.size(); ++i) {
                const auto& a = fast.slots[i];
                const auto& b = walked.slots[i];
                ASSERT_EQ(a.used, b.used) << tick << " " << i;
                ASSERT_EQ(a.player, b.player) << tick << " " << i;
                ASSERT_EQ(a.count, b.count) << tick << " " << i;
                for (std::size_t k = 0; k < kPlayerSampleCapacity; ++k) {
                    ASSERT_EQ(a.sample(k).present, b.samples[k].present) << tick << " " << i << " " << k;
                    ASSERT_EQ(a.sample(k).count, b.samples[k].count) << tick << " " << i << " " << k;
                    ASSERT_EQ(a.sample(k).record, b.samples[k].record) << tick << " " << i << " " << k;
                }
            }
        }
    }
}

std::vector<protocol::ReplicatedPlayer> players_from(std::uint64_t first, std::size_t count) {
    std::vector<protocol::ReplicatedPlayer> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(player(first + i, static_cast<std::int64_t>(i)));
    return out;
}

world::LoadingLedger::MemorySource memory_of(std::uint64_t bytes) {
    return [bytes] { return core::Result<os::MemoryStatus>(os::MemoryStatus{bytes, bytes, bytes}); };
}

// The rings a server's list makes are paid for before they are made: the
// reservation covers what the store holds for its longest list, stays for
// shorter ones and goes with the store; a list the ledger has no room for
// is refused whole, the history as it was.
TEST(PlayerSamples, WhatTheLongestListHoldsIsReservedFirstAndARefusalKeepsTheHistory) {
    world::LoadingLedger roomy(memory_of(1ull << 40));
    {
        PlayerSamples s(roomy);
        ASSERT_TRUE(record_player_samples(s, 1, 1, players_from(1, 3'000)).ok());
        const std::uint64_t reserved = roomy.state().reserved;
        EXPECT_GE(reserved, s.slots.capacity() * sizeof(PlayerSampleRing));
        ASSERT_TRUE(record_player_samples(s, 2, 2, players_from(1, 1'000)).ok());
        ASSERT_TRUE(record_player_samples(s, 3, 3, players_from(5'000, 3'000)).ok());
        EXPECT_EQ(roomy.state().reserved, reserved);
        EXPECT_GE(reserved, s.slots.capacity() * sizeof(PlayerSampleRing));
    }
    EXPECT_EQ(roomy.state().reserved, 0u);

    // Capacity is half the least memory figure: room for 1,000 players'
    // rings, not for 3,000.
    world::LoadingLedger tight(memory_of(2 * 1'500 * sizeof(PlayerSampleRing)));
    PlayerSamples s(tight);
    ASSERT_TRUE(record_player_samples(s, 1, 1, players_from(1, 1'000)).ok());
    const auto refused = record_player_samples(s, 2, 2, players_from(1, 3'000));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory is busy");
    EXPECT_EQ(s.slots.size(), 1'000u);
    EXPECT_EQ(s.slots[0].count, 1u);
    EXPECT_EQ(s.clock.last_tick, 1u);
    EXPECT_GE(tight.state().reserved, s.slots.capacity() * sizeof(PlayerSampleRing));
    // The same tick is still new to the history.
    ASSERT_TRUE(record_player_samples(s, 2, 2, players_from(1, 1'000)).ok());
    EXPECT_EQ(s.slots[0].count, 2u);
}

// The rings for the players a session declares are charged up front and
// built a few at a time; the list that needs them takes them over with the
// histories it keeps, and nothing the store holds goes uncharged. A ledger
// that has no room for the declared count leaves the store as it was.
TEST(PlayerSamples, DeclaredRingsAreChargedFirstAndTakenOverWithTheKeptHistories) {
    world::LoadingLedger roomy(memory_of(1ull << 40));
    PlayerSamples s(roomy);
    ASSERT_TRUE(record_player_samples(s, 1, 1, players_from(1, 3)).ok());
    prepare_player_samples(s, 3'000);
    const std::uint64_t reserved = roomy.state().reserved;
    EXPECT_GE(reserved, 3'000 * sizeof(PlayerSampleRing));
    for (int i = 0; i < 4; ++i) warm_player_samples(s, 800);
    EXPECT_EQ(s.standby.size(), s.standby.capacity());
    EXPECT_GE(s.standby.size(), 3'000u);

    ASSERT_TRUE(record_player_samples(s, 2, 2, players_from(1, 2'000)).ok());
    EXPECT_EQ(s.standby.capacity(), 0u);
    EXPECT_EQ(roomy.state().reserved, reserved);
    ASSERT_EQ(s.slots.size(), 2'000u);
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        ASSERT_EQ(s.slots[i].player, i + 1) << i;
        ASSERT_EQ(s.slots[i].count, i < 3 ? 2u : 1u) << i;
    }
    EXPECT_GE(reserved, s.slots.capacity() * sizeof(PlayerSampleRing));

    // A list past the declared count is charged as it comes, and the store
    // keeps no readied rings beside it.
    prepare_player_samples(s, 3'500);
    EXPECT_GE(s.standby.capacity(), 3'500u);
    ASSERT_TRUE(record_player_samples(s, 3, 3, players_from(1, 4'000)).ok());
    EXPECT_EQ(s.slots[0].count, 3u);
    EXPECT_EQ(s.standby.capacity(), 0u);
    EXPECT_GE(roomy.state().reserved, s.slots.capacity() * sizeof(PlayerSampleRing));

    world::LoadingLedger tight(memory_of(2 * 1'500 * sizeof(PlayerSampleRing)));
    PlayerSamples t(tight);
    prepare_player_samples(t, 3'000);
    warm_player_samples(t, 1'000);
    EXPECT_EQ(t.standby.capacity(), 0u);
    EXPECT_EQ(tight.state().reserved, 0u);
    ASSERT_TRUE(record_player_samples(t, 1, 1, players_from(1, 1'000)).ok());
    EXPECT_GE(tight.state().reserved, t.slots.capacity() * sizeof(PlayerSampleRing));
}

TEST(U16Drop, InterpolatesOnlyAFallingGaugeUnderOneTag) {
    struct Case {
        TaggedGauge a, b, v;
        bool enabled;
        float t;
        TaggedGauge out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{100, 1}, {60, 1}, {60, 1}, true, 0.25f, {90, 1}},
        {{60, 1}, {70, 1}, {70, 1}, true, 0.25f, {70, 1}},   // a rise
        {{100, 1}, {60, 1}, {60, 1}, false, 0.25f, {60, 1}}, // disabled
        {{100, 1}, {60, 2}, {60, 2}, true, 0.25f, {60, 2}},  // tag change
        {{100, 1}, {60, 1}, {0, 1}, true, 0.25f, {0, 1}},    // zero
        {{100, 1}, {60, 1}, {61, 1}, true, 0.25f, {61, 1}},  // current above newer
        {{100, 1}, {60, 1}, {60, 1}, true, 0.0f, {100, 1}},
        {{100, 1}, {60, 1}, {60, 1}, true, 1.0f, {60, 1}},
        {{100, 1}, {60, 1}, {60, 1}, true, 2.0f, {60, 1}},
        {{100, 1}, {60, 1}, {60, 1}, true, -1.0f, {100, 1}},
        {{101, 1}, {100, 1}, {100, 1}, true, 0.5f, {101, 1}},  // 100.5 rounds away from zero
        {{2, 1}, {1, 1}, {1, 1}, true, 0.5000001f, {1, 1}},    // 1.4999999 rounds down
        {{100, 1}, {60, 1}, {60, 1}, true, std::numeric_limits<float>::infinity(), {60, 1}},
        {{60, 1}, {60, 1}, {60, 1}, true, std::numeric_limits<float>::infinity(), {60, 1}},  // 0 * inf
        {{100, 1}, {60, 1}, {60, 1}, true, nan, {60, 1}},
        {{65535, 3}, {1, 3}, {1, 3}, true, 0.5f, {32768, 3}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(interpolate_u16_drop(k.a, k.b, k.v, k.enabled, k.t), k.out)
            << k.a.value << " " << k.b.value << " " << k.v.value << " " << k.t;
    }
}

}  // namespace
}  // namespace tovek::net::test
