// The HUD and the scoreboard drawn from what the session received: the own
// combat record, the objective state, the roster and the mods' panel lines
// reach the screen through the feed, and a steady match refills the feed's
// lists without growing them.

#include "client/presentation/hud_feed.hpp"
#include "client/presentation/map_feed.hpp"

#include <gtest/gtest.h>

#include <map>

#include "../ui/geometry_fixture.hpp"
#include "../ui/geometry_trace.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "platform/os/clock.hpp"
#include "protocol/social_message.hpp"

namespace tovek::client {
namespace {

using ui::testing::find_text;
using ui::testing::trace;
using ui::testing::TraceItem;

world::Position at(const world::Cell3& c) { return world::Position::create(c, {0.5f, 0.0f, 0.5f}).value(); }

// An own player on team 0 holding an empty rifle in a match whose second
// lifecycle stage runs, next to a control point the blue team captures.
struct Match {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    net::ClientSession session = [this] {
        net::SessionEnvironment env;
        env.clock = &clock;
        return std::move(*net::ClientSession::offline(env));
    }();
    std::vector<std::string> phases = {"WARMUP", "BATTLE"};
    defs::Ui ui;
    HudFeed feed;
    ui::testing::GeometryFixture f;

    Match() {
        auto& r = session.record();
        r.session = 5;
        net::SessionContent content;
        content.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {200, 40, 40}});
        content.definitions.emplace_back(defs::TeamDef{"team.blue", "Blue", {40, 40, 200}});
        defs::WeaponDef rifle;
        rifle.id = "weapon.rifle";
        rifle.label = "RIFLE";
        rifle.mechanism = defs::WeaponMechanism::Hitscan;
        rifle.magazine = 30;
        rifle.reserve = 90;
        content.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(rifle)));
        defs::ControlPointDef mill;
        mill.id = "point.mill";
        mill.label = "MILL";
        mill.radius = 4;
        mill.height = 3;
        content.definitions.emplace_back(mill);
        r.content = std::move(content);
        r.combat = sim::CombatState::initial(1);
        r.combat.life = 1;
        r.combat.health = 30;
        r.combat.max_health = 100;
        r.combat.magazine = {0};
        r.combat.reserve = {90};
        r.combat.fraction = 0.25f;

        protocol::ObjectiveState o;
        o.session = 5;
        o.record.running = true;
        o.record.detail = protocol::ObjectiveDetail{1, 61};
        o.record.teams.resize(2);
        o.record.teams[0].score = 3;
        o.record.teams[1].score = 7;
        o.record.markers.resize(1);
        o.record.markers[0].position = at({10, 20, 10});
        o.record.markers[0].capturer = 1;
        o.record.markers[0].progress = 32768;
        o.anchor_present = {false, false};
        o.flag_present = {false, false};
        r.objective_state = o;

        protocol::social::Roster roster;
        roster.title = "HARBOUR";
        roster.entries.push_back({5, "Me", 0, 2, 1, std::uint16_t{20}, true});
        roster.entries.push_back({9, "Ann", 1, 4, 0, std::nullopt, true});
        r.social.roster = roster;
        r.panel_lines = {{"RED 3 : BLUE 7", true, {255, 255, 0}}};

        ui.elements.push_back({defs::hud::Loadout{"HP", "AMMO", "BLOCKS", "SHELLS"}});
        ui.elements.push_back({defs::hud::Air{"AIR"}});
        ui.control_points = defs::ControlPointUi{};
        ui.control_points->capturing = "CAPTURING";
        defs::ScoreboardUi board;
        board.kills = "K";
        board.deaths = "D";
        ui.scoreboard = board;
        ui.score_label = "SCORE";
    }

    HudContent content() {
        HudContent c = feed.content_of(session, nullptr);
        c.phase_labels = phases;
        c.ui = &ui;
        return c;
    }

    ui::HudInputs inputs(const HudContent& c) {
        ui::HudInputs in;
        in.width = 640;
        in.height = 360;
        in.playing = true;
        in.view = ui::HudViewKind::OwnBody;
        in.viewed.present = true;
        in.viewed.alive = true;
        in.viewed.body = at({10, 20, 11});
        feed.fill(session, c, in);
        return in;
    }

    std::vector<TraceItem> hud() {
        const HudContent c = content();
        ui::HudInputs in = inputs(c);
        f.g.begin_frame();
        ui::draw_hud(f.g, in);
        return trace(f.g);
    }
};

TEST(HudFeed, TheSessionsMatchStateReachesTheHud) {
    Match m;
    const auto items = m.hud();
    // Health 30 of 100 in red; an empty magazine with its reserve in amber.
    const TraceItem* health = find_text(items, "HP 30");
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->color, ui::hud_colors::kRed);
    const TraceItem* ammo = find_text(items, "AMMO 0 / 90");
    ASSERT_NE(ammo, nullptr);
    EXPECT_EQ(ammo->color, ui::hud_colors::kAmber);
    ASSERT_NE(find_text(items, "RIFLE"), nullptr);
    EXPECT_NE(find_text(items, "AIR 25%"), nullptr);
    // The running stage's deadline: 61 ticks round up to two seconds.
    EXPECT_NE(find_text(items, "BATTLE · 00:02"), nullptr);
    // Inside the mill while blue captures it, the bar in blue.
    EXPECT_NE(find_text(items, "MILL · CAPTURING"), nullptr);
    EXPECT_NE(find_text(items, "RED 3 : BLUE 7"), nullptr);
}

TEST(HudFeed, ADecidedRoundAndTheScoreboardFromTheRoster) {
    Match m;
    auto& o = m.session.record().objective_state->record;
    o.running = false;
    o.focus_team = 1;
    o.countdown = 90;
    o.detail.reset();
    m.ui.phase = defs::PhaseUi{"WINS THE ROUND", "WINS THE MATCH", "NEXT ROUND"};
    auto items = m.hud();
    EXPECT_NE(find_text(items, "Blue WINS THE ROUND"), nullptr);
    EXPECT_NE(find_text(items, "NEXT ROUND 1.5"), nullptr);
    EXPECT_EQ(find_text(items, "BATTLE · 00:02"), nullptr);

    const HudContent c = m.content();
    ui::ScoreboardInputs board;
    board.width = 640;
    board.height = 360;
    board.s = 1;
    m.feed.fill_scoreboard(m.session, c, 0.0, board);
    EXPECT_EQ(board.own_id, 5u);
    EXPECT_TRUE(board.own_alive);
    ASSERT_TRUE(board.objective.has_value());
    ASSERT_EQ(board.objective->size(), 2u);
    EXPECT_EQ((*board.objective)[1].score, 7);
    m.f.g.begin_frame();
    const ui::ScoreboardResult shown = ui::layout_scoreboard(m.f.g, board, 0);
    items = trace(m.f.g);
    EXPECT_EQ(shown.pages, 1u);
    EXPECT_NE(find_text(items, "2 CONNECTED"), nullptr);
    EXPECT_NE(find_text(items, "HARBOUR"), nullptr);
    EXPECT_NE(find_text(items, "Me"), nullptr);
    EXPECT_NE(find_text(items, "Ann"), nullptr);
    EXPECT_NE(find_text(items, "SCORE 7"), nullptr);
}

// Other players' states on the scoreboard are the session's sightings: one
// from the latest replicated state stands however old, one from the latest
// navigation update only for six local ticks; one that the latest update of
// its source did not confirm is unknown.
TEST(HudFeed, TheScoreboardShowsTheSessionsSightings) {
    Match m;
    auto& r = m.session.record();
    auto roster = *r.social.roster;
    roster.entries.push_back({11, "Bo", 0, 0, 0, std::nullopt, true});
    roster.entries.push_back({13, "Cy", 1, 0, 0, std::nullopt, true});
    roster.entries.push_back({15, "Di", 1, 0, 0, std::nullopt, true});
    r.social.roster = std::move(roster);
    r.navigation.reset(8);
    // Di was in an earlier state only; Ann is in the latest.
    std::vector<protocol::ReplicatedPlayer> players(1);
    players[0].id = 15;
    players[0].alive = 1;
    r.navigation.tracker.apply_player_sightings(90, 980, players);
    players[0].id = 9;
    r.navigation.tracker.apply_player_sightings(100, 990, players);
    // Cy was on the map in an earlier update; Bo is, dead, in the latest.
    std::vector<protocol::MapSubject> seen(1);
    seen[0] = {protocol::SubjectKind::Player, true, 13, 1, at({30, 20, 30}), 0.0f};
    r.navigation.tracker.apply_update(104, 996, seen);
    seen[0] = {protocol::SubjectKind::Player, false, 11, 0, at({20, 20, 20}), 0.0f};
    r.navigation.tracker.apply_update(106, 998, seen);

    const HudContent c = m.content();
    const auto statuses = [&](double tick_position) {
        ui::ScoreboardInputs board;
        board.width = 640;
        board.height = 720;
        board.s = 1;
        m.feed.fill_scoreboard(m.session, c, tick_position, board);
        m.f.g.begin_frame();
        const ui::ScoreboardResult shown = ui::layout_scoreboard(m.f.g, board, 0);
        std::map<std::uint64_t, std::string> out;
        for (const auto& [id, text] : shown.statuses) out[id] = std::string(text);
        return out;
    };
    using Statuses = std::map<std::uint64_t, std::string>;
    EXPECT_EQ(statuses(1004.0),
              (Statuses{{5, "ALIVE"}, {9, "ALIVE"}, {11, "DEAD"}, {13, "UNKNOWN"}, {15, "UNKNOWN"}}));
    EXPECT_EQ(statuses(1004.5),
              (Statuses{{5, "ALIVE"}, {9, "ALIVE"}, {11, "UNKNOWN"}, {13, "UNKNOWN"}, {15, "UNKNOWN"}}));
}

TEST(HudFeed, RosterTeamStatesAreScoreboardMemberships) {
    EXPECT_EQ(roster_membership(0), ui::kOnTeam);
    EXPECT_EQ(roster_membership(253), ui::kOnTeam);
    EXPECT_EQ(roster_membership(254), ui::kSpectator);
    EXPECT_EQ(roster_membership(255), ui::kNoTeamChosen);
}

TEST(HudFeed, ASteadyMatchRefillsTheSameStorage) {
    Match m;
    const HudContent c = m.content();
    ui::HudInputs in = m.inputs(c);
    const auto* players = in.players.data();
    const auto* lines = in.panel_lines.data();
    const auto* name = in.players[1].name.data();
    for (int i = 0; i < 3; ++i) in = m.inputs(c);
    EXPECT_EQ(in.players.data(), players);
    EXPECT_EQ(in.panel_lines.data(), lines);
    EXPECT_EQ(in.players[1].name.data(), name);
    EXPECT_EQ(in.players[1].name, "Ann");
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

// A match whose content declares navigation, with an installed 64-cell world,
// the own body spawned on team 0 and two contacts: an enemy seen now and a
// teammate who is not among the replicated players.
struct MapMatch {
    Match m;
    MapFeed feed;
    std::vector<defs::SignalDef> signal_defs = {{"signal.attack", "ATTACK", defs::SignalGlyph::Chevron},
                                                {"signal.defend", "DEFEND", defs::SignalGlyph::Shield}};

    MapMatch() {
        auto& r = m.session.record();
        defs::Navigation navigation;
        navigation.id = "navigation.default";
        navigation.hold_ticks = 60;
        navigation.fade_ticks = 120;
        r.content->definitions.emplace_back(navigation);
        r.world.emplace(std::move(*world::World::create({{0, 0, 0}, {64, 64, 64}})));
        r.state = net::SessionPhase::Playing;
        r.view = 2;
        r.tick = 1000;
        r.body.position = at({32, 20, 32});
        r.navigation.reset(16);
        std::vector<protocol::MapSubject> subjects(2);
        subjects[0] = {protocol::SubjectKind::Player, true, 9, 1, at({40, 20, 40}), 0.0f};
        subjects[1] = {protocol::SubjectKind::Player, true, 11, 0, at({20, 20, 20}), 0.0f};
        r.navigation.tracker.apply_update(50, 1000, subjects);
    }
    ui::MapDrawResult draw(bool full) {
        ui::MapScene scene;
        scene.width = 1280;
        scene.height = 720;
        scene.s = 2;
        scene.full = full;
        if (!feed.fill(m.session, m.content(), signal_defs, {}, 0.0f, 0.5, scene)) return {};
        m.f.g.begin_frame();
        return ui::draw_map(m.f.g, scene);
    }
};

TEST(MapFeed, TheSessionsContactsReachTheMinimapAndTheFullMap) {
    MapMatch t;
    const auto viewer = map_viewer(t.m.session, 0.5f, 0.0);
    ASSERT_TRUE(viewer.has_value());
    EXPECT_TRUE(viewer->own_body);
    EXPECT_EQ(viewer->id, 5u);
    EXPECT_EQ(viewer->team, 0);

    for (const bool full : {false, true}) {
        const ui::MapDrawResult drawn = t.draw(full);
        ASSERT_TRUE(drawn.drawn) << full;
        // The enemy shows; the teammate is left out until the replicated
        // players list it.
        EXPECT_EQ(drawn.counts.enemies, 1u);
        EXPECT_EQ(drawn.counts.teammates, 0u);
    }
    // Minimap level 1 of a 64-cell world shows half of it, in the corner.
    const ui::MapWindow mini = t.draw(false).window;
    EXPECT_EQ(mini.size, (std::array<double, 2>{32, 32}));
    EXPECT_EQ(mini.rect, (ui::Rect{1008, 16, 256, 256}));
}

// A roster entry is present when the replicated players list its id,
// whatever the order of either list; a teammate's contact shows only then
// (11, not 12).
TEST(MapFeed, RosterEntriesArePresentWhenTheReplicatedPlayersListThem) {
    MapMatch t;
    auto& r = t.m.session.record();
    protocol::social::Roster roster = *r.social.roster;
    roster.entries.push_back({13, "Cy", 0, 0, 0, std::nullopt, true});
    roster.entries.push_back({11, "Bo", 0, 0, 0, std::nullopt, true});
    roster.entries.push_back({12, "Di", 0, 0, 0, std::nullopt, true});
    r.social.roster = std::move(roster);
    std::vector<protocol::MapSubject> subjects(3);
    subjects[0] = {protocol::SubjectKind::Player, true, 9, 1, at({40, 20, 40}), 0.0f};
    subjects[1] = {protocol::SubjectKind::Player, true, 11, 0, at({20, 20, 20}), 0.0f};
    subjects[2] = {protocol::SubjectKind::Player, true, 12, 0, at({24, 20, 24}), 0.0f};
    r.navigation.tracker.apply_update(51, 1000, subjects);
    r.latest.players.resize(3);
    r.latest.players[0].id = 40;
    r.latest.players[1].id = 11;
    r.latest.players[2].id = 13;
    ui::MapScene scene;
    ASSERT_TRUE(t.feed.fill(t.m.session, t.m.content(), t.signal_defs, {}, 0.0f, 0.5, scene));
    std::vector<std::pair<std::uint64_t, bool>> present;
    for (const ui::MapPlayer& p : scene.players) present.emplace_back(p.id, p.present);
    EXPECT_EQ(present, (std::vector<std::pair<std::uint64_t, bool>>{{5, false}, {9, false}, {13, true}, {11, true}, {12, false}}));
    const ui::MapDrawResult drawn = t.draw(true);
    EXPECT_EQ(drawn.counts.enemies, 1u);
    EXPECT_EQ(drawn.counts.teammates, 1u);
}

TEST(MapFeed, TheOwnTeamsSignalsShowWhileNoTeamChangeAwaitsTheServer) {
    MapMatch t;
    auto& r = t.m.session.record();
    // Own team 0 with the second definition; the other side's; one naming
    // no definition.
    r.navigation.signals.apply_estimated(1000, 1000,
                                         {{7, 0, 1, at({36, 20, 36}), 990, 2000},
                                          {9, 1, 0, at({30, 20, 30}), 990, 2000},
                                          {7, 0, 2, at({28, 20, 28}), 990, 2000}});
    for (const bool full : {false, true}) {
        const ui::MapDrawResult drawn = t.draw(full);
        EXPECT_EQ(drawn.drawn_signals, (std::vector<std::size_t>{0})) << full;
    }
    // A team change awaiting the server, a dead body, or a spectated
    // player hide them.
    r.social.queue.push_back({protocol::social::RequestKind{protocol::social::Spectate{}}, 0});
    EXPECT_TRUE(t.draw(true).drawn_signals.empty());
    r.social.queue.clear();
    ASSERT_EQ(t.draw(true).drawn_signals.size(), 1u);
    r.combat.life = 0;
    EXPECT_TRUE(t.draw(true).drawn_signals.empty());
    // Spectating a teammate of the same side (the own body's life still
    // counted), the map shows where the spectated player stands, but none
    // of the side's signals.
    r.combat.life = 3;
    protocol::ObservedPlayer mate;
    mate.id = 11;
    mate.team = 0;
    mate.alive = true;
    mate.body.position = at({20, 20, 20});
    r.view = net::view_observing;
    r.observer.push(100, r.tick, {254, 0}, mate);
    const auto spectating = map_viewer(t.m.session, 0.5f, 0.0);
    ASSERT_TRUE(spectating.has_value());
    EXPECT_FALSE(spectating->own_body);
    EXPECT_EQ(spectating->team, 0);
    for (const bool full : {false, true}) {
        const ui::MapDrawResult drawn = t.draw(full);
        EXPECT_TRUE(drawn.drawn) << full;
        EXPECT_TRUE(drawn.drawn_signals.empty()) << full;
    }
}

TEST(MapFeed, NoNavigationDefinitionOrNoWorldDrawsNothing) {
    MapMatch t;
    ui::MapScene scene;
    t.m.session.record().world.reset();
    EXPECT_FALSE(t.feed.fill(t.m.session, t.m.content(), {}, {}, 0.0f, 0.0, scene));
    Match plain;
    EXPECT_FALSE(t.feed.fill(plain.session, plain.content(), {}, {}, 0.0f, 0.0, scene));
    EXPECT_EQ(session_navigation(plain.session), nullptr);
}

}  // namespace
}  // namespace tovek::client
