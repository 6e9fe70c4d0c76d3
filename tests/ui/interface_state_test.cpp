/*
 * Checks the interface state's helpers directly, with no window or drawing: scale from window
 * size, classes of screen, menu scrolling and the reset made on a screen switch. The first three
 * take plain values, so their results are compared with worked numbers. The reset instead changes
 * an InterfaceState and a Controls together, so that test dirties both before switching.
 */
#include "ui/interface_state.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

TEST(InterfaceState, ScaleCountsWhole640By360Areas) {
    // The smaller whole quotient of width / 640 and height / 360 counts, held within 1 to 4:
    // 3840x1080 gives min(6, 3) = 3, 7680x4320 gives 12, cut to 4, and 639x2000 gives 0, raised to
    // 1.
    const std::tuple<std::uint32_t, std::uint32_t, float> cases[] = {
        {1280, 720, 2}, {1279, 720, 1}, {3840, 1080, 3}, {7680, 4320, 4}, {639, 2000, 1}, {2560, 1440, 4}, {1, 1, 1},
        {640, 360, 1},
    };
    for (const auto& [w, h, s] : cases) EXPECT_EQ(interface_scale(w, h), s) << w << "x" << h;
    EXPECT_EQ(to_ui_units({100, 50}, 2), (std::array<float, 2>{50, 25}));
}

TEST(InterfaceState, TextScreensAreExactlyTheEightOfTheMask) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < kScreenCount; ++i) {
        if (is_text_screen(static_cast<Screen>(i))) mask |= 1u << i;
    }
    // Bits 6, 7, 10, 11, 14, 15, 19 and 20. The bits follow the enumerators' values, so reordering
    // Screen changes this number.
    EXPECT_EQ(mask, 0x18CCC0u);
    for (const Screen s : {Screen::ModText, Screen::MapExport, Screen::ReplaySave, Screen::ReplayOpen,
                           Screen::CoordinatorAddress, Screen::CoordinatorKey, Screen::Chat, Screen::Name}) {
        EXPECT_TRUE(is_text_screen(s)) << screen_name(s);
    }
    EXPECT_EQ(screen_name(Screen::Name), "Name");
    // Game is not among the eight text screens, yet it may allow the IME.
    EXPECT_TRUE(ime_allowed_on(Screen::Game, true));
    EXPECT_FALSE(ime_allowed_on(Screen::Menu, true));
}

TEST(InterfaceState, ScrollingAndKeepingTheSelectionInView) {
    // 5 + 4 = 9 is cut to the last full window, 10 - 4 = 6.
    EXPECT_EQ(scroll_menu(10, 4, 5, false, 4), 6u);
    EXPECT_EQ(scroll_menu(10, 4, 2, true, 4), 0u);
    EXPECT_EQ(scroll_menu(3, 4, 2, false, 1), 0u);
    EXPECT_EQ(scroll_menu(10, 0, 0, false, ~std::uint64_t{0}), 9u);  // saturating, at least one visible
    std::uint64_t selection = 9, scroll = 0;
    // Row 9 becomes the last of four visible rows: 9 - 4 + 1 = 6.
    keep_selection_visible(10, 4, selection, scroll);
    EXPECT_EQ(scroll, 6u);
    selection = 2;
    scroll = 6;
    keep_selection_visible(10, 4, selection, scroll);
    EXPECT_EQ(scroll, 2u);
    selection = 12;
    scroll = 9;
    keep_selection_visible(10, 4, selection, scroll);
    EXPECT_EQ(selection, 9u);
    EXPECT_EQ(scroll, 6u);
    // An empty list has no last row to clamp to, so both values go to 0.
    keep_selection_visible(0, 4, selection, scroll);
    EXPECT_EQ(selection, 0u);
    EXPECT_EQ(scroll, 0u);
}

TEST(InterfaceState, ScreenSwitchResetsSelectionFieldAndHeldInputs) {
    InterfaceState state;
    Controls controls;
    state.menu_selection = 4;
    state.menu_scroll = 2;
    state.selection_shown = false;
    state.hint_text = "old";
    state.binding_capture = 3;
    state.full_map_open = true;
    state.map_view.dragging = true;
    state.cursor_released_by_map = true;
    state.edit.set_text("typed");
    state.edit.preedit = "pre";
    controls.handle_input(InputContext::Game, BoundInput::of_key(window::KeyCode::KeyW), true);
    reset_for_screen(state, controls, Screen::Game, "127.0.0.1:27777");
    EXPECT_EQ(state.screen, Screen::Game);
    EXPECT_EQ(state.menu_selection, 0u);
    EXPECT_EQ(state.menu_scroll, 0u);
    EXPECT_TRUE(state.selection_shown);
    EXPECT_TRUE(state.hint_text.empty());
    EXPECT_FALSE(state.binding_capture);
    EXPECT_FALSE(state.full_map_open);
    // The drag the full map was in stops with it: a map opened again is
    // not panned by a button no longer held.
    EXPECT_FALSE(state.map_view.dragging);
    EXPECT_FALSE(state.cursor_released_by_map);
    EXPECT_EQ(state.edit.text, "127.0.0.1:27777");
    // The caret lands after the 15 characters of the prefilled address.
    EXPECT_EQ(state.edit.caret, 15u);
    EXPECT_TRUE(state.edit.preedit.empty());
    EXPECT_TRUE(controls.held.empty());
    // The same state is reused, so the address must be cleared: Chat starts empty whatever text is
    // passed.
    reset_for_screen(state, controls, Screen::Chat, "ignored");
    EXPECT_TRUE(state.edit.text.empty());
    EXPECT_EQ(state.edit.caret, 0u);
}

}  // namespace
}  // namespace tovek::ui
