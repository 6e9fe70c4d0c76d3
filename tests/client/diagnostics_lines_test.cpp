// The once-a-second records about the own player and the placement preview.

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

}  // namespace
}  // namespace tovek::client
