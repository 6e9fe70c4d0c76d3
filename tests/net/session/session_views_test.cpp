// The per-frame views: whose eyes the player looks through while playing
// and while spectating, the tool drawn in hand, the movement in force, the
// weapon table, and the tornadoes sampled at the weather tick.

#include <gtest/gtest.h>

#include "../../sim/weather_test_support.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"

namespace session_views_test {

using namespace tovek;
using namespace tovek::net;
using tovek::test::SessionWorld;

namespace {

world::Position cell_at(const world::Cell3& cell) {
    return world::Position::create(cell, {0.5f, 0.0f, 0.5f}).value();
}

struct Viewing {
    SessionWorld w;
    ClientSession s = w.offline();
    tovek::test::RecordingSink& sink = tovek::test::stage_playable(s);
    SessionRecord& r = s.record();
    std::uint32_t server_tick = 100;

    Viewing() {
        r.state = SessionPhase::Playing;
        r.body.position = cell_at({10, 20, 10});
        r.previous_eye = sim::player_eye(r.body);
    }
    void observe(protocol::ObservedSubject subject, std::optional<protocol::ObservedPlayer> sample) {
        protocol::ObserverView v;
        v.session = *r.session;
        v.tick = ++server_tick;
        v.subject = subject;
        v.sample = std::move(sample);
        ASSERT_TRUE(s.handle_server_message(v).ok());
        ASSERT_FALSE(s.end_reason()) << *s.end_reason();
    }
};

protocol::ObservedPlayer observed(std::uint64_t id, const world::Position& feet) {
    protocol::ObservedPlayer p;
    p.id = id;
    p.body.position = feet;
    p.team = 0;
    p.weapon = 0;
    p.alive = true;
    return p;
}

defs::WeaponDef weapon(const char* id) {
    defs::WeaponDef w;
    w.id = id;
    return w;
}

}  // namespace

TEST(SessionViews, TheObserverViewChoosesWhoseEyesTheFrameUses) {
    Viewing t;
    const auto own_eye = sim::player_eye(t.r.body);
    // Playing on team 0: the own player.
    t.observe({protocol::ObservedSubject::Kind::Team, 0}, std::nullopt);
    EXPECT_EQ(t.r.view, 2);
    EXPECT_EQ(t.s.viewed_player_session(), 77u);
    EXPECT_EQ(t.s.camera_position(0.5), own_eye);

    // Spectating with nothing received yet: the own eye path, nobody's id.
    t.observe({protocol::ObservedSubject::Kind::Player, 0}, std::nullopt);
    EXPECT_EQ(t.r.view, 1);
    EXPECT_EQ(t.s.camera_position(0.5), own_eye);
    EXPECT_EQ(t.s.viewed_player_session(), std::nullopt);
    EXPECT_EQ(&t.s.viewed_body(), &t.r.body);
    EXPECT_TRUE(t.s.viewed_body_check());
    EXPECT_EQ(t.s.latest_observed_state(), std::nullopt);

    // A spectated player: its eye, id, team and tool; a body in the air of
    // the world is clear of terrain, one in unloaded terrain is not.
    t.r.own_player.held_tool = 5;
    auto p = observed(900, cell_at({30, 10, 30}));
    t.observe({protocol::ObservedSubject::Kind::Player, 0}, p);
    EXPECT_EQ(t.s.viewed_eye(), sim::player_eye(p.body));
    EXPECT_EQ(t.s.camera_position(0.0), sim::player_eye(p.body));
    EXPECT_EQ(t.s.viewed_player_session(), 900u);
    EXPECT_EQ(t.s.viewed_team(), 0);
    EXPECT_EQ(t.s.viewed_weapon_index(), 0);
    EXPECT_EQ(t.s.viewed_body().position, p.body.position);
    EXPECT_TRUE(t.s.viewed_body_check());
    EXPECT_EQ(t.s.latest_observed_state(), p);
    EXPECT_EQ(t.s.observed_sample(1.0), p);
    t.r.world.emplace(std::move(*world::World::create_uncovered(tovek::test::small_bounds)));
    EXPECT_FALSE(t.s.viewed_body_check());

    // Back to nobody: nothing viewed, the own tool again.
    t.observe({protocol::ObservedSubject::Kind::Nobody, 0}, std::nullopt);
    EXPECT_EQ(t.r.view, 0);
    EXPECT_EQ(t.s.viewed_player_session(), std::nullopt);
    EXPECT_EQ(t.s.viewed_weapon_index(), 5);
    EXPECT_TRUE(t.s.viewed_body_check());
}

TEST(SessionViews, PoseValueOfTheHeldTool) {
    defs::WeaponDef launcher = weapon("weapon.launcher");
    launcher.launcher = defs::LauncherDef{};
    defs::WeaponDef grenade = weapon("weapon.grenade");
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    defs::WeaponDef charge = weapon("weapon.charge");
    charge.mechanism = defs::WeaponMechanism::Projectile;
    charge.surface_charge = defs::SurfaceChargeDef{};
    charge.surface_charge->terrain_recovery_ticks = 40;
    defs::WeaponDef medkit = weapon("weapon.medkit");
    medkit.supply = defs::MedicalSupplyDef{};
    defs::WeaponDef rifle = weapon("weapon.rifle2");

    struct Row {
        const char* what;
        std::uint8_t held;
        std::uint8_t stock;
        bool expected;
    };
    // Weapon 0 is the fixture's rifle; the table's weapons follow it.
    const Row rows[] = {
        {"launcher, empty", 1, 0, true},   {"grenade in stock", 2, 1, true},
        {"grenade, none left", 2, 0, false}, {"charge with a recovery count", 3, 1, false},
        {"medkit in stock", 4, 2, true},   {"plain rifle", 5, 9, false},
        {"no such weapon", 6, 1, false},
    };
    for (const Row& row : rows) {
        Viewing t;
        for (const auto& w : {launcher, grenade, charge, medkit, rifle}) {
            t.r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(w));
        }
        t.r.view = 2;
        t.r.own_player.held_tool = row.held;
        t.r.combat = sim::CombatState::initial(6);
        if (row.held < 6) t.r.combat.magazine[row.held] = row.stock;
        EXPECT_EQ(t.s.pose_value(), row.expected) << row.what;
        t.r.view = 0;
        EXPECT_FALSE(t.s.pose_value()) << row.what;
    }

    // A spectated player: both of the tool's flags set.
    Viewing t;
    auto p = observed(900, cell_at({30, 10, 30}));
    p.flags[3] = true;
    t.observe({protocol::ObservedSubject::Kind::Player, 0}, p);
    EXPECT_FALSE(t.s.pose_value());
    p.flags[4] = true;
    t.observe({protocol::ObservedSubject::Kind::Player, 0}, p);
    EXPECT_TRUE(t.s.pose_value());
}

TEST(SessionViews, MovementInForceAndTheWeaponTable) {
    Viewing t;
    auto& defs_list = t.r.content->definitions;
    defs::MovementDef movement{"movement.default", "", {}};
    movement.motion.walk_speed = 4.0f;
    movement.motion.crouch_speed = 2.0f;
    movement.motion.sprint_speed = 8.0f;
    movement.motion.swim_speed = 3.0f;
    defs_list.replace(2, defs::Definition(movement));
    defs::LoadoutDef heavy;
    heavy.id = "loadout.heavy";
    heavy.speed_multiplier = 0.75f;
    defs_list.emplace_back(heavy);
    t.r.content->loadouts = 1;

    // No loadout: the movement as defined.
    EXPECT_EQ(t.s.own_movement()->walk_speed, 4.0f);
    t.r.combat.loadout = sim::LoadoutChoice{0, 0};
    const auto scaled = t.s.own_movement();
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->walk_speed, 3.0f);
    EXPECT_EQ(scaled->crouch_speed, 1.5f);
    EXPECT_EQ(scaled->sprint_speed, 6.0f);
    EXPECT_EQ(scaled->swim_speed, 3.0f);
    EXPECT_EQ(t.s.viewed_movement(), scaled);
    // A loadout beyond the validated ones: none.
    t.r.combat.loadout = sim::LoadoutChoice{1, 0};
    EXPECT_EQ(t.s.own_movement(), std::nullopt);

    // A spectated player without a loadout moves unscaled.
    t.observe({protocol::ObservedSubject::Kind::Player, 0}, observed(900, cell_at({30, 10, 30})));
    EXPECT_EQ(t.s.viewed_movement()->walk_speed, 4.0f);

    // weapon_def counts weapons only: the team before the rifle is skipped.
    ASSERT_NE(t.s.weapon_def(0), nullptr);
    EXPECT_EQ(t.s.weapon_def(0)->id, "weapon.rifle");
    EXPECT_EQ(t.s.weapon_def(1), nullptr);
    t.r.content.reset();
    EXPECT_EQ(t.s.weapon_def(0), nullptr);
    EXPECT_EQ(t.s.own_movement(), std::nullopt);
}

TEST(SessionViews, TornadoesAreSampledUpToSixTicksAheadOfTheNewestSnapshot) {
    Viewing t;
    t.r.world.emplace(sim::weather_test::open_world(32, 64, 4));
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    t.r.content->weather = weather;
    sim::TornadoRecord tornado;
    tornado.start = cell_at({0, 4, 0});
    tornado.target = cell_at({10, 4, 0});
    tornado.travel_ticks = 120;
    tornado.seed = 5;
    sim::TornadoRecord stray = tornado;
    stray.profile = 3;  // names no profile: left out
    tornado.id = 1;
    sim::TornadoRecord second = tornado;
    second.id = 2;
    t.r.latest.tornadoes = {tornado, stray, second};

    // Offset 110 against newest 100: the weather tick is base + 6.
    auto& c = t.r.snapshot_clock;
    c.set = true;
    c.base = 40;
    c.newest = 100;
    c.anchor = t.r.tick;
    c.offset = 110.0;
    EXPECT_EQ(t.s.weather_tick(), 46u);
    const auto samples = t.s.sample_tornadoes(0.0);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].id, 1u);
    EXPECT_EQ(samples[1].id, 2u);
    EXPECT_EQ(samples[0], *sim::sample_tornado_by_profile(weather, *t.r.world, 46, 0.0f, tornado));
    EXPECT_NE(samples[0], *sim::sample_tornado_by_profile(weather, *t.r.world, 40, 0.0f, tornado));

    // Without the clock, or without weather content: nothing.
    c.set = false;
    EXPECT_TRUE(t.s.sample_tornadoes(0.0).empty());
    EXPECT_EQ(t.s.sample_weather(0.0), std::nullopt);
}

// More tornadoes than the presentation samples: the nearest to the given
// point, in list order, each exactly as the whole list samples it; within
// the bound, the whole list.
TEST(SessionViews, TornadoesBeyondTheBoundAreSampledNearestFirst) {
    Viewing t;
    t.r.world.emplace(sim::weather_test::open_world(32, 64, 4));
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    t.r.content->weather = weather;
    // Standing tornadoes along x, listed out of order of distance from x = 0.
    const std::int64_t xs[] = {20, 2, 28, 6, 12};
    for (std::uint32_t i = 0; i < 5; ++i) {
        sim::TornadoRecord r;
        r.start = r.target = cell_at({xs[i], 4, 16});
        r.travel_ticks = 120;
        r.seed = 5 + i;
        r.id = i + 1;
        t.r.latest.tornadoes.push_back(r);
    }
    auto& c = t.r.snapshot_clock;
    c.set = true;
    c.base = 40;
    c.newest = 100;
    c.anchor = t.r.tick;
    c.offset = 110.0;
    const auto all = t.s.sample_tornadoes(0.0);
    ASSERT_EQ(all.size(), 5u);
    const world::Position near = cell_at({0, 4, 16});
    const auto ids = [](const std::vector<sim::TornadoSample>& v) {
        std::vector<std::uint32_t> out;
        for (const auto& s : v) out.push_back(s.id);
        return out;
    };
    const auto three = t.s.sample_tornadoes(0.0, near, 3);
    EXPECT_EQ(ids(three), (std::vector<std::uint32_t>{2, 4, 5}));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], all[1]);
    EXPECT_EQ(three[2], all[4]);
    EXPECT_EQ(ids(t.s.sample_tornadoes(0.0, cell_at({31, 4, 16}), 1)), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(t.s.sample_tornadoes(0.0, near, 5), all);
}

// The match as the interface reads it: the objective state's lifecycle
// detail is the phase deadline; a focus team while play is stopped is the
// round's winner with the countdown towards the next round; the markers are
// the control points in definition order; the roster gives the names.
TEST(SessionViewsMatch, ObjectivesAndRosterInTheInterfacesTerms) {
    Viewing v;
    v.r.content->lifecycle_stages = 3;
    defs::ControlPointDef point;
    point.id = "point.mill";
    point.label = "Mill";
    v.r.content->definitions.emplace_back(point);

    auto objective = [&](bool running, std::optional<std::uint8_t> focus, std::optional<protocol::ObjectiveDetail> d) {
        protocol::ObjectiveState m;
        m.session = *v.r.session;
        m.tick = ++v.server_tick;
        m.record.running = running;
        m.record.focus_team = focus;
        m.record.countdown = 150;
        m.record.detail = d;
        m.record.teams.resize(1);
        m.record.teams[0].score = 12;
        m.record.markers.resize(1);
        m.record.markers[0].position = cell_at({3, 4, 5});
        m.record.markers[0].capturer = 0;
        m.record.markers[0].progress = 40000;
        m.anchor_present = {false};
        m.flag_present = {true};
        m.record.teams[0].flag.position = cell_at({1, 1, 1});
        ASSERT_TRUE(v.s.handle_server_message(m).ok());
        ASSERT_FALSE(v.s.end_reason()) << *v.s.end_reason();
    };

    objective(true, 0, protocol::ObjectiveDetail{2, 61});
    auto o = match_objectives(v.s);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->stage, 2);
    EXPECT_EQ(o->stage_remaining_ticks, 61u);
    // A focus team while play runs is no result.
    EXPECT_FALSE(o->round_winner.has_value());
    EXPECT_EQ(o->next_round_ticks, 0);
    ASSERT_EQ(o->control_points.size(), 1u);
    EXPECT_EQ(o->control_points[0].progress, 40000);
    ASSERT_EQ(o->teams.size(), 1u);
    EXPECT_EQ(o->teams[0].score, 12);
    EXPECT_TRUE(team_marker_present(v.s, 0));
    EXPECT_FALSE(team_marker_present(v.s, 1));

    objective(false, 0, std::nullopt);
    o = match_objectives(v.s);
    ASSERT_TRUE(o.has_value());
    EXPECT_FALSE(o->stage.has_value());
    EXPECT_EQ(o->round_winner, 0);
    EXPECT_EQ(o->next_round_ticks, 150);

    EXPECT_TRUE(roster_entries(v.s).empty());
    EXPECT_EQ(roster_name(v.s, 9), std::nullopt);
    protocol::social::Roster roster;
    roster.revision = 1;
    roster.title = "Harbour";
    roster.entries.push_back({9, "nine", 0, 3, 1, std::uint16_t{40}, true});
    ASSERT_TRUE(v.s.handle_server_message(protocol::Social{*v.r.session, v.r.epoch, roster}).ok());
    EXPECT_EQ(roster_name(v.s, 9), "nine");
    EXPECT_EQ(roster_title(v.s), "Harbour");
    ASSERT_NE(own_combat(v.s), nullptr);

    v.s.disconnect_with_message("done");
    EXPECT_FALSE(match_objectives(v.s).has_value());
}

// The snapshot window: each visible player's last eight records, oldest
// first, on their store's clock's scale, and that clock's render time six
// ticks behind its playback position. A player the state no longer lists is gone; a
// jump beyond eight cells starts its history over.
TEST(SessionViews, TheSnapshotWindowHoldsEachVisiblePlayersLastRecords) {
    Viewing t;
    const auto player = [](std::uint64_t id, double x) {
        protocol::ReplicatedPlayer p;
        p.id = id;
        p.position = cell_at({10, 20, 10}).translate({x, 0.0, 0.0}).value();
        p.life = 1;
        return p;
    };
    const auto apply = [&](std::uint32_t tick, std::vector<protocol::ReplicatedPlayer> players) {
        auto s = tovek::test::sound_state(t.r, tick);
        s.players = std::move(players);
        ASSERT_TRUE(t.s.handle_server_message(s).ok());
        ASSERT_FALSE(t.s.end_reason()) << *t.s.end_reason();
    };
    // Ten states in one client tick: the first starts the clock, the other
    // nine count up to 9 while no local tick passes, so the playback
    // position is held at its lowest, 9 - 6 = 3, and the rate at its
    // highest, 1.05; drawn six ticks behind that, the render time is 0.
    for (std::uint32_t i = 0; i < 10; ++i) apply(200 + i, {player(500, 0.1 * i), player(600, 0.0)});
    const SnapshotWindow window = t.s.snapshot_window(0.5);
    EXPECT_DOUBLE_EQ(window.render_time, 0.0);
    ASSERT_EQ(window.histories.size(), 2u);
    for (const PlayerSampleRing& slot : window.histories) {
        ASSERT_EQ(slot.count, 8u) << slot.player;
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(slot.sample(i).count, i + 2) << slot.player;
        if (slot.player == 500) {
            EXPECT_EQ(slot.sample(0).record.position, player(500, 0.2).position);
            EXPECT_EQ(slot.sample(7).record.position, player(500, 0.9).position);
        }
    }
    // Ten local ticks on: 3 + (10 + x) * 1.05, six behind.
    t.r.tick += 10;
    EXPECT_DOUBLE_EQ(t.s.snapshot_window(0.0).render_time, 3.0 + 10.0 * 1.05 - 6.0);
    EXPECT_DOUBLE_EQ(t.s.snapshot_window(0.5).render_time, 3.0 + 10.5 * 1.05 - 6.0);

    apply(210, {player(500, 20.0)});
    const auto after = t.s.snapshot_window(0.0);
    ASSERT_EQ(after.histories.size(), 1u);
    EXPECT_EQ(after.histories[0].player, 500u);
    EXPECT_EQ(after.histories[0].count, 1u);
    EXPECT_EQ(after.histories[0].sample(0).count, 10u);
}

}  // namespace session_views_test
