// Every integer a definition's records hold is read at its own width: the
// largest value of the width is taken, one more and -1 are refused naming
// the width. Definitions are read with their "kind" last, so that every
// record below them is read from buffered content.

#include <gtest/gtest.h>

#include <string>

#include "defs/json/definition_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs::content_widths_test {
namespace {

// The message of the first error, or "ok".
std::string refusal(const std::string& text) {
    // message() carries no line or column, unlike to_string(), so the expected texts below need
    // not follow where the value stands in each document.
    auto r = read_definition_document(text);
    return r.ok() ? "ok" : r.error().message();
}

// Puts the member where '@' stands and closes the weapon with its kind. The slot "aim":{@} with
// "transition_ms":65536 becomes {"aim":{"transition_ms":65536},"kind":"weapon"}. A slot must hold
// an '@': without one, find returns npos and replace throws.
std::string weapon_with(const std::string& slot, const std::string& member) {
    std::string s = slot;
    s.replace(s.find('@'), 1, member);
    return "{" + s + R"(,"kind":"weapon"})";
}

// The bounds are kept as text because they are pasted into the JSON and looked for in the error
// message. `beyond` must be `largest` plus one, and `name` must be spelled as the reader spells it
// in its errors.
struct Width {
    const char* name;
    const char* largest;
    const char* beyond;
};
constexpr Width kU8{"u8", "255", "256"};
constexpr Width kU16{"u16", "65535", "65536"};
constexpr Width kU32{"u32", "4294967295", "4294967296"};

// The key is written bare here; the test adds the quotes and the colon.
struct Case {
    const char* slot;  // where the key stands in the weapon ('@')
    const char* key;
    Width width;
};

TEST(ContentWidths, EveryWeaponIntegerIsReadAtItsWidth) {
    // The width belongs to the record, not to the key's name: "health" is u8 in a supply and a
    // treatment but u16 in a repair. In the activation slots the inner "kind" also follows the
    // '@', so the integer is met before the tag that decides which record it belongs to. A new
    // integer key needs a row with its own slot.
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
        // The weapon holds little besides this key, so nearly all its required keys are missing.
        // Getting the width error shows that the value is refused as it is read, before missing
        // keys are looked for. An interval of 65536 gives "invalid value: integer `65536`,
        // expected u16".
        const std::string beyond = refusal(weapon_with(c.slot, key + c.width.beyond));
        EXPECT_EQ(beyond, std::string("invalid value: integer `") + c.width.beyond + "`" + expected)
            << c.slot << " " << c.key;
        // The message must quote -1 itself, so a reader that first wrapped it to an unsigned
        // number, such as 65535, would fail.
        EXPECT_EQ(refusal(weapon_with(c.slot, key + "-1")), "invalid value: integer `-1`" + expected)
            << c.slot << " " << c.key;
        // The largest value passes the key; what fails next is another key.
        const std::string largest = refusal(weapon_with(c.slot, key + c.width.largest));
        // A width error quotes the number it refuses, so not finding the digits in the message
        // means the value was accepted. The read as a whole may still fail, for instance over a
        // missing key.
        EXPECT_EQ(largest.find(c.width.largest), std::string::npos) << c.slot << " " << c.key << ": " << largest;
    }
}

// The integers of the other records and of fixed arrays, each read from
// buffered content: a definition with its "kind" last, a HUD element
// buffered whole.
TEST(ContentWidths, OtherRecordsAndFixedArraysReadAtTheirWidths) {
    // These rows hold a whole document instead of a slot, since they span several kinds and
    // include places inside arrays.
    struct Row {
        std::string text;  // '@' stands for the value
        Width width;
    };
    // A HUD element is not a definition, so it is buffered and read through its own form. The
    // "syntax: " prefix keeps a mistyped test document from looking like a refusal by the form.
    const auto hud = [](const std::string& text) {
        auto b = json::buffer_document(text);
        if (!b.ok()) return "syntax: " + b.error().to_string();
        HudElement h;
        auto s = HudElementForm::read(b->root(), h);
        return s.ok() ? std::string("ok") : s.error().message();
    };
    // An item's reserve is tried both as a key and as the third place of the array form. The
    // colours put the value in different channels, so the width is checked at the first, third and
    // fourth element.
    const Row definitions[] = {
        {R"({"health":@,"kind":"loadout"})", kU8},
        {R"({"blocks":@,"kind":"loadout"})", kU8},
        {R"({"items":[{"stock":@}],"kind":"loadout"})", kU8},
        {R"({"items":[{"reserve":@}],"kind":"loadout"})", kU16},
        {R"({"items":[["w",1,@]],"kind":"loadout"})", kU16},
        {R"({"color":[0,0,@],"kind":"team"})", kU8},
        {R"({"smoke":{"color":[@,0,0]},"kind":"weapon"})", kU8},
        {R"({"view":{"reticle":{"color":[0,0,0,@]}},"kind":"weapon"})", kU8},
    };
    for (const auto& r : definitions) {
        for (const char* value : {r.width.beyond, "-1"}) {
            // Each value starts from a fresh copy, because the replacement uses up the '@'.
            std::string text = r.text;
            text.replace(text.find('@'), 1, value);
            EXPECT_EQ(refusal(text), std::string("invalid value: integer `") + value + "`, expected " + r.width.name)
                << text;
        }
        std::string text = r.text;
        text.replace(text.find('@'), 1, r.width.largest);
        EXPECT_EQ(refusal(text).find(r.width.largest), std::string::npos) << text;
    }
    // This element has all the keys it needs, so unlike the weapons above it can be read to the
    // end: 256 is refused for its width and 255 gives exactly "ok".
    EXPECT_EQ(hud(R"({"label":"l","field":256,"kind":"player_counter"})"),
              "invalid value: integer `256`, expected u8");
    EXPECT_EQ(hud(R"({"label":"l","field":255,"kind":"player_counter"})"), "ok");
    // Stencil cells hold signed 32-bit integers.
    EXPECT_EQ(refusal(R"({"stencil":{"cells":[[0,-2147483649,0]]},"kind":"weapon"})"),
              "invalid value: integer `-2147483649`, expected i32");
    // One more than the largest i32 is refused although it would fit in 32 unsigned bits.
    EXPECT_EQ(refusal(R"({"stencil":{"cells":[[0,0,2147483648]]},"kind":"weapon"})"),
              "invalid value: integer `2147483648`, expected i32");
    // Both extremes of i32 stand in the cells, and the rotation after them is wrong on purpose. An
    // error about the 7 proves that the reader got past the cells.
    EXPECT_EQ(refusal(R"({"stencil":{"cells":[[-2147483648,0,2147483647]],"rotation":7},"kind":"weapon"})"),
              "invalid type: integer `7`, expected string or map");
}

}  // namespace
}  // namespace tovek::defs::content_widths_test
