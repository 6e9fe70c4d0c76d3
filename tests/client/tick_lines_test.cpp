// The per-tick records of what the player observes and of the world's
// projectiles, supplies, mines and emplacements, and the once-a-second
// jetpack record; expected lines written out by hand.

#include <gtest/gtest.h>

#include "client/diagnostics/jetpack_stats.hpp"
#include "client/diagnostics/tick_diagnostics.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "platform/os/clock.hpp"

namespace tovek::client {
namespace {

// Each line is compared as a whole string, so a renamed, reordered or differently formatted member
// fails here. Whole floats keep one decimal, as in 0.0, and the target prints as None or as
// Some(42).
TEST(TickDiagnostics, ObserverLinePrintsEveryMemberInItsForm) {
    ObserverStats own;
    own.alive = true;
    own.eye = world::Position{{4, 11, 4}, {0.5f, 0.75f, 0.5f}};
    own.yaw = 0.5f;
    own.pitch = -0.25f;
    own.tool = 2;
    own.deployable_held = true;
    EXPECT_EQ(observer_stats_line(own),
              "observer_stats spectator=false unassigned=false target=None alive=true eye=Position { cell: [4, 11, "
              "4], offset: [0.5, 0.75, 0.5] } yaw=0.5 pitch=-0.25 tool=WeaponId(2) deployable_held=true "
              "primed=false");

    ObserverStats watching;
    watching.spectator = true;
    watching.target = 42;
    watching.eye = world::Position{{-1, 0, -7}, {}};
    watching.yaw = -3.1f;
    watching.primed = true;
    EXPECT_EQ(observer_stats_line(watching),
              "observer_stats spectator=true unassigned=false target=Some(42) alive=false eye=Position { cell: [-1, "
              "0, -7], offset: [0.0, 0.0, 0.0] } yaw=-3.1 pitch=0.0 tool=WeaponId(0) deployable_held=false "
              "primed=true");

    // Calling rfind with position 0 can match only at the start of the line, so this checks a
    // prefix. The members after alive keep their defaults and are not pinned down for a player in
    // the lobby.
    ObserverStats lobby;
    lobby.unassigned = true;
    const std::string line = observer_stats_line(lobby);
    EXPECT_EQ(line.rfind("observer_stats spectator=false unassigned=true target=None alive=false ", 0), 0u) << line;
}

// What decides is which optional part of the definition is present. Each case starts from a fresh
// definition and fills at most one part, so a wrong answer points to that part alone, and the
// case's text names it on failure.
TEST(TickDiagnostics, OnlyWeaponsThatPlaceAnObjectHoldADeployable) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because lambdas without captures convert to it; a
        // lambda with a capture would not compile in this table.
        void (*make)(defs::WeaponDef&);
        bool deployable;
    };
    const Case cases[] = {
        {"a rifle", [](defs::WeaponDef&) {}, false},
        {"a thrown grenade", [](defs::WeaponDef& w) { w.projectile.emplace(); }, false},
        {"a medical supply", [](defs::WeaponDef& w) { w.supply.emplace(); }, true},
        {"a recon station", [](defs::WeaponDef& w) { w.recon.emplace(); }, true},
        {"a mine", [](defs::WeaponDef& w) { w.mine.emplace(); }, true},
        {"an emplacement", [](defs::WeaponDef& w) { w.emplacement.emplace(); }, true},
    };
    for (const Case& c : cases) {
        defs::WeaponDef w;
        c.make(w);
        EXPECT_EQ(places_deployable(w), c.deployable) << c.what;
    }
}

// A projectile half way through its step from x 0.0 to x 0.5 of its cell;
// one stuck to the top of the cell below shows where it is, turned a
// quarter about y.
TEST(TickDiagnostics, ProjectilesPrintTheirPoseAtTheTicksFractionAndTheirFuse) {
    // Only the position of the previous record is set. The expected line shows id 7, weapon 3, the
    // velocity and the fuse, so those come from the current record and only the position is
    // blended: 0.0 + 0.5 * (0.5 - 0.0) = 0.25.
    net::GrenadeTrack flying;
    flying.previous.record.position = world::Position{{2, 5, 3}, {}};
    flying.current.record.id = 7;
    flying.current.record.weapon = 3;
    flying.current.record.position = world::Position{{2, 5, 3}, {0.5f, 0.0f, 0.0f}};
    flying.current.record.velocity = {1.5f, -2.0f, 0.0f};
    flying.current.record.fuse = sim::fuse::Timed{40};
    EXPECT_EQ(projectile_stats_line(120, flying, 0.5f),
              "projectile_stats tick=120 id=7 position=Position { cell: [2, 5, 3], offset: [0.25, 0.0, 0.0] } "
              "velocity=[1.5, -2.0, 0.0] orientation=[0.0, 0.0, 0.0, 1.0] grounded=false timer=Timed { remaining: "
              "40 } weapon=WeaponId(3) attachment=None");

    net::GrenadeTrack stuck;
    // The previous height is put well away from the current one on purpose. Without the anchor,
    // fraction 0.5 would print a height of 6.625, midway between 8.0 and 5.25; the expected line
    // keeps cell 5 and offset 0.25, so an anchored projectile skips the blend.
    stuck.previous.record.position = world::Position{{2, 8, 3}, {}};
    stuck.current.record.id = 8;
    stuck.current.record.weapon = 4;
    stuck.current.record.position = world::Position{{2, 5, 3}, {0.5f, 0.25f, 0.5f}};
    // The printed name differs from the type's: an Armed fuse prints as Remote, with its two
    // numbers as arming and remaining. Anything that reads these lines depends on the printed
    // name.
    stuck.current.record.fuse = sim::fuse::Armed{12, 600};
    stuck.current.record.anchor = sim::Anchor{{2, 4, 3}, {0, 1, 0}};
    stuck.current.orientation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    stuck.current.grounded = true;
    EXPECT_EQ(projectile_stats_line(121, stuck, 0.5f),
              "projectile_stats tick=121 id=8 position=Position { cell: [2, 5, 3], offset: [0.5, 0.25, 0.5] } "
              "velocity=[0.0, 0.0, 0.0] orientation=[0.0, 0.70710677, 0.0, 0.70710677] grounded=true timer=Remote "
              "{ arming: 12, remaining: 600 } weapon=WeaponId(4) attachment=Some(SurfaceAttachment { cell: [2, 4, "
              "3], normal: [0, 1, 0] })");
}

// A supply thrown one cell east is a quarter of the way at fraction 0.25; a
// mine resting on a wall stays at its place whatever the fraction.
TEST(TickDiagnostics, SuppliesAndMinesAreInterpolatedUnlessTheyRest) {
    // The two positions differ only in their cell, both offsets being zero. The blend therefore
    // has to work on the distance across cells: 0.25 of one cell gives cell 0 with offset 0.25,
    // while blending the offsets alone would give 0.0.
    net::EquipmentTrack supply;
    supply.previous.position = world::Position{{0, 0, 0}, {}};
    supply.current.id = 4;
    supply.current.owner = 77;
    supply.current.team = 1;
    supply.current.weapon = 5;
    supply.current.position = world::Position{{1, 0, 0}, {}};
    supply.current.velocity = {4.0f, 0.0f, 0.0f};
    supply.current.yaw = 1.25f;
    EXPECT_EQ(equipment_stats_line("supply_stats", 9, supply, 0.25f),
              "supply_stats tick=9 id=4 owner=77 team=1 weapon=WeaponId(5) position=Position { cell: [0, 0, 0], "
              "offset: [0.25, 0.0, 0.0] } velocity=[4.0, 0.0, 0.0] yaw=1.25 attachment=None");

    // The copy keeps the previous position one cell to the west, so a blend would again print
    // offset 0.25 in cell 0. The anchor set below is what makes the line show the current cell 1
    // unblended. Owner, team and weapon carry over from the supply.
    net::EquipmentTrack mine = supply;
    mine.current.id = 5;
    mine.current.velocity = {};
    mine.current.yaw = -0.5f;
    mine.current.anchor = sim::Anchor{{2, 0, 0}, {-1, 0, 0}};
    // The label at the head of the line is the caller's argument, so supplies and mines share one
    // formatter and one order of members.
    EXPECT_EQ(equipment_stats_line("mine_stats", 10, mine, 0.25f),
              "mine_stats tick=10 id=5 owner=77 team=1 weapon=WeaponId(5) position=Position { cell: [1, 0, 0], "
              "offset: [0.0, 0.0, 0.0] } velocity=[0.0, 0.0, 0.0] yaw=-0.5 attachment=Some(SurfaceAttachment { "
              "cell: [2, 0, 0], normal: [-1, 0, 0] })");
}

// The gun pitches from 0.0 to 0.5 between the poses that came at counts 10
// and 12: at render time 11 it is half way; its yaw stays -2.0. The
// record's own aim (0.75, 0.125) shows only before any pose came.
TEST(TickDiagnostics, EmplacementGunsFollowTheirPosesAtTheRenderTime) {
    net::EmplacementTrack gun;
    // Both positions are equal, so the fraction 0.5 moves nothing and the two expected lines can
    // differ only in the gun's aim.
    gun.previous.position = world::Position{{-3, 2, 9}, {0.5f, 0.5f, 0.5f}};
    gun.current.id = 11;
    gun.current.owner = 3;
    gun.current.team = 0;
    gun.current.weapon = 6;
    gun.current.position = world::Position{{-3, 2, 9}, {0.5f, 0.5f, 0.5f}};
    // The record has two yaws, and the line keeps them apart: this one prints as base_yaw, while
    // the aim prints as yaw and pitch. The values 3.0 and 0.75 differ so that a mix-up shows.
    gun.current.yaw = 3.0f;
    gun.current.aim_yaw = 0.75f;
    gun.current.aim_pitch = 0.125f;
    gun.current.anchor = sim::Anchor{{-3, 1, 9}, {0, 1, 0}};
    const std::string head =
        "emplacement_stats tick=50 id=11 owner=3 team=0 weapon=WeaponId(6) position=Position { cell: [-3, 2, 9], "
        "offset: [0.5, 0.5, 0.5] } velocity=[0.0, 0.0, 0.0] base_yaw=3.0 ";
    const std::string tail = " attachment=Some(SurfaceAttachment { cell: [-3, 1, 9], normal: [0, 1, 0] })";
    // This check has to come before the pushes below, since it covers the case of no poses, where
    // the line falls back to the aim in the record.
    EXPECT_EQ(emplacement_stats_line(50, gun, 0.5f, 11.0), head + "yaw=0.75 pitch=0.125" + tail);

    // The poses go in by rising count. Render time 11 lies (11 - 10) / (12 - 10) = 0.5 of the way
    // between them, so the pitch is 0.0 + 0.5 * 0.5 = 0.25. The head and tail stay the same
    // because poses change only yaw and pitch.
    gun.poses.push({true, 10, -2.0f, 0.0f});
    gun.poses.push({true, 12, -2.0f, 0.5f});
    EXPECT_EQ(emplacement_stats_line(50, gun, 0.5f, 11.0), head + "yaw=-2.0 pitch=0.25" + tail);
}

TEST(JetpackStats, OneJsonObjectWithSortedKeysAndNullForWhatIsAbsent) {
    JetpackStats none;
    EXPECT_EQ(jetpack_stats_line(none),
              R"(jetpack_stats {"confirmed":null,"observer":null,"owner":null,"predicted":null,"visible":[]})");

    // The expected line also fixes the JSON types: player ids are strings, weapons are integers,
    // and the fuel and the other jetpack amounts are floats, so 90 prints as 90.0.
    JetpackStats some;
    some.owner = ui::tool_state_json(tool_status(5, protocol::PlayerLink{2, true}));
    // The numbers land in the output as fuel 90, ignition 3, recovery 0, recharge_remainder 7 and
    // weapon 4. The initializer is positional, so reordering the members of the state would
    // silently change what this test feeds in.
    some.confirmed = ui::jetpack_state_json(jetpack_status(sim::JetpackState{90, 3, 0, 7, 4, true}));
    some.predicted = ui::jetpack_state_json(jetpack_status(sim::JetpackState{88, 0, 0, 7, 4, true}));
    // The visible list holds plain values, so each optional is dereferenced. That is valid only
    // because both players have a link; without one the conversion gives no value, as the observer
    // below shows by printing null.
    some.visible = {*ui::tool_state_json(tool_status(9, protocol::PlayerLink{0, false})),
                    *ui::tool_state_json(tool_status(12, protocol::PlayerLink{1, true}))};
    some.observer = ui::tool_state_json(tool_status(9, std::nullopt));
    EXPECT_EQ(jetpack_stats_line(some),
              R"(jetpack_stats {"confirmed":{"active":true,"fuel":90.0,"ignition":3.0,"recharge_remainder":7.0,)"
              R"("recovery":0.0,"weapon":4},"observer":null,"owner":{"active":true,"id":"5","weapon":2},)"
              R"("predicted":{"active":true,"fuel":88.0,"ignition":0.0,"recharge_remainder":7.0,"recovery":0.0,)"
              R"("weapon":4},"visible":[{"active":false,"id":"9","weapon":0},{"active":true,"id":"12","weapon":1}]})");
}

// One received record of a player, as the session keeps it per player.
net::PlayerSampleRing slot_of(std::uint64_t player, std::optional<protocol::PlayerLink> link) {
    // Only the first sample is filled, and the ring's count of 1 agrees with it. The player's id
    // goes into both the slot and the record so that the two match.
    net::PlayerSampleRing slot;
    slot.used = true;
    slot.player = player;
    slot.count = 1;
    slot.samples[0].present = true;
    slot.samples[0].count = 100;
    slot.samples[0].record.id = player;
    slot.samples[0].record.position = world::Position{{0, 10, 0}, {}};
    slot.samples[0].record.link = link;
    return slot;
}

// The own player (5) is listed only as the owner; of the others, the one
// without a jetpack is left out of the visible list; nobody is observed.
TEST(JetpackStats, TheSessionsOwnAndVisiblePlayersAndItsTwoJetpacks) {
    // The environment keeps a pointer to this clock, so the clock is declared before the session
    // and is destroyed after it.
    os::ManualClock clock;
    net::SessionEnvironment env;
    env.clock = &clock;
    net::ClientSession session = std::move(*net::ClientSession::offline(env));
    // This is a reference into the session, so the writes below change the very state that
    // jetpack_stats_of reads.
    net::SessionRecord& r = session.record();
    r.state = net::SessionPhase::Playing;
    r.view = net::view_own;
    r.session = 5;
    r.confirmed_jetpack = sim::JetpackState{90, 3, 0, 7, 4, true};
    // The predicted jetpack is taken from the combat action and the confirmed one from its own
    // member. Fuel 86 against 90 shows which source each printed object came from.
    r.combat.action = sim::JetpackState{86, 0, 0, 7, 4, true};
    protocol::ReplicatedPlayer own;
    own.id = 5;
    own.link = protocol::PlayerLink{2, true};
    protocol::ReplicatedPlayer other;
    // No link is set on this player here, yet 9 is expected in the visible list with weapon 0.
    // That link exists only in the history slot below, so the list is built from the history.
    other.id = 9;
    r.latest.players = {other, own};
    r.player_history.slots = {slot_of(9, protocol::PlayerLink{0, false}), slot_of(5, protocol::PlayerLink{2, true}),
                              slot_of(12, std::nullopt), slot_of(14, protocol::PlayerLink{1, true})};

    const PeerView live{true, true, 5};
    EXPECT_EQ(jetpack_stats_line(jetpack_stats_of(session, live, 0.5f)),
              R"(jetpack_stats {"confirmed":{"active":true,"fuel":90.0,"ignition":3.0,"recharge_remainder":7.0,)"
              R"("recovery":0.0,"weapon":4},"observer":null,"owner":{"active":true,"id":"5","weapon":2},)"
              R"("predicted":{"active":true,"fuel":86.0,"ignition":0.0,"recharge_remainder":7.0,"recovery":0.0,)"
              R"("weapon":4},"visible":[{"active":false,"id":"9","weapon":0},{"active":true,"id":"14","weapon":1}]})");

    // Before the first view frame is presented nobody else is listed.
    const JetpackStats early = jetpack_stats_of(session, PeerView{false, true, 5}, 0.5f);
    // Only the first flag of the view differs from the call above and the session is unchanged, so
    // that flag alone empties the list. The owner does not depend on it.
    EXPECT_TRUE(early.visible.empty());
    EXPECT_TRUE(early.owner.has_value());
}

}  // namespace
}  // namespace tovek::client
