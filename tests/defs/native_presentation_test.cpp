/*
 * Checks bind_native_presentation by handing it client compositions that lack one thing and
 * comparing the exact text of the status it returns. A small composition that binds cleanly is the
 * starting point, and the tests remove a piece from it or add definitions that need more roles.
 * The binding reports a single missing role per call, so a test declares the role just named,
 * binds again and so learns the order in which roles are asked for. Reaching "ok" at the end shows
 * that nothing else was required.
 */
#include <gtest/gtest.h>

#include <string>

#include "defs/composition.hpp"
#include "defs/native_presentation.hpp"
#include "definition_fixtures.hpp"

namespace tovek::defs::native_presentation_test {
namespace {

// Folds success and failure into one string, so a mismatch prints the real error text instead of a
// bare false.
std::string outcome(const core::Status<>& r) { return r.ok() ? std::string("ok") : r.error().message(); }

// Start of the missing-role messages; the kind and the role name follow it. It is a string_view,
// so callers wrap it in std::string before joining with +.
constexpr std::string_view kPrefix = "tovek.game.presentation/73 requires declared ";

// Strips the rifle fixture of its parts, sight and aim, so that the model named after the id is
// the one role this weapon needs: id "pick" needs just weapon.pick.model.
WeaponDef bare_weapon(std::string id) {
    WeaponDef w = fixtures::rifle();
    w.id = std::move(id);
    w.view.parts.clear();
    w.view.sight.reset();
    w.aim.reset();
    return w;
}

// Teams red and blue, weapons rifle and pick (no parts), movement and
// humanoid, and one enabled module with an empty presentation.
ClientComposition small() {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    // The order matters because tests address these by index: teams at 0 and 1, weapons at 2 and
    // 3, movement at 4, humanoid at 5. Append new definitions at the end.
    c.definitions = {TeamDef{"red", "Red", {}}, TeamDef{"blue", "Blue", {}}, Box<WeaponDef>(bare_weapon("rifle")),
                     Box<WeaponDef>(bare_weapon("pick")), fixtures::first_of<MovementDef>(),
                     fixtures::first_of<HumanoidDef>()};
    PublicMod m;
    m.enabled = true;
    m.metadata.id = "a.b/1";
    c.mods = {m};
    for (auto name : {"player.head.model", "player.torso.model", "player.leg.model", "player.arms.model",
                      "effect.muzzle.model", "weapon.rifle.model", "weapon.pick.model"}) {
        c.roles[name] = AssetKind::Model;
    }
    return c;
}

// Returns a reference into the first module of c, so edits through it change the composition that
// is bound next. The module list must not be empty.
Presentation& presentation(ClientComposition& c) { return c.mods[0].metadata.presentation; }

TEST(NativePresentation, RequiredDefinitions) {
    ClientComposition c = small();
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
    c.presentation = "tovek.game.presentation/72";
    EXPECT_EQ(outcome(bind_native_presentation(c)), "unsupported native presentation");
    // Each index is the first element to erase from the list built by small().
    const std::pair<std::size_t, std::string_view> removals[] = {
        {0, "native presentation requires team and weapon definitions"},
        {2, "native presentation requires team and weapon definitions"},
        {4, "native player simulation requires a movement definition"},
        {5, "native player simulation requires a humanoid hitbox definition"},
    };
    for (const auto& [at, message] : removals) {
        ClientComposition d = small();
        d.roles.clear();  // definitions are checked before any role
        d.definitions.erase(d.definitions.begin() + static_cast<std::ptrdiff_t>(at));
        // After the first erase blue has moved from index 1 to 0, so erasing the front again
        // leaves no team.
        if (at == 0) d.definitions.erase(d.definitions.begin());  // both teams
        // In the same way pick has moved from index 3 to 2.
        if (at == 2) d.definitions.erase(d.definitions.begin() + 2);  // both weapons
        EXPECT_EQ(outcome(bind_native_presentation(d)), message) << at;
    }
}

TEST(NativePresentation, RoleOfTheOtherKindNamesContractKindAndRole) {
    ClientComposition c = small();
    // A role declared with the wrong kind fails like a missing one, and the message names the kind
    // that is needed, Model, not the Audio that was declared.
    c.roles["player.head.model"] = AssetKind::Audio;
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role player.head.model");
    // Start afresh, or the head model would still be reported ahead of the weapon's.
    c = small();
    c.roles.erase("weapon.pick.model");
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role weapon.pick.model");
}

TEST(NativePresentation, JetpackSounds) {
    ClientComposition c = small();
    auto& rifle = *std::get<Box<WeaponDef>>(c.definitions[2]);
    rifle.jetpack = fixtures::jetpack().jetpack;
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Audio role weapon.rifle.start_sound");
    // Start and stop are declared together, so the next bind moves straight on to the thrust
    // sound.
    c.roles["weapon.rifle.start_sound"] = AssetKind::Audio;
    c.roles["weapon.rifle.stop_sound"] = AssetKind::Audio;
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Audio role weapon.rifle.thrust_sound");
    c.roles["weapon.rifle.thrust_sound"] = AssetKind::Audio;
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
}

TEST(NativePresentation, EventSoundsExpandWeaponsOuterTeamsInner) {
    ClientComposition c = small();
    // Green sits after the weapons and the humanoid in the list, yet it still expands as the third
    // team for each weapon.
    c.definitions.push_back(TeamDef{"green", "Green", {}});
    EventDef e;
    e.id = "hit";
    e.sound = "hit.{weapon}.{team}";
    // The repeated event asks for the same names again, so it adds no step to the loop below. It
    // is there to be changed on its own afterwards.
    presentation(c).events = {e, e};
    const std::vector<std::string> expected = {"hit.rifle.red", "hit.rifle.blue", "hit.rifle.green",
                                               "hit.pick.red",  "hit.pick.blue",  "hit.pick.green"};
    for (const auto& name : expected) {
        EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Audio role " + name);
        c.roles[name] = AssetKind::Audio;
    }
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
    // With no placeholder the name is used as written. The first event's six sounds are already
    // declared, so this failure can come only from the second event.
    presentation(c).events[1].sound = "plain.sound";
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Audio role plain.sound");
}

TEST(NativePresentation, MarkersOncePerTeamAndDisabledModulesRequireNothing) {
    ClientComposition c = small();
    presentation(c).ui.markers = MarkerUi{false, std::string("flag.{team}"), std::string("base"), {"", "", ""}, 0, {}, {}};
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role flag.red");
    c.roles["flag.red"] = AssetKind::Model;
    // Both marker models are asked for on behalf of red before blue is reached. The base name has
    // no {team}, so for blue it is already declared and only flag.blue is left.
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role base");
    c.roles["base"] = AssetKind::Model;
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role flag.blue");
    c.roles["flag.blue"] = AssetKind::Model;
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
    presentation(c).ui.control_points = ControlPointUi{"point", false, {}, "a", "b", "c"};
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role point");
    // The point role is still undeclared here, so "ok" shows that a disabled module's presentation
    // is skipped.
    c.mods[0].enabled = false;
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
}

TEST(NativePresentation, FullFixtureWeaponsNeedTheirModels) {
    ClientComposition c = small();
    c.definitions.push_back(Box<WeaponDef>(fixtures::emplacement()));
    const WeaponDef& w = *std::get<Box<WeaponDef>>(c.definitions.back());
    // The weapon's own model comes before the emplacement's models, so it is declared first to let
    // the bind get that far.
    c.roles["weapon." + w.id + ".model"] = AssetKind::Model;
    EXPECT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + "Model role " + w.emplacement->placed_model);
    c.roles[w.emplacement->placed_model] = AssetKind::Model;
    c.roles[w.emplacement->gun_model] = AssetKind::Model;
    EXPECT_EQ(outcome(bind_native_presentation(c)),
              std::string(kPrefix) + "Audio role weapon." + w.id + ".place_sound");
}

Burst burst(const char* model) {
    Burst b;
    b.model = model;
    return b;
}

// The binding asks for its roles step by step: the map objects by kind, then
// each weapon's roles in field order, then each active presentation's. A
// composition missing all of them reports one at a time in that order.
TEST(NativePresentation, RolesAreRequiredInStepOrder) {
    ClientComposition c = small();
    // One weapon carrying every sub-record that names a role (the binding
    // reads records, it does not validate them).
    WeaponDef kit = fixtures::rifle();
    // Roles built from the id now read weapon.kit.*, while models named inside the copied records
    // keep the fixtures' names, such as weapon.turret.base.
    kit.id = "kit";
    kit.jetpack = fixtures::jetpack().jetpack;
    kit.shield = fixtures::shield().shield;
    kit.launcher = fixtures::launcher().launcher;
    kit.surface_charge = fixtures::charge_weapon().surface_charge;
    kit.throwing = fixtures::grenade().throwing;
    kit.supply = fixtures::supply_crate().supply;
    kit.recon = fixtures::recon_station().recon;
    kit.mine = fixtures::mine().mine;
    kit.emplacement = fixtures::emplacement().emplacement;
    // The kit comes after rifle and pick, whose model roles small() has already declared, so those
    // two add no steps.
    c.definitions.push_back(Box<WeaponDef>(kit));
    // Targets before supplies and both after the weapons in the list: the
    // kinds still go supplies, targets, weapons.
    c.definitions.push_back(DamageableTargetDef{"core", "Core", {}, "red", "map.target.core", 100});
    c.definitions.push_back(MapSupplyDef{"crate", "Crate", {}, "map.supply.crate", 1, HealthPayload{5}, 60});
    Presentation& p = presentation(c);
    EventDef e;
    e.id = "boom";
    e.sound = "event.boom";
    // Particle models are asked for before the event's sound: fx.smoke, fx.spark, then event.boom.
    e.particles = {burst("fx.smoke"), burst("fx.spark")};
    p.events = {e};
    // The empty third list adds no role, so fx.collapse is followed directly by fx.place.
    p.terrain_effects = TerrainEffects{{burst("fx.remove")}, {burst("fx.collapse")}, {}, {burst("fx.place")}};
    // Although set last, the control point model is asked for before the event and terrain roles.
    // The strings a, b and c are not required as roles.
    p.ui.control_points = ControlPointUi{"point.model", false, {}, "a", "b", "c"};

    using K = AssetKind;
    const std::pair<std::string_view, AssetKind> expected[] = {
        {"map.supply.crate", K::Model},      {"map.target.core", K::Model},
        {"weapon.kit.model", K::Model},      {"weapon.kit.start_sound", K::Audio},
        {"weapon.kit.stop_sound", K::Audio}, {"weapon.kit.thrust_sound", K::Audio},
        {"weapon.kit.block.sound", K::Audio}, {"weapon.launcher.shell", K::Model},
        {"weapon.charge.placed", K::Model},  {"weapon.grenade.stuck", K::Model},
        {"weapon.crate.placed", K::Model},   {"weapon.radar.placed", K::Model},
        {"weapon.kit.place_sound", K::Audio}, {"weapon.kit.break_sound", K::Audio},
        {"weapon.mine.placed", K::Model},    {"weapon.turret.base", K::Model},
        {"weapon.turret.gun", K::Model},     {"weapon.kit.fire_sound", K::Audio},
        {"weapon.rifle.body", K::Model},     {"weapon.rifle.sight", K::Model},
        {"weapon.rifle.lens", K::Model},     {"point.model", K::Model},
        {"fx.smoke", K::Model},              {"fx.spark", K::Model},
        {"event.boom", K::Audio},            {"fx.remove", K::Model},
        {"fx.collapse", K::Model},           {"fx.place", K::Model},
    };
    for (const auto& [role, kind] : expected) {
        const std::string kind_name = kind == K::Model ? "Model" : "Audio";
        // ASSERT stops at the first mismatch, since a role left undeclared would be reported again
        // and make the later steps fail too. The first pass reports map.supply.crate, which is
        // then declared, so the second reports map.target.core.
        ASSERT_EQ(outcome(bind_native_presentation(c)), std::string(kPrefix) + kind_name + " role " + std::string(role));
        c.roles[std::string(role)] = kind;
    }
    // A required role left out of the table would show up here.
    EXPECT_EQ(outcome(bind_native_presentation(c)), "ok");
}

}  // namespace
}  // namespace tovek::defs::native_presentation_test
