// The loopback server's own players and its rain and smoke, as a client
// session over real UDP receives them: the session accepts every state (its
// checks refuse smoke or weather the content lacks), sees the server's
// players move, and meets the smoke a thrown smoke grenade leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "net/loopback/joining.hpp"
#include "net/loopback/server/match_bots.hpp"
#include "protocol/codec.hpp"
#include "protocol/view_angles.hpp"

using namespace tovek;

namespace {

TEST(MatchBotsLoopback, TheServersPlayersMoveAndThrowSmokeInTheRain) {
    tovek::test::TempFolder cache;
    tovek::test::Joining j;
    static const tovek::test::JoinFixture fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.rain_and_smoke = true});
    j.server.served = fixture.served;
    j.server.match.emplace(fixture.match);
    j.server.bots.emplace(4);
    j.start(tovek::test::Entry::Join, cache.path);
    j.play();
    ASSERT_EQ(j.session->state(), net::SessionPhase::Playing) << j.session->end_reason().value_or("");

    const auto& r = j.session->record();
    std::map<std::uint64_t, world::Position> first_seen;
    bool moved = false;
    std::size_t most_smoke = 0;
    sim::TickInput input;
    // Smoke is thrown once every ten seconds and rests when its 90-tick
    // fuse runs out; it lasts thirty seconds.
    for (int i = 0; i < 700; ++i) {
        j.server.step(j.now());
        ASSERT_TRUE(j.session->tick_client(input, j.now()).ok());
        ASSERT_EQ(j.session->state(), net::SessionPhase::Playing) << j.session->end_reason().value_or("");
        j.w.clock.advance(net::client_tick_duration);
        for (const auto& p : r.latest.players) {
            const auto [it, added] = first_seen.emplace(p.id, p.position);
            if (!added && it->second != p.position) moved = true;
        }
        most_smoke = std::max(most_smoke, r.latest.smoke.size());
        ASSERT_TRUE(r.weather.has_value());
    }
    EXPECT_EQ(first_seen.size(), 4u);
    EXPECT_TRUE(moved);
    EXPECT_GE(most_smoke, 1u);
    const defs::WeaponDef* smoke = fixture.content.weapon(6);
    ASSERT_NE(smoke, nullptr);
    EXPECT_TRUE(smoke->smoke.has_value());
}

// An enemy straight above or below: the server's own player looks at it
// no steeper than a view may, so every state the match then sends still
// encodes (a state that does not is never sent, and the client's view of
// the match freezes).
TEST(MatchBotsLoopback, AnEnemyStraightAboveIsAimedAtWithinTheViewLimit) {
    auto setup = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match;
    ASSERT_GE(setup.spawns.size(), 2u);
    setup.spawns[1] = *setup.spawns[0].translate({0.0, 12.0, 0.0});
    tovek::test::MatchPlay match(std::move(setup));
    tovek::test::MatchBots bots(2);
    std::vector<std::uint8_t> buffer;
    for (int tick = 0; tick < 4; ++tick) {
        (void)bots.step(match);
        (void)match.step();
        for (const auto& [id, p] : match.players()) {
            auto state = match.state_for(id);
            state.session = id;
            for (const auto& other : state.players) {
                EXPECT_LE(std::fabs(other.pitch), protocol::PITCH_LIMIT) << "player " << other.id << " at tick " << tick;
            }
            EXPECT_TRUE(protocol::encode_within_limit(protocol::GameMessage{state}, buffer).ok())
                << "the state for " << id << " at tick " << tick;
        }
    }
}

// Told to stand still, the server's own players stop where they are (a
// scripted sight drawn at a few frames a second can then stay on one);
// told to hold fire only, they walk on.
TEST(MatchBotsLoopback, BotsToldToStandStillStopWalking) {
    for (const bool still : {true, false}) {
        SCOPED_TRACE(still ? "stand still" : "hold fire");
        tovek::test::MatchPlay match(tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match);
        tovek::test::MatchBots bots(3);
        bots.hold_fire(true);
        bots.stand_still(still);
        // Long enough for a walker to go a few cells and for everyone
        // spawned to have settled on the ground.
        std::map<std::uint64_t, world::Position> settled;
        for (int tick = 0; tick < 240; ++tick) {
            (void)bots.step(match);
            (void)match.step();
            if (tick == 60) {
                for (const auto& [id, p] : match.players()) settled.emplace(id, p.body.position);
            }
        }
        ASSERT_EQ(settled.size(), 3u);
        std::size_t moved = 0;
        for (const auto& [id, p] : match.players()) {
            const auto d = p.body.position.difference(settled.at(id));
            if (std::hypot(d[0], d[2]) > 0.5) ++moved;
        }
        EXPECT_EQ(moved, still ? 0u : 3u);
    }
}

}  // namespace
