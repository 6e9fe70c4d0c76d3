/*
 * Checks how definitions map to the content roles and asset roles they imply, using the shared
 * fixture composition as input. Most cases are rows of data run through one loop, so a new case is
 * usually one more row. Definitions go in first as plain role names, then as weapon classes, then
 * as expanded patterns, and last as a table of model roles with a running byte total. Several
 * expected values depend on the order and number of entries in composition().
 */
#include "defs/content_roles.hpp"

#include <gtest/gtest.h>

#include "definition_fixtures.hpp"
#include "support/status_text.hpp"

namespace tovek::defs::content_roles_test {
namespace {

using tovek::test::message_of;

using namespace fixtures;

TEST(ContentRoles, DefinitionRoles) {
    // composition() puts the two teams first and the weapons straight after, so index 0 is a team
    // and index 2 is the first weapon. A definition inserted before the weapons would break the
    // second check.
    std::vector<std::string> roles;
    for (const Definition& d : composition()) roles.emplace_back(definition_role(d));
    EXPECT_EQ(roles.front(), "game.teams");
    EXPECT_EQ(roles[2], "game.weapons");
    EXPECT_EQ(definition_role(NamedDef{"game.weapons", "x", "X"}), "game.weapons");
    EXPECT_EQ(definition_role(Definition(TerrainDef{})), "world.building");
    EXPECT_EQ(definition_role(Definition(HumanoidDef{})), "game.players");
    EXPECT_EQ(definition_role(Definition(ResourceBankDef{})), "game.resources");
}

TEST(ContentRoles, WeaponClasses) {
    // Rows: weapon, then the classes it has in enum order
    // (combat, impact, reloadable, non_building, hitscan, firearm, melee, projectile, jetpack).
    struct Case {
        WeaponDef weapon;
        // The position in this array is the numeric value of the WeaponClass, because the loop
        // casts k straight to the enum. Reordering the enum means reordering the columns of each
        // row.
        std::array<bool, 9> classes;
    };
    const Case cases[] = {
        {rifle(), {1, 1, 1, 1, 1, 1, 0, 0, 0}},       {marksman(), {1, 1, 1, 1, 0, 1, 0, 0, 0}},
        {spade(), {1, 1, 0, 1, 0, 0, 1, 0, 0}},       {block_tool(), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {grenade(), {1, 1, 0, 1, 0, 0, 0, 1, 0}},     {launcher(), {1, 1, 1, 1, 0, 0, 0, 1, 0}},
        {mine(), {0, 0, 0, 1, 0, 0, 0, 0, 0}},        {emplacement(), {0, 1, 0, 1, 0, 0, 0, 0, 0}},
        {jetpack(), {0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Reloadable needs one round and one tick of reload.
        {[] { WeaponDef w = rifle(); w.reload = 1; w.magazine = 1; return w; }(), {1, 1, 1, 1, 1, 1, 0, 0, 0}},
        {[] { WeaponDef w = rifle(); w.reload = 0; return w; }(), {1, 1, 0, 1, 1, 1, 0, 0, 0}},
        {[] { WeaponDef w = rifle(); w.magazine = 0; return w; }(), {1, 1, 0, 1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(weapon_has_class(static_cast<WeaponClass>(k), c.weapon), c.classes[k])
                << c.weapon.id << " class " << name(static_cast<WeaponClass>(k));
        }
    }
}

TEST(ContentRoles, PatternExpansion) {
    const auto list = composition();
    // The index is built from the same list that is passed beside it below. Each pattern is
    // expanded with and without the index, and both ways must give the same names in the same
    // order.
    const RoleIndex index(list);
    struct Case {
        RolePattern pattern;
        std::vector<std::string> names;
    };
    // A copy keeps the extra entry out of the table cases, which expect list unchanged.
    std::vector<Definition> with_named = list;
    with_named.push_back(NamedDef{"game.weapons", "extra", "Extra"});
    const Case cases[] = {
        {{"weapon.{id}.model", "game.weapons", WeaponClass::Melee}, {"weapon.spade.model"}},
        {{"plain.role", std::nullopt, std::nullopt}, {"plain.role"}},
        {{"team.{id}.flag.{id}", "game.teams", std::nullopt}, {"team.red.flag.red", "team.blue.flag.blue"}},
        {{"nothing.{id}", "game.nothing", std::nullopt}, {}},
        {{"w.{id}", "game.weapons", WeaponClass::Jetpack}, {"w.jetpack"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand_role_pattern(c.pattern, list), c.names) << c.pattern.role;
        EXPECT_EQ(expand_role_pattern(c.pattern, list, index), c.names) << c.pattern.role;
    }
    // A named entry of the weapons system matches a pattern without a class
    // filter, and never one with a filter.
    const RoleIndex named_index(with_named);
    const RolePattern any{"w.{id}", "game.weapons", std::nullopt};
    const RolePattern melee{"w.{id}", "game.weapons", WeaponClass::Melee};
    EXPECT_EQ(expand_role_pattern(any, with_named, named_index).back(), "w.extra");
    // The 16 weapons of all_weapons() and the one named entry make 17. A weapon added to the
    // fixtures changes this number.
    EXPECT_EQ(expand_role_pattern(any, with_named).size(), 17u);
    EXPECT_EQ(expand_role_pattern(melee, with_named, named_index), std::vector<std::string>{"w.spade"});
}

TEST(ContentRoles, ModelRoles) {
    // The name has 18 characters, so 12 of the 30 bytes are counted on top of it.
    EXPECT_EQ(asset_role_entry_size("weapon.rifle.model", AssetKind::Model), 30u);
    const auto list = composition();

    // One table collects from three sources in turn, and its byte total must equal the sum over
    // the distinct names, whichever call added them.
    AssetRoleTable table;
    ASSERT_TRUE(add_weapon_model_roles(table, list).ok());
    ASSERT_TRUE(add_supply_model_roles(table, list).ok());
    ASSERT_TRUE(add_target_model_roles(table, list).ok());
    std::vector<std::string> names;
    for (const auto& [n, kind] : table.roles) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "map.supply.ammo", "map.supply.gold", "map.target.core", "weapon.charge.placed",
                         "weapon.crate.placed", "weapon.grenade.stuck", "weapon.launcher.shell", "weapon.mine.placed",
                         "weapon.radar.placed", "weapon.rifle.body", "weapon.rifle.lens", "weapon.rifle.sight",
                         "weapon.turret.base", "weapon.turret.gun"}));
    std::uint64_t bytes = 0;
    for (const auto& n : names) bytes += asset_role_entry_size(n, AssetKind::Model);
    EXPECT_EQ(table.bytes, bytes);

    // Ten weapons sharing one model count it once.
    std::vector<Definition> same;
    for (int i = 0; i < 10; ++i) {
        WeaponDef w = rifle();
        // With the sight left in, its own model and its lens part would add two more roles, and
        // the total could not equal the single body entry.
        w.view.sight.reset();
        same.push_back(Box<WeaponDef>(w));
    }
    AssetRoleTable shared;
    ASSERT_TRUE(add_weapon_model_roles(shared, same).ok());
    EXPECT_EQ(shared.bytes, asset_role_entry_size("weapon.rifle.body", AssetKind::Model));

    AssetRoleTable audio;
    // The same name is already present under another kind, so adding the rifle's body as a model
    // must fail and not replace the audio entry silently.
    audio.roles.emplace("weapon.rifle.body", AssetKind::Audio);
    EXPECT_EQ(message_of(add_weapon_model_roles(audio, list)), "incompatible content role types: weapon.rifle.body");

    AssetRoleTable full;
    // The next entry takes exactly the 30 bytes left, which shows that the limit itself is
    // allowed. After that even a one-character name is refused.
    full.bytes = kAssetRoleByteBudget - 30;
    EXPECT_TRUE(add_asset_role(full, "weapon.rifle.model", AssetKind::Model).ok());
    EXPECT_EQ(full.bytes, kAssetRoleByteBudget);
    EXPECT_EQ(message_of(add_asset_role(full, "x", AssetKind::Model)), "expanded content-role byte budget exceeded");
}

TEST(ContentRoles, LoadoutModelRoles) {
    // The accepted model roles have one loadout id, one body part and a final "model" after the
    // prefix. The prefix counts only as whole segments: "player.loadouts.x" and "player.loadout-x"
    // pass untouched, while a bare "player.loadout" is refused. An empty message means that
    // validation succeeded.
    struct Case {
        const char* role;
        AssetKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"player.loadout.scout.head.model", AssetKind::Model, ""},
        {"player.loadout.scout.crouched_leg.model", AssetKind::Model, ""},
        {"player.loadouts.x", AssetKind::Audio, ""},
        {"player.loadout-x", AssetKind::Audio, ""},
        {"player.loadout.scout.feet.model", AssetKind::Model, "invalid loadout player model role: player.loadout.scout.feet.model"},
        {"player.loadout.scout.head.mesh", AssetKind::Model, "invalid loadout player model role: player.loadout.scout.head.mesh"},
        {"player.loadout.head.model", AssetKind::Model, "invalid loadout player model role: player.loadout.head.model"},
        {"player.loadout.scout.arms.model", AssetKind::Audio, "invalid loadout player model role: player.loadout.scout.arms.model"},
        {"player.loadout", AssetKind::Model, "invalid loadout player model role: player.loadout"},
        {"player.loadout.a.b.head.model", AssetKind::Model, "invalid loadout player model role: player.loadout.a.b.head.model"},
    };
    for (const Case& c : cases) {
        AssetRoleTable table;
        // An unrelated role sits in the table each time, so the check must pass over names outside
        // the loadout prefix.
        table.roles.emplace("map.other", AssetKind::Model);
        table.roles.emplace(c.role, c.kind);
        EXPECT_EQ(message_of(validate_loadout_model_roles(table)), c.message) << c.role;
    }
}

}  // namespace
}  // namespace tovek::defs::content_roles_test
