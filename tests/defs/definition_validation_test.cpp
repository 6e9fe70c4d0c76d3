/*
 * Exercises validate_definition by starting from fixtures that pass, making a small change and
 * comparing the whole message that comes back, with an empty string standing for acceptance. The
 * first test shows that the unchanged fixtures pass, which is what lets the tables blame a refusal
 * on the change. The weapon and per-kind loops take a fresh copy, apply the row's lambda, validate
 * and compare, while the common-layer rows hold finished definitions. Rows share no state, so
 * their order has no effect on the results. The last test checks that validating an environment
 * leaves it as it was.
 */
#include "defs/definition_validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "definition_fixtures.hpp"
#include "support/status_text.hpp"

namespace tovek::defs::definition_validation_test {
namespace {

using tovek::test::message_of;

using namespace fixtures;
using A = WeaponAction;
using M = WeaponMechanism;

// The tables below rest on this result: if a fixture were itself refused, a row could report the
// fixture's problem instead of its own change. After editing a fixture, get this test to pass
// before reading failures in the tables. The kind name is printed because the message alone
// doesn't tell which entry was refused.
TEST(DefinitionValidation, EveryFixturePasses) {
    for (const Definition& d : composition()) {
        EXPECT_EQ(message_of(validate_definition(d)), "") << kind_name(d);
    }
}

// One row: a valid weapon, one change, and the message expected ("" when
// the change must still pass).
struct WeaponCase {
    // Printed when the row fails. Many rows expect the same message, so this text is what tells
    // them apart.
    const char* what;
    // A function rather than a stored weapon, so the loop builds a new one for the row and a
    // change can't leak into a later row. Fixture functions such as rifle fit here by name.
    std::function<WeaponDef()> make;
    // Edits the weapon in place. A lambda that reaches through an optional part, such as
    // w.treatment->health, needs a fixture that has that part, so medkit suits it and rifle
    // doesn't.
    std::function<void(WeaponDef&)> change;
    // Compared in full, not by substring, so rewording a validator message means changing it here
    // too.
    std::string message;
};

// The number in the name matches the W groups in the table. This message answers for plain numeric
// ranges: damage up to 1000, draw and reload up to 3600, pellets from 1 to 16. The interval limit
// of 3600 doesn't bind utilities, which is why the medkit row with 5000 passes while the rifle row
// with 3601 is refused.
constexpr const char* kW1 = "weapon definition exceeds mechanism bounds";
// Covers the rule from both sides. A utility must carry exactly one payload, so a medkit without
// treatment and a supply crate that also has recon are both refused. A weapon of another mechanism
// must carry neither a utility payload nor a utility action, so a rifle with a treatment or with
// UseAlly gets the same message.
constexpr const char* kW2 =
    "utility requires one non-damaging treatment, repair, supply, recon, passive shield or jetpack definition";
// Shared by two faults: a reserve on a mechanism that can't have one, as with the spade or the
// mine, and a reserve above the limit on a weapon that can. A rifle passes with 4095 and is
// refused with 4096.
constexpr const char* kW11 = "reserve ammunition requires a bounded magazine weapon";
// Spans more than the weapon's view: the rows also reach it through the held scale, the prime
// animation, and a sight on a weapon that has no aim.
constexpr const char* kW25 = "weapon use pose exceeds presentation bounds";

// Where a limit matters, rows come in pairs, the last accepted value and the first refused one:
// 1000 and 1001 for damage, 254 and 255 for a magazine with a magazine reload. When a limit moves,
// move both rows, or the table no longer pins the edge. Limits can also depend on other parts: the
// marksman passes with a reload of 3600, yet the rifle is refused at 3571, because its magazine
// reload has a tighter bound.
TEST(DefinitionValidation, WeaponRules) {
    // A row gets one message back, so it also fixes which rule answers when a change touches
    // several. With reload set to 0, the rifle gets the W1 message but the launcher gets the
    // launcher one. Some rows clear a second part to keep another rule out of the way: the spade
    // given PlaceLine also drops its excavation radius, and the rifle without reload also drops
    // its magazine reload. Keep those extra resets when copying a row.
    const WeaponCase cases[] = {
        // W1
        {"damage 1001", rifle, [](WeaponDef& w) { w.damage = 1001; }, kW1},
        {"damage 1000", rifle, [](WeaponDef& w) { w.damage = 1000; }, ""},
        {"draw 3601", rifle, [](WeaponDef& w) { w.draw_ticks = 3601; }, kW1},
        {"draw 3600", rifle, [](WeaponDef& w) { w.draw_ticks = 3600; }, ""},
        {"reload 3600", marksman, [](WeaponDef& w) { w.reload = 3600; }, ""},
        {"reload 3601", marksman, [](WeaponDef& w) { w.reload = 3601; }, kW1},
        {"pellets 0", rifle, [](WeaponDef& w) { w.pellets = 0; }, kW1},
        {"pellets 16", rifle, [](WeaponDef& w) { w.pellets = 16; }, ""},
        {"pellets 17", rifle, [](WeaponDef& w) { w.pellets = 17; }, kW1},
        {"interval 0", rifle, [](WeaponDef& w) { w.interval = 0; }, kW1},
        {"interval 3601", rifle, [](WeaponDef& w) { w.interval = 3601; }, kW1},
        {"utility interval 5000", medkit, [](WeaponDef& w) { w.interval = 5000; }, ""},
        {"range 513", rifle, [](WeaponDef& w) { w.range = 513; }, kW1},
        {"range 0", rifle, [](WeaponDef& w) { w.range = 0; }, kW1},
        {"magazine without reload", rifle, [](WeaponDef& w) { w.reload = 0; w.magazine_reload.reset(); }, kW1},
        {"projectile magazine without reload", launcher, [](WeaponDef& w) { w.reload = 0; }, 
         "launcher requires a bounded magazine projectile with ordinary fire"},
        // W2
        {"utility without payload", medkit, [](WeaponDef& w) { w.treatment.reset(); }, kW2},
        {"supply and recon", supply_crate,
         [](WeaponDef& w) { w.recon = recon_station().recon; }, kW2},
        {"hitscan with treatment", rifle, [](WeaponDef& w) { w.treatment = TreatmentDef{10, false}; }, kW2},
        {"treatment health 0", medkit, [](WeaponDef& w) { w.treatment->health = 0; }, kW2},
        {"treatment health 1", medkit, [](WeaponDef& w) { w.treatment->health = 1; }, ""},
        {"repair block cost 0", repair_tool, [](WeaponDef& w) { w.repair->block_cost = 0; }, kW2},
        {"utility damage", medkit, [](WeaponDef& w) { w.damage = 1; }, kW2},
        {"treatment reserve", medkit, [](WeaponDef& w) { w.reserve = 0; }, kW2},
        {"utility selectable", medkit, [](WeaponDef& w) { w.loadout_selectable = true; }, kW2},
        {"utility primary slot", medkit, [](WeaponDef& w) { w.loadout = LoadoutSlot::Primary; }, kW2},
        {"treatment fires", medkit, [](WeaponDef& w) { w.primary = A::Fire; }, kW2},
        {"supply secondary", supply_crate, [](WeaponDef& w) { w.secondary = A::Fire; }, kW2},
        {"repair with magazine", repair_tool, [](WeaponDef& w) { w.magazine = 1; }, kW2},
        {"recon reserve 1", recon_station, [](WeaponDef& w) { w.reserve = 1; }, kW2},
        {"jetpack with sight", jetpack, [](WeaponDef& w) { w.view.sight = rifle().view.sight; }, kW2},
        {"shield world part", shield, [](WeaponDef& w) { w.view.parts.emplace_back().model = "m.x"; w.view.parts.back().world = true; }, kW2},
        {"jetpack action", jetpack, [](WeaponDef& w) { w.jetpack->action = "mod.acme.jets.fly"; }, kW2},
        {"hitscan use_ally", rifle, [](WeaponDef& w) { w.primary = A::UseAlly; }, kW2},
        {"hitscan secondary repair", rifle, [](WeaponDef& w) { w.secondary = A::Repair; }, kW2},
        {"hitscan primary repair", rifle, [](WeaponDef& w) { w.primary = A::Repair; }, kW2},
        // W3
        {"smoke damage", smoke_grenade, [](WeaponDef& w) { w.damage = 1; },
         "smoke requires a bounded non-damaging projectile definition"},
        {"smoke growth and fade", smoke_grenade, [](WeaponDef& w) { w.smoke->growth_seconds = 26; },
         "smoke requires a bounded non-damaging projectile definition"},
        // W4
        {"ballistic without flight", marksman, [](WeaponDef& w) { w.flight.reset(); },
         "ballistic weapons require bounded flight and muzzle geometry"},
        {"hitscan with flight", rifle, [](WeaponDef& w) { w.flight = flight(); },
         "ballistic weapons require bounded flight and muzzle geometry"},
        {"ballistic without firearm", marksman, [](WeaponDef& w) { w.firearm.reset(); },
         "ballistic weapons require bounded flight and muzzle geometry"},
        // W5
        {"firearm sway", rifle, [](WeaponDef& w) { w.firearm->sway.exertion_scale = 9; },
         "firearm geometry or sway exceeds bounds"},
        // W6
        {"magazine reload 255", rifle, [](WeaponDef& w) { w.magazine = 255; },
         "magazine reload requires bounded non-incremental firearm"},
        {"magazine reload 254", rifle, [](WeaponDef& w) { w.magazine = 254; }, ""},
        {"magazine reload too long", rifle, [](WeaponDef& w) { w.reload = 3571; },
         "magazine reload requires bounded non-incremental firearm"},
        // W7
        {"excavation 3", spade, [](WeaponDef& w) { w.secondary_excavation_radius = 3; },
         "secondary excavation requires bounded melee charge semantics"},
        {"excavation without charge", spade, [](WeaponDef& w) { w.secondary_charge.reset(); },
         "secondary excavation requires bounded melee charge semantics"},
        // W8
        {"place_line on melee", spade, [](WeaponDef& w) { w.secondary = A::PlaceLine; w.secondary_excavation_radius.reset(); },
         "block-line placement requires the building mechanism"},
        // W9
        {"stencil action without stencil", block_tool, [](WeaponDef& w) { w.stencil.reset(); },
         "block stencil requires paired building use and bounded connected cells"},
        {"stencil without action", block_tool, [](WeaponDef& w) { w.secondary = A::Remove; },
         "block stencil requires paired building use and bounded connected cells"},
        // W10
        {"hit damage head 3.5", rifle, [](WeaponDef& w) { w.hit_damage->head = 3.5f; },
         "hit region damage requires bounded ray weapon parameters"},
        // W11
        {"melee reserve", spade, [](WeaponDef& w) { w.reserve = 10; }, kW11},
        {"hitscan reserve 4095", rifle, [](WeaponDef& w) { w.reserve = 4095; }, ""},
        {"hitscan reserve 4096", rifle, [](WeaponDef& w) { w.reserve = 4096; }, kW11},
        {"mine reserve 1", mine, [](WeaponDef& w) { w.reserve = 1; }, kW11},
        // W12
        {"handling without ballistics", rifle, [](WeaponDef& w) { w.ballistics.reset(); },
         "weapon handling requires bounded hitscan parameters"},
        {"handling recovery 19", rifle, [](WeaponDef& w) { w.handling->recoil.recovery_ms = 19; },
         "weapon handling requires bounded hitscan parameters"},
        // W13
        {"interruptible melee", spade, [](WeaponDef& w) { w.interrupt_reload = true; },
         "interruptible reload requires a magazine weapon"},
        // W14
        {"projectile without motion", grenade, [](WeaponDef& w) { w.projectile.reset(); },
         "projectile definition requires bounded motion parameters"},
        {"motion air shelter 0.0009", grenade, [](WeaponDef& w) { w.projectile->air_shelter = 0.0009f; },
         "projectile definition requires bounded motion parameters"},
        // W15
        {"blast cover depth 0", grenade, [](WeaponDef& w) { w.blast_cover->depth = 0; },
         "blast cover requires a positive finite ordinary projectile depth"},
        // W16
        {"throwing fuse 0", grenade, [](WeaponDef& w) { w.throwing->fuse_ticks = 0; },
         "held throwing requires bounded projectile launch parameters"},
        // W17
        {"adhesion with reload", grenade, [](WeaponDef& w) { w.primary = A::Fire; },
         "terrain adhesion requires finite timed hand-grenade stock"},
        {"adhesion with one grenade", grenade, [](WeaponDef& w) { w.magazine = 1; }, ""},
        // W18
        {"launcher thrown", launcher, [](WeaponDef& w) { w.throwing = smoke_grenade().throwing; },
         "launcher requires a bounded magazine projectile with ordinary fire"},
        // W19
        {"detonate timed", charge_weapon,
         [](WeaponDef& w) { w.surface_charge->activation = TimedActivation{60}; },
         "detonate requires a remote surface charge"},
        // W20
        {"charge arming at lifetime", charge_weapon,
         [](WeaponDef& w) { std::get<RemoteActivation>(w.surface_charge->activation).arming_ticks = 600; },
         "surface charge requires finite non-reloading projectile stock and ordinary fire"},
        // W21
        {"mine thrown motion", mine, [](WeaponDef& w) { w.projectile = thrown_motion(); },
         "mine requires finite non-reloading projectile stock and ordinary fire"},
        {"mine pressure above twice radius", mine, [](WeaponDef& w) { w.mine->pressure_height = 0.21f; },
         "mine requires finite non-reloading projectile stock and ordinary fire"},
        // W22
        {"emplacement damage", emplacement, [](WeaponDef& w) { w.damage = 1; },
         "emplacement requires finite non-damaging projectile stock and ordinary fire"},
        {"emplacement shot rewinds", emplacement, [](WeaponDef& w) { w.emplacement->shot.ballistics->rewind_ticks = 1; },
         "emplacement requires finite non-damaging projectile stock and ordinary fire"},
        // W23
        {"ballistic rewind", marksman, [](WeaponDef& w) { w.ballistics->rewind_ticks = 1; },
         "hitscan modifiers exceed mechanism bounds"},
        {"falloff beyond range", rifle, [](WeaponDef& w) { w.ballistics->falloff_start = 129; },
         "hitscan modifiers exceed mechanism bounds"},
        // W24
        {"aim fov scale", rifle, [](WeaponDef& w) { w.aim->fov_scale = 0.2f; },
         "weapon aim pose exceeds presentation bounds"},
        // W25
        {"sight without aim", rifle, [](WeaponDef& w) { w.aim.reset(); }, kW25},
        {"dot reticle spread", rifle, [](WeaponDef& w) { w.view.reticle->spread = true; }, kW25},
        {"cross reticle spread", rifle, [](WeaponDef& w) { w.view.sight->reticle->spread = true; }, ""},
        {"part model", rifle, [](WeaponDef& w) { w.view.parts[0].model = "Body"; }, kW25},
        {"part angles past 2pi", rifle, [](WeaponDef& w) { w.view.parts[0].angles[1] = 6.3f; }, kW25},
        {"part angles at 2pi", rifle, [](WeaponDef& w) { w.view.parts[0].angles[2] = -6.2831855f; }, ""},
        {"part angles just past 2pi", rifle, [](WeaponDef& w) { w.view.parts[0].angles[0] = 6.283186f; }, kW25},
        {"part offset NaN", rifle, [](WeaponDef& w) { w.view.parts[0].offset[1] = NAN; }, kW25},
        {"part offset and pivot at 2", rifle,
         [](WeaponDef& w) {
             // Puts 2 and -2 on the axes of both vectors, to show that the limit is inclusive on
             // either side of zero. The next row takes the float just above 2, about 2.0000002,
             // and is refused. The angle rows work the same way: -6.2831855f is the float nearest
             // to -2pi and passes, while 6.283186f is the next float beyond that size and is
             // refused.
             w.view.parts[0].offset = {2, -2, 2};
             // The signs are the reverse of the offset's, so between them the two vectors try both
             // limits on each axis.
             w.view.parts[0].pivot = {-2, 2, -2};
         },
         ""},
        {"part pivot past 2", rifle, [](WeaponDef& w) { w.view.parts[0].pivot[2] = std::nextafter(2.0f, 3.0f); }, kW25},
        {"sight part angles past 2pi", rifle, [](WeaponDef& w) { w.view.sight->parts[0].angles[1] = 6.283186f; }, kW25},
        {"sight part in world", rifle, [](WeaponDef& w) { w.view.sight->parts[0].world = true; }, kW25},
        {"held scale", rifle, [](WeaponDef& w) { w.held.scale = 0.1f; }, kW25},
        {"prime animation one frame", grenade, [](WeaponDef& w) { w.prime_animation->frames.resize(1); }, kW25},
    };
    // Failures use EXPECT, so one bad row doesn't hide the rows after it.
    for (const WeaponCase& c : cases) {
        // Built here, inside the loop, so that the row's change starts from an untouched fixture.
        WeaponDef w = c.make();
        c.change(w);
        // A weapon goes into a Definition inside a Box, as the environment does, so it is wrapped
        // before the call. The wrapping comes after the change, which therefore works on a plain
        // WeaponDef.
        EXPECT_EQ(message_of(validate_definition(Box<WeaponDef>(w))), c.message) << c.what;
    }
}

// Covers the checks on ID, kind name and label that apply whatever the definition's kind. The
// label limit is 64 bytes, tried with 64 and 65 letters. The bytes C2 85 are the UTF-8 form of
// U+0085, a control character above the ASCII range, so a test of single bytes below 0x20 wouldn't
// find it.
TEST(DefinitionValidation, CommonLayer) {
    // One message serves for a bad ID, a bad kind name and a bad label, so it can't show which was
    // found. For that reason a refused row breaks a single field and keeps the others valid: in
    // the row with "Red" twice the label is fine, since labels may have capitals, and the ID is at
    // fault.
    const std::string kMessage = "invalid definition ID or label";
    // Holds a finished definition instead of a fixture and a change, because these small types can
    // be written out whole.
    struct Case {
        Definition d;
        std::string message;
    };
    const Case cases[] = {
        {TeamDef{"red", std::string(64, 'a'), {}}, ""},
        {TeamDef{"red", std::string(65, 'a'), {}}, kMessage},
        {TeamDef{"red", "", {}}, kMessage},
        {TeamDef{"red", "a\tb", {}}, kMessage},
        {TeamDef{"red", "a\x7f", {}}, kMessage},
        {TeamDef{"red", "a\xC2\x85", {}}, kMessage},
        {TeamDef{"Red", "Red", {}}, kMessage},
        {NamedDef{"Game.Teams", "x", "X"}, kMessage},
        {NamedDef{"game.teams", "x", "X"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(validate_definition(c.d)), c.message) << kind_name(c.d);
}

// Tries the rules that belong to a single kind. NaN has rows of its own because comparisons with
// it are false: a check written as "refuse if below 0 or above 1" would let it through, so the
// validator has to refuse it in some other way.
TEST(DefinitionValidation, KindChecks) {
    // Built once and then left alone; rows work on copies taken from it.
    const auto list = composition();
    // Returns by value, and the rows depend on it. One environment row sets fog_start to -1 and
    // the next expects a pass, which would fail if both edited the same object. The first entry of
    // the kind is taken, so reordering the composition can change which control point or supply
    // the rows start from.
    const auto find = [&](std::string_view kind) {
        for (const Definition& d : list) {
            if (kind_name(d) == kind) return d;
        }
        // Reached when the composition lacks the kind. The loop's check of the kind name is there
        // to stop a row before its lambda asks for the wrong type.
        return Definition{};
    };
    // The change takes the whole Definition, so that rows for different kinds fit in one table.
    // The type inside std::get must agree with the kind string beside it; on a mismatch std::get
    // throws instead of giving a readable failure.
    struct Case {
        const char* kind;
        std::function<void(Definition&)> change;
        std::string message;
    };
    // Several values sit right on an edge. An air_seconds of -0.0f passes because it compares
    // equal to 0, while -1e-30f is refused. The bank's deposit radius must be above 0 and finite:
    // 1e-45f, which rounds to the smallest positive float, passes, but 0 and INFINITY don't. A
    // relative site runs from 0 to 1 with 1 included, so 1 passes and 1.0001f is refused.
    const Case cases[] = {
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).links.push_back("alpha"); },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).radius = 0; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).site = RelativeSite{{1.5f, 0}}; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).site = CellSite{{INT64_MIN, 0}}; }, ""},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).links = {"bravo", "bravo"}; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).site = RelativeSite{{1, 0}}; }, ""},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).site = RelativeSite{{0, 1.0001f}}; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).site = RelativeSite{{NAN, 0}}; },
         "invalid control-point geometry or links"},
        {"control_point",
         [](Definition& d) {
             // Joins the lowest search radius with the greatest radius and height, and expects a
             // pass. This shows that 0 is allowed for the search radius, though not for the other
             // two, and that 65535 is inclusive. Nearby rows use 65535.01f, which is stored as
             // about 65535.012; floats of this size are about 0.004 apart, so a much smaller step
             // would round back to 65535 and pass.
             auto& p = std::get<ControlPointDef>(d);
             p.search_radius = 0;
             p.radius = 65535;
             p.height = 65535;
         },
         ""},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).search_radius = 65535.01f; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).height = 0; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).height = 65535.01f; },
         "invalid control-point geometry or links"},
        {"control_point",
         [](Definition& d) {
             // Shows that radius and height may lie below 1. With the rows that refuse 0, this
             // keeps the lower limit from being raised to a whole unit.
             auto& p = std::get<ControlPointDef>(d);
             p.radius = 0.5f;
             p.height = 0.5f;
         },
         ""},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).radius = 65535.01f; },
         "invalid control-point geometry or links"},
        {"control_point", [](Definition& d) { std::get<ControlPointDef>(d).links = {"Bravo"}; },
         "invalid control-point geometry or links"},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).collection_radius = 0; },
         "invalid authored map supply"},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).payload = BlocksPayload{0}; },
         "invalid authored map supply"},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).payload = HealthPayload{65535}; }, ""},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).replenish_ticks = 0; },
         "invalid authored map supply"},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).deposit_radius = -1; },
         "invalid resource bank definition"},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).deposit_radius = NAN; },
         "invalid resource bank definition"},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).capacity = 0; },
         "invalid resource bank definition"},
        // The least accepted value of each count, and of the bank's radius.
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).payload = BlocksPayload{1}; }, ""},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).payload = AmmoPayload{1}; }, ""},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).payload = AmmoPayload{0}; },
         "invalid authored map supply"},
        {"map_supply", [](Definition& d) { std::get<MapSupplyDef>(d).replenish_ticks = 1; }, ""},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).capacity = 1; }, ""},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).deposit_radius = 0; },
         "invalid resource bank definition"},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).deposit_radius = 1e-45f; }, ""},
        {"resource_bank", [](Definition& d) { std::get<ResourceBankDef>(d).deposit_radius = INFINITY; },
         "invalid resource bank definition"},
        {"damageable_target", [](Definition& d) { std::get<DamageableTargetDef>(d).max_health = 1; }, ""},
        {"damageable_target", [](Definition& d) { std::get<DamageableTargetDef>(d).model = "Core"; },
         "invalid authored damageable target"},
        {"damageable_target", [](Definition& d) { std::get<DamageableTargetDef>(d).max_health = 0; },
         "invalid authored damageable target"},
        {"damageable_target", [](Definition& d) { std::get<DamageableTargetDef>(d).team = "Red"; },
         "invalid authored damageable target"},
        {"movement", [](Definition& d) { std::get<MovementDef>(d).motion.air_seconds = -0.0f; }, ""},
        {"movement", [](Definition& d) { std::get<MovementDef>(d).motion.air_seconds = -1e-30f; },
         "movement definition exceeds mechanism bounds"},
        {"movement", [](Definition& d) { std::get<MovementDef>(d).motion.gravity = NAN; },
         "movement definition exceeds mechanism bounds"},
        {"humanoid", [](Definition& d) { std::get<HumanoidDef>(d).foot_height[1] = 0.6f; },
         "humanoid hitboxes exceed mechanism bounds"},
        {"humanoid", [](Definition& d) { std::get<HumanoidDef>(d).head.max[0] = 2.5f; },
         "humanoid hitboxes exceed mechanism bounds"},
        {"navigation", [](Definition& d) { std::get<Navigation>(d).marker_label = std::string(25, 'm'); },
         "navigation definition exceeds mechanism bounds"},
        {"navigation", [](Definition& d) { std::get<Navigation>(d).sight_angle = 9; },
         "navigation definition exceeds mechanism bounds"},
        {"loadout", [](Definition& d) { std::get<LoadoutDef>(d).health = 0; },
         "invalid loadout identity, health, speed or equipment"},
        {"environment", [](Definition& d) { std::get<Box<EnvironmentDef>>(d)->weather.profiles["storm"].values.fog_end = 0; },
         "relative fog factors must be finite and nonnegative"},
        {"environment", [](Definition& d) { std::get<Box<EnvironmentDef>>(d)->weather.profiles["storm"].values.fog_start = -1; },
         "relative fog factors must be finite and nonnegative"},
        // Relative factors stand for 0..512, so a large factor is fine.
        {"environment", [](Definition& d) { std::get<Box<EnvironmentDef>>(d)->weather.profiles["storm"].values.fog_end = 4000; }, ""},
        {"environment",
         [](Definition& d) {
             // A reference through the Box, so the edits reach the definition being validated.
             // Turning relative off changes which rule reads the same field: a fog_end of 0 gets
             // the fog factor message while relative, and the weather profile message here.
             auto& env = *std::get<Box<EnvironmentDef>>(d);
             env.relative = false;
             env.weather.profiles["storm"].values.fog_end = 0;
         },
         "invalid weather profile, transition, duration or missing effect declaration"},
        {"environment",
         [](Definition& d) {
             // With relative off, fog_end is a plain value whose limit is 512, so 513 is refused,
             // although 4000 passed above as a relative factor. Without this line the row would be
             // tried as a factor and wouldn't reach the limit.
             auto& env = *std::get<Box<EnvironmentDef>>(d);
             env.relative = false;
             env.weather.profiles["storm"].values.fog_end = 513;
         },
         "invalid weather profile, transition, duration or missing effect declaration"},
    };
    // Here a wrong kind uses ASSERT and ends the whole test, since the lambda can't run on it,
    // while a wrong message uses EXPECT and lets later rows run.
    for (const Case& c : cases) {
        Definition d = find(c.kind);
        ASSERT_EQ(kind_name(d), c.kind);
        c.change(d);
        // Rows have no description of their own, so the output joins kind and expected message.
        // For a row that should pass the second part is empty, and the kind is the only hint.
        EXPECT_EQ(message_of(validate_definition(d)), c.message) << c.kind << " / " << c.message;
    }
}

// Environments can hold relative factors, which stand for values worked out from them. This test
// makes sure that whatever the validator works out isn't written back into the definition it was
// given. The payload sits in a Box, so the comparison has to cover what is inside the box as well.
TEST(DefinitionValidation, EnvironmentLeavesDefinitionUnchanged) {
    const auto list = composition();
    // Relies on the environment being the last entry of the composition. Appending another
    // definition after it would make this test look at that one instead. The reference points into
    // list, which must outlive it.
    const Definition& env = list.back();
    const Definition copy = env;
    // Acceptance is required first, because a refusal could return early and leave the comparison
    // below with little to show.
    ASSERT_TRUE(validate_definition(env).ok());
    EXPECT_EQ(env, copy);
}

}  // namespace
}  // namespace tovek::defs::definition_validation_test
