// Keys left out of the records below a weapon, a loadout and a weather take
// their defaults, read from buffered content (the weapon's "kind" stands
// last).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "defs/definition.hpp"
#include "defs/json/definition_json.hpp"
#include "defs/loadout.hpp"
#include "defs/weapon.hpp"
#include "defs/weather.hpp"

namespace tovek::defs::content_defaults_test {
namespace {

// The value expected wherever a vector key is left out: the angles of the aim and of the view, and
// a view part's offset, angles and pivot.
constexpr Vector kZero{0.0f, 0.0f, 0.0f};

TEST(ContentDefaults, LeftOutKeysTakeTheirRecordsDefaults) {
    // The nested records give their numbers as 1, while the numeric defaults checked below are 0.
    // A number that landed in the wrong field would therefore fail a check instead of passing as a
    // default. The empty cell list is enough for the stencil to be read.
    const std::string text =
        R"({"launcher":{"speed":1,"fuse_ticks":1,"muzzle":[0,0,0],"aimed_muzzle":[0,0,0],"projectile_model":"p"},)"
        R"("stencil":{"cells":[]},)"
        R"("ballistics":{"spread":1,"moving_spread":1,"airborne_spread":1,"aimed_spread":1,"falloff_start":1,)"
        R"("minimum_damage":1,"rewind_ticks":1},)"
        R"("aim":{"offset":[1,1,1],"fov_scale":1,"transition_ms":1,"move_speed_scale":1,"auto_step":true},)"
        R"("mine":{"reach":1,"pressure_height":1,"arming_ticks":1,"hit_points":1,"trigger":"any","terrain_radius":1,)"
        R"("terrain_damage":1,"terrain_recovery_ticks":1,"placed_model":"m"},)"
        R"("id":"w","label":"W","mechanism":"hitscan","damage":1,"interval":1,"magazine":1,"reload":1,)"
        R"("pellets":1,"range":1,"automatic":true,"kind":"weapon"})";
    auto r = read_definition_document(text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // std::get throws if the document was read as some other kind. The reference points into r, so
    // r has to stay alive and unchanged while w is in use.
    const auto& w = *std::get<Box<WeaponDef>>(*r);

    // The top-level defaults and the default view and held pose are held by
    // the weapon of the ten required keys; these are the ones it leaves.
    EXPECT_FALSE(w.interrupt_reload);
    EXPECT_EQ(w.draw_ticks, 0);
    EXPECT_EQ(w.secondary, WeaponAction::None);
    EXPECT_FALSE(w.colorize);
    EXPECT_FALSE(w.sprint_blocks_use);

    // The optional records are asserted, not merely expected, because the next line dereferences
    // them and reading through an empty optional is undefined.
    ASSERT_TRUE(w.launcher.has_value());
    EXPECT_EQ(w.launcher->trigger, LauncherTrigger::Fuse);
    ASSERT_TRUE(w.stencil.has_value());
    EXPECT_EQ(w.stencil->rotation, StencilRotation::Cardinal);
    ASSERT_TRUE(w.ballistics.has_value());
    EXPECT_EQ(w.ballistics->hip_spread, 0.0f);
    ASSERT_TRUE(w.aim.has_value());
    EXPECT_EQ(w.aim->angles, kZero);
    ASSERT_TRUE(w.mine.has_value());
    // A mine without a lifetime stays empty rather than becoming 0, so a caller can tell a key
    // left out from a lifetime of zero ticks.
    EXPECT_FALSE(w.mine->lifetime_ticks.has_value());
}

TEST(ContentDefaults, AViewGivenLeavesOutItsOwnDefaults) {
    // The view's own offset is all 1s and its pivot all 2s. The zeros expected of its part below
    // thus show that a part takes its own defaults and inherits nothing from the view around it.
    const std::string text =
        R"({"view":{"offset":[1,1,1],"pivot":[2,2,2],"scale":3,)"
        R"("parts":[{"model":"p"}],"sight":{"model":"s"},)"
        R"("reticle":{"shape":"dot","size":1,"thickness":1,"color":[1,2,3,4]}},)"
        R"("id":"w","label":"W","mechanism":"hitscan","damage":1,"interval":1,"magazine":1,"reload":1,)"
        R"("pellets":1,"range":1,"automatic":true,"kind":"weapon"})";
    auto r = read_definition_document(text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const auto& v = std::get<Box<WeaponDef>>(*r)->view;
    EXPECT_EQ(v.angles, kZero);
    // A scale left out is 1, not the 0 of a blank float; the check would catch a reader that
    // merely cleared the field.
    EXPECT_EQ(v.flash_scale, 1.0f);
    // The size is asserted first because indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(v.parts.size(), 1u);
    const ViewPart& p = v.parts[0];
    EXPECT_FALSE(p.world);
    EXPECT_FALSE(p.player_color);
    EXPECT_EQ(p.offset, kZero);
    EXPECT_EQ(p.angles, kZero);
    EXPECT_EQ(p.pivot, kZero);
    EXPECT_FALSE(p.fire.has_value());
    EXPECT_FALSE(p.reload.has_value());
    ASSERT_TRUE(v.sight.has_value());
    EXPECT_FALSE(v.sight->fov.has_value());
    EXPECT_FALSE(v.sight->reticle.has_value());
    EXPECT_FALSE(v.sight->scope.has_value());
    EXPECT_TRUE(v.sight->parts.empty());
    ASSERT_TRUE(v.reticle.has_value());
    EXPECT_EQ(v.reticle->gap, 0.0f);
    EXPECT_EQ(v.reticle->outline, 0.0f);
    EXPECT_FALSE(v.reticle->spread);
}

// The weather's records left short, in the object form and where an array
// form ends early: the defaults of the tables, not zeros.
TEST(ContentDefaults, WeatherRecordsLeftShortTakeTheirDefaults) {
    // Profile p gives its values as an object and q by position. In q's array the eleventh element
    // is the tint, [9,9,9], and the nulls stand for optional values that are not set. The audio
    // array stops after three elements, so whatever follows them has to come from the defaults.
    const std::string text =
        R"({"kind":"environment","id":"e","label":"E","relative":true,"weather":{"seed":1,"dynamic":false,)"
        R"("initial":"p","profiles":{)"
        R"("p":{"values":{"sky":[0,0,0],"horizon":[0,0,0],"fog_start":1,"fog_end":2,"wind":[0,0],"gust":0,)"
        R"("rain":0,"clouds":0,"light":1},"hold_seconds":[1,2],"blend_seconds":[1,2],"next":{}},)"
        R"("q":{"values":[[0,0,0],[0,0,0],1,2,null,[0,0],null,0,0,0,[9,9,9],1],)"
        R"("hold_seconds":[1,2],"blend_seconds":[1,2],"next":{}}},)"
        R"("clouds":{"spacing":1,"height":2,"span":3,"size":[1,1,1]},"audio":[1,2,3]}})";
    auto r = read_definition_document(text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const Weather& w = payload_if<EnvironmentDef>(*r)->weather;

    const Values& p = w.profiles.at("p").values;
    // An untinted cloud is white, so a tint cleared to zeros would fail here.
    EXPECT_EQ(p.cloud_tint, (Colour{255, 255, 255}));
    EXPECT_EQ(p.storm, 0.0f);
    EXPECT_FALSE(p.ground_fog.has_value());
    EXPECT_FALSE(p.cloud_wind.has_value());
    // An array of twelve elements leaves out only the storm.
    const Values& q = w.profiles.at("q").values;
    // The tint given in the array wins over the white default, which also shows that the two nulls
    // before it kept their places in the count.
    EXPECT_EQ(q.cloud_tint, (Colour{9, 9, 9}));
    EXPECT_EQ(q.storm, 0.0f);

    ASSERT_TRUE(w.clouds.has_value());
    EXPECT_TRUE(w.clouds->fronts);
    EXPECT_EQ(w.clouds->shadow_darkening, 0.0f);
    ASSERT_TRUE(w.audio.has_value());
    // The array holds 1, 2 and 3, and none of these equals a default checked here, so a value read
    // one place too far would be noticed. The comparison is exact: 0.6f must be the very float
    // stored.
    EXPECT_EQ(w.audio->shelter_distance, 6.0f);
    EXPECT_EQ(w.audio->response_seconds, 0.6f);
    EXPECT_EQ(w.audio->wind_reference, 8.0f);

    // Records and lists that the weather does not mention at all stay empty; they are not filled
    // with a record made of defaults.
    EXPECT_FALSE(w.rain.has_value());
    EXPECT_FALSE(w.storm.has_value());
    EXPECT_TRUE(w.tornadoes.empty());
    EXPECT_TRUE(w.coastal.empty());
}

// A loadout's own defaults hold in its object form; its items may leave off
// their stock and reserve in both forms.
TEST(ContentDefaults, LoadoutsLeftShortTakeTheirDefaults) {
    // The first item is an object with just its weapon; the second is an array whose places are
    // weapon, stock and reserve, cut after the stock.
    auto r = read_definition_document(
        R"({"kind":"loadout","id":"r","label":"R","items":[{"weapon":"w"},["v",30]]})");
    ASSERT_TRUE(r.ok()) << r.error().message();
    const LoadoutDef& l = std::get<LoadoutDef>(*r);
    // No teams key leaves the optional empty, which is distinct from a list that names no team.
    EXPECT_FALSE(l.teams.has_value());
    EXPECT_EQ(l.health, 100);
    EXPECT_EQ(l.blocks, 50);
    EXPECT_EQ(l.speed_multiplier, 1.0f);
    ASSERT_EQ(l.items.size(), 2u);
    EXPECT_FALSE(l.items[0].stock.has_value());
    EXPECT_FALSE(l.items[0].reserve.has_value());
    // Comparing with an optional, not with a dereferenced value, makes a missing stock a plain
    // test failure.
    EXPECT_EQ(l.items[1].stock, std::optional<std::uint8_t>(30));
    EXPECT_FALSE(l.items[1].reserve.has_value());
}

}  // namespace
}  // namespace tovek::defs::content_defaults_test
