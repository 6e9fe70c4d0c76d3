// Every integer a weapon's records hold is read at its own width: the
// largest value of the width is taken, one more and -1 are refused naming
// the width. The weapon is read with its "kind" last, so that every record
// below it is read from buffered content.

#include <gtest/gtest.h>

#include <string>

#include "defs/json/definition_json.hpp"

namespace tovek::defs::content_widths_test {
namespace {

// The message of the first error, or "ok".
std::string refusal(const std::string& text) {
    auto r = read_definition_document(text);
    return r.ok() ? "ok" : r.error().message();
}

std::string weapon_with(const std::string& slot, const std::string& member) {
    std::string s = slot;
    s.replace(s.find('@'), 1, member);
    return "{" + s + R"(,"kind":"weapon"})";
}

struct Width {
    const char* name;
    const char* largest;
    const char* beyond;
};
constexpr Width kU8{"u8", "255", "256"};
constexpr Width kU16{"u16", "65535", "65536"};
constexpr Width kU32{"u32", "4294967295", "4294967296"};

struct Case {
    const char* slot;  // where the key stands in the weapon ('@')
    const char* key;
    Width width;
};

TEST(ContentWidths, EveryWeaponIntegerIsReadAtItsWidth) {
    const Case cases[] = {
        {R"(@)", "damage", kU16},
        {R"(@)", "interval", kU16},
        {R"(@)", "magazine", kU8},
        {R"(@)", "reserve", kU16},
        {R"(@)", "reload", kU16},
        {R"(@)", "pellets", kU8},
        {R"(@)", "range", kU16},
        {R"(@)", "draw_ticks", kU16},
        {R"(@)", "secondary_excavation_radius", kU8},
        {R"("surface_charge":{"activation":{@,"kind":"timed"}})", "fuse_ticks", kU16},
        {R"("surface_charge":{"activation":{@,"kind":"remote"}})", "arming_ticks", kU16},
        {R"("surface_charge":{"activation":{@,"kind":"remote"}})", "lifetime_ticks", kU32},
        {R"("launcher":{@})", "fuse_ticks", kU16},
        {R"("surface_charge":{@})", "terrain_radius", kU8},
        {R"("surface_charge":{@})", "terrain_damage", kU8},
        {R"("surface_charge":{@})", "terrain_recovery_ticks", kU16},
        {R"("use_animation":{@})", "ticks", kU16},
        {R"("aim":{@})", "transition_ms", kU16},
        {R"("ballistics":{@})", "rewind_ticks", kU8},
        {R"("handling":{"recoil":{@}})", "recovery_ms", kU16},
        {R"("handling":{"bloom":{@}})", "delay_ticks", kU16},
        {R"("jetpack":{@})", "fuel_ticks", kU32},
        {R"("jetpack":{@})", "ignition_ticks", kU32},
        {R"("jetpack":{@})", "recharge_delay_ticks", kU32},
        {R"("jetpack":{@})", "recharge_ticks", kU32},
        {R"("throwing":{@})", "fuse_ticks", kU16},
        {R"("throwing":{@})", "charge_ticks", kU16},
        {R"("emplacement":{"shot":{@}})", "damage", kU16},
        {R"("emplacement":{"shot":{@}})", "range", kU16},
        {R"("emplacement":{"shot":{@}})", "pellets", kU8},
        {R"("emplacement":{"shot":{@}})", "terrain_damage", kU8},
        {R"("emplacement":{"shot":{@}})", "terrain_recovery_ticks", kU16},
        {R"("recon":{@})", "hit_points", kU16},
        {R"("recon":{@})", "scan_interval_ticks", kU32},
        {R"("recon":{@})", "lifetime_ticks", kU32},
        {R"("recon":{@})", "report_lifetime_ticks", kU32},
        {R"("mine":{@})", "arming_ticks", kU16},
        {R"("mine":{@})", "hit_points", kU16},
        {R"("mine":{@})", "lifetime_ticks", kU32},
        {R"("mine":{@})", "terrain_radius", kU8},
        {R"("mine":{@})", "terrain_damage", kU8},
        {R"("mine":{@})", "terrain_recovery_ticks", kU16},
        {R"("emplacement":{@})", "arming_ticks", kU16},
        {R"("emplacement":{@})", "hit_points", kU16},
        {R"("emplacement":{@})", "lifetime_ticks", kU32},
        {R"("emplacement":{@})", "rounds", kU16},
        {R"("emplacement":{@})", "shot_interval_ticks", kU16},
        {R"("supply":{@})", "health", kU8},
        {R"("supply":{@})", "uses", kU16},
        {R"("supply":{@})", "hit_points", kU16},
        {R"("supply":{@})", "use_interval_ticks", kU16},
        {R"("supply":{@})", "lifetime_ticks", kU32},
        {R"("treatment":{@})", "health", kU8},
        {R"("repair":{@})", "health", kU16},
        {R"("repair":{@})", "block_cost", kU8},
    };
    for (const auto& c : cases) {
        const std::string key = std::string("\"") + c.key + "\":";
        const std::string expected = std::string(", expected ") + c.width.name;
        const std::string beyond = refusal(weapon_with(c.slot, key + c.width.beyond));
        EXPECT_EQ(beyond, std::string("invalid value: integer `") + c.width.beyond + "`" + expected)
            << c.slot << " " << c.key;
        EXPECT_EQ(refusal(weapon_with(c.slot, key + "-1")), "invalid value: integer `-1`" + expected)
            << c.slot << " " << c.key;
        // The largest value passes the key; what fails next is another key.
        const std::string largest = refusal(weapon_with(c.slot, key + c.width.largest));
        EXPECT_EQ(largest.find(c.width.largest), std::string::npos) << c.slot << " " << c.key << ": " << largest;
    }
}

}  // namespace
}  // namespace tovek::defs::content_widths_test
