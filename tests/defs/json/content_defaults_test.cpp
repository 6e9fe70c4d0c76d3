// Keys left out of the records below a weapon take their defaults, read
// from buffered content (the weapon's "kind" stands last).

#include <gtest/gtest.h>

#include <string>

#include "defs/json/definition_json.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs::content_defaults_test {
namespace {

constexpr Vector kZero{0.0f, 0.0f, 0.0f};

TEST(ContentDefaults, LeftOutKeysTakeTheirRecordsDefaults) {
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
    const auto& w = *std::get<Box<WeaponDef>>(*r);

    // The top-level defaults and the default view and held pose are held by
    // the weapon of the ten required keys; these are the ones it leaves.
    EXPECT_FALSE(w.interrupt_reload);
    EXPECT_EQ(w.draw_ticks, 0);
    EXPECT_EQ(w.secondary, WeaponAction::None);
    EXPECT_FALSE(w.colorize);
    EXPECT_FALSE(w.sprint_blocks_use);

    ASSERT_TRUE(w.launcher.has_value());
    EXPECT_EQ(w.launcher->trigger, LauncherTrigger::Fuse);
    ASSERT_TRUE(w.stencil.has_value());
    EXPECT_EQ(w.stencil->rotation, StencilRotation::Cardinal);
    ASSERT_TRUE(w.ballistics.has_value());
    EXPECT_EQ(w.ballistics->hip_spread, 0.0f);
    ASSERT_TRUE(w.aim.has_value());
    EXPECT_EQ(w.aim->angles, kZero);
    ASSERT_TRUE(w.mine.has_value());
    EXPECT_FALSE(w.mine->lifetime_ticks.has_value());
}

TEST(ContentDefaults, AViewGivenLeavesOutItsOwnDefaults) {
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
    EXPECT_EQ(v.flash_scale, 1.0f);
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

}  // namespace
}  // namespace tovek::defs::content_defaults_test
