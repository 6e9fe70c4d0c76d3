#pragma once
// The application's screen operations: the one screen switch with all it
// resets, leaving the menus and the chat, row counts and list scrolling of
// the current screen, which edit field takes text, whether game input is
// live, and saving the settings with feedback.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ui/app_context.hpp"
#include "ui/menu_panel.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

// The interface scale of the current window; the window must exist.
float ui_scale(const AppContext& app);
std::array<float, 2> to_ui_units(const AppContext& app, std::array<float, 2> point);
// The current screen's panel; the window must exist.
MenuPanelLayout menu_panel_layout(const AppContext& app);

void set_screen(AppContext& app, Screen screen);
void resume_game(AppContext& app);
void leave_chat(AppContext& app);
std::uint64_t menu_row_count(const AppContext& app);
void scroll_menu(AppContext& app, bool up, std::uint64_t step);
void keep_selection_visible(AppContext& app);
// Clamps selection and scroll to the rows as drawing does, without
// scrolling the selection into view.
void clamp_menu_state(AppContext& app);

struct ActiveField {
    TextFieldKind kind = TextFieldKind::None;
    std::size_t limit = 0;
};
ActiveField active_text_field(const AppContext& app);
bool game_input_active(const AppContext& app);
bool scoreboard_held(const AppContext& app);
// The edit field loses the keyboard: no selection shown, no preedit, no
// chat selection, press, drag or completion, no input method.
void drop_text_focus(AppContext& app);
// Gives the edit field the keyboard back and allows the input method.
void give_text_focus(AppContext& app);
void allow_input_method(AppContext& app, bool allowed);

// Saves the settings with the bindings; a failure shows in the hint. Then
// the mixer levels, the presentation mode and a wake-up follow the record.
void save_settings_reporting(AppContext& app);
// A plain save of a record (the coordinator and client-mod screens save an
// edited copy and adopt it only when the save succeeds).
core::Status<> save_settings(AppContext& app, const settings::Settings& record);
// A row of the Settings screen activated (+1) or stepped (-1, +1).
void change_setting(AppContext& app, std::size_t row, int direction);
void apply_window_size(AppContext& app);

}  // namespace tovek::ui
