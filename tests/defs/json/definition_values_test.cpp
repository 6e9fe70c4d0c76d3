// Values the definition readers hold, checked against worked figures: the
// weapon's defaults, unit-enum forms, numbers converted on the way in and
// durations held as ticks.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "defs/json/definition_json.hpp"

namespace tovek::defs::definition_values_test {
namespace {

// The object has no closing brace. weapon() adds it after the extra members, so a non-empty extra
// must begin with its own comma, as in `,"view":null`.
const std::string kWeapon =
    R"({"kind":"weapon","id":"w","label":"W","mechanism":"hitscan","damage":1,"interval":1,"magazine":1,)"
    R"("reload":1,"pellets":1,"range":1,"automatic":true)";
std::string weapon(const std::string& extra) { return kWeapon + extra + "}"; }

// A failed read is recorded with EXPECT, since ASSERT macros need a function that returns void,
// and a default WeaponDef lets the caller run on. The result is returned by value because `w`
// points into `r`, which dies here.
WeaponDef read_weapon(const std::string& text) {
    auto r = read_definition_document(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().to_string());
    if (!r.ok()) return {};
    const WeaponDef* w = payload_if<WeaponDef>(*r);
    EXPECT_NE(w, nullptr);
    return w ? *w : WeaponDef{};
}

// message() leaves out the line and column, so the refusals expected in this file carry no
// position.
std::string refusal(const std::string& text) {
    auto r = read_definition_document(text);
    return r.ok() ? "ok" : r.error().message();
}

TEST(DefinitionValues, WeaponOfTheTenRequiredKeys) {
    const WeaponDef w = read_weapon(weapon(""));
    EXPECT_TRUE(w.loadout_selectable);
    EXPECT_EQ(w.loadout, LoadoutSlot::Shared);
    EXPECT_EQ(w.primary, WeaponAction::None);
    EXPECT_FALSE(w.reserve.has_value());
    EXPECT_EQ(w.view.offset, (Vector{0.28f, -0.27f, 0.82f}));
    EXPECT_EQ(w.view.offset[0], static_cast<float>(0.2800000011920929));
    EXPECT_EQ(w.view.scale, 1.0f);
    EXPECT_EQ(w.view.flash_scale, 1.0f);
    EXPECT_TRUE(w.view.parts.empty());
    EXPECT_EQ(w.held.offset, (Vector{0.35f, 0.0f, 1.0f}));
    EXPECT_EQ(w.held.scale, 1.0f);
    // The same weapon as an array of its twelve leading values.
    const WeaponDef a = read_weapon(R"(["weapon","w","W","hitscan",1,1,1,null,1,false,1,1,true])");
    // The null and the false fill the places of two keys that the object form leaves out, so
    // equality also shows that they match the defaults.
    EXPECT_EQ(a, w);

    // `view` and `held` may be absent, but an explicit null does not stand for absence.
    EXPECT_EQ(refusal(weapon(R"(,"view":null)")), "invalid type: null, expected struct ViewDef");
    EXPECT_EQ(refusal(weapon(R"(,"held":null)")), "invalid type: null, expected struct HeldDef");
}

TEST(DefinitionValues, UnitEnumForms) {
    struct Case {
        std::string value;
        std::string result;  // "fire" when read as that action
    };
    // A unit variant is a string, or a map with exactly one key whose value is null or an empty
    // map. Names are case sensitive, and a bare integer is refused here.
    const Case cases[] = {
        {R"("fire")", "fire"},
        {R"({"fire":null})", "fire"},
        {R"({"fire":{}})", "fire"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"fire":null,"none":null})", "invalid value: map, expected map with a single key"},
        {"3", "invalid type: integer `3`, expected string or map"},
        {R"({"fire":1})", "invalid type: integer `1`, expected unit"},
        {R"("Fire")",
         "unknown variant `Fire`, expected one of `none`, `fire`, `prime`, `remove`, `place`, `place_line`, "
         "`use_ally`, `use_self`, `place_stencil`, `detonate`, `repair`"},
    };
    for (const auto& c : cases) {
        const std::string text = weapon(R"(,"primary":)" + c.value);
        if (c.result == "fire") {
            EXPECT_EQ(read_weapon(text).primary, WeaponAction::Fire) << c.value;
        } else {
            EXPECT_EQ(refusal(text), c.result) << c.value;
        }
    }
}

TEST(DefinitionValues, NumbersAndNestedTags) {
    // A float32 field rounds once from the number given.
    auto scale = [](const std::string& v) {
        // The number is pasted in as text, so the reader's own decimal conversion is what gets
        // tested.
        return read_weapon(weapon(R"(,"held":{"offset":[0,0,0],"pivot":[0,0,0],"scale":)" + v + "}")).held.scale;
    };
    EXPECT_EQ(scale("1e39"), std::numeric_limits<float>::infinity());
    // Floats near 2^60 lie 2^37 apart, and this integer is 2^60 + 2^36 + 1, just above a midpoint,
    // so it rounds up. Going through a double would drop the final 1, land on the tie and round
    // down to 2^60.
    EXPECT_EQ(scale("1152921573326323713"), 1152921642045800448.0f);
    // The expected float is given by its bits, so no second decimal conversion takes part in the
    // comparison.
    EXPECT_EQ(scale("7.038531e-26"), std::bit_cast<float>(0x15AE43FDu));
    // 2^24 + 1 lies halfway between two floats and goes to the even one.
    EXPECT_EQ(scale("16777217"), 16777216.0f);

    // Left open at `activation`: each case supplies that value and the brace that closes
    // `surface_charge`.
    const std::string charge =
        R"(,"surface_charge":{"reach":1,"terrain_radius":1,"terrain_damage":1,"terrain_recovery_ticks":1,)"
        R"("projectile_model":"c","activation":)";
    // An integer tag is taken as a variant index; with two variants, 2 is the first index out of
    // range.
    EXPECT_EQ(refusal(weapon(charge + R"({"kind":2}})")),
              "invalid value: integer `2`, expected variant index 0 <= i < 2");
    EXPECT_EQ(refusal(weapon(charge + R"({"kind":true}})")),
              "invalid type: boolean `true`, expected variant identifier");
    EXPECT_EQ(refusal(weapon(charge + R"({"Kind":"timed"}})")), "missing field `kind`");
    EXPECT_EQ(refusal(weapon(R"(,"magazine_reload":[true,1,2])")),
              "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(refusal(R"({"kind":"map_supply","id":"s","label":"S","payload":{"kind":"ammo","amount":30}})"),
              "unknown field `amount`, expected `rounds`");
}

TEST(DefinitionValues, DurationsHeldAsTicks) {
    const std::string head =
        R"({"kind":"environment","id":"e","label":"E","relative":false,"weather":{"seed":1,"dynamic":false,)"
        R"("initial":"a","profiles":{},)";
    // The four braces close the profile `c`, the `coastal` map, `weather` and the document.
    auto coastal = [&](const std::string& wave) {
        return head + R"("coastal":{"c":{"coast":"x","interval_seconds":[30,10],"cancel_seconds":71582788.25,)" +
               R"("wave":)" + wave + "}}}}";
    };
    auto r = read_definition_document(coastal(R"(["surge",1.5,1,2,3,0.25])"));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    const CoastalProfile& c = payload_if<EnvironmentDef>(*r)->weather.coastal.at("c");
    // The fields are named in seconds but hold ticks at 60 a second: 30 s becomes 1800. The pair
    // keeps its given order even though the first figure is the larger.
    EXPECT_EQ(c.interval_seconds, (DurationRange{1800, 600}));
    // 71582788.25 * 60 is 4294967295, the largest value 32 unsigned bits can hold.
    EXPECT_EQ(c.cancel_seconds, 4294967295u);
    const auto& surge = std::get<SurgeWave>(c.wave);
    EXPECT_EQ(surge.crest, 1.5f);
    EXPECT_EQ(surge.rise_seconds, 60u);
    EXPECT_EQ(surge.hold_seconds, 120u);
    EXPECT_EQ(surge.fall_seconds, 180u);
    EXPECT_EQ(surge.storm_minimum, 0.25f);

    // 0.375 s is 22.5 ticks, rounded away from zero.
    r = read_definition_document(coastal(R"({"kind":"tsunami","pulses":[[0.375,0.075,-0.0,2,0.5]]})"));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    const auto& pulse = std::get<TsunamiWave>(payload_if<EnvironmentDef>(*r)->weather.coastal.at("c").wave).pulses;
    ASSERT_EQ(pulse.size(), 1u);
    // 0.075 s is 4.5 ticks and becomes 5; rounding halves to even would give 22 and 4 for the
    // first two. Negative zero counts as zero, and the last element is a plain float, not a
    // duration.
    EXPECT_EQ(pulse[0], (Pulse{23, 5, 0, 120, 0.5f}));

    // 71582788.26 * 60 is about 4294967295.6, which rounds to 2^32 and no longer fits.
    EXPECT_EQ(refusal(coastal(R"({"kind":"tsunami","pulses":[[71582788.26,0,0,0,0]]})")),
              "invalid duration in seconds");
    // Pulses are read in order, so the short first one is reported before the negative duration in
    // the second.
    EXPECT_EQ(refusal(coastal(R"({"kind":"tsunami","pulses":[[1,2,3,4],[-1,0,0,0,0]]})")),
              "invalid length 4, expected struct Pulse with 5 elements");
}

}  // namespace
}  // namespace tovek::defs::definition_values_test
