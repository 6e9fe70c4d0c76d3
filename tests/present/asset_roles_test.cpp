/*
 * Checks how string keys become indices into the loaded models and sounds, and which keys a
 * weapon, the weather or the map's ambience asks for. Models and audio have separate maps in
 * RoleMaps, and their indices are independent. The resolvers stop at the first missing role, so
 * the tests compare exact error texts to pin down the lookup order as well as the outcome. Team
 * tints, found by owner id, are covered here too.
 */
#include "present/asset_roles.hpp"

#include <gtest/gtest.h>

#include "defs/weapon_body.hpp"

namespace tovek::present {
namespace {

// Gives "ok" for a success, so a lookup that should have failed shows up as a text mismatch and
// error() is not called on a good result.
std::string text_of(const core::Result<std::size_t>& r) { return r ? std::string("ok") : r.error().text(); }

TEST(AssetRoles, EachKindResolvesOnlyThroughItsOwnMap) {
    RoleMaps maps;
    maps.models = {{"weapon.rifle.model", 0}, {"weapon.rifle.fire_sound", 1}, {"player.torso.model", 2}};
    maps.audio = {{"weapon.rifle.place_sound", 4}};
    EXPECT_EQ(*require_model_role(maps, "weapon.rifle.model"), 0u);
    // A model entry under a fire-sound key does not serve the audio role.
    EXPECT_EQ(text_of(require_audio_role(maps, "weapon.rifle.fire_sound")),
              "presentation requires audio role weapon.rifle.fire_sound");
    EXPECT_EQ(text_of(require_model_role(maps, "weapon.rifle.place_sound")),
              "presentation requires model role weapon.rifle.place_sound");
    // An undeclared crouched torso falls back to the torso; a declared one must exist.
    const std::set<std::string, std::less<>> none, declared{"player.crouched_torso.model"};
    // The last argument is the fallback index, here 2 for the torso. It is used just when the key
    // is not declared; a declared key that is missing is an error even though a fallback was
    // given.
    EXPECT_EQ(*resolve_declared_model_role(maps, "player.crouched_torso.model", none, 2), 2u);
    EXPECT_EQ(text_of(resolve_declared_model_role(maps, "player.crouched_torso.model", declared, 2)),
              "presentation requires model role player.crouched_torso.model");
    // Lists keep their order and stop at the first missing role.
    const std::string keys[] = {"player.torso.model", "weapon.rifle.model", "player.head.model", "player.leg.model"};
    // The result follows the order of the keys, {2, 0}, not the order of the indices.
    EXPECT_EQ(*resolve_model_roles(maps, std::span(keys).first(2)), (std::vector<std::size_t>{2, 0}));
    // Both the head and the leg are missing, and the error names the head because it comes first
    // in the list.
    const auto missing = resolve_model_roles(maps, keys);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "presentation requires model role player.head.model");
}

// The roles follow from the parts a weapon has, so the test adds parts one at a time and watches
// the answers change.
TEST(AssetRoles, WeaponSoundsAndModels) {
    defs::WeaponDef mine_gun;
    mine_gun.id = "nest";
    mine_gun.mine = defs::MineDef{};
    mine_gun.mine->placed_model = "mine.body";
    mine_gun.emplacement = defs::EmplacementDef{};
    mine_gun.emplacement->placed_model = "nest.base";
    // The mine and the emplacement together ask for three sounds. The order is part of the result,
    // since vectors are compared element by element.
    EXPECT_EQ(weapon_audio_roles(mine_gun),
              (std::vector<std::string>{"weapon.nest.place_sound", "weapon.nest.break_sound", "weapon.nest.fire_sound"}));
    // The mine's model counts only for a weapon that also throws a projectile.
    EXPECT_EQ(placed_model_role(mine_gun), "nest.base");
    mine_gun.projectile = defs::ProjectileMotion{};
    // With a projectile the mine's model wins over the emplacement's, which is still set.
    EXPECT_EQ(placed_model_role(mine_gun), "mine.body");

    defs::WeaponDef shield;
    shield.id = "wall";
    shield.shield = defs::ShieldDef{};
    shield.jetpack = defs::JetpackDef{};
    // The block sound ends in ".sound" while the others end in "_sound"; keys must match exactly.
    EXPECT_EQ(weapon_audio_roles(shield),
              (std::vector<std::string>{"weapon.wall.block.sound", "weapon.wall.thrust_sound"}));
    EXPECT_EQ(placed_model_role(shield), std::nullopt);
    // Without a launcher the projectile uses the weapon's own model key; a launcher's
    // projectile_model replaces it as it stands, with no prefix.
    EXPECT_EQ(projectile_model_role(shield), "weapon.wall.model");
    shield.launcher = defs::LauncherDef{};
    shield.launcher->projectile_model = "rocket";
    EXPECT_EQ(projectile_model_role(shield), "rocket");
    EXPECT_EQ(loadout_part_role("scout", "crouched_leg"), "player.loadout.scout.crouched_leg.model");
}

TEST(AssetRoles, TargetTintComesFromItsTeam) {
    const TeamTints teams({{"red", {255, 0, 51}}, {"blue", {0, 0, 255}}});
    const auto tint = teams.of("red");
    ASSERT_TRUE(tint);
    // Each channel is divided by 255, so 51 becomes 0.2.
    EXPECT_EQ(*tint, (std::array<float, 3>{1.0f, 0.0f, 0.2f}));
    const auto none = teams.of("green");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "target owner has no admitted team");
}

TEST(AssetRoles, EveryTeamTintsItsTargetsInAnyOrderOfIds) {
    // Ids out of order, one a prefix of another, and one repeated: the
    // first of a repeated id tints.
    const TeamTints teams({{"red", {255, 0, 0}},
                           {"blue", {0, 0, 255}},
                           {"re", {0, 255, 0}},
                           {"amber", {255, 191, 0}},
                           {"blue", {51, 51, 51}},
                           {"", {0, 0, 0}}});
    // The owners "r" and "reds" are a shorter and a longer form of "red", and "zebra" sorts after
    // every team. None may match, since a lookup has to compare whole ids and not stop at a nearby
    // one. An empty tint means the lookup must fail.
    const struct {
        std::string_view owner;
        std::optional<std::array<float, 3>> tint;
    } cases[] = {
        {"red", std::array<float, 3>{1.0f, 0.0f, 0.0f}},   {"blue", std::array<float, 3>{0.0f, 0.0f, 1.0f}},
        {"re", std::array<float, 3>{0.0f, 1.0f, 0.0f}},    {"amber", std::array<float, 3>{1.0f, 191.0f / 255.0f, 0.0f}},
        {"", std::array<float, 3>{0.0f, 0.0f, 0.0f}},      {"r", std::nullopt},
        {"reds", std::nullopt},                            {"zebra", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto tint = teams.of(c.owner);
        if (c.tint) {
            ASSERT_TRUE(tint) << c.owner;
            EXPECT_EQ(*tint, *c.tint) << c.owner;
        } else {
            ASSERT_FALSE(tint) << c.owner;
            EXPECT_EQ(tint.error().text(), "target owner has no admitted team") << c.owner;
        }
    }
    // With no teams at all, the lookup fails like any other unknown owner.
    EXPECT_FALSE(TeamTints({}).of("red"));
}

// Starts from maps that satisfy the weather completely, then takes away one key at a time, and
// last adds a storm whose roles are absent.
TEST(AssetRoles, WeatherRolesInTheirOrder) {
    RoleMaps maps;
    maps.models = {{"map.weather.drop", 0}, {"map.weather.splash", 1}, {"map.daylight.sun", 2},
                   {"map.daylight.moon", 3}, {"funnel", 4}, {"dust", 5}, {"cell", 6}};
    maps.audio = {{"map.weather.wind", 0}, {"map.weather.rain", 1}, {"rain.mud", 2}, {"roar", 3}};
    defs::Weather w;
    w.rain = defs::WeatherRain{};
    w.daylight = defs::Daylight{};
    w.audio = defs::Audio{};
    w.rain_audio = defs::RainAudio{};
    w.rain_audio->materials = {{"mud", "rain.mud"}};
    defs::TornadoProfile t;
    // A tornado names its roles itself, so these strings are looked up as written, without a
    // "map.weather." prefix. The cloud, dust and supercell are models and the roar is audio.
    t.cloud_role = "funnel";
    t.dust_role = "dust";
    t.supercell_role = "cell";
    t.audio_role = "roar";
    w.tornadoes = {{"big", t}};
    // Without a storm, neither lightning nor thunder is needed.
    const auto ok = resolve_weather_roles(w, maps);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(ok->drop, 0u);
    EXPECT_EQ(ok->moon, 3u);
    // Each surface keeps its material name beside the audio index: "mud" leads through "rain.mud"
    // to 2.
    EXPECT_EQ(ok->rain_surface, (std::vector<std::pair<std::string, std::size_t>>{{"mud", 2}}));
    EXPECT_EQ(ok->tornadoes.at("big").supercell, 6u);
    EXPECT_EQ(ok->tornadoes.at("big").audio, 3u);
    EXPECT_FALSE(ok->lightning);

    // The first missing role in the fixed order is the failure.
    struct Case {
        const char* drop_from;  // a key to remove from its map
        bool audio;
        const char* text;
    } cases[] = {
        {"map.weather.splash", false, "missing weather model map.weather.splash"},
        {"rain.mud", true, "missing rain surface audio rain.mud"},
        {"dust", false, "missing weather model dust"},
        {"roar", true, "missing weather audio roar"},
        {"map.weather.rain", true, "missing weather audio map.weather.rain"},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so exactly one key is missing and the error can be traced to
        // it.
        RoleMaps less = maps;
        (c.audio ? less.audio : less.models).erase(c.drop_from);
        const auto r = resolve_weather_roles(w, less);
        ASSERT_FALSE(r) << c.drop_from;
        EXPECT_EQ(r.error().text(), c.text);
    }
    // A storm needs its lightning model first, then its thunder.
    w.storm = defs::Storm{};
    // The maps hold neither a lightning model nor a thunder sound, so the text shows which of the
    // two is looked up first.
    const auto stormy = resolve_weather_roles(w, maps);
    ASSERT_FALSE(stormy);
    EXPECT_EQ(stormy.error().text(), "missing weather model map.weather.lightning");
}

TEST(AssetRoles, AmbienceInAscendingIdOrder) {
    RoleMaps maps;
    maps.audio = {{"map.audio.cave", 5}, {"map.audio.beach", 7}};
    const std::string ids[] = {"cave", "beach"};
    // The ids are given as cave, beach but come back as beach 7, cave 5, so the result does not
    // depend on the order of the input.
    EXPECT_EQ(*resolve_ambience_roles(ids, maps), (std::vector<std::size_t>{7, 5}));
    const std::string bad[] = {"Cave"};
    // The capital letter makes the id itself invalid. No map.audio.Cave exists either, so this
    // text shows that the id is checked before the lookup.
    EXPECT_EQ(resolve_ambience_roles(bad, maps).error().text(), "invalid map ambience id");
    const std::string absent[] = {"forest"};
    // A well-formed id without a sound fails as a missing role, and the error gives the full key
    // with its "map.audio." prefix.
    EXPECT_EQ(resolve_ambience_roles(absent, maps).error().text(),
              "presentation requires audio role map.audio.forest");
}

}  // namespace
}  // namespace tovek::present
