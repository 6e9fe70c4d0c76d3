/*
 * Holds the arithmetic of interface scale and list scrolling, and the state reset for a screen
 * switch. The list functions keep no state: callers pass in row counts and positions, and both
 * bound the scroll through one shared limit.
 */
#include "ui/interface_state.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::ui {

namespace {

// Indexed by the numeric value of `Screen`, so the order must match the enum's.
constexpr std::array<std::string_view, kScreenCount> kScreenNames = {
    "Game", "Menu", "Help", "Settings", "Controls", "ClientMods", "ModText", "MapExport", "Replays",
    "RecordingConfirm", "ReplaySave", "ReplayOpen", "Coordinators", "Coordinator", "CoordinatorAddress",
    "CoordinatorKey", "Team", "Loadout", "Weapon", "Chat", "Name",
};

std::uint64_t max_scroll(std::uint64_t rows, std::uint64_t visible) noexcept {
    visible = std::max<std::uint64_t>(visible, 1);
    return rows < visible ? 0 : rows - visible;
}

}  // namespace

std::string_view screen_name(Screen screen) noexcept { return kScreenNames.at(static_cast<std::size_t>(screen)); }

float interface_scale(std::uint32_t width, std::uint32_t height) noexcept {
    // The tighter axis decides: 1366 × 768 gives about 2.13 on both, so 2. A window under 640 ×
    // 360 floors to 0, which the clamp raises to 1.
    const float fit = std::floor(std::min(static_cast<float>(width) / 640.0f, static_cast<float>(height) / 360.0f));
    return std::clamp(fit, 1.0f, 4.0f);
}

std::array<float, 2> to_ui_units(std::array<float, 2> point, float scale) noexcept {
    return {point[0] / scale, point[1] / scale};
}

// Leaves `help_open`, the messages and the chat channel as they are.
void reset_for_screen(InterfaceState& state, Controls& controls, Screen next, std::string_view seed) {
    state.chat.press = ChatPress{};
    state.chat.dragging_input = false;
    state.context_help.reset();
    state.pending_edit.reset();
    state.map_view.dragging = false;
    state.full_map_open = false;
    state.cursor_released_by_map = false;
    controls.clear_held();
    state.binding_capture.reset();
    state.menu_selection = 0;
    state.menu_scroll = 0;
    state.selection_shown = true;
    state.hint_text.clear();
    // Text meant for any other screen must be set after this call, which empties the field.
    state.edit.set_text(next == Screen::Game ? seed : std::string_view{});
    state.edit.preedit.clear();
    state.screen = next;
}

std::uint64_t scroll_menu(std::uint64_t rows, std::uint64_t visible, std::uint64_t scroll, bool up,
                          std::uint64_t step) noexcept {
    const std::uint64_t max = max_scroll(rows, visible);
    scroll = std::min(scroll, max);
    if (up) return scroll > step ? scroll - step : 0;
    // Comparing with the distance left avoids overflow in `scroll + step`. With 10 rows, 4
    // visible, scroll 5 and step 3, max is 6 and the result 6.
    return step > max - scroll ? max : scroll + step;
}

void keep_selection_visible(std::uint64_t rows, std::uint64_t visible, std::uint64_t& selection,
                            std::uint64_t& scroll) noexcept {
    visible = std::max<std::uint64_t>(visible, 1);
    selection = rows == 0 ? 0 : std::min(selection, rows - 1);
    scroll = std::min(scroll, max_scroll(rows, visible));
    if (selection < scroll) scroll = selection;
    // Puts the selection on the last visible row: selection 7 with 4 visible and scroll 2 gives
    // scroll 4, showing rows 4 to 7.
    if (selection >= scroll + visible) scroll = selection - visible + 1;
}

}  // namespace tovek::ui
