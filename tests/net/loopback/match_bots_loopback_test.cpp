// The loopback server's own players and its rain and smoke, as a client
// session over real UDP receives them: the session accepts every state (its
// checks refuse smoke or weather the content lacks), sees the server's
// players move, and meets the smoke a thrown smoke grenade leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "defs/body.hpp"
#include "defs/weapon.hpp"
#include "net/loopback/joining.hpp"
#include "net/loopback/server/match_bots.hpp"
#include "protocol/codec.hpp"
#include "protocol/view_angles.hpp"
#include "sim/player_body.hpp"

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

// A player that joins a team with a rifle and plays, tick by tick, against
// `bots` of the server's own: the match's tick is the clock, so the run is
// the same on any machine.
struct Newcomer {
    static constexpr std::uint64_t kId = 4242;
    tovek::test::MatchPlay match;
    tovek::test::MatchBots bots;
    std::uint64_t id = kId;
    std::uint32_t request = 0;
    std::uint32_t social = 0;
    // What the match told everyone in the latest tick.
    std::vector<tovek::test::Delivery> heard;

    explicit Newcomer(std::size_t count, std::uint8_t team = 0)
        : Newcomer(tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match, count, team) {}
    Newcomer(tovek::test::MatchSetup setup, std::size_t count, std::uint8_t team)
        : match(std::move(setup)), bots(count) {
        join(team);
    }
    void join(std::uint8_t team) {
        match.join(id, sim::PlayerBody{});
        select_team(team);
        choose_weapon();
    }
    // Leaves and joins again under a new session number, as a client does.
    void rejoin(std::uint8_t team) {
        match.leave(id);
        ++id;
        request = 0;
        social = 0;
        join(team);
    }
    void select_team(std::uint8_t team) {
        protocol::Social m;
        m.body = protocol::social::Request{++social, 0, protocol::social::SelectTeam{team}};
        (void)match.answer(id, m);
    }
    // Spawns at once, on the team chosen last.
    void choose_weapon() {
        protocol::ActionRequest choose;
        choose.request = ++request;
        choose.life = own().combat.life;
        choose.action = protocol::action::ChooseWeapon{tovek::test::local_match_content::kRifle};
        (void)match.answer(id, choose);
    }
    const tovek::test::MatchPlayer& own() const { return *match.player(id); }
    void tick(const sim::TickInput& input = {}) {
        heard = bots.step(match);
        auto more = match.input(id, input);
        heard.insert(heard.end(), more.begin(), more.end());
        more = match.step();
        heard.insert(heard.end(), more.begin(), more.end());
    }
};

// A newcomer who walks about the map and never fires: from its spawn to the
// middle, then round it, jumping when something stops it.
struct Walker {
    // Corners of a round about the middle of the map, in the open between
    // the trench, the harbour and the tower.
    static constexpr std::array<std::array<double, 2>, 4> kRound{{{26.0, 26.0}, {38.0, 26.0}, {38.0, 38.0}, {26.0, 38.0}}};
    std::size_t next = 0;
    std::uint16_t life = 0;
    std::array<double, 2> was{};
    int since_check = 0;
    bool jumping = false;

    sim::TickInput input(const tovek::test::MatchPlayer& p) {
        sim::TickInput in;
        if (!tovek::test::alive(p)) return in;
        const auto at = p.body.position.relative_to(world::Cell3{0, 0, 0});
        if (p.combat.life != life) {
            // A new life starts towards the middle again.
            life = p.combat.life;
            next = 0;
            was = {at[0], at[2]};
            since_check = 0;
        }
        const auto& to = kRound[next];
        if (std::hypot(to[0] - at[0], to[1] - at[2]) < 1.0) next = (next + 1) % kRound.size();
        in.forward = 1;
        in.yaw = static_cast<float>(std::atan2(kRound[next][0] - at[0], kRound[next][1] - at[2]));
        // Stopped by a wall or a step: jump.
        if (++since_check == 20) {
            jumping = std::hypot(at[0] - was[0], at[2] - was[1]) < 0.5;
            was = {at[0], at[2]};
            since_check = 0;
        }
        in.jump = jumping;
        return in;
    }
};

// A player just spawned is not aimed at for a few seconds: the bots shoot
// at one another meanwhile, never at it, though it stands in their sight.
TEST(MatchBotsLoopback, APlayerJustSpawnedIsNotShotAt) {
    Newcomer s(4);
    const auto life = s.own().combat.life;
    for (int tick = 0; tick < 4 * 60; ++tick) s.tick();
    EXPECT_EQ(s.own().combat.health, 100);
    EXPECT_EQ(s.own().combat.life, life);
}

// A newcomer who only stands at its spawn against the default four bots
// lives 45 seconds or more on average over three minutes.
TEST(MatchBotsLoopback, APlayerStandingAtItsSpawnSurvivesTheDefaultBots) {
    Newcomer s(4);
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

// One life of a walker as its body went: how long it lived, how far it
// walked (along the ground, tick by tick) and which corners of the round it
// came within a cell of.
struct WalkedLife {
    int ticks = 0;
    double walked = 0.0;
    std::array<bool, 4> corners{};
    std::optional<std::array<double, 2>> last;

    void step(const tovek::test::MatchPlayer& p) {
        ++ticks;
        const auto at = p.body.position.relative_to(world::Cell3{0, 0, 0});
        const std::array<double, 2> here{at[0], at[2]};
        if (last) walked += std::hypot(here[0] - (*last)[0], here[1] - (*last)[1]);
        last = here;
        for (std::size_t c = 0; c < corners.size(); ++c) {
            const auto& corner = Walker::kRound[c];
            if (std::hypot(corner[0] - here[0], corner[1] - here[1]) < 1.0) corners[c] = true;
        }
    }
    double seconds() const { return ticks / 60.0; }
    std::size_t reached() const { return static_cast<std::size_t>(std::count(corners.begin(), corners.end(), true)); }
};

// A newcomer who walks from its spawn to the middle and round it, never
// firing, lives 45 seconds or more on average over ten lives against the
// default four bots, on either team. The walk is checked as well as the
// lives: a walker held up behind a wall or in the water would live as long
// as one standing at its spawn. Most lives reach the middle (a corner of
// the round), and every life of twenty seconds or more goes all round it:
// from the farther spawn the way there and round is about sixty cells, some
// fifteen seconds at a walk. And every life walks at least half the ground
// its walking pace covers in that time: a walker that gets on keeps close
// to its pace, jumps and turns included, while one held up anywhere for
// half its life falls short.
TEST(MatchBotsLoopback, ANewcomerWalkingAboutSurvivesTheDefaultBots) {
    const auto setup = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match;
    const auto* movement = setup.content.nth<defs::MovementDef>(0);
    ASSERT_NE(movement, nullptr);
    const double pace = movement->motion.walk_speed;
    for (const std::uint8_t team : {0, 1}) {
        SCOPED_TRACE(team == 0 ? "red" : "blue");
        Newcomer s(4, team);
        Walker walker;
        constexpr std::size_t kLives = 10;
        // Ten lives of the least mean that passes take under eight minutes.
        constexpr int kMostTicks = 40 * 60 * 60;
        std::vector<WalkedLife> lives;
        WalkedLife life;
        bool was_alive = true;
        for (int tick = 0; tick < kMostTicks && lives.size() < kLives; ++tick) {
            s.tick(walker.input(s.own()));
            const bool now = tovek::test::alive(s.own());
            if (now) life.step(s.own());
            if (was_alive && !now) {
                lives.push_back(life);
                life = {};
            }
            was_alive = now;
        }
        double total = 0.0;
        std::size_t at_middle = 0;
        std::string listed;
        for (const auto& l : lives) {
            total += l.seconds();
            if (l.reached() > 0) ++at_middle;
            char line[64];
            std::snprintf(line, sizeof line, " %lds/%.0f/%zu", std::lround(l.seconds()), l.walked, l.reached());
            listed += line;
        }
        const double mean = lives.empty() ? 0.0 : total / static_cast<double>(lives.size());
        std::printf("walking about on team %d: lives (seconds/cells walked/corners reached) of%s, mean %.1f s\n", team,
                    listed.c_str(), mean);
        EXPECT_GE(mean, 45.0) << listed;
        // The bots still shoot: a walker is killed ten times in forty
        // minutes (blue's took 32).
        EXPECT_EQ(lives.size(), kLives);
        EXPECT_GT(at_middle * 2, lives.size()) << "lives that reached the middle:" << listed;
        std::string not_round;
        std::string held_up;
        for (std::size_t i = 0; i < lives.size(); ++i) {
            const auto& l = lives[i];
            const std::string which = " " + std::to_string(i + 1);
            if (l.seconds() >= 20.0 && l.reached() < 4) not_round += which;
            if (l.walked < 0.5 * pace * l.seconds()) held_up += which;
        }
        EXPECT_EQ(not_round, "") << "lives of 20 s or more that did not go round the middle:" << listed;
        EXPECT_EQ(held_up, "") << "lives that walked less than half their pace:" << listed;
    }
}

// How near a shot's path (the half-line from `from` along the unit vector
// `along`; a shot that misses flies on) comes to the line up a body standing
// at `feet`, `height` tall. The distance from a point moving up that line
// to the half-line is convex in its height, so a search by thirds finds the
// least.
double nearest_pass(const world::Position& from, const std::array<double, 3>& along, const world::Position& feet,
                    double height) {
    const auto base = feet.difference(from);
    const auto off = [&](double up) {
        const std::array<double, 3> q{base[0], base[1] + up, base[2]};
        const double ahead = std::max(0.0, q[0] * along[0] + q[1] * along[1] + q[2] * along[2]);
        return std::hypot(q[0] - ahead * along[0], q[1] - ahead * along[1], q[2] - ahead * along[2]);
    };
    double low = 0.0;
    double high = height;
    for (int i = 0; i < 100; ++i) {
        const double a = low + (high - low) / 3.0;
        const double b = high - (high - low) / 3.0;
        if (off(a) < off(b)) {
            high = b;
        } else {
            low = a;
        }
    }
    return off((low + high) / 2.0);
}

// Every spawn is spared: the first, a respawn, a team change (a living
// player choosing the other team spawns there with its next weapon choice)
// and a rejoin (leaving and joining again, as a new player, on the other
// team). A walker who goes about the map, and in two lives of three changes
// sides or rejoins three seconds in, takes no damage in the five seconds
// after any spawn. Nor, in those five seconds, does any shot of an enemy
// pass within 1.2 cells of the line up its body, nor an enemy throw a
// grenade within 10 cells of it: those do no damage, but a shot passing
// that near is one a small error of aim turns into a hit, and a grenade's
// blast reaches four cells from where it lands some cells off. The bots'
// own spawns are watched the same way.
TEST(MatchBotsLoopback, EverySpawnIsSparedForFiveSeconds) {
    constexpr std::uint32_t kSpared = 5 * 60;
    const auto setup = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match;
    Newcomer s(4);
    Walker walker;
    enum Kind { First, Respawn, TeamChange, Rejoin };
    const char* const names[] = {"first", "respawn", "team change", "rejoin"};
    std::array<int, 4> spawns{};
    std::array<int, 4> hurt{};
    Kind kind = First;
    int lives = 0;
    std::uint32_t spawned = s.match.tick();
    std::uint16_t life = s.own().combat.life;
    ++spawns[kind];

    // Every shot and throw as the match makes it, against every enemy of
    // the one who made it still in its first five seconds.
    int shots_while_fresh = 0;
    int throws_while_fresh = 0;
    int near_shots = 0;
    int near_throws = 0;
    std::string first_shot;
    std::string first_throw;
    double nearest_shot = 1e9;
    double nearest_throw = 1e9;
    s.match.watch([&](const tovek::test::Discharge& d) {
        const auto& shooter = s.match.players().at(d.by);
        const defs::WeaponDef* weapon = setup.content.weapon(d.weapon);
        // A throwable that does no damage (smoke) may land anywhere.
        if (weapon == nullptr || (d.thrown && weapon->damage == 0)) return;
        bool any_fresh = false;
        for (const auto& [id, p] : s.match.players()) {
            if (!tovek::test::alive(p) || !p.teamed || p.combat.team == shooter.combat.team) continue;
            const std::uint32_t age = s.match.tick() - p.spawned_at;
            if (age >= kSpared) continue;
            any_fresh = true;
            const std::string whom = " player " + std::to_string(id) + " " + std::to_string(age) +
                                     " ticks after its spawn, by " + std::to_string(d.by) + " at tick " +
                                     std::to_string(s.match.tick());
            if (d.thrown) {
                const auto gap = p.body.position.difference(d.from);
                const double distance = std::hypot(gap[0], gap[1], gap[2]);
                nearest_throw = std::min(nearest_throw, distance);
                if (distance >= 10.0) continue;
                if (near_throws++ == 0) {
                    first_throw = "a grenade thrown " + std::to_string(distance) + " cells from" + whom;
                }
            } else {
                const double pass =
                    nearest_pass(d.from, d.direction, p.body.position, sim::body_height(p.body.crouched));
                nearest_shot = std::min(nearest_shot, pass);
                if (pass >= 1.2) continue;
                if (near_shots++ == 0) {
                    first_shot = "a shot passing " + std::to_string(pass) + " cells from" + whom;
                }
            }
        }
        if (any_fresh) ++(d.thrown ? throws_while_fresh : shots_while_fresh);
    });

    for (int tick = 0; tick < 20 * 60 * 60; ++tick) {
        s.tick(walker.input(s.own()));
        const std::uint32_t age = s.match.tick() - spawned;
        for (const auto& d : s.heard) {
            const auto* social = std::get_if<protocol::Social>(&d.message);
            const auto* event = social ? std::get_if<protocol::social::Event>(&social->body) : nullptr;
            const auto* damage = event ? std::get_if<protocol::social::DamageFeedback>(&event->event) : nullptr;
            if (damage && damage->subject == s.id && age <= kSpared) {
                ++hurt[kind];
                ADD_FAILURE() << "hurt " << age << " ticks after a " << names[kind] << " spawn";
            }
        }
        if (s.own().combat.life != life) {
            kind = Respawn;
        } else if (tovek::test::alive(s.own()) && age == 3 * 60 && ++lives % 3 != 0) {
            const auto other = static_cast<std::uint8_t>(1 - s.own().combat.team);
            kind = lives % 3 == 1 ? TeamChange : Rejoin;
            if (kind == TeamChange) {
                s.select_team(other);
                s.choose_weapon();
            } else {
                s.rejoin(other);
            }
        } else {
            continue;
        }
        life = s.own().combat.life;
        spawned = s.match.tick();
        ++spawns[kind];
    }
    std::printf("while an enemy was in its first five seconds: %d shots, the nearest passing %.2f cells from one; "
                "%d grenades, the nearest thrown %.2f cells from one\n",
                shots_while_fresh, nearest_shot, throws_while_fresh, nearest_throw);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(hurt[k], 0) << names[k];
        EXPECT_GE(spawns[k], 1) << names[k];
    }
    EXPECT_GE(spawns[Rejoin], 10);
    EXPECT_GE(spawns[TeamChange], 10);
    EXPECT_EQ(near_shots, 0) << "the first: " << first_shot;
    EXPECT_EQ(near_throws, 0) << "the first: " << first_throw;
}

// The one bot that throws grenades holds them while an enemy just spawned
// stands within ten cells, and throws them there once that enemy's five
// seconds are over. The enemy's team spawns six cells from the bot's, and
// it chooses its weapon again every four seconds, spawning anew each time;
// with no enemy to go after, the bot walks in a small circle by its spawn.
TEST(MatchBotsLoopback, GrenadesWaitTillAnEnemyNearbyIsNoLongerFresh) {
    auto setup = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true}).match;
    ASSERT_GE(setup.spawns.size(), 2u);
    setup.spawns[1] = *setup.spawns[0].translate({0.0, 0.0, 6.0});
    const defs::WeaponDef* grenade = setup.content.weapon(tovek::test::local_match_content::kGrenade);
    ASSERT_NE(grenade, nullptr);
    ASSERT_GT(grenade->damage, 0u);
    Newcomer s(setup, 1, 1);
    // Grenades thrown within ten cells of the newcomer, while it was in its
    // first five seconds and after.
    int near_fresh = 0;
    int near_later = 0;
    s.match.watch([&](const tovek::test::Discharge& d) {
        if (!d.thrown || d.weapon != tovek::test::local_match_content::kGrenade) return;
        const auto& own = s.own();
        const auto gap = own.body.position.difference(d.from);
        if (!tovek::test::alive(own) || std::hypot(gap[0], gap[1], gap[2]) >= 10.0) return;
        ++(s.match.tick() - own.spawned_at < 5 * 60 ? near_fresh : near_later);
    });
    for (int tick = 0; tick < 60 * 60; ++tick) {
        if (tick % (4 * 60) == 0) s.choose_weapon();
        s.tick();
    }
    EXPECT_EQ(near_fresh, 0);
    EXPECT_EQ(near_later, 0);
    // Left alone, the newcomer is no longer spared: the grenades come.
    for (int tick = 0; tick < 30 * 60; ++tick) s.tick();
    std::printf("grenades thrown within ten cells of the newcomer: %d in its first five seconds, %d later\n",
                near_fresh, near_later);
    EXPECT_EQ(near_fresh, 0);
    EXPECT_GE(near_later, 3);
}

}  // namespace
