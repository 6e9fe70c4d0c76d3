// The once-a-second records about the own player, the viewed body, the
// interface, the roster, the aimed block and the placement preview.

#include "client/diagnostics_lines.hpp"

#include <gtest/gtest.h>

#include "platform/os/clock.hpp"

namespace tovek::client {
namespace {

TEST(DiagnosticsLines, BuildingStatsPrintThePreviewOrTheFixedEmptyForm) {
    EXPECT_EQ(building_stats_line(std::nullopt), "building_stats cells=[] valid=false dragging=false");
    net::PlacementPlan plan;
    plan.cells = {{1, 2, 3}, {-4, 5, 6}};
    plan.valid = true;
    plan.dragging = false;
    EXPECT_EQ(building_stats_line(plan), "building_stats cells=[[1, 2, 3], [-4, 5, 6]] valid=true dragging=false");
}

TEST(DiagnosticsLines, FrameStatsCarryTheOwnCombatRecordAfterTheSessionState) {
    os::ManualClock clock;
    net::SessionEnvironment env;
    env.clock = &clock;
    net::ClientSession session = std::move(*net::ClientSession::offline(env));
    auto& r = session.record();
    net::SessionContent content;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs::WeaponDef grenade;
    grenade.id = "grenade";
    grenade.loadout = defs::LoadoutSlot::Throwable;
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(grenade));
    r.content = std::move(content);
    r.combat = sim::CombatState::initial(2);
    r.combat.team = 1;
    r.combat.health = 80;
    r.combat.magazine = {12, 3};
    r.combat.reserve = {60, 0};
    r.combat.life = 2;
    r.combat.kills = 4;
    r.combat.deaths = 1;
    r.combat.blocks = 25;
    r.combat.cargo = 7;
    r.combat.loadout = sim::LoadoutChoice{0, 3};
    r.own_player.held_tool = 1;
    const std::string line = frame_stats_line(60, 1200, session, {0.5f, -0.25f});
    EXPECT_EQ(line.rfind("frame_stats fps=60 ticks=1200 server_tick=0 position=", 0), 0u) << line;
    const std::string tail = " yaw=0.500 pitch=-0.250 revision=0 status=Idle team=1 health=80 tool=WeaponId(1) "
                             "ammo=[12, 3] grenades=[3] life=2 peers=0 scores=[] kills=4 deaths=1 blocks=25 "
                             "reserve=[60, 0] loadout=Some(LoadoutChoice { index: 0, item: 3 }) next_loadout=None "
                             "cargo=7";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST(DiagnosticsLines, BodyAndAimRecordsPrintTheirValuesInTheFixedForms) {
    WeaponStats weapon;
    weapon.aim = 0.5f;
    weapon.support = 0.123456f;
    weapon.sway = {0.0025f, -0.5f};
    weapon.settled = 0.25f;
    weapon.reload_ticks = 42;
    WaterStats dry;
    dry.air = 1.0f;
    WaterStats diving;
    diving.swimming = true;
    diving.submerged = true;
    diving.air = 0.3333f;
    diving.level_q8 = 256;
    const std::uint64_t ready[] = {2, 0, 1};
    const struct {
        std::string line;
        std::string expected;
    } rows[] = {
        {weapon_stats_line(weapon), "weapon_stats aim=0.5000 support=0.1235 sway=[0.0025, -0.5] settled=0.250 reload_ticks=42"},
        {weapon_stats_line({}), "weapon_stats aim=0.0000 support=0.0000 sway=[0.0, 0.0] settled=0.000 reload_ticks=0"},
        {water_stats_line(dry), "water_stats swimming=false submerged=false air=1.000 level_q8=None"},
        {water_stats_line(diving), "water_stats swimming=true submerged=true air=0.333 level_q8=Some(256)"},
        {roster_stats_line(5, ready, 1), "roster_stats players=5 teams=[2, 0, 1] pending=1"},
        {roster_stats_line(0, {}, 0), "roster_stats players=0 teams=[] pending=0"},
        {voxel_stats_line(world::Cell3{-3, 40, 7}, 17u), "voxel_stats target=Some([-3, 40, 7]) wear=Some(17)"},
        {voxel_stats_line(std::nullopt, std::nullopt), "voxel_stats target=None wear=None"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.line, row.expected);
}

// Steady time over the sway's recovery time, held in [0, 1].
TEST(DiagnosticsLines, TheSwaySettlesOverItsRecoveryTime) {
    const struct {
        float steady, recovery, settled;
    } rows[] = {{0.0f, 2.0f, 0.0f}, {0.5f, 2.0f, 0.25f}, {2.0f, 2.0f, 1.0f}, {60.0f, 0.1f, 1.0f}};
    for (const auto& row : rows) EXPECT_EQ(sway_settled(row.steady, row.recovery), row.settled) << row.steady;
}

TEST(DiagnosticsLines, UiStatsListTheInterfaceStateAndPrintANoticeInert) {
    UiStats u;
    u.screen = "Controls";
    u.selected = 3;
    u.entries = 47;
    u.editor_bytes = 5;
    u.binding = 12;
    u.minimap = true;
    u.map_zoom = 2;
    u.rounds = 30;
    u.round_ticks = 600;
    u.map = 1.25f;
    u.aim = 0.75f;
    u.color = {255, 8, 0};
    u.notice = "Map saved\x1b[2J";
    u.team_pending = true;
    u.focused = true;
    u.history_selected = true;
    EXPECT_EQ(ui_stats_line(u),
              "ui_stats screen=Controls selected=3 entries=47 editor_bytes=5 binding=Some(12) scoreboard=false "
              "full_map=false minimap=true map_zoom=2 crouched=false rounds=30 round_ticks=600 match_over=false "
              "map=1.25 aim=0.750 color=[255, 8, 0] notice=Some(Map saved\\u{1b}[2J) map_open=false "
              "team_pending=true weapon_pending=false focused=true text_selected=false history_selected=true");
    UiStats idle;
    idle.screen = "Game";
    EXPECT_EQ(ui_stats_line(idle),
              "ui_stats screen=Game selected=0 entries=0 editor_bytes=0 binding=None scoreboard=false "
              "full_map=false minimap=false map_zoom=0 crouched=false rounds=0 round_ticks=0 match_over=false "
              "map=1.0 aim=0.000 color=[0, 0, 0] notice=None map_open=false team_pending=false "
              "weapon_pending=false focused=false text_selected=false history_selected=false");
}

}  // namespace
}  // namespace tovek::client
