/*
 * Feeds weapon documents through read_definition_document and compares the outcome with exact
 * text. Accepted input is written back by canonical_json_text, which shows the defaults filled in,
 * the key order and the number formatting; refused input must give one precise error and column.
 * Most cases are built by adding members to a shared minimal weapon, so a change to its members or
 * to a default affects nearly every expectation here. Fixture weapons are also sent through a full
 * write, read and write cycle.
 */
#include <gtest/gtest.h>

#include <string>

#include "../definition_fixtures.hpp"
#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"

namespace tovek::defs {
namespace {

// Holds the keys given to every minimal weapon and stays without its closing brace so that members
// can be appended. The key `automatic` has to remain last, because the missing-key check cuts the
// text off from that point.
const std::string kRequired =
    R"({"kind":"weapon","id":"w","label":"W","mechanism":"hitscan","damage":10,"interval":5,"magazine":30,)"
    R"("reload":60,"pellets":1,"range":100,"automatic":true)";
// The canonical text of the same weapon with its defaults spelled out, also left open at the end.
// Defaults are not all appended: `interrupt_reload`, for instance, lands between `reload` and
// `pellets`, so key order here is the writer's order. Integer fields such as `damage` stay 10,
// while floating-point ones gain a decimal part.
const std::string kDefaultsWritten =
    R"({"kind":"weapon","id":"w","label":"W","mechanism":"hitscan","damage":10,"interval":5,"magazine":30,)"
    R"("reload":60,"interrupt_reload":false,"pellets":1,"range":100,"automatic":true,"loadout":"shared",)"
    R"("loadout_selectable":true,"draw_ticks":0,"primary":"none","secondary":"none","colorize":false,)"
    R"("sprint_blocks_use":false,"view":{"offset":[0.28,-0.27,0.82],"angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0],)"
    R"("scale":1.0,"flash_scale":1.0},"held":{"offset":[0.35,0.0,1.0],"pivot":[0.0,0.0,0.0],"scale":1.0})";

// The minimal weapon with `extra` members added before its closing brace.
std::string weapon(const std::string& extra) { return kRequired + extra + "}"; }
// Appending suits only blocks that the writer places after `held`; anything written earlier has to
// be spliced into the middle of the text instead.
std::string written(const std::string& extra) { return kDefaultsWritten + extra + "}"; }

// Reads a document and returns its canonical text. A failed read is reported and yields an empty
// string, so the caller's comparison fails too and the remaining cases still run. EXPECT is used
// because gtest's ASSERT macros cannot return from a function that has a result.
std::string rewrite(const std::string& text) {
    auto r = read_definition_document(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? canonical_json_text(*r) : std::string();
}

TEST(WeaponJson, EveryFixtureWeaponRoundTrips) {
    for (const WeaponDef& w : fixtures::all_weapons()) {
        // The reader yields a Definition, so the weapon is boxed into one first to make both sides
        // comparable.
        const Definition d = Box<WeaponDef>(w);
        const std::string text = canonical_json_text(d);
        auto r = read_definition_document(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().to_string();
        // Equal values show that nothing was lost in reading; the text comparison that follows
        // shows that writing the result again is stable.
        EXPECT_EQ(*r, d) << text;
        EXPECT_EQ(canonical_json_text(*r), text);
    }
}

TEST(WeaponJson, ReadsAndWritesCanonically) {
    struct Case {
        std::string text;
        std::string written;
    };
    // A null `reserve` counts as absent. The `view` case swaps out a stretch whose length is taken
    // from a copy of the default view text, so that copy must match kDefaultsWritten exactly. The
    // `stencil` case inserts before `colorize`, where the writer puts it, and therefore adds its
    // own closing brace. Omitted members reappear with defaults, such as `trigger` as "fuse" and
    // `air_drag` as 0.0. In the surface charge, activation index 1 selects "remote", and 70000
    // ticks of lifetime exceed 65535, so a 16-bit field could not hold them.
    const Case cases[] = {
        {weapon(""), written("")},
        {weapon(R"(,"reserve":null)"), written("")},
        {weapon(R"(,"jetpack":{"action":"fly","acceleration":2,"max_rise_speed":3,"fuel_ticks":4,)"
                R"("ignition_ticks":5,"recharge_delay_ticks":6,"recharge_ticks":7,)"
                R"("mount":{"offset":[1,2,3],"pivot":[0,0,0],"scale":1}})"),
         written(R"(,"jetpack":{"action":"fly","acceleration":2.0,"max_rise_speed":3.0,"fuel_ticks":4,)"
                 R"("ignition_ticks":5,"recharge_delay_ticks":6,"recharge_ticks":7,)"
                 R"("mount":{"offset":[1.0,2.0,3.0],"pivot":[0.0,0.0,0.0],"scale":1.0}})")},
        // Empty view parts are left out; empty frames are written.
        {weapon(R"(,"view":{"offset":[0,0,0],"pivot":[0,0,0],"scale":2,"parts":[]},)"
                R"("secondary_charge":{"ticks":3,"frames":[]})"),
         std::string(kDefaultsWritten)
                 .replace(kDefaultsWritten.find(R"("view":)"),
                          std::string(R"("view":{"offset":[0.28,-0.27,0.82],"angles":[0.0,0.0,0.0],)"
                                      R"("pivot":[0.0,0.0,0.0],"scale":1.0,"flash_scale":1.0})")
                              .size(),
                          R"("view":{"offset":[0.0,0.0,0.0],"angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0],)"
                          R"("scale":2.0,"flash_scale":1.0})") +
             R"(,"secondary_charge":{"ticks":3,"frames":[]}})"},
        {weapon(R"(,"stencil":{"cells":[[-1,0,-2]]})"),
         std::string(kDefaultsWritten)
                 .insert(kDefaultsWritten.find(R"(,"colorize")"),
                         R"(,"stencil":{"cells":[[-1,0,-2]],"rotation":"cardinal"})") +
             "}"},
        // Recoil by position: the fourth element is recovery_ms.
        {weapon(R"(,"handling":{"recoil":[1,2,3,40,5,6,7,8],"bloom":[1,2,3,4],"crouched_spread":0.5})"),
         written(R"(,"handling":{"recoil":{"pitch":1.0,"yaw":2.0,"retained":3.0,"recovery_ms":40,)"
                 R"("moving_scale":5.0,"airborne_scale":6.0,"aimed_scale":7.0,"crouched_scale":8.0},)"
                 R"("bloom":{"per_shot":1.0,"maximum":2.0,"recovery_per_second":3.0,"delay_ticks":4},)"
                 R"("crouched_spread":0.5})")},
        {weapon(R"(,"launcher":{"speed":1,"fuse_ticks":2,"muzzle":[0,0,0],"aimed_muzzle":[0,0,0],)"
                R"("projectile_model":"p"})"),
         written(R"(,"launcher":{"speed":1.0,"fuse_ticks":2,"trigger":"fuse","muzzle":[0.0,0.0,0.0],)"
                 R"("aimed_muzzle":[0.0,0.0,0.0],"projectile_model":"p"})")},
        {weapon(R"(,"flight":{"zero_range":1,"speed":2,"gravity":3,"water_drag":4,"near_pass":5})"),
         written(R"(,"flight":{"zero_range":1.0,"speed":2.0,"gravity":3.0,"air_drag":0.0,"water_drag":4.0,)"
                 R"("near_pass":5.0})")},
        // An activation tag given as an index, and a 32-bit lifetime.
        {weapon(R"(,"surface_charge":{"reach":1,"activation":{"kind":1,"arming_ticks":2,"lifetime_ticks":70000},)"
                R"("terrain_radius":3,"terrain_damage":4,"terrain_recovery_ticks":5,"projectile_model":"c"})"),
         written(R"(,"surface_charge":{"reach":1.0,"activation":{"kind":"remote","arming_ticks":2,)"
                 R"("lifetime_ticks":70000},"terrain_radius":3,"terrain_damage":4,"terrain_recovery_ticks":5,)"
                 R"("projectile_model":"c"})")},
        {weapon(R"(,"mine":{"reach":1,"pressure_height":2,"arming_ticks":3,"hit_points":4,"trigger":"any",)"
                R"("terrain_radius":5,"terrain_damage":6,"terrain_recovery_ticks":7,"placed_model":"m"})"),
         written(R"(,"mine":{"reach":1.0,"pressure_height":2.0,"arming_ticks":3,"hit_points":4,"trigger":"any",)"
                 R"("terrain_radius":5,"terrain_damage":6,"terrain_recovery_ticks":7,"placed_model":"m"})")},
        {weapon(R"(,"repair":{"health":300,"block_cost":2})"),
         written(R"(,"repair":{"health":300,"block_cost":2})")},
    };
    // Input and expected text are compared as whole strings, so a new default or a moved key shows
    // up in every case.
    for (const auto& c : cases) EXPECT_EQ(rewrite(c.text), c.written) << c.text;
}

// Each case adds one faulty block to an otherwise valid weapon, so the block alone accounts for
// the error.
TEST(WeaponJson, RefusedInputs) {
    struct Case {
        std::string extra;  // members added to the minimal weapon
        std::string error;  // placed after the weapon's closing brace
    };
    // Limits are probed just by type: 70000 is above the u16 maximum of 65535 and 300 above the u8
    // maximum of 255. Fixed arrays word their errors differently by direction: too few elements
    // names the array length, too many names the elements expected. Enum names are case-sensitive,
    // so "Fuse" is not "fuse". A second `aim` is a duplicate even though both are null. The
    // launcher given by position stops after four of its six elements, and the count in the
    // message is what was supplied.
    const Case cases[] = {
        {R"(,"reserve":70000)", "invalid value: integer `70000`, expected u16"},
        {R"(,"treatment":{"health":300,"cancel_on_damage":true})", "invalid value: integer `300`, expected u8"},
        {R"(,"stencil":{"cells":[[1,2]]})", "invalid length 2, expected an array of length 3"},
        {R"(,"stencil":{"cells":[[1,2,3,4]]})", "invalid length 4, expected 3 elements in sequence"},
        {R"(,"view":{"offset":[0,0,0],"pivot":[0,0,0],"scale":1,"reticle":{"shape":"dot","size":1,)"
         R"("thickness":1,"color":[1,2,3]}})",
         "invalid length 3, expected an array of length 4"},
        {R"(,"smoke":{"radius":1,"growth_seconds":1,"lifetime_seconds":1,"fade_seconds":1,"extinction":1,)"
         R"("wind_response":1,"wind_dissipation":1,"color":[1,2,3,4]})",
         "invalid length 4, expected 3 elements in sequence"},
        {R"(,"surface_charge":{"reach":1,"activation":{"kind":"timed","fuse_ticks":1,"arming_ticks":2},)"
         R"("terrain_radius":3,"terrain_damage":4,"terrain_recovery_ticks":5,"projectile_model":"c"})",
         "unknown field `arming_ticks`, expected `fuse_ticks`"},
        {R"(,"surface_charge":{"reach":1,"activation":{"kind":"remote","arming_ticks":70000,"lifetime_ticks":1},)"
         R"("terrain_radius":3,"terrain_damage":4,"terrain_recovery_ticks":5,"projectile_model":"c"})",
         "invalid value: integer `70000`, expected u16"},
        {R"(,"surface_charge":{"reach":1,"activation":{"kind":2},"terrain_radius":3,"terrain_damage":4,)"
         R"("terrain_recovery_ticks":5,"projectile_model":"c"})",
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {R"(,"surface_charge":{"reach":1,"activation":{"kind":"Fuse"},"terrain_radius":3,"terrain_damage":4,)"
         R"("terrain_recovery_ticks":5,"projectile_model":"c"})",
         "unknown variant `Fuse`, expected `timed` or `remote`"},
        {R"(,"recon":{"reach":1,"scan_radius":1,"hit_points":1,"scan_interval_ticks":1,"report_lifetime_ticks":1,)"
         R"("placed_model":"r","motion":[1,2,3,4,5,6,7,8,9,10,11,12]})",
         "missing field `lifetime_ticks`"},
        {R"(,"emplacement":{"reach":1,"arming_ticks":1,"hit_points":1,"rounds":1,"shot_interval_ticks":1,)"
         R"("turn_rate":1,"pitch_limit":1,"aim_tolerance":1,"detection_range":1,"sight_angle":1,)"
         R"("gun_offset":[0,0,0],"muzzle":[0,0,0],"placed_model":"p","gun_model":"g",)"
         R"("shot":{"damage":1,"range":1,"pellets":1,"terrain_damage":1,"terrain_recovery_ticks":1}})",
         "missing field `flight`"},
        {R"(,"launcher":{"speed":1,"fuse_ticks":2,"trigger":"Fuse","muzzle":[0,0,0],"aimed_muzzle":[0,0,0],)"
         R"("projectile_model":"p"})",
         "unknown variant `Fuse`, expected `fuse` or `contact_or_fuse`"},
        {R"(,"launcher":[1,2,"fuse",[0,0,0]])", "invalid length 4, expected struct LauncherDef with 6 elements"},
        {R"(,"aim":null,"aim":null)", "duplicate field `aim`"},
        {R"(,"flight":{"zero_range":1,"speed":2,"gravity":3,"water_drag":4,"near_pass":5,)"
         R"("penetration":{"depth":1}})",
         "missing field `stop_speed`"},
    };
    for (const auto& c : cases) {
        const std::string text = weapon(c.extra);
        auto r = read_definition_document(text);
        // Stops the test when a text is accepted, since there would be no error to inspect.
        ASSERT_FALSE(r.ok()) << text;
        // The text is a single line and columns count from 1, so its size is the column of the
        // final brace. Even a fault deep inside a nested block is reported there and not at the
        // offending value.
        EXPECT_EQ(r.error().to_string(), c.error + " at line 1 column " + std::to_string(text.size())) << text;
    }
    // A missing required key of the weapon itself.
    const std::string no_automatic = kRequired.substr(0, kRequired.find(R"(,"automatic")")) + "}";
    // Cutting from the comma before `automatic` leaves well-formed JSON, so the refusal comes from
    // the absent key and not from broken syntax.
    auto r = read_definition_document(no_automatic);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(),
              "missing field `automatic` at line 1 column " + std::to_string(no_automatic.size()));
}

}  // namespace
}  // namespace tovek::defs
