// What a player of the loopback server's match gets back over real UDP
// beyond its own requests' answers: shots that damage blocks and never the
// protected floor, the terrain as the server holds it when joining late, automatic fire while the trigger is held, a primed
// grenade thrown on release that flies and bursts, chat that comes back,
// the damage it takes with its direction, the feed of kills, the roster
// with pings, and the server's own players who shoot and can be shot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "assets/native_model.hpp"
#include "defs/body.hpp"
#include "defs/composition.hpp"
#include "net/loopback/joining.hpp"
#include "net/loopback/server/match_models.hpp"
#include "protocol/view_angles.hpp"
#include "sim/player_body.hpp"

namespace match_play_loopback_test {

using namespace tovek;
using namespace tovek::net;
namespace soc = protocol::social;

namespace {

struct CacheFolder {
    tovek::test::TempFolder cache;
};

std::optional<std::uint8_t> weapon_named(const SessionContent& content, std::string_view id) {
    for (std::uint8_t i = 0; i < content.weapons(); ++i) {
        if (content.weapon(i)->id == id) return i;
    }
    return std::nullopt;
}

bool protected_voxel(const world::Voxel& v) { return (v.value >> 24 & 3) == 3; }

// The yaw and pitch that look from `eye` at `at`.
std::pair<float, float> aim_at(const world::Position& eye, const world::Position& at) {
    const auto d = at.difference(eye);
    return {static_cast<float>(std::atan2(d[0], d[2])),
            static_cast<float>(std::atan2(d[1], std::hypot(d[0], d[2])))};
}

struct Play : CacheFolder, tovek::test::Joining {
    sim::TickInput input;
    const tovek::test::JoinFixture& fixture;
    std::vector<soc::EventKind> events;  // every social event the session handed on

    // `before` plays the match before the player joins.
    explicit Play(const tovek::test::JoinFixture& f, std::size_t bots = 0,
                  const std::function<void(tovek::test::MatchPlay&)>& before = {})
        : fixture(f) {
        server.served = f.served;
        server.match.emplace(f.match);
        if (before) before(*server.match);
        if (bots != 0) server.bots.emplace(bots);
        start(tovek::test::Entry::Join, cache.path);
        play();
    }
    const protocol::CombatState& combat() const { return session->record().combat; }
    const SessionContent& content() const { return fixture.content; }
    template <class Done>
    bool until(Done done, int limit = 240) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            server.step(now());
            if (!session->tick_client(input, now()).ok()) return false;
            for (auto& e : session->take_social_events()) events.push_back(std::move(e));
            if (session->state() != SessionPhase::Playing) return false;
            w.clock.advance(net::client_tick_duration);
        }
        return done();
    }
    void ticks(int n) { (void)until([] { return false; }, n); }
    bool settled() const { return !session->record().pending_action && !session->record().expected_action; }
    // On the team, alive with the weapon, every request answered.
    void enter(std::uint8_t team, std::uint8_t weapon) {
        ASSERT_EQ(session->state(), SessionPhase::Playing) << session->end_reason().value_or("");
        ASSERT_TRUE(session->send_social(soc::SelectTeam{team}).first);
        ASSERT_TRUE(until([&] { return session->social().request_sequence == 3 && combat().team == team; }));
        ASSERT_TRUE(*session->choose_weapon(weapon));
        ASSERT_TRUE(until([&] { return settled() && combat().health == 100 && combat().weapon == weapon; }));
    }
    world::Position eye() const { return sim::player_eye(session->record().body); }
    template <class T>
    std::vector<T> events_of() const {
        std::vector<T> out;
        for (const auto& e : events) {
            if (const auto* t = std::get_if<T>(&e)) out.push_back(*t);
        }
        return out;
    }
    // Fires the held weapon once along (yaw, pitch) and waits for the answer.
    void fire(float yaw, float pitch) {
        ASSERT_TRUE(until([&] { return *session->request_fire(yaw, pitch); }));
        ASSERT_TRUE(until([&] { return settled(); }));
    }
};

// A block the eye sees in one of the sixteen horizontal directions (or
// looking down at them), not protected, within `range`: the cell and the aim.
std::optional<std::tuple<world::Cell3, float, float>> block_in_sight(const world::World& world,
                                                                       const world::Position& eye, float range) {
    for (const float pitch : {0.0f, -0.3f, -0.6f}) {
        for (int i = 0; i < 16; ++i) {
            const float yaw = static_cast<float>(i * std::numbers::pi / 8 - std::numbers::pi);
            const sim::Vec3f dir{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
            const auto cast = world.cast_ray_hit(eye, dir, range);
            if (cast.state != world::RayCast::kKnown) continue;
            const auto voxel = world.voxel_at(cast.hit.cell);
            if (voxel && voxel->value != 0 && !protected_voxel(*voxel)) return std::tuple{cast.hit.cell, yaw, pitch};
        }
    }
    return std::nullopt;
}

// Towards open ground: a yaw along which, at that pitch, nothing stops a
// throw within ten cells of the eye.
std::optional<float> open_yaw(const Play& m, float pitch) {
    for (int i = 0; i < 16; ++i) {
        const float yaw = static_cast<float>(i * std::numbers::pi / 8 - std::numbers::pi);
        const sim::Vec3f dir{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        if (m.session->record().world->cast_ray_hit(m.eye(), dir, 10.0f).state != world::RayCast::kKnown) return yaw;
    }
    return std::nullopt;
}

}  // namespace

// A rifle shot that meets a block damages it and a second one breaks it;
// the spade digs straight down until the protected floor, which stays.
TEST(MatchPlayLoopback, ShotsDamageBlocksAndNothingDigsThroughTheFloor) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true});
    Play m(fixture);
    const auto rifle = weapon_named(m.content(), "rifle");
    const auto spade = weapon_named(m.content(), "spade");
    ASSERT_TRUE(rifle && spade);
    m.enter(0, *rifle);
    const world::World& client = *m.session->record().world;
    const auto target = block_in_sight(client, m.eye(), m.content().weapon(*rifle)->range);
    ASSERT_TRUE(target.has_value()) << "no block in sight of the spawn";
    const auto [cell, yaw, pitch] = *target;
    const auto before = *client.voxel_at(cell);

    m.fire(yaw, pitch);
    ASSERT_TRUE(m.until([&] { return client.voxel_at(cell)->value != before.value; }));
    const auto damaged = *client.voxel_at(cell);
    EXPECT_NE(damaged.value, 0u);
    EXPECT_NE(damaged.value >> 26, 0u) << "a hit block keeps its damage";
    EXPECT_EQ(damaged.value & 0xFFFFFFu, before.value & 0xFFFFFFu) << "and its colour";
    m.fire(yaw, pitch);
    ASSERT_TRUE(m.until([&] { return client.voxel_at(cell)->value == 0; }));

    // Straight down with the spade, as long as it hits: the column loses
    // what is not protected and keeps the rest.
    ASSERT_TRUE(*m.session->choose_weapon(*spade));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().weapon == *spade && m.combat().health == 100; }));
    const auto column = m.session->record().body.position.cell;
    const world::World& server = m.server.match->world();
    std::vector<world::Cell3> kept;
    for (std::int64_t y = column[1] - 1; y >= 0; --y) {
        const world::Cell3 c{column[0], y, column[2]};
        if (const auto v = server.voxel_at(c); v && protected_voxel(*v)) kept.push_back(c);
    }
    ASSERT_FALSE(kept.empty()) << "the bedrock under the spawn is protected";
    for (int i = 0; i < 40; ++i) {
        m.fire(0.0f, -1.54f);
        m.ticks(20);
    }
    for (const auto& c : kept) {
        EXPECT_NE(server.voxel_at(c)->value, 0u) << c[0] << "," << c[1] << "," << c[2];
        EXPECT_NE(client.voxel_at(c)->value, 0u) << c[0] << "," << c[1] << "," << c[2];
    }
    EXPECT_GE(m.session->record().body.position.cell[1], kept.front()[1] + 1) << "standing on the floor";
    EXPECT_EQ(m.session->state(), SessionPhase::Playing);
}

// A player who joins after others changed the terrain loads the world as
// first served and is sent what changed since, numbered from its own first
// change on: it sees the world as the server holds it, and what its spade
// does next shows too, however many changes came before its joining.
TEST(MatchPlayLoopback, APlayerWhoJoinsLateSeesTheWorldAsItIsAndDigsInIt) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true});
    const auto spade = weapon_named(fixture.content, "spade");
    const auto rifle = weapon_named(fixture.content, "rifle");
    ASSERT_TRUE(spade && rifle);
    // Before the player comes, someone at the first team's spawn builds a
    // block two cells ahead and takes it away, more times than a reorder
    // window holds, then digs out the grass before it.
    const world::Cell3 built{14, 6, 12};
    const world::Cell3 dug{14, 5, 12};
    std::vector<protocol::EditOutcome> outcomes;
    const auto before = [&](tovek::test::MatchPlay& match) {
        constexpr std::uint64_t kEarlier = 9100;
        match.join(kEarlier, {});
        std::uint32_t request = 0;
        protocol::Social team;
        team.body = soc::Request{1, 0, soc::SelectTeam{0}};
        (void)match.answer(kEarlier, team);
        const auto edit = [&](const world::Cell3& cell, bool place) {
            protocol::EditRequest e;
            e.request = ++request;
            e.life = match.player(kEarlier)->combat.life;
            e.place = place;
            e.cell = {cell[0], cell[1], cell[2]};
            for (const auto& d : match.answer(kEarlier, e)) {
                if (const auto* result = std::get_if<protocol::EditResult>(&d.message)) outcomes.push_back(result->outcome);
            }
        };
        for (int round = 0; round < 3; ++round) {
            protocol::ActionRequest choose;
            choose.request = ++request;
            choose.action = protocol::action::ChooseWeapon{*rifle};
            (void)match.answer(kEarlier, choose);
            for (int i = 0; i < 50; ++i) {
                edit(built, true);
                edit(built, false);
            }
        }
        edit(dug, false);
    };
    Play m(fixture, 0, before);
    // What it is sent first: the two cells changed, each as it ended.
    ASSERT_EQ(m.server.match->changes_since_served().size(), 2u);
    ASSERT_EQ(outcomes.size(), 301u);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), protocol::EditOutcome::Applied), 301);
    const world::World& client = *m.session->record().world;
    EXPECT_TRUE(m.until([&] { return client.voxel_at(dug)->value == 0; })) << "the grass dug before the joining is gone";
    EXPECT_EQ(client.voxel_at(built)->value, 0u);

    // Armed as a player is, the spade taken up with its own key: two blows
    // dig out the grass below the block dug before.
    m.enter(0, *rifle);
    ASSERT_TRUE(*m.session->select_tool(*spade));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().weapon == *spade; }));
    const world::Cell3 below{14, 5, 11};
    m.fire(0.0f, -1.0f);
    m.fire(0.0f, -1.0f);
    EXPECT_TRUE(m.until([&] { return client.voxel_at(below)->value == 0; })) << "two blows of the spade dig a block out";
    EXPECT_EQ(m.session->record().terrain_order.delivered_sequence(), 2u + 2u)
        << "every change the player was sent is applied, in its own numbering";
    EXPECT_EQ(m.session->state(), SessionPhase::Playing);
}

// The submachine gun fires at its interval while the trigger is held and
// stops when it is let go; the shotgun fires once however long it is held.
TEST(MatchPlayLoopback, AnAutomaticGunFiresWhileTheTriggerIsHeld) {
    Play m(tovek::test::join_fixture());
    const auto smg = weapon_named(m.content(), "smg");
    const auto shotgun = weapon_named(m.content(), "shotgun");
    ASSERT_TRUE(smg && shotgun);
    ASSERT_FALSE(m.content().weapon(*shotgun)->automatic);
    const auto* def = m.content().weapon(*smg);
    ASSERT_TRUE(def->automatic);
    ASSERT_EQ(def->interval, 4);
    m.enter(0, *smg);
    const auto full = m.combat().magazine[*smg];
    // Into the sky, where nothing stops a round.
    m.input.pitch = 1.2f;
    m.input.primary = true;
    ASSERT_TRUE(m.until([&] { return *m.session->request_fire(0.0f, 1.2f); }));
    m.ticks(40);
    m.input.primary = false;
    m.ticks(20);
    const int spent = full - m.combat().magazine[*smg];
    // The first round, then one every four ticks of the forty held; a tick
    // either way for when the request met the inputs.
    EXPECT_GE(spent, 10);
    EXPECT_LE(spent, 12);
    m.ticks(30);
    EXPECT_EQ(full - m.combat().magazine[*smg], spent) << "no round after the trigger is let go";

    ASSERT_TRUE(*m.session->choose_weapon(*shotgun));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().weapon == *shotgun && m.combat().health == 100; }));
    const auto rounds = m.combat().magazine[*shotgun];
    m.input.primary = true;
    ASSERT_TRUE(m.until([&] { return *m.session->request_fire(0.0f, 1.2f); }));
    m.ticks(40);
    m.input.primary = false;
    m.ticks(10);
    EXPECT_EQ(m.combat().magazine[*shotgun], rounds - 1);
}

// Priming is answered; letting go throws the grenade, which flies, comes
// to rest and is gone when its fuse runs out; a smoke grenade leaves smoke.
TEST(MatchPlayLoopback, APrimedGrenadeFliesOnReleaseAndItsSmokeStays) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.rain_and_smoke = true});
    Play m(fixture);
    const auto smoke = weapon_named(m.content(), "smoke");
    ASSERT_TRUE(smoke.has_value());
    m.enter(0, *smoke);
    ASSERT_EQ(m.combat().magazine[*smoke], 1);
    const float pitch = 0.4f;
    const std::optional<float> open = open_yaw(m, pitch);
    ASSERT_TRUE(open.has_value());
    m.input.primary = true;
    m.input.yaw = *open;
    m.input.pitch = pitch;
    ASSERT_TRUE(m.until([&] { return *m.session->request_prime(*open, pitch); }));
    ASSERT_TRUE(m.until([&] { return m.settled(); }));
    const auto& lines = m.w.lines.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "action result id=2: Applied, hits=0 seed=0"), lines.end());
    EXPECT_EQ(m.combat().magazine[*smoke], 0);
    m.ticks(10);
    EXPECT_TRUE(m.session->record().latest.grenades.empty()) << "held until the trigger is let go";
    m.input.primary = false;
    ASSERT_TRUE(m.until([&] { return !m.session->record().latest.grenades.empty(); }));
    const auto thrown = m.session->record().latest.grenades.front().position;
    m.ticks(20);
    ASSERT_FALSE(m.session->record().latest.grenades.empty());
    const auto later = m.session->record().latest.grenades.front().position;
    const auto moved = later.difference(thrown);
    EXPECT_GT(std::hypot(moved[0], moved[2]), 1.0) << "it flies";
    ASSERT_TRUE(m.until([&] { return m.session->record().latest.grenades.empty(); }, 120));
    ASSERT_TRUE(m.until([&] { return !m.session->record().latest.smoke.empty(); }, 5));
}

// A throwable without a charge time, fired rather than primed, is thrown at
// once and, as a primed one let go at any moment, at its full speed: it
// does not drop at the thrower's feet.
TEST(MatchPlayLoopback, AFiredThrowableWithoutChargeTimeFlies) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.rain_and_smoke = true});
    Play m(fixture);
    const auto smoke = weapon_named(m.content(), "smoke");
    ASSERT_TRUE(smoke.has_value());
    ASSERT_EQ(m.content().weapon(*smoke)->throwing->charge_ticks, 0);
    m.enter(0, *smoke);
    const float pitch = 0.4f;
    const std::optional<float> open = open_yaw(m, pitch);
    ASSERT_TRUE(open.has_value());
    m.input.yaw = *open;
    m.input.pitch = pitch;
    m.fire(*open, pitch);
    ASSERT_TRUE(m.until([&] { return !m.session->record().latest.grenades.empty(); }));
    const auto thrown = m.session->record().latest.grenades.front().position;
    m.ticks(20);
    ASSERT_FALSE(m.session->record().latest.grenades.empty());
    const auto moved = m.session->record().latest.grenades.front().position.difference(thrown);
    EXPECT_GT(std::hypot(moved[0], moved[2]), 1.0) << "it flies";
}

// A chat line comes back to its sender on both channels; the damage a
// player takes from the server's own players reaches it with its direction
// and its life; its kills and deaths, its name and the bots' stand in the
// roster with pings.
TEST(MatchPlayLoopback, ChatDamageAndTheRosterReachThePlayer) {
    Play m(tovek::test::join_fixture(), 2);
    const auto rifle = weapon_named(m.content(), "rifle");
    ASSERT_TRUE(rifle.has_value());
    m.enter(0, *rifle);
    ASSERT_TRUE(m.session->send_social(soc::Chat{0, "hello all"}).first);
    ASSERT_TRUE(m.session->send_social(soc::Chat{1, "hello team"}).first);
    ASSERT_TRUE(m.until([&] { return m.events_of<soc::ChatLine>().size() == 2; }));
    const auto own = *m.session->record().session;
    const auto chat = m.events_of<soc::ChatLine>();
    EXPECT_EQ(chat[0].text, "hello all");
    EXPECT_EQ(chat[0].channel, 0);
    EXPECT_EQ(chat[1].text, "hello team");
    EXPECT_EQ(chat[1].channel, 1);
    for (const auto& line : chat) {
        EXPECT_EQ(line.sender, own);
        EXPECT_EQ(line.team, std::optional<std::uint8_t>(0));
        EXPECT_FALSE(line.sender_name.empty());
    }

    // The bot of the other team finds the player and shoots; each hit
    // comes with the player's life and the side it came from.
    ASSERT_TRUE(m.until([&] { return !m.events_of<soc::DamageFeedback>().empty(); }, 1200));
    const auto hit = m.events_of<soc::DamageFeedback>().front();
    EXPECT_EQ(hit.subject, own);
    EXPECT_EQ(hit.strength, m.combat().life) << "the life it hit";
    EXPECT_GE(hit.kind, 1);
    EXPECT_LE(hit.kind, 4);
    ASSERT_TRUE(hit.direction.has_value());
    EXPECT_LT(hit.direction->sector, 16);

    const auto& roster = m.session->social().roster;
    ASSERT_TRUE(m.until([&] {
        if (!roster) return false;
        for (const auto& e : roster->entries) {
            if (e.id == own && e.ping) return true;
        }
        return false;
    }));
    ASSERT_EQ(roster->entries.size(), 3u);
    std::size_t bots = 0;
    for (const auto& e : roster->entries) {
        EXPECT_TRUE(e.ping.has_value()) << e.name;
        EXPECT_TRUE(e.ready) << e.name;
        if (e.id == own) {
            EXPECT_EQ(e.team, 0);
            EXPECT_LE(*e.ping, 100);
        } else {
            bots += e.name.starts_with("Bot ") ? 1 : 0;
        }
    }
    EXPECT_EQ(bots, 2u);
    EXPECT_FALSE(roster->title.empty());
}

// The server's own players are on the map's teams and can be shot: the
// player aims at the nearest one of the other team and kills it; the kill
// goes to every player as the declared feed event, and the roster counts
// it.
TEST(MatchPlayLoopback, TheServersPlayersCanBeShotAndAKillIsAnnounced) {
    Play m(tovek::test::join_fixture(), 2);
    ASSERT_TRUE(m.fixture.match.kill_event.has_value());
    const std::uint32_t kKill = *m.fixture.match.kill_event;
    const auto rifle = weapon_named(m.content(), "rifle");
    ASSERT_TRUE(rifle.has_value());
    m.enter(0, *rifle);
    const auto own = *m.session->record().session;
    std::uint8_t hits = 0;
    const auto aim_and_fire = [&] {
        const auto& players = m.session->record().latest.players;
        const protocol::ReplicatedPlayer* nearest = nullptr;
        double best = 0.0;
        for (const auto& p : players) {
            if (p.team == 0 || !p.alive) continue;
            const auto d = p.position.difference(m.eye());
            const double distance = std::hypot(d[0], d[1], d[2]);
            if (nearest == nullptr || distance < best) {
                nearest = &p;
                best = distance;
            }
        }
        if (nearest == nullptr) return false;
        const auto chest = nearest->position.translate({0.0, 1.0, 0.0});
        const auto [yaw, pitch] = aim_at(m.eye(), *chest);
        if (!*m.session->request_fire(yaw, pitch)) return false;
        if (!m.until([&] { return m.settled(); })) return false;
        if (m.combat().magazine[*rifle] == 0) {
            (void)m.session->request_reload();
            (void)m.until([&] { return m.settled(); });
        }
        return true;
    };
    for (int i = 0; i < 60 && m.combat().kills == 0; ++i) {
        if (!m.combat().health) {
            m.ticks(10);
            continue;
        }
        (void)aim_and_fire();
        m.ticks(15);
        const auto& lines = m.w.lines.lines;
        hits = static_cast<std::uint8_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) {
            return l.starts_with("action result") && l.find("hits=1") != std::string::npos;
        }));
    }
    EXPECT_GE(hits, 1);
    ASSERT_GE(m.combat().kills, 1);
    ASSERT_TRUE(m.until([&] {
        for (const auto& f : m.events_of<soc::FeedEvent>()) {
            if (f.presentation == kKill && f.actor == own) return true;
        }
        return false;
    }));
    for (const auto& f : m.events_of<soc::FeedEvent>()) {
        if (f.presentation != kKill || f.actor != own) continue;
        EXPECT_NE(f.target, 0u);
        EXPECT_TRUE(f.target_name.starts_with("Bot ")) << f.target_name;
        EXPECT_EQ(f.weapon, *rifle);
        EXPECT_EQ(f.team, std::optional<std::uint8_t>(0));
    }
    const auto& roster = m.session->social().roster;
    ASSERT_TRUE(m.until([&] {
        for (const auto& e : roster->entries) {
            if (e.id == own && e.kills >= 1) return true;
        }
        return false;
    }));
}

// In the local match, whose content declares navigation, a living player's
// map holds itself, its team's players and its team's anchor, each where the
// server has it; the navigation view takes every state without ending the
// session.
TEST(MatchPlayLoopback, TheMapShowsThePlayersSide) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true});
    ASSERT_NE(fixture.content.nth<defs::Navigation>(0), nullptr);
    Play m(fixture, 2);
    const auto rifle = weapon_named(m.content(), "rifle");
    ASSERT_TRUE(rifle.has_value());
    m.enter(0, *rifle);
    const auto own = *m.session->record().session;
    const auto& tracker = m.session->record().navigation.tracker;
    const auto contact = [&](protocol::SubjectKind kind, std::uint64_t id) -> const NavigationContact* {
        for (const auto& c : tracker.contacts()) {
            if (c.payload.kind == kind && c.id == id && !c.lost_since) return &c;
        }
        return nullptr;
    };
    ASSERT_TRUE(m.until([&] { return contact(protocol::SubjectKind::Player, own) != nullptr; }));
    m.ticks(12);
    const auto* self = contact(protocol::SubjectKind::Player, own);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->payload.team, 0);
    EXPECT_TRUE(self->payload.kind_flag) << "alive";
    const auto at = self->payload.position.difference(m.server.match->player(own)->body.position);
    EXPECT_LT(std::hypot(at[0], at[1], at[2]), 1.0);
    const auto* anchor = contact(protocol::SubjectKind::Anchor, 0);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->payload.position, fixture.match.bases[0]);
    // Every player on the map is of the player's team: the content shows
    // enemy players only when spotted, and this server spots none.
    std::size_t allies = 0;
    for (const auto& c : tracker.contacts()) {
        if (c.payload.kind != protocol::SubjectKind::Player || c.lost_since) continue;
        EXPECT_EQ(c.payload.team, 0);
        ++allies;
    }
    EXPECT_EQ(allies, 2u) << "the player and the bot of its team";
    EXPECT_EQ(m.session->state(), SessionPhase::Playing);
}

}  // namespace match_play_loopback_test

namespace match_play_loopback_test {
namespace {

const tovek::test::JoinFixture& local_match() {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true});
    return fixture;
}

}  // namespace

// Two grenades dropped at its own feet kill the thrower. Each goes off as
// the declared burst where it rested, naming the grenade; the kill names
// the grenade too. Dead, the player still looks through its own body and
// hears the respawn count down, every state a tick nearer, until it spawns
// again.
TEST(MatchPlayLoopback, AGrenadeBurstsKillsByNameAndTheDeadWatchTheirRespawn) {
    Play m(local_match());
    ASSERT_TRUE(m.fixture.match.burst_event.has_value());
    const std::uint32_t kBurst = *m.fixture.match.burst_event;
    const std::uint32_t kKill = *m.fixture.match.kill_event;
    const std::uint8_t grenade = tovek::test::local_match_content::kGrenade;
    m.enter(0, grenade);
    const auto own = *m.session->record().session;
    const float down = -protocol::PITCH_LIMIT;
    m.input.pitch = down;
    m.fire(0.0f, down);
    m.fire(0.0f, down);
    // Where the grenades rest just before they go off.
    std::vector<world::Position> resting;
    ASSERT_TRUE(m.until([&] {
        const auto& g = m.session->record().latest.grenades;
        if (!g.empty()) {
            resting.clear();
            for (const auto& r : g) resting.push_back(r.position);
        }
        return m.combat().health == 0;
    }, 300));
    ASSERT_FALSE(resting.empty());
    const auto bursts = [&] {
        std::vector<soc::FeedEvent> out;
        for (const auto& f : m.events_of<soc::FeedEvent>()) {
            if (f.presentation == kBurst) out.push_back(f);
        }
        return out;
    };
    ASSERT_TRUE(m.until([&] { return bursts().size() == 2; }, 10)) << bursts().size() << " bursts";
    for (const auto& b : bursts()) {
        EXPECT_EQ(b.actor, own);
        EXPECT_EQ(b.weapon, grenade);
        double nearest = 1e9;
        for (const auto& at : resting) {
            const auto d = b.position.difference(at);
            nearest = std::min(nearest, std::hypot(d[0], d[1], d[2]));
        }
        EXPECT_LT(nearest, 0.5) << "the burst is where a grenade rested";
        // On the ground, not in the air above it: the earth it throws takes
        // the colour of the voxel just below the event.
        const auto below = b.position.translate({0.0, -0.05, 0.0});
        ASSERT_TRUE(below.has_value());
        const auto voxel = m.session->record().world->voxel_at(below->cell);
        EXPECT_TRUE(voxel && voxel->solid()) << "the voxel 0.05 below the burst is the ground's";
    }
    std::vector<soc::FeedEvent> kills;
    for (const auto& f : m.events_of<soc::FeedEvent>()) {
        if (f.presentation == kKill) kills.push_back(f);
    }
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].target, own);
    EXPECT_EQ(kills[0].weapon, grenade) << "the kill names the grenade, not the held weapon";

    // Dead: its own body in view and the respawn counting down on the wire.
    const auto life = m.combat().life;
    std::vector<std::uint16_t> countdown;
    ASSERT_TRUE(m.until([&] {
        if (m.combat().health == 0) {
            EXPECT_EQ(m.session->record().view, net::view_own) << "at respawn tick " << m.combat().respawn_ticks;
            if (countdown.empty() || countdown.back() != m.combat().respawn_ticks) {
                countdown.push_back(m.combat().respawn_ticks);
            }
        }
        return m.combat().health != 0;
    }, 300));
    EXPECT_EQ(m.combat().life, life + 1);
    EXPECT_EQ(m.session->record().view, net::view_own);
    ASSERT_GE(countdown.size(), 10u);
    EXPECT_GT(countdown.front(), 60u) << "more than a second to go at first";
    EXPECT_TRUE(std::is_sorted(countdown.rbegin(), countdown.rend())) << "it counts down";
    EXPECT_LE(countdown.back(), 10u);
}

// The local match's particles as its module declares them: what takes the
// ground's colour (a hit's debris, a burst's earth) is white, so that the
// tint, which is that colour, shows as it is (grass throws green earth);
// the ball of fire of a grenade's burst is drawn in fire's colours: every
// voxel red, orange or yellow.
TEST(MatchPlayLoopback, TheLocalMatchsParticlesAreWhiteWhereTheyTakeTheGroundsColourAndTheFireIsFireColoured) {
    static const auto fixture = tovek::test::join_fixture(tovek::test::FixtureVariant{.local_match = true});
    ASSERT_NE(fixture.content.composition, nullptr);
    std::vector<defs::EventDef> events;
    for (const auto& mod : fixture.content.composition->mods)
        for (const defs::ActivePart& part : defs::active_parts(mod))
            events.insert(events.end(), part.presentation->events.begin(), part.presentation->events.end());
    const auto voxels_of = [](const std::string& role) -> std::vector<assets::ModelVoxel> {
        const auto payload = tovek::test::local_match::model_for_role(role);
        if (!payload) return {};
        const auto model = assets::decode_native_model(*payload);
        if (!model.ok()) return {};
        return model->voxels;
    };
    std::size_t ground_coloured = 0, fire_bursts = 0;
    for (const defs::EventDef& e : events) {
        for (const defs::Burst& b : e.particles) {
            const auto voxels = voxels_of(b.model);
            ASSERT_FALSE(voxels.empty()) << e.id << " " << b.model;
            if (b.voxel_color) {
                ++ground_coloured;
                for (const auto& v : voxels)
                    EXPECT_TRUE(v.red == 255 && v.green == 255 && v.blue == 255) << e.id << " " << b.model;
                continue;
            }
            if (e.id != "burst") continue;
            ++fire_bursts;
            for (const auto& v : voxels) {
                // Red dominant and bright, green no more than red, blue well
                // below both: red through orange to yellow, never white or grey.
                EXPECT_GE(v.red, 180) << b.model;
                EXPECT_LE(v.green, v.red) << b.model;
                EXPECT_LE(v.blue * 2, v.green + 10) << b.model;
                EXPECT_LE(v.blue, 80) << b.model;
            }
        }
    }
    EXPECT_EQ(ground_coloured, 2u) << "the hit's debris and the burst's earth";
    EXPECT_EQ(fire_bursts, 1u);
}

// A living player who chooses the other team stays on its own, at its own
// spawn, until it spawns again; then it is on the new team at the new
// team's spawn. Choosing its own team again meanwhile keeps it there.
TEST(MatchPlayLoopback, ATeamChosenWhileAliveIsJoinedAtTheNextSpawn) {
    Play m(local_match());
    const auto& spawns = m.fixture.match.spawns;
    const std::uint8_t rifle = tovek::test::local_match_content::kRifle;
    m.enter(0, rifle);
    const auto at_spawn = [&](std::uint8_t team) {
        const auto d = m.session->record().body.position.difference(spawns.at(team));
        return std::hypot(d[0], d[2]) < 0.5;
    };
    ASSERT_TRUE(at_spawn(0));
    const auto life = m.combat().life;
    // Sends the request and waits for its answer.
    const auto answered = [&](soc::RequestKind request) {
        const auto [queued, sequence] = m.session->send_social(std::move(request));
        return queued && m.until([&, sequence = sequence] {
            for (const auto& r : m.session->social().results) {
                if (r.sequence == sequence) return true;
            }
            return false;
        });
    };
    ASSERT_TRUE(answered(soc::SelectTeam{1}));
    m.ticks(30);
    EXPECT_EQ(m.combat().team, 0) << "the team changes at the next spawn, not at once";
    EXPECT_EQ(m.combat().life, life);
    EXPECT_TRUE(at_spawn(0));
    // Choosing its own team again meanwhile forgets the choice.
    ASSERT_TRUE(answered(soc::SelectTeam{0}));
    ASSERT_TRUE(*m.session->choose_weapon(rifle));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().life == life + 1; }));
    m.ticks(10);
    EXPECT_EQ(m.combat().team, 0);
    EXPECT_TRUE(at_spawn(0));
    // Chosen again, the team is joined at the spawn a weapon choice makes.
    ASSERT_TRUE(answered(soc::SelectTeam{1}));
    ASSERT_TRUE(*m.session->choose_weapon(rifle));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().life == life + 2; }));
    m.ticks(10);
    EXPECT_EQ(m.combat().team, 1);
    EXPECT_TRUE(at_spawn(1)) << "at the new team's spawn";
}

}  // namespace match_play_loopback_test
