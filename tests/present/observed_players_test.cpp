#include "present/observed_players.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovek::present {
namespace {

net::PlayerSample sample(std::uint64_t count, float x, float yaw) {
    net::PlayerSample s;
    s.present = true;
    s.count = count;
    s.record.id = 5;
    s.record.position = *world::Position::create({10, 0, 0}, {x, 0.0f, 0.0f});
    s.record.yaw = yaw;
    return s;
}

net::PlayerSampleRing ring(std::initializer_list<net::PlayerSample> samples) {
    net::PlayerSampleRing slot;
    slot.used = true;
    slot.player = 5;
    for (const auto& s : samples) slot.samples[slot.count++] = s;
    return slot;
}

TEST(ObservedPlayers, BlendsPositionAndTurnsYawTheShortWay) {
    const net::PlayerSampleRing slot = ring({sample(10, 0.0f, 6.2f), sample(20, 0.5f, 0.1f)});
    const auto pose = interpolate_observed_entity(slot, 15.0);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->position.offset[0], 0.25f, 1e-6f);
    // From 6.2 forward through 2 pi to 0.1 + 2 pi: halfway is 6.2 + 0.0916.
    const double arc = 0.1 + 2 * 3.14159265358979 - 6.2;
    EXPECT_NEAR(pose->yaw, 6.2 + arc / 2, 1e-5);
    // Before the oldest: the oldest sample's values; after the newest: the
    // newest unchanged.
    EXPECT_NEAR(interpolate_observed_entity(slot, 0.0)->yaw, 6.2f, 1e-6f);
    EXPECT_EQ(interpolate_observed_entity(slot, 99.0)->yaw, 0.1f);
}

// Yaw follows the shorter arc as fmodf(next - previous + pi, 2 pi) gives it,
// whatever turn the difference falls in (one turn, a turn and more, exactly
// one turn, beyond two turns, angles outside [0, 2 pi), not a number).
TEST(ObservedPlayers, YawTurnsAsTheLibraryRemainderGivesIt) {
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    struct Row {
        float from, to;
    };
    const Row rows[] = {{6.2f, 0.1f}, {0.1f, 6.2f}, {0.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 3.2f},
                        {0.0f, kPi},  {kPi, 0.0f},  {0.0f, 20.0f}, {-10.0f, 10.0f}, {10.0f, -10.0f},
                        {0.0f, 2.0f * kTwoPi - kPi}, {1.0f, std::numeric_limits<float>::infinity()}};
    for (const Row row : rows) {
        const net::PlayerSampleRing slot = ring({sample(10, 0.0f, row.from), sample(20, 0.0f, row.to)});
        const auto pose = interpolate_observed_entity(slot, 12.5);
        ASSERT_TRUE(pose);
        float d = std::fmod(row.to - row.from + kPi, kTwoPi);
        if (d < 0.0f) d += kTwoPi;
        const float expected = row.from + 0.25f * (d - kPi);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(pose->yaw)) << row.from << " -> " << row.to;
        } else {
            EXPECT_EQ(pose->yaw, expected) << row.from << " -> " << row.to;
        }
    }
}

TEST(ObservedPlayers, EmptySamplesAreSteppedOverAndAnEmptyEndGivesNoPose) {
    net::PlayerSample empty;
    net::PlayerSampleRing slot = ring({sample(10, 0.0f, 0.0f), empty, sample(30, 0.5f, 0.0f)});
    const auto pose = interpolate_observed_entity(slot, 20.0);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->position.offset[0], 0.25f, 1e-6f);
    slot = ring({sample(10, 0.0f, 0.0f), empty});
    EXPECT_FALSE(interpolate_observed_entity(slot, 20.0));
    slot = ring({empty, sample(10, 0.0f, 0.0f)});
    EXPECT_FALSE(interpolate_observed_entity(slot, 20.0));
    slot.used = false;
    EXPECT_FALSE(interpolate_observed_entity(slot, 20.0));
    // A slot count outside 1..8 only a faulty store holds: no pose.
    slot = ring({sample(10, 0.0f, 0.0f)});
    slot.count = 9;
    EXPECT_FALSE(interpolate_observed_entity(slot, 20.0));
    slot.count = 0;
    EXPECT_FALSE(interpolate_observed_entity(slot, 20.0));
}

TEST(ObservedPlayers, DiscreteValuesComeFromTheNewestAndCrouchSwitchesOnlyAtTheNextSample) {
    net::PlayerSample a = sample(0, 0.0f, 0.0f);
    net::PlayerSample b = sample(1 << 24, 0.0f, 0.0f);
    net::PlayerSample c = sample((1 << 24) + 10, 0.0f, 0.0f);
    b.record.crouched = true;
    c.record.crouched = false;
    c.record.team = 3;
    c.record.signal_low = true;
    c.record.link = protocol::PlayerLink{4, true};
    const net::PlayerSampleRing slot = ring({a, b, c});
    // w = 1 - 2^-24, the float just below 1: still the earlier crouch.
    auto pose = interpolate_observed_entity(slot, static_cast<double>((1 << 24) - 1));
    ASSERT_TRUE(pose);
    EXPECT_FALSE(pose->crouched);
    EXPECT_EQ(pose->team, 3);
    EXPECT_TRUE(pose->arms_lowered);
    EXPECT_TRUE(pose->jetpack_equipped);
    EXPECT_EQ(pose->jetpack_weapon, 4);
    pose = interpolate_observed_entity(slot, static_cast<double>(1 << 24));
    EXPECT_TRUE(pose->crouched);
}

TEST(ObservedPlayers, AFallingCountdownOfOneItemIsBlendedAndARestartIsNot) {
    net::PlayerSample a = sample(10, 0.0f, 0.0f);
    net::PlayerSample b = sample(20, 0.0f, 0.0f);
    net::PlayerSample c = sample(30, 0.0f, 0.0f);
    a.record.task_remaining = 40, a.record.task_total = 60;
    b.record.task_remaining = 30, b.record.task_total = 60;
    c.record.task_remaining = 20, c.record.task_total = 60;
    auto pose = interpolate_observed_entity(ring({a, b, c}), 15.0);
    EXPECT_EQ(pose->action_remaining, 35);
    c.record.weapon = 1;  // another item in hand: the newest at once
    pose = interpolate_observed_entity(ring({a, b, c}), 15.0);
    EXPECT_EQ(pose->action_remaining, 20);
}

// Through the store the session feeds: a player who respawns 4 cells from
// where it fell, with no dead sample between, is drawn where it reappears
// at once; the same move under one life, with only the record's stamp
// changed, is blended.
TEST(ObservedPlayers, ARespawnNearbyIsDrawnWhereItReappearsAndANewStampGlides) {
    const auto record = [](std::int64_t x, std::uint16_t life, std::uint32_t stamp) {
        protocol::ReplicatedPlayer p;
        p.id = 5;
        p.position = *world::Position::create({x, 0, 0}, {0.0f, 0.0f, 0.0f});
        p.life = life;
        p.stamp = stamp;
        return p;
    };
    struct Row {
        const char* what;
        protocol::ReplicatedPlayer next;
        std::int64_t drawn_x;
    };
    const Row rows[] = {
        {"respawned", record(14, 2, 1), 14},
        {"restamped", record(14, 1, 9), 12},
    };
    for (const Row& row : rows) {
        net::PlayerSamples store;
        EXPECT_TRUE(net::record_player_samples(store, 100, 1, std::vector{record(10, 1, 1)}).ok());
        EXPECT_TRUE(net::record_player_samples(store, 110, 11, std::vector{row.next}).ok());
        ASSERT_EQ(store.slots.size(), 1u) << row.what;
        // Halfway between the two snapshots (counts 0 and 10).
        const auto pose = interpolate_observed_entity(store.slots[0], 5.0);
        ASSERT_TRUE(pose) << row.what;
        EXPECT_EQ(pose->position.cell[0], row.drawn_x) << row.what;
        EXPECT_EQ(pose->position.offset[0], 0.0f) << row.what;
        EXPECT_EQ(pose->life, row.next.life) << row.what;
    }
}

// The loops skip a slot whose newest sample burns no jetpack without
// building its pose: over rings of every fill, starting anywhere on their
// circle, with links on some samples, the shortcut agrees with the pose
// whenever there is one.
TEST(ObservedPlayers, TheJetpackShortcutAgreesWithThePose) {
    std::uint32_t seed = 99;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::size_t burning = 0, posed = 0;
    for (int round = 0; round < 2000; ++round) {
        net::PlayerSampleRing slot;
        slot.used = next() % 8 != 0;
        slot.player = 5;
        slot.first = static_cast<std::uint8_t>(next() % net::kPlayerSampleCapacity);
        slot.count = next() % (net::kPlayerSampleCapacity + 1);
        for (std::uint64_t k = 0; k < slot.count; ++k) {
            net::PlayerSample s = sample(10 * (k + 1), 0.1f * static_cast<float>(k), 0.0f);
            s.present = next() % 10 != 0;
            if (next() % 2 == 0) s.record.link = protocol::PlayerLink{static_cast<std::uint8_t>(next() % 3), next() % 2 == 0};
            slot.sample(k) = s;
        }
        const double render_time = static_cast<double>(next() % 100);
        const auto pose = interpolate_observed_entity(slot, render_time);
        const bool shortcut = observed_jetpack_burning(slot);
        if (pose) {
            ++posed;
            EXPECT_EQ(shortcut, pose->jetpack_active) << round;
        }
        if (shortcut) ++burning;
    }
    EXPECT_GT(posed, 500u);
    EXPECT_GT(burning, 200u);
}

}  // namespace
}  // namespace tovek::present
