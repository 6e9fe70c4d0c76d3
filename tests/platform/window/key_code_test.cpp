/*
 * Checks the numbering and naming of the key codes and their mapping to SDL scancodes, in both
 * directions. Fixed rows pin single numbers to names, which a round trip alone could not do. Loops
 * over all 194 codes then catch repeated names and scancodes that lead back to a different key.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/window/key_code.hpp"
#include "platform/window/sdl_key_map.hpp"

namespace tovek::window {
namespace {

TEST(KeyCode, NamesAndNumbersFollowTheBindingList) {
    struct Row {
        int code;
        const char* name;
    };
    // Anchors of the 194-name list: both ends, the end of the character keys,
    // and the function keys whose numbers the settings file relies on.
    const Row rows[] = {{0, "Backquote"}, {5, "Digit0"},  {19, "KeyA"},      {44, "KeyZ"},   {49, "Slash"},
                        {50, "AltLeft"},  {62, "Space"},  {114, "Escape"},   {158, "Katakana"}, {159, "F1"},
                        {182, "F24"},     {193, "F35"}};
    for (const Row& r : rows) {
        EXPECT_EQ(key_code_name(KeyCode{static_cast<std::uint8_t>(r.code)}), r.name) << r.code;
        EXPECT_EQ(key_code_from_name(r.name), KeyCode{static_cast<std::uint8_t>(r.code)}) << r.name;
    }
    // 194 is the first number past the end and yields an empty name.
    EXPECT_EQ(key_code_name(KeyCode{194}), "");
    // The lookup is case-sensitive: KeyA is a name, keya is not.
    EXPECT_EQ(key_code_from_name("keya"), std::nullopt);
    std::set<std::string_view> names;
    for (int i = 0; i < 194; ++i) names.insert(key_code_name(KeyCode{static_cast<std::uint8_t>(i)}));
    // A set drops duplicates, so 194 entries mean that no two codes share a name.
    EXPECT_EQ(names.size(), 194u);
    EXPECT_EQ(to_string(PhysicalKey{keys::KeyA, 0}), "Code(KeyA)");
    // A key without a code is shown by the number in its second field.
    EXPECT_EQ(to_string(PhysicalKey{std::nullopt, 290}), "Unidentified(290)");
}

TEST(KeyCode, ScancodesMapBothWays) {
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_A), keys::KeyA);
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_0), keys::Digit0);
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_GRAVE), keys::Backquote);
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_F24), keys::F24);
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_UNKNOWN), std::nullopt);
    // Every key SDL knows maps back to itself; all 50 character keys are known.
    for (int i = 0; i < 194; ++i) {
        const KeyCode k{static_cast<std::uint8_t>(i)};
        const SDL_Scancode sc = scancode_of(k);
        // Codes 0 to 49 must have a scancode. Later codes may have none, and the round trip below
        // skips those.
        if (i < kCharacterKeyCount) {
            EXPECT_NE(sc, SDL_SCANCODE_UNKNOWN) << key_code_name(k);
        }
        if (sc != SDL_SCANCODE_UNKNOWN) {
            EXPECT_EQ(key_code_from_scancode(sc), k) << key_code_name(k);
        }
    }
}

}  // namespace
}  // namespace tovek::window
