/*
 * Checks how snapshot histories become the list of other players to draw, and how a roster is
 * tallied by team. Rings of two samples each go through interpolated_peer_states with a render
 * time, a PeerView and a conversion callback, and the resulting poses are read back as an offset
 * east of a fixed point. The team tally is tested apart, from a literal roster.
 */
#include "client/presentation/peer_states.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tovek::client {
namespace {

world::Position east_of_origin(double x) { return *world::Position{{0, 10, 0}, {}}.translate({x, 0.0, 0.0}); }

// One player's history: x 0 at snapshot count 10 and x 2 at count 12.
net::PlayerSampleRing two_samples(std::uint64_t player, float first_yaw, float last_yaw) {
    net::PlayerSampleRing slot;
    slot.used = true;
    slot.player = player;
    const std::array<std::uint64_t, 2> counts{10, 12};
    const std::array<double, 2> xs{0.0, 2.0};
    const std::array<float, 2> yaws{first_yaw, last_yaw};
    for (std::size_t k = 0; k < 2; ++k) {
        net::PlayerSample& s = slot.samples[k];
        s.present = true;
        s.count = counts[k];
        s.record.id = player;
        s.record.position = east_of_origin(xs[k]);
        s.record.yaw = yaws[k];
        s.record.alive = 1;
    }
    slot.count = 2;
    return slot;
}

// Passes the pose through unchanged so the tests can read it; the optional is there because a
// conversion may decline a player.
std::optional<present::PlayerPose> keep(const present::PlayerPose& p) { return p; }

double east_offset(const present::PlayerPose& p) { return p.position.difference(east_of_origin(0.0))[0]; }

TEST(PeerStates, OthersAreInterpolatedAtTheRenderTimeAndTheLocalPlayerIsLeftOut) {
    net::PlayerSampleRing gone = two_samples(9, 0.0f, 0.0f);
    // With its newer sample marked absent, player 9 has nothing to interpolate towards at 11.0 and
    // must drop out, though its ring still says two.
    gone.samples[1].present = false;
    // The plain mean of 3.1 and -3.1 is 0, the opposite heading. The short arc is about 0.083 wide
    // with its middle at pi, and either sign of pi is the same heading, hence the fabs below.
    const std::vector<net::PlayerSampleRing> window{two_samples(7, 3.1f, -3.1f), two_samples(1, 0.0f, 0.0f), gone};
    const std::span<const net::PlayerSampleRing> slots(window);
    const PeerView live{true, true, 1};
    const auto states = interpolated_peer_states(slots, 11.0, live, keep);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].player, 7u);
    // Half way between x 0 and 2; yaw the short way across +-pi.
    EXPECT_NEAR(east_offset(states[0]), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(states[0].yaw), 3.14159f, 1e-3);
    // Past the newest sample: the newest.
    EXPECT_NEAR(east_offset(interpolated_peer_states(slots, 40.0, live, keep).at(0)), 2.0, 1e-6);
}

TEST(PeerStates, NothingIsListedBeforeTheFirstViewOrOutsidePlay) {
    const std::vector<net::PlayerSampleRing> window{two_samples(7, 0.0f, 0.0f)};
    const std::span<const net::PlayerSampleRing> slots(window);
    // Clearing either flag empties the list; with both set and no local id, nobody is excluded and
    // player 7 appears.
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {false, true, std::nullopt}, keep).empty());
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {true, false, std::nullopt}, keep).empty());
    EXPECT_EQ(interpolated_peer_states(slots, 10.0, {true, true, std::nullopt}, keep).size(), 1u);
    // A declined conversion is skipped.
    const auto decline = [](const present::PlayerPose&) -> std::optional<int> { return std::nullopt; };
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {true, true, std::nullopt}, decline).empty());
}

TEST(PeerStates, ReadyPlayersAreCountedPerTeam) {
    const std::vector<RosterEntry> roster{{0, true}, {0, false}, {2, true}, {std::nullopt, true}, {2, true}};
    EXPECT_EQ(ready_players_per_team(roster, 0, 3), (std::vector<std::uint64_t>{1, 0, 2}));
    EXPECT_TRUE(ready_players_per_team(roster, 0, 0).empty());
    // From a later first team; a team at or past the count is not counted.
    EXPECT_EQ(ready_players_per_team(roster, 1, 3), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(ready_players_per_team(roster, 0, 2), (std::vector<std::uint64_t>{1, 0}));
    EXPECT_TRUE(ready_players_per_team(roster, 3, 2).empty());
}

}  // namespace
}  // namespace tovek::client
