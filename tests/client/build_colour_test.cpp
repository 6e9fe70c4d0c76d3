/*
 * Checks build-colour choice and held-tool rules against small hand-made values. One sixteen-entry
 * palette, with reds rising by 16, serves the stepping and selection tests, so a wrong result
 * shows which entry was picked. The sprint and repeat tests call plain predicates that depend only
 * on their arguments, so no test relies on another or on order.
 */
#include "client/presentation/build_colour.hpp"

#include <gtest/gtest.h>

namespace tovek::client {
namespace {

// Entry i has red i * 16, so entry 3 is 48 and entry 15 is 240, which still fits a byte. Eight
// columns make two rows.
defs::Palette sixteen_in_rows_of_eight() {
    defs::Palette p;
    p.columns = 8;
    for (std::uint8_t i = 0; i < 16; ++i) p.colors.push_back({static_cast<std::uint8_t>(i * 16), 0, 0});
    return p;
}

TEST(BuildColour, StepsMoveThroughThePaletteRowsAndWrap) {
    const defs::Palette p = sixteen_in_rows_of_eight();
    const defs::Colour entry3 = p.colors[3];
    struct Case {
        ColourStep step;
        std::size_t expected;
    };
    // With two rows, Up from entry 3 wraps to the bottom row (3 - 8 + 16 = 11), the same entry
    // that Down reaches directly (3 + 8 = 11).
    for (const Case c : {Case{ColourStep::Up, 11}, Case{ColourStep::Down, 11}, Case{ColourStep::Left, 2},
                         Case{ColourStep::Right, 4}}) {
        EXPECT_EQ(step_palette_colour(p, entry3, c.step), p.colors[c.expected]) << static_cast<int>(c.step);
    }
    // Sideways steps run through the whole palette instead of wrapping within a row: Left from 0
    // gives 15, not 7.
    EXPECT_EQ(step_palette_colour(p, p.colors[0], ColourStep::Left), p.colors[15]);
    EXPECT_EQ(step_palette_colour(p, p.colors[15], ColourStep::Right), p.colors[0]);
    // A colour outside the palette steps from its nearest entry (50 is
    // nearest 48, entry 3).
    EXPECT_EQ(step_palette_colour(p, {50, 3, 0}, ColourStep::Right), p.colors[4]);
    // An empty palette has no entry to step to, so the result holds no value.
    EXPECT_FALSE(step_palette_colour(defs::Palette{}, entry3, ColourStep::Right).has_value());
}

TEST(BuildColour, BlocksStartWithThePalettesSelectedEntry) {
    defs::Palette p = sixteen_in_rows_of_eight();
    p.selected = 5;
    EXPECT_EQ(selected_colour(p), (defs::Colour{80, 0, 0}));
    EXPECT_EQ(selected_colour(std::nullopt), (defs::Colour{0, 0, 0}));
    p.selected = 16;  // beyond the entries
    EXPECT_EQ(selected_colour(p), (defs::Colour{0, 0, 0}));
    // The first entry was black until here, so the check above could not tell a fallback to it
    // from a fixed black. Recolouring it shows that an out-of-range selection takes the first
    // entry; black is left for a missing or empty palette.
    p.colors.front() = {1, 2, 3};
    EXPECT_EQ(selected_colour(p), (defs::Colour{1, 2, 3}));
    EXPECT_EQ(selected_colour(defs::Palette{}), (defs::Colour{0, 0, 0}));
}

TEST(BuildColour, NearestEntryPrefersTheFirstOnTies) {
    const std::vector<defs::Colour> colours{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    // Red 5 lies equally far from 0 and 10, and the lower index wins.
    EXPECT_EQ(nearest_palette_colour(colours, {5, 0, 0}), 0u);
    EXPECT_EQ(nearest_palette_colour(colours, {16, 0, 0}), 2u);
}

TEST(BuildColour, SamplingReachesAtMostSixCells) {
    EXPECT_EQ(colour_sample_reach(10), 6.0f);  // a voxel 7 cells away is out of reach
    EXPECT_EQ(colour_sample_reach(4), 4.0f);
}

TEST(BuildColour, SprintBlocksTheToolOnlyWhenMovingFasterInOneDirection) {
    defs::WeaponDef blocks;
    blocks.sprint_blocks_use = true;
    const SprintSpeeds speeds{4.0f, 6.0f};
    // Forward and backward cancel out, so sprinting with both held does not block; adding left
    // gives a net direction and does.
    HeldMovement both{.forward = true, .backward = true, .sprint = true};
    EXPECT_FALSE(sprint_blocks_tool(&blocks, speeds, std::nullopt, false, both, false));
    both.left = true;
    EXPECT_TRUE(sprint_blocks_tool(&blocks, speeds, std::nullopt, false, both, false));
    const HeldMovement forward{.forward = true, .sprint = true};
    EXPECT_TRUE(sprint_blocks_tool(&blocks, speeds, 0.5f, false, forward, false));
    EXPECT_FALSE(sprint_blocks_tool(&blocks, speeds, std::nullopt, true, forward, false));   // no such loadout
    // Equal speeds mean sprinting gains nothing, so the tool stays usable.
    EXPECT_FALSE(sprint_blocks_tool(&blocks, SprintSpeeds{6.0f, 6.0f}, std::nullopt, false, forward, false));
    EXPECT_FALSE(sprint_blocks_tool(&blocks, std::nullopt, std::nullopt, false, forward, false));
    EXPECT_FALSE(sprint_blocks_tool(&blocks, speeds, std::nullopt, false, forward, true));  // crouching body
    HeldMovement crouch_key = forward;
    crouch_key.crouch = true;
    EXPECT_FALSE(sprint_blocks_tool(&blocks, speeds, std::nullopt, false, crouch_key, false));
    const defs::WeaponDef free_tool;
    EXPECT_FALSE(sprint_blocks_tool(&free_tool, speeds, std::nullopt, false, forward, false));
    EXPECT_FALSE(sprint_blocks_tool(nullptr, speeds, std::nullopt, false, forward, false));
}

TEST(HeldTools, RepairAndRepeatingToolsOtherThanShotsPlacementsAndUsesActEveryTick) {
    using A = defs::WeaponAction;
    struct Case {
        A primary;
        bool automatic;
        bool repeats;
    };
    // Repair repeats even without the automatic flag, Remove only with it, and firing, placing and
    // use actions not even with it.
    for (const Case c : {Case{A::Repair, false, true}, Case{A::Remove, true, true}, Case{A::Prime, true, true},
                         Case{A::Remove, false, false}, Case{A::Fire, true, false}, Case{A::Place, true, false},
                         Case{A::PlaceLine, true, false}, Case{A::UseAlly, true, false}, Case{A::UseSelf, true, false},
                         Case{A::PlaceStencil, true, false}}) {
        defs::WeaponDef w;
        w.primary = c.primary;
        w.automatic = c.automatic;
        EXPECT_EQ(primary_repeats_while_held(w), c.repeats) << static_cast<int>(c.primary) << " " << c.automatic;
    }
}

}  // namespace
}  // namespace tovek::client
