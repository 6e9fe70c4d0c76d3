/*
 * Moves the interface between screens and keeps what depends on the screen in step: cursor
 * capture, input method, menu selection and scroll, text focus and saved settings. Screen changes
 * made here go through set_screen, which resets the state first; callers then recapture the cursor
 * or fill the editor. Menu functions take their row count from menu_row_count and their visible
 * rows from menu_panel_layout, and leave the arithmetic to overloads that work on plain numbers.
 * Everything is reached through AppContext, whose window and settings store may be null.
 */
#include "ui/app_screens.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_entries.hpp"
#include "ui/selection_screens.hpp"
#include "ui/setting_changes.hpp"
#include "ui/settings_policy.hpp"

namespace tovek::ui {

namespace {

bool selection_screen(Screen s) { return s == Screen::Game || s == Screen::Team || s == Screen::Loadout || s == Screen::Weapon; }

// Callers must have a window. This covers ui_scale, menu_panel_layout, scroll_menu and
// keep_selection_visible, which all end up here; clamp_menu_state tests for the window itself.
window::Size window_size(const AppContext& app) {
    TOVEK_ASSERT(app.window != nullptr, "the interface layout needs a window");
    return app.window->inner_size();
}

// A focus number counts only on its own screen: 4 means the address field on Direct but no text
// field on Servers. The Game case of active_text_field applies the same tests, so the two must
// change together, or the input method and the field that takes text would disagree.
bool front_end_field_focused(const AppContext& app) {
    if (app.playing() || app.front_end.awaiting_session_view()) return false;
    const FrontScreen front = app.front_end.front_screen();
    const std::uint8_t focus = app.front_end.browser_focus();
    return (front == FrontScreen::Servers && focus == kFocusServerSearch) ||
           (front == FrontScreen::Direct && focus == kFocusDirectAddress);
}

std::uint64_t offered_loadout_rows(const AppContext& app) {
    if (app.session.content() == nullptr) return 0;
    return offered_loadouts(app).size();
}

}  // namespace

float ui_scale(const AppContext& app) {
    const window::Size size = window_size(app);
    return interface_scale(size.width, size.height);
}

std::array<float, 2> to_ui_units(const AppContext& app, std::array<float, 2> point) {
    return to_ui_units(point, ui_scale(app));
}

// The row count goes into the layout, so menu_row_count must not ask for the layout in turn.
MenuPanelLayout menu_panel_layout(const AppContext& app) {
    const window::Size size = window_size(app);
    return menu_panel_layout(static_cast<float>(size.width), static_cast<float>(size.height),
                             interface_scale(size.width, size.height), is_text_screen(app.state.screen),
                             menu_row_count(app));
}

void set_screen(AppContext& app, Screen screen) {
    app.front_end.forget_row_click();
    // Leaving for any screen but Game frees the cursor. Going to Game does not capture it;
    // resume_game and leave_chat do that afterwards, each under its own conditions.
    if (screen != Screen::Game) app.shell.update_cursor_capture(false, false);
    // The address kept by the front end is passed on only when Game will show the front end, not a
    // running session.
    const bool seed = screen == Screen::Game && !app.playing();
    reset_for_screen(app.state, app.controls, screen, seed ? app.front_end.kept_address() : std::string());
    if (app.window != nullptr) {
        app.window->set_cursor_icon(window::CursorIcon::Default);
        app.window->set_ime_allowed(ime_allowed_on(screen, front_end_field_focused(app)));
    }
}

// Picks where closing a menu leads. A viewed replay comes first and captures the cursor without
// asking for window focus. A pending team choice leads to the loadout menu once a team is chosen,
// else to the team screen, and leaves the cursor free for choosing. Otherwise play resumes, with
// capture only in a focused window and a Playing session.
void resume_game(AppContext& app) {
    if (app.session.replay_viewed()) {
        set_screen(app, Screen::Game);
        app.shell.update_cursor_capture(true, true);
        return;
    }
    if (app.state.team_choice_pending) {
        if (app.state.team_chosen)
            open_loadout_menu(app, kCategoryPrimary);
        else
            set_screen(app, Screen::Team);
        return;
    }
    set_screen(app, Screen::Game);
    if (app.shell.window_focused() && app.playing()) app.shell.update_cursor_capture(true, false);
}

void leave_chat(AppContext& app) {
    // Copied before set_screen hands the state to reset_for_screen, so the reset cannot affect the
    // decision below.
    const bool recapture = app.state.chat_recapture;
    app.state.edit = TextEditor{};
    set_screen(app, Screen::Game);
    if (recapture && app.shell.window_focused()) app.shell.update_cursor_capture(true, false);
}

// Must match the rows each screen draws, since selection, scrolling and layout all rest on it. The
// added constants are fixed rows besides the listed ones: 3 coordinators give 5 rows. Screens
// without a menu, and the team and loadout screens before content is installed, count 0.
std::uint64_t menu_row_count(const AppContext& app) {
    switch (app.state.screen) {
        case Screen::Menu: return listed_menu_entries(app).size();
        case Screen::Help: return present_help_topics(app).size() + 1;
        case Screen::Settings: return kSettingsRowCount;
        case Screen::Controls: return app.controls.bindings.size() + 2;
        case Screen::ClientMods: return app.front_end.mods_row_count();
        case Screen::Replays: return listed_replay_items(app).size();
        case Screen::RecordingConfirm: return 3;
        case Screen::Coordinators: return app.settings.coordinators.size() + 2;
        case Screen::Coordinator: return app.state.coordinator_edit.existing ? 5 : 4;
        case Screen::Team: return app.session.content() == nullptr ? 0 : app.session.content()->teams() + 1;
        case Screen::Loadout: return offered_loadout_rows(app);
        case Screen::Weapon: return selection_menu_entry_count(app);
        default: return 0;
    }
}

void scroll_menu(AppContext& app, bool up, std::uint64_t step) {
    const std::uint64_t visible = menu_panel_layout(app).visible_rows;
    app.state.menu_scroll = scroll_menu(menu_row_count(app), visible, app.state.menu_scroll, up, step);
}

void keep_selection_visible(AppContext& app) {
    const std::uint64_t visible = menu_panel_layout(app).visible_rows;
    // The result is not returned: the overload adjusts menu_scroll in place.
    keep_selection_visible(menu_row_count(app), visible, app.state.menu_selection, app.state.menu_scroll);
}

// Brings selection and scroll back into range after the list has shrunk. With 12 rows and 5
// visible, selection 20 becomes 11 and scroll 9 becomes 7. Without a window one visible row is
// assumed, which allows scroll up to 11.
void clamp_menu_state(AppContext& app) {
    const std::uint64_t count = menu_row_count(app);
    const std::uint64_t visible = app.window != nullptr ? menu_panel_layout(app).visible_rows : 1;
    // The count is unsigned, so an empty list is treated as one row; 0 - 1 would wrap to a huge
    // limit and leave a stale selection in place.
    app.state.menu_selection = std::min(app.state.menu_selection, std::max<std::uint64_t>(count, 1) - 1);
    const std::uint64_t max = count > visible ? count - visible : 0;
    app.state.menu_scroll = std::min(app.state.menu_scroll, max);
}

// Names the field that takes typed text and its length limit, or an empty value when nothing does.
// An open overlay or a cleared selection_shown turns off every field, which is how drop_text_focus
// takes effect.
ActiveField active_text_field(const AppContext& app) {
    const InterfaceState& s = app.state;
    if (s.overlay_open() || !s.selection_shown) return {};
    // Dereferences the limit unchecked, so it may be used only for kinds that have a fixed one.
    // The mod setting's limit comes from the front end and is therefore filled in directly.
    const auto field = [](TextFieldKind kind) { return ActiveField{kind, *text_field_limit(kind)}; };
    switch (s.screen) {
        case Screen::Chat: return field(TextFieldKind::Chat);
        case Screen::Name: return field(TextFieldKind::PlayerName);
        case Screen::CoordinatorAddress: return field(TextFieldKind::Address);
        case Screen::CoordinatorKey: return field(TextFieldKind::CoordinatorKey);
        case Screen::ModText: return {TextFieldKind::ModSetting, app.front_end.mod_field_limit()};
        case Screen::MapExport:
            // The file name cannot be edited while an export runs or its result waits; the replay
            // screens below do the same while a file operation runs.
            if (app.front_end.map_export_running() || app.front_end.map_export_result_waiting()) return {};
            return field(TextFieldKind::MapExportFile);
        case Screen::ReplaySave:
        case Screen::ReplayOpen:
            if (app.front_end.replay_state().file_busy) return {};
            return field(TextFieldKind::ReplayFile);
        case Screen::Game: {
            if (app.playing() || app.front_end.awaiting_session_view()) return {};
            const FrontScreen front = app.front_end.front_screen();
            const std::uint8_t focus = app.front_end.browser_focus();
            if (front == FrontScreen::Servers && focus == kFocusServerSearch) return field(TextFieldKind::ServerSearch);
            if (front == FrontScreen::Direct && focus == kFocusDirectAddress) return field(TextFieldKind::Address);
            return {};
        }
        default: return {};
    }
}

bool game_input_active(const AppContext& app) {
    return app.playing() && app.shell.presented_view_current() && !app.front_end.replay_state().file_busy;
}

// Tests the held inputs, not a toggle, so the scoreboard stays up while at least one input bound
// to it is down.
bool scoreboard_held(const AppContext& app) {
    if (!app.playing() || !app.session.player_viewed() || !selection_screen(app.state.screen)) return false;
    return std::any_of(app.controls.held.begin(), app.controls.held.end(),
                       [](const HeldInput& h) { return h.action.tag == ActionTag::Scoreboard; });
}

void allow_input_method(AppContext& app, bool allowed) {
    if (app.window != nullptr) app.window->set_ime_allowed(allowed);
}

// Ends text entry without losing the text. Moving the anchor to the caret removes the selection:
// anchor 2 and caret 7 both become 7. Unfinished input method text and chat completion are
// discarded.
void drop_text_focus(AppContext& app) {
    app.state.selection_shown = false;
    app.state.edit.anchor = app.state.edit.caret;
    app.state.edit.preedit.clear();
    app.state.chat.clear_pointer_state();
    app.state.chat.completion.reset();
    allow_input_method(app, false);
}

void give_text_focus(AppContext& app) {
    app.state.selection_shown = true;
    allow_input_method(app, true);
}

core::Status<> save_settings(AppContext& app, const settings::Settings& record) {
    if (app.settings_store == nullptr) return core::fail(core::other_error("no local settings directory"));
    const auto now = app.clock.now_wall().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives negative seconds, which would wrap to a huge number in the
    // unsigned type, so 0 is stored instead.
    return app.settings_store->save(record, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
}

// Copies the bindings into the record first, or the save would write the old ones. A failed save
// only sets the hint: sound levels and presentation still follow the changed settings for this
// run.
void save_settings_reporting(AppContext& app) {
    store_bindings(app.controls, app.settings.bindings, kMaxBindingEntries);
    if (auto saved = save_settings(app, app.settings); !saved) app.state.hint_text = save_failure_hint(saved.error());
    // Limits only what the mixer receives, so a stored 1.4 plays as 1.0 while the record keeps
    // 1.4.
    const auto level = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
    app.cues.set_levels(level(app.settings.master), level(app.settings.game), level(app.settings.ui));
    if (app.renderer.has_renderer()) {
        app.renderer.set_unsynchronised(
            !settings::vsync_in_effect(app.settings.vsync, app.settings.fps, app.shell.refresh_millihertz()));
    }
    app.shell.wake();
}

void apply_window_size(AppContext& app) {
    if (app.window == nullptr) return;
    app.window->request_inner_size({app.settings.width, app.settings.height});
    app.window->request_redraw();
}

// Lets the ui::change_setting overload decide what the row does, then carries out its answer:
// window changes first, then a screen to open, then the save. Rows that open a screen return
// before the final save; Back saves on its own, whatever change.save says.
void change_setting(AppContext& app, std::size_t row, int direction) {
    std::optional<bool> fullscreen;
    // Stays empty without a window, so the overload can tell an unknown mode from a windowed one.
    if (app.window != nullptr) fullscreen = app.window->fullscreen();
    const SettingChange change = ui::change_setting(app.settings, row, direction, fullscreen);
    if (change.window_fullscreen && app.window != nullptr) app.window->set_fullscreen(*change.window_fullscreen);
    if (change.apply_window_size) apply_window_size(app);
    switch (change.opens) {
        case SettingChange::Opens::NameEditor:
            set_screen(app, Screen::Name);
            // The name is loaded after set_screen, because the reset in there works on the same
            // state and could discard text set earlier.
            app.state.edit.set_text(app.settings.name);
            app.state.edit.preedit.clear();
            return;
        case SettingChange::Opens::Controls: set_screen(app, Screen::Controls); return;
        case SettingChange::Opens::ClientMods: app.front_end.open_client_mods(); return;
        case SettingChange::Opens::Coordinators: set_screen(app, Screen::Coordinators); return;
        case SettingChange::Opens::Back:
            save_settings_reporting(app);
            // Back returns to the menu during a session or a replay, and to the front end's home
            // screen otherwise.
            if (app.playing() || app.front_end.replay_state().playback)
                set_screen(app, Screen::Menu);
            else
                app.front_end.show_front_screen(FrontScreen::Home);
            return;
        case SettingChange::Opens::Nothing: break;
    }
    if (change.save) save_settings_reporting(app);
}

}  // namespace tovek::ui
