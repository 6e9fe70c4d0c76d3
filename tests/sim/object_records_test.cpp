/*
 * Pins down which simulation records count as valid, mostly at the edges of their ranges. Each
 * test first confirms that a baseline record passes, then applies one table row at a time to a
 * fresh copy and compares the verdict. Combat states, placed equipment and emplacements are judged
 * on their own, debris also against a world and its weather.
 */
#include "sim/object_records.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// The baseline must pass every rule, or rows would fail for the wrong reason. Magazine and reserve
// need equal lengths, and the reserve of 4095 is already the largest allowed.
CombatState alive() {
    CombatState c;
    c.team = 1;
    c.life = 3;
    c.health = 80;
    c.max_health = 100;
    c.fraction = 0.5f;
    c.weapon = 1;
    c.magazine = {10, 20};
    c.reserve = {100, 4095};
    return c;
}

TEST(ObjectRecords, CombatStateRules) {
    ASSERT_TRUE(combat_state_valid(alive()));
    struct Case {
        const char* what;
        void (*change)(CombatState&);
        bool ok;
    };
    // Some rules tie fields together: respawn_ticks needs health 0, task_remaining and task_total
    // need each other, and a next team needs its loadout. The limits of 3600 are inclusive. The
    // jetpack's fifth value is an index into the magazines: with two of them, 1 passes and 2 does
    // not.
    const Case cases[] = {
        {"dead, respawning in 3600", [](CombatState& c) { c.health = 0; c.respawn_ticks = 3600; }, true},
        {"alive, respawning", [](CombatState& c) { c.respawn_ticks = 1; }, false},
        {"respawn above 3600", [](CombatState& c) { c.health = 0; c.respawn_ticks = 3601; }, false},
        {"angle beyond pi", [](CombatState& c) { c.angle = 3.1416f; }, false},
        {"angle NaN", [](CombatState& c) { c.angle = std::nanf(""); }, false},
        {"health above max", [](CombatState& c) { c.health = 101; }, false},
        {"task without total", [](CombatState& c) { c.task_remaining = 1; }, false},
        {"total without task", [](CombatState& c) { c.task_total = 5; }, false},
        {"task running", [](CombatState& c) { c.task_remaining = 2; c.task_total = 5; }, true},
        {"dead with a task", [](CombatState& c) { c.health = 0; c.task_remaining = 2; c.task_total = 5; }, false},
        {"dead with cargo", [](CombatState& c) { c.health = 0; c.cargo = 1; }, false},
        {"fraction above 1", [](CombatState& c) { c.fraction = 1.0001f; }, false},
        {"team 254", [](CombatState& c) { c.team = 254; }, false},
        {"next team without loadout", [](CombatState& c) { c.next_team = 2; }, false},
        {"next team with loadout", [](CombatState& c) { c.next_team = 2; c.next_loadout = LoadoutChoice{0, 1}; }, true},
        {"loadout item 255", [](CombatState& c) { c.loadout = LoadoutChoice{0, 255}; }, false},
        {"weapon 255", [](CombatState& c) { c.weapon = 255; }, false},
        {"reserve 4096", [](CombatState& c) { c.reserve[0] = 4096; }, false},
        {"reserve shorter", [](CombatState& c) { c.reserve.pop_back(); }, false},
        {"reload 3600", [](CombatState& c) { c.reload_ticks = 3600; }, true},
        {"reload 3601", [](CombatState& c) { c.reload_ticks = 3601; }, false},
        {"jetpack", [](CombatState& c) { c.action = JetpackState{5, 0, 0, 0, 1, false}; }, true},
        {"jetpack weapon past magazine", [](CombatState& c) { c.action = JetpackState{5, 0, 0, 0, 2, false}; }, false},
        {"jetpack with life 0", [](CombatState& c) { c.life = 0; c.action = JetpackState{}; }, false},
        {"dead with a burning jetpack", [](CombatState& c) {
             c.health = 0;
             c.action = JetpackState{5, 3, 0, 0, 0, true};
         }, false},
    };
    for (const Case& c : cases) {
        CombatState s = alive();
        c.change(s);
        EXPECT_EQ(combat_state_valid(s), c.ok) << c.what;
    }
}

TEST(ObjectRecords, PlacedObjectsRestOnlyOnTopFaces) {
    PlacedEquipment supply;
    supply.position = at({0, 5, 0}, {0.5f, 0.1f, 0.5f});
    ASSERT_TRUE(placed_equipment_valid(supply));
    struct Case {
        const char* what;
        void (*change)(PlacedEquipment&);
        bool ok;
    };
    // An anchor names a cell and the outward direction of one of its faces. Cell y 4 with
    // direction {0, 1, 0} is the top face at y 5, just below the supply at 5.1.
    const Case cases[] = {
        {"anchored on top", [](PlacedEquipment& o) { o.anchor = Anchor{{0, 4, 0}, {0, 1, 0}}; }, true},
        {"anchored, velocity -0", [](PlacedEquipment& o) {
             o.anchor = Anchor{{0, 4, 0}, {0, 1, 0}};
             // Negative zero equals zero as a float, so this counts as rest; comparing raw bits
             // would refuse it.
             o.velocity = {-0.0f, 0.0f, -0.0f};
         }, true},
        {"anchored, velocity 1e-30", [](PlacedEquipment& o) {
             o.anchor = Anchor{{0, 4, 0}, {0, 1, 0}};
             // Rest has no tolerance: even a tiny velocity rules out an anchor.
             o.velocity = {1e-30f, 0.0f, 0.0f};
         }, false},
        {"anchored to a side face", [](PlacedEquipment& o) {
             // The position moves beside the face too, which leaves the sideways direction as the
             // one reason for refusal.
             o.position = at({1, 4, 0}, {0.1f, 0.5f, 0.5f});
             o.anchor = Anchor{{0, 4, 0}, {1, 0, 0}};
         }, false},
        {"speed at the bound", [](PlacedEquipment& o) { o.velocity = {0.0f, -425.01935f, 0.0f}; }, true},
        {"speed above", [](PlacedEquipment& o) { o.velocity = {425.0194f, 0.0f, 0.0f}; }, false},
        {"yaw beyond pi", [](PlacedEquipment& o) { o.yaw = -3.1416f; }, false},
    };
    for (const Case& c : cases) {
        PlacedEquipment o = supply;
        c.change(o);
        EXPECT_EQ(placed_equipment_valid(o), c.ok) << c.what;
    }
    // The face test alone accepts the side face.
    EXPECT_TRUE(rest_position_valid({{0, 4, 0}, {1, 0, 0}}, at({1, 4, 0}, {0.1f, 0.5f, 0.5f})));

    EmplacementState gun;
    gun.position = supply.position;
    // The float nearest to pi / 2 lies slightly above the real value, so a limit held in double
    // precision would refuse it.
    gun.aim_pitch = 1.5707964f;
    EXPECT_TRUE(emplacement_state_valid(gun));
    gun.aim_pitch = 1.5708f;
    EXPECT_FALSE(emplacement_state_valid(gun));
    // Pitch returns to a legal value so that the NaN yaw alone decides. NaN makes ordered
    // comparisons false, so a check for "too large" would let it through.
    gun.aim_pitch = 0.0f;
    gun.aim_yaw = std::nanf("");
    EXPECT_FALSE(emplacement_state_valid(gun));
}

TEST(ObjectRecords, DebrisNeedsAProfileWithDebrisAndRoomInsideTheWorld) {
    world::World w = flat_world();  // x and z in [-8, 8)
    // Material numbers start at 1: with one entry, 1 is wood and 2 is past the table.
    world::World::Materials materials(1);
    materials[0].id = "wood";
    ASSERT_TRUE(w.set_materials(materials));
    defs::Weather weather;
    // The kind of a piece picks a profile by its place in the map: 0 is a-calm, without debris,
    // and 1 is b-storm.
    weather.tornadoes["a-calm"] = defs::TornadoProfile{};
    defs::TornadoProfile storm;
    storm.debris = defs::Debris{};
    weather.tornadoes["b-storm"] = storm;

    DebrisPiece d;
    d.kind = 1;
    d.voxel = kSolid;
    d.material = 1;
    d.position = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(debris_admissible(d, w, weather));
    struct Case {
        const char* what;
        void (*change)(DebrisPiece&);
        // This verdict looks at the piece alone, the next also at world and weather. A piece that
        // fails here is never admissible.
        bool valid;
        bool admissible;
    };
    // Debris needs half a cell of room at the sides: x -7.6 is 0.4 from the face at -8 and fails,
    // while -7.5 passes. Being above the top is no obstacle. A piece is empty when voxel and
    // material are both 0, so a material alone is enough.
    const Case cases[] = {
        {"0.4 from the low x face", [](DebrisPiece& p) { p.position = at({-8, 10, 0}, {0.4f, 0.0f, 0.5f}); }, true, false},
        {"0.5 from the low x face", [](DebrisPiece& p) { p.position = at({-8, 10, 0}, {0.5f, 0.0f, 0.5f}); }, true, true},
        {"0.4 from the high z face", [](DebrisPiece& p) { p.position = at({0, 10, 7}, {0.5f, 0.0f, 0.6f}); }, true, false},
        {"far above the top", [](DebrisPiece& p) { p.position = at({0, 1000, 0}, {0.5f, 0.0f, 0.5f}); }, true, true},
        {"material past the table", [](DebrisPiece& p) { p.material = 2; }, true, false},
        {"profile without debris", [](DebrisPiece& p) { p.kind = 0; }, true, false},
        {"profile past the map", [](DebrisPiece& p) { p.kind = 2; }, true, false},
        {"empty voxel", [](DebrisPiece& p) { p.voxel = 0; p.material = 0; }, false, false},
        {"material only", [](DebrisPiece& p) { p.voxel = 0; }, true, true},
        {"protected voxel", [](DebrisPiece& p) { p.voxel = 0x03000000u; }, false, false},
        {"too fast", [](DebrisPiece& p) { p.velocity = {0.0f, 0.0f, 425.0194f}; }, false, false},
    };
    for (const Case& c : cases) {
        DebrisPiece p = d;
        c.change(p);
        EXPECT_EQ(debris_piece_valid(p), c.valid) << c.what;
        EXPECT_EQ(debris_admissible(p, w, weather), c.admissible) << c.what;
    }
}

}  // namespace
}  // namespace tovek::sim
