// The loopback server's own players and its rain and smoke, as a client
// session over real UDP receives them: the session accepts every state (its
// checks refuse smoke or weather the content lacks), sees the server's
// players move, and meets the smoke a thrown smoke grenade leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Told to stand still, the server's own players go back to their team's
// spawn and stand there (a scripted sight drawn at a few frames a second
// can then find one and stay on it); told to hold fire only, they walk on.
TEST(MatchBotsLoopback, BotsToldToStandStillStandAtTheirSpawn) {
    for (const bool still : {true, false}) {
        SCOPED_TRACE(still ? "stand still" : "hold fire");
        const auto setup = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match;
        tovek::test::MatchPlay match(setup);
        tovek::test::MatchBots bots(3);
        bots.hold_fire(true);
        const auto run = [&](int ticks) {
            for (int tick = 0; tick < ticks; ++tick) {
                (void)bots.step(match);
                (void)match.step();
            }
        };
        // Long enough for a walker to be well away from its spawn.
        run(240);
        bots.stand_still(still);
        run(60);  // settled on the ground
        std::map<std::uint64_t, world::Position> settled;
        for (const auto& [id, p] : match.players()) settled.emplace(id, p.body.position);
        run(180);
        ASSERT_EQ(settled.size(), 3u);
        std::size_t moved = 0;
        std::size_t home = 0;
        for (const auto& [id, p] : match.players()) {
            const auto d = p.body.position.difference(settled.at(id));
            if (std::hypot(d[0], d[2]) > 0.5) ++moved;
            const auto s = p.body.position.difference(setup.spawns.at(p.combat.team));
            if (std::hypot(s[0], s[2]) < 0.5) ++home;
        }
        EXPECT_EQ(moved, still ? 0u : 3u);
        EXPECT_EQ(home, still ? 3u : 0u);
    }
}

// Told to hold fire, a bot takes the block it built away at once, as it
// would have a second later: a quiet moment leaves none of their blocks in
// a scripted player's way.
TEST(MatchBotsLoopback, HoldingFireTakesABotsBlockAway) {
    tovek::test::MatchPlay match(tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match);
    const world::World before = match.world();
    // Shots only wear or break blocks: a cell closed now and open before is
    // one a bot built.
    const auto built = [&] {
        std::size_t n = 0;
        const auto& b = before.bounds;
        for (std::int32_t x = b.min[0]; x < b.max[0]; ++x)
            for (std::int32_t y = b.min[1]; y < b.max[1]; ++y)
                for (std::int32_t z = b.min[2]; z < b.max[2]; ++z)
                    if (match.world().closed_cell({x, y, z}) && !before.closed_cell({x, y, z})) ++n;
        return n;
    };
    tovek::test::MatchBots bots(3);
    for (int tick = 0; tick < 120 && built() == 0; ++tick) {
        (void)bots.step(match);
        (void)match.step();
    }
    ASSERT_EQ(built(), 1u);
    bots.hold_fire(true);
    (void)bots.step(match);
    (void)match.step();
    EXPECT_EQ(built(), 0u);
}

// A player that joins the red team with a rifle and stands at its spawn,
// looking ahead, played tick by tick against `bots` of the server's own:
// the match's tick is the clock, so the run is the same on any machine.
struct Stander {
    static constexpr std::uint64_t kId = 4242;
    tovek::test::MatchPlay match;
    tovek::test::MatchBots bots;
    std::uint32_t request = 0;

    explicit Stander(std::size_t count)
        : match(tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match), bots(count) {
        match.join(kId, sim::PlayerBody{});
        protocol::Social team;
        team.body = protocol::social::Request{1, 0, protocol::social::SelectTeam{0}};
        (void)match.answer(kId, team);
        protocol::ActionRequest choose;
        choose.request = ++request;
        choose.action = protocol::action::ChooseWeapon{tovek::test::local_match_content::kRifle};
        (void)match.answer(kId, choose);
    }
    const tovek::test::MatchPlayer& own() const { return *match.player(kId); }
    void tick() {
        (void)bots.step(match);
        (void)match.input(kId, sim::TickInput{});
        (void)match.step();
    }
};

// A player just spawned is not aimed at for a few seconds: the bots shoot
// at one another meanwhile, never at it, though it stands in their sight.
TEST(MatchBotsLoopback, APlayerJustSpawnedIsNotShotAt) {
    Stander s(4);
    const auto life = s.own().combat.life;
    for (int tick = 0; tick < 4 * 60; ++tick) s.tick();
    EXPECT_EQ(s.own().combat.health, 100);
    EXPECT_EQ(s.own().combat.life, life);
}

// A newcomer who only stands at its spawn against the default four bots
// lives 45 seconds or more on average over three minutes.
TEST(MatchBotsLoopback, APlayerStandingAtItsSpawnSurvivesTheDefaultBots) {
    Stander s(4);
    constexpr int kTicks = 3 * 60 * 60;
    int alive_ticks = 0;
    int deaths = 0;
    bool was_alive = true;
    for (int tick = 0; tick < kTicks; ++tick) {
        s.tick();
        const bool now = tovek::test::alive(s.own());
        if (now) ++alive_ticks;
        if (was_alive && !now) ++deaths;
        was_alive = now;
    }
    // Lives begun: the first and one after each death.
    const double mean = alive_ticks / 60.0 / (deaths + 1);
    std::printf("standing at the spawn for 180 s: %d deaths, mean life %.1f s\n", deaths, mean);
    EXPECT_GE(mean, 45.0) << deaths << " deaths";
    // The bots still shoot: a player who never moves is hit at last.
    EXPECT_GE(deaths, 1);
}

}  // namespace
