/*
 * Performs what the input router decides. Each key, button or wheel handler gathers facts about
 * the input from the bindings, takes a fresh snapshot of the interface, asks for a route and
 * carries it out on the interface state, the front end or the shell. Presses meant for the game or
 * the map are first resolved to an action by the controls, and releases go back to the controls so
 * that nothing stays held. Wheel steps have no release event, so their handler releases them
 * itself after a bound press. Opening and closing the full map must stay paired, because opening
 * parks the map controls and frees the cursor, and closing undoes both.
 */
#include "ui/input_handlers.hpp"

#include <algorithm>

#include "ui/app_screens.hpp"
#include "ui/chat_log.hpp"
#include "ui/chat_screen.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_entries.hpp"
#include "ui/menu_panel.hpp"
#include "ui/selection_screens.hpp"
#include "ui/setting_changes.hpp"
#include "ui/text_entry.hpp"
#include "ui/text_entry_keys.hpp"
#include "ui/text_fields.hpp"

namespace tovek::ui {
namespace {

using window::KeyCode;

constexpr std::uint16_t kLeftButton = 1;
constexpr std::uint8_t kTeamKeysOpen = 2;

bool shift_held(const AppContext& app) { return (app.state.modifiers & kModifierShift) != 0; }
bool control_held(const AppContext& app) { return (app.state.modifiers & kModifierControl) != 0; }

bool match_screen(Screen s) {
    return s == Screen::Game || s == Screen::Team || s == Screen::Loadout || s == Screen::Weapon;
}

// Looks at the bindings of both actions without regard to context, so the answer is the same on
// every screen.
bool scoreboard_or_map_key(const Controls& controls, const BoundInput& input) {
    return binding_lists(controls, ActionTag::Scoreboard, input) || binding_lists(controls, ActionTag::ToggleMap, input);
}

InputContext game_context(const AppContext& app) {
    return app.session.replay_viewed() ? InputContext::Replay : InputContext::Game;
}

// Must run after the controls have processed the release, because it asks them whether a drag
// input is still held.
void stop_drag_when_released(AppContext& app) {
    if (app.controls.holds(ActionTag::MapDrag)) return;
    app.state.map_view.dragging = false;
}

// Releases go through the Game context whatever context took the press, and an action returned for
// a release is ignored.
void release(AppContext& app, const BoundInput& input) {
    (void)app.controls.handle_input(InputContext::Game, input, false);
    stop_drag_when_released(app);
}

void run_action(AppContext& app, InputTargets& targets, const InputAction& action) {
    ActionState ui{app.state};
    run_input_action(targets.actions, ui, action);
}

// Does nothing when the map is already closed, so callers need not check first.
void close_full_map(AppContext& app) {
    InterfaceState& s = app.state;
    if (!s.full_map_open) return;
    app.controls.set_map_parking(false);
    s.full_map_open = false;
    s.map_view.dragging = false;
    // The cursor is taken back only if opening the map released it. The flag is cleared even when
    // the window is unfocused or another screen is showing, so a later close cannot capture the
    // cursor on the strength of an old opening.
    if (s.cursor_released_by_map) {
        s.cursor_released_by_map = false;
        if (app.shell.window_focused() && s.screen == Screen::Game) app.shell.update_cursor_capture(true, false);
    }
}

// The press goes to the map's bindings; what it resolves to acts on the view.
void map_input(AppContext& app, InputTargets& targets, const BoundInput& input, bool wheel) {
    // The result may be empty when no map binding matches; the map view is still asked, with no
    // action.
    const std::optional<InputAction> action = app.controls.handle_input(InputContext::Map, input, true);
    // A copy, so the pointer and wheel values of this event do not leak into the shared context.
    MapInputContext context = targets.map;
    context.pointer = app.state.pointer;
    context.wheel = wheel;
    const MapInputResult result = ui::map_input(app.state.map_view, action, context);
    switch (result.kind) {
        case MapInputResult::Kind::ScoreboardFirstPage: app.state.scoreboard_page = 0; break;
        case MapInputResult::Kind::CloseMap: close_full_map(app); break;
        case MapInputResult::Kind::Point: {
            // A client-mod action aimed at the map: only for the own living body.
            InputActionHost& host = targets.actions;
            if (!host.playing() || host.replay_viewed() || host.view_subject() != ViewSubject::OwnBody ||
                !host.own_alive())
                break;
            // A refusal's text is shown as the hint; acceptance leaves the current hint alone.
            if (auto refusal = host.request_map_point(result.mod_index, result.cell)) app.state.hint_text = std::move(*refusal);
            break;
        }
        default: break;
    }
}

void close_help_introduction(AppContext& app) { close_introduction(app); }

// Works in stages: the first suitable key only reveals a selection, then digits pick and activate
// a row directly, and the remaining keys move, activate, page or adjust. Row count and panel
// layout are read once at the top, before any of these steps can change the screen.
void menu_key(AppContext& app, KeyCode c, bool repeat) {
    InterfaceState& s = app.state;
    const std::uint64_t rows = menu_row_count(app);
    const MenuPanelLayout panel = menu_panel_layout(app);
    // While no row is highlighted, a key that yields a starting row is used up by showing it, so
    // that press neither moves further nor activates anything. A key that yields none goes on to
    // its normal meaning.
    if (!s.selection_shown) {
        if (const auto row = menu_first_key_target(c, shift_held(app), s.menu_scroll, panel.visible_rows, rows)) {
            s.menu_selection = *row;
            s.selection_shown = true;
            keep_selection_visible(app);
            return;
        }
    }
    // A digit both selects and activates, so the choice is made in one press. The selection is set
    // first because activation takes no row argument.
    if (const auto row = digit_row(c, s.screen, rows, repeat)) {
        s.menu_selection = *row;
        s.selection_shown = true;
        keep_selection_visible(app);
        activate_menu_row(app);
        return;
    }
    switch (c) {
        case KeyCode::Enter:
        case KeyCode::Space:
        case KeyCode::NumpadEnter:
            // Holding Enter must not activate row after row, and without a visible selection there
            // is nothing the player has chosen.
            if (!repeat && s.selection_shown) activate_menu_row(app);
            return;
        case KeyCode::Tab:
            // Guards the modulo below against division by zero on an empty list.
            if (rows == 0) return;
            // Tab wraps at both ends. Adding rows - 1 steps back without unsigned underflow: with
            // 5 rows, Shift+Tab from row 0 gives (0 + 4) % 5 = 4, and Tab from row 4 gives 0.
            s.menu_selection = shift_held(app) ? (s.menu_selection + rows - 1) % rows : (s.menu_selection + 1) % rows;
            keep_selection_visible(app);
            return;
        case KeyCode::Home:
        case KeyCode::End:
        case KeyCode::ArrowUp:
        case KeyCode::ArrowDown:
            // No target leaves the selection where it is, though the list is still scrolled to
            // show it.
            if (const auto row = menu_key_target(c, s.menu_selection, rows)) s.menu_selection = *row;
            keep_selection_visible(app);
            return;
        case KeyCode::PageUp:
        case KeyCode::PageDown: scroll_menu(app, c == KeyCode::PageUp, panel.visible_rows); return;
        case KeyCode::Backspace:
        case KeyCode::Delete:
            // The menu row is used directly as an index into the bindings, so a row past the end
            // of that list must be excluded here.
            if (s.screen == Screen::Controls && s.selection_shown && s.menu_selection < app.controls.bindings.size()) {
                const std::size_t row = static_cast<std::size_t>(s.menu_selection);
                if (app.controls.clear_binding(row)) {
                    save_settings_reporting(app);
                } else {
                    // The controls can refuse to clear a binding; nothing is saved then and the
                    // hint names the action concerned.
                    s.hint_text = app.controls.bindings[row].caption + " must remain bound.";
                }
            }
            return;
        case KeyCode::ArrowLeft:
        case KeyCode::ArrowRight: {
            const int direction = c == KeyCode::ArrowLeft ? -1 : 1;
            if (s.screen == Screen::ClientMods) {
                const std::uint8_t kind = app.front_end.mods_page_kind();
                // On these page kinds the arrows are used up even when no row is highlighted.
                // Other kinds carry on to the tests below and may end up scrolling.
                if (kind == 1 || kind == 3 || kind == 4 || kind == 6) {
                    if (s.selection_shown) app.front_end.cycle_mod_setting(direction);
                    return;
                }
            }
            // While replay controls are active the arrows never scroll: they change the speed when
            // its entry is selected and otherwise do nothing.
            if (app.front_end.replay_controls_active()) {
                if (app.front_end.playback_speed_entry_selected()) app.front_end.step_replay_speed(direction);
                return;
            }
            if (s.screen == Screen::Settings) {
                // Row numbers of the Settings list: 1 to 10 and 12 step with the arrows, while
                // rows 0 and 11 ignore them. Reordering that list means changing this test as
                // well.
                const bool stepped = (s.menu_selection >= 1 && s.menu_selection <= 10) || s.menu_selection == 12;
                if (s.selection_shown && stepped) change_setting(app, static_cast<std::size_t>(s.menu_selection), direction);
                return;
            }
            // Elsewhere Left and Right scroll a full panel, as PageUp and PageDown do.
            scroll_menu(app, c == KeyCode::ArrowLeft, panel.visible_rows);
            return;
        }
        default: return;
    }
}

void help_overlay_click(AppContext& app) {
    const HelpLayout layout = help_layout(app);
    const auto& [px, py] = app.state.pointer;
    const auto& c = layout.close;
    // The rectangle is x, y, width, height. The left and top edges count as inside and the right
    // and bottom edges as outside.
    if (px >= c[0] && px < c[0] + c[2] && py >= c[1] && py < c[1] + c[3]) {
        // Both overlays share this close button but close differently: the introduction has its
        // own closing routine, and context help is toggled off.
        if (app.state.help_open) {
            close_help_introduction(app);
        } else {
            toggle_help(app);
        }
        return;
    }
    // A click elsewhere takes focus off the button, so a following Enter or Space no longer closes
    // the overlay.
    app.state.close_focused = false;
}

// Splits text screens into two kinds: the file-name screens react only to their submit button, and
// the others focus or leave their single field.
void text_field_click(AppContext& app) {
    const float s = ui_scale(app);
    const MenuPanelLayout panel = menu_panel_layout(app);
    const auto& [px, py] = app.state.pointer;
    const Screen screen = app.state.screen;
    if (screen == Screen::MapExport || screen == Screen::ReplaySave || screen == Screen::ReplayOpen) {
        // The button's place and size are in unscaled units times the interface scale. At scale 2
        // it starts 80 below the top of the rows and measures 256 by 56. These numbers must match
        // where the button is drawn.
        const float top = panel.rows_top + 40.0f * s;
        const bool on_button =
            px >= panel.content_x && px < panel.content_x + 128.0f * s && py >= top && py < top + 28.0f * s;
        if (!on_button) return;
        if (screen == Screen::MapExport) {
            app.front_end.submit_map_export();
        } else {
            app.front_end.submit_replay_file_name();
        }
        return;
    }
    // The field occupies the first menu row, so its clickable area comes from the same layout as
    // ordinary rows.
    const std::array<float, 4> field = menu_row_rect(panel, s, 0);
    if (px >= field[0] && px < field[0] + field[2] && py >= field[1] && py < field[1] + field[3]) {
        app.state.selection_shown = true;
        allow_input_method(app, true);
        // The caret routine gets the horizontal distance from the start of the content, not the
        // window position.
        place_caret_at(app.state.edit, px - panel.content_x, panel.content_width, s, shift_held(app));
    } else {
        drop_text_focus(app);
    }
}

}  // namespace

// Compares whole inputs for equality and accepts a match in any binding that carries the tag.
bool binding_lists(const Controls& controls, ActionTag tag, const BoundInput& input) {
    return std::any_of(controls.bindings.begin(), controls.bindings.end(), [&](const Binding& b) {
        return b.action.tag == tag && std::find(b.inputs.begin(), b.inputs.end(), input) != b.inputs.end();
    });
}

// Gathers the flags the router reads. Take it anew for each event, since handling one event can
// change the screen, the locks or the cursor.
DispatchState dispatch_state(const AppContext& app) {
    const InterfaceState& st = app.state;
    DispatchState s;
    s.focused = app.shell.window_focused();
    s.screen = st.screen;
    s.binding_capture = st.binding_capture.has_value();
    s.help_open = st.help_open;
    s.context_help = st.context_help.has_value();
    s.close_focused = st.close_focused;
    s.game_input_active = game_input_active(app);
    s.scoreboard_held = scoreboard_held(app);
    s.full_map_open = st.full_map_open;
    // The map can be open without being visible: a held scoreboard hides it, and so does a session
    // that declares no navigation.
    s.full_map_visible = st.full_map_open && !s.scoreboard_held && app.session.declares_navigation();
    s.cursor_captured = app.shell.cursor_captured();
    s.replay_viewed = app.session.replay_viewed();
    s.team_keys_open = st.selection.team_request_state == kTeamKeysOpen;
    // Pending counters of zero mean that nothing awaits the server.
    s.weapon_choice_pending = st.selection.weapon_request_pending != 0;
    s.loadout_choice_pending = st.selection.loadout_request_pending != 0;
    s.player_viewed_playing = app.playing() && app.session.player_viewed();
    return s;
}

// Builds the key's facts, updates the key labels, then routes and performs. The input is filled
// only for an identified key. Without a code the router answers just Ignored or TypeIntoField,
// which is why the other cases may dereference the input and the code unchecked.
void handle_key(AppContext& app, InputTargets& targets, const window::KeyboardInput& event) {
    const bool pressed = event.state == window::ElementState::Pressed;
    KeyFacts key;
    key.code = event.physical.code;
    key.pressed = pressed;
    key.repeat = event.repeat;
    std::optional<BoundInput> input;
    if (key.code) {
        input = BoundInput::of_key(*key.code);
        key.help_key = binding_lists(app.controls, ActionTag::Help, *input);
        key.scoreboard_or_map_key = scoreboard_or_map_key(app.controls, *input);
        // Labels are updated before routing, so this happens even for keys that are then ignored,
        // and for releases. It is limited to a focused window.
        if (app.shell.window_focused()) {
            if (app.window != nullptr) {
                if (auto labels = refresh_key_labels(*app.window, app.controls.cached_layout))
                    app.controls.key_labels = std::move(*labels);
            }
            record_key_label(app.controls.key_labels, event);
        }
    }
    const DispatchState state = dispatch_state(app);
    const KeyRoute route = route_key(key, state);
    InterfaceState& s = app.state;
    // Evaluated only in the cases that call it, because it dereferences the key code, which may be
    // absent. It lets those screens see the key as a shortcut under the current Control state.
    const auto shortcut = [&] { return shortcut_key_code(*key.code, event, control_held(app)); };
    switch (route) {
        case KeyRoute::Ignored: return;
        case KeyRoute::TypeIntoField: {
            const ActiveField field = active_text_field(app);
            TextEntryKey typed;
            typed.pressed = pressed;
            typed.repeat = event.repeat;
            (void)route_text_entry_key(app.controls, s.edit, field.kind, field.limit, typed);
            app.front_end.apply_search_text();
            return;
        }
        case KeyRoute::Release: release(app, *input); return;
        case KeyRoute::CancelCapture:
            s.binding_capture.reset();
            s.hint_text.clear();
            return;
        case KeyRoute::CaptureBinding:
            // The router returns this route only while a capture is active, so the captured row is
            // present.
            capture_binding_input(app, static_cast<std::size_t>(*s.binding_capture), *input);
            return;
        case KeyRoute::ToggleHelp: toggle_help(app); return;
        case KeyRoute::CloseHelpOverlay: close_help_introduction(app); return;
        case KeyRoute::FocusHelpClose: s.close_focused = true; return;
        case KeyRoute::ContextScrollEnd:
            // The end depends on the current layout, so it is computed at the time of the press
            // rather than stored.
            if (s.context_help) s.context_help->scroll = help_max_scroll(app);
            return;
        case KeyRoute::ContextScrollHome:
            if (s.context_help) s.context_help->scroll = 0;
            return;
        case KeyRoute::ContextPageDown: scroll_help(app, false, true); return;
        case KeyRoute::ContextPageUp: scroll_help(app, true, true); return;
        case KeyRoute::ContextLineDown: scroll_help(app, false, false); return;
        case KeyRoute::ContextLineUp: scroll_help(app, true, false); return;
        case KeyRoute::Escape: handle_escape(app, targets); return;
        case KeyRoute::FrontEnd: app.front_end.handle_front_end_key(shortcut(), std::nullopt, event.repeat); return;
        case KeyRoute::TextEntry: handle_text_entry_key(app, shortcut(), std::nullopt, event.repeat); return;
        case KeyRoute::SelectionOverlay:
            (void)selection_screen_overlay_input(app, targets, true, key.code, *input);
            return;
        case KeyRoute::ScoreboardLast:
        case KeyRoute::ScoreboardFirst:
        case KeyRoute::ScoreboardNext:
        case KeyRoute::ScoreboardPrevious:
            // The route itself tells the pager which way to go; the page count limits the result
            // even if it fell since the last press.
            s.scoreboard_page = page_scoreboard(route, s.scoreboard_page, s.scoreboard_pages);
            return;
        case KeyRoute::MapInput: map_input(app, targets, *input, false); return;
        case KeyRoute::GameBinding: {
            TextEntryKey press;
            press.key = key.code;
            press.context = game_context(app);
            // Passes no text field and a zero limit, so the press is resolved against the bindings
            // rather than edited into text. An unbound key returns no action and ends here.
            if (const auto action = route_text_entry_key(app.controls, s.edit, TextFieldKind::None, 0, press))
                run_action(app, targets, *action);
            return;
        }
        case KeyRoute::MenuKey: menu_key(app, *key.code, event.repeat); return;
    }
}

// Presses and releases both arrive here. The facts and the snapshot are built before the switch,
// so the route reflects the state before this event changed anything.
void handle_mouse_button(AppContext& app, InputTargets& targets, std::uint16_t button, bool pressed) {
    const BoundInput input = BoundInput::of_mouse(button);
    ButtonFacts facts;
    facts.button = button;
    facts.pressed = pressed;
    facts.help_key = binding_lists(app.controls, ActionTag::Help, input);
    facts.scoreboard_or_map_key = scoreboard_or_map_key(app.controls, input);
    InterfaceState& s = app.state;
    switch (route_button(facts, dispatch_state(app))) {
        case ButtonRoute::Ignored: return;
        case ButtonRoute::CaptureBinding: capture_binding_input(app, static_cast<std::size_t>(*s.binding_capture), input); return;
        case ButtonRoute::ToggleHelp: toggle_help(app); return;
        case ButtonRoute::HelpOverlayClick: help_overlay_click(app); return;
        case ButtonRoute::MapInput: map_input(app, targets, input, false); return;
        case ButtonRoute::TextFieldClick: text_field_click(app); return;
        case ButtonRoute::ChatPointer: chat_pointer_pressed(app, button); return;
        case ButtonRoute::SelectionOverlay: (void)selection_screen_overlay_input(app, targets, false, std::nullopt, input); return;
        case ButtonRoute::FrontEndClick: app.front_end.handle_front_end_click(); return;
        case ButtonRoute::CaptureCursor: app.shell.update_cursor_capture(true, true); return;
        // Both routes run the same code because the context helper picks replay or game bindings
        // from the session.
        case ButtonRoute::ReplayBinding:
        case ButtonRoute::GameBinding:
            if (const auto action = app.controls.handle_input(game_context(app), input, true)) run_action(app, targets, *action);
            return;
        case ButtonRoute::MenuClick:
            // One click selects and activates a row; a click beside the rows gives up text focus
            // instead.
            if (const auto row = menu_row_at(app, s.pointer)) {
                s.menu_selection = *row;
                s.selection_shown = true;
                activate_menu_row(app);
            } else {
                drop_text_focus(app);
            }
            return;
        case ButtonRoute::ChatRelease:
            chat_left_release(app);
            release(app, input);
            return;
        case ButtonRoute::Release:
            // A release outside the chat's own route must still end a chat press or drag.
            // Otherwise one begun before help opened or focus was lost would carry on when the
            // chat is used again.
            s.chat.press = ChatPress{};
            s.chat.dragging_input = false;
            release(app, input);
            return;
    }
}

// A step is a press with no matching release from the platform. Cases that hand it to the bindings
// therefore release it at once, or an action bound to the wheel would stay held.
void handle_mouse_wheel(AppContext& app, InputTargets& targets, bool up) {
    const BoundInput input = up ? BoundInput::wheel_up() : BoundInput::wheel_down();
    InterfaceState& s = app.state;
    switch (route_wheel(scoreboard_or_map_key(app.controls, input), dispatch_state(app))) {
        case WheelRoute::Ignored: return;
        case WheelRoute::HelpScroll: scroll_help(app, up, false); return;
        case WheelRoute::FrontEndScroll: app.front_end.scroll_server_list(up); return;
        case WheelRoute::CaptureBinding: capture_binding_input(app, static_cast<std::size_t>(*s.binding_capture), input); return;
        case WheelRoute::ScoreboardPage:
            // Reuses the key pager by translating the direction: up is the previous page and down
            // the next.
            s.scoreboard_page = page_scoreboard(up ? KeyRoute::ScoreboardPrevious : KeyRoute::ScoreboardNext,
                                                s.scoreboard_page, s.scoreboard_pages);
            return;
        case WheelRoute::MapInput:
            map_input(app, targets, input, true);
            release(app, input);
            return;
        case WheelRoute::SelectionOverlay:
            // The release is sent only if the overlay took the step, since otherwise no press was
            // recorded.
            if (selection_screen_overlay_input(app, targets, false, std::nullopt, input)) release(app, input);
            return;
        case WheelRoute::GameBinding:
            if (const auto action = app.controls.handle_input(game_context(app), input, true)) run_action(app, targets, *action);
            release(app, input);
            return;
        case WheelRoute::ChatScroll:
            scroll_chat_history(s.chat, s.messages, up, 3);
            // A selection's focus follows the pointer over the scrolled lines.
            extend_chat_selection(app);
            return;
        // The wheel moves the list by one row, against a whole panel for the paging keys.
        case WheelRoute::ScrollMenu: scroll_menu(app, up, 1); return;
    }
}

// Moves the menu selection with the pointer, but only when it enters a different row. If the
// pointer rests on row 2 and the arrows have moved the selection to row 4, a small movement within
// row 2 leaves row 4 selected. With no previous position, being over a row counts as entering it.
void hover_menu(AppContext& app, std::optional<std::array<float, 2>> previous) {
    const InterfaceState& s = app.state;
    const SelectionState& sel = s.selection;
    // Mirrors the locks that block clicks, so a list waiting for the server, or covered by the
    // scoreboard or map, does not react to hovering. The cursor icon is left alone in these cases.
    if (s.screen == Screen::Game || is_text_screen(s.screen) || s.binding_capture || !s.pointer_inside ||
        (s.screen == Screen::Team && sel.team_request_state != kTeamKeysOpen) ||
        (s.screen == Screen::Weapon && sel.weapon_request_pending != 0) ||
        ((s.screen == Screen::Loadout || s.screen == Screen::Weapon) && sel.loadout_request_pending != 0) ||
        scoreboard_held(app) || s.full_map_open) {
        return;
    }
    const std::optional<std::uint64_t> row = menu_row_at(app, s.pointer);
    if (row && (!previous || menu_row_at(app, *previous) != row)) {
        app.state.menu_selection = *row;
        app.state.selection_shown = true;
    }
    if (app.window != nullptr) app.window->set_cursor_icon(row ? window::CursorIcon::Pointer : window::CursorIcon::Default);
}

// Tests only rows currently on screen and returns the index in the full list, not the position in
// the panel. Clicks and hovering share it, so they agree on what is under the pointer.
std::optional<std::uint64_t> menu_row_at(const AppContext& app, std::array<float, 2> point) {
    if (app.window == nullptr) return std::nullopt;
    const float s = ui_scale(app);
    const MenuPanelLayout panel = menu_panel_layout(app);
    const std::uint64_t rows = menu_row_count(app);
    const std::uint64_t first = app.state.menu_scroll;
    // The list may end before the panel does: with 8 rows, scroll 4 and room for 6, the end is
    // min(8, 10) = 8 and rows 4 to 7 are tested.
    const std::uint64_t end = std::min(rows, first + panel.visible_rows);
    for (std::uint64_t i = first; i < end; ++i) {
        // Rectangles are counted from the first visible row, hence the subtraction: row 5 at
        // scroll 4 sits in panel slot 1.
        const std::array<float, 4> row = menu_row_rect(panel, s, i - first);
        if (point[0] >= row[0] && point[0] < row[0] + row[2] && point[1] >= row[1] && point[1] < row[1] + row[3])
            return i;
    }
    return std::nullopt;
}

void capture_binding_input(AppContext& app, std::size_t row, const BoundInput& input) {
    // A refusal shows its text and keeps the capture active, so the next input is tried for the
    // same row.
    if (auto refusal = app.controls.capture_input(row, input)) {
        app.state.hint_text = std::move(*refusal);
        return;
    }
    app.state.binding_capture.reset();
    app.state.hint_text = "Binding saved.";
    save_settings_reporting(app);
}

// Returns whether the input was taken, which the wheel handler needs to decide on a release. It is
// also true when the bindings yield no action, so such an input still goes no further.
bool selection_screen_overlay_input(AppContext& app, InputTargets& targets, bool is_key,
                                    std::optional<window::KeyCode> code, const BoundInput& input) {
    if (!selection_overlay_takes(is_key, code, scoreboard_or_map_key(app.controls, input), dispatch_state(app)))
        return false;
    // Resolved in the Game context although a selection screen is showing, because that is where
    // the scoreboard and map actions are looked up.
    const std::optional<InputAction> action = app.controls.handle_input(InputContext::Game, input, true);
    if (action && action->tag == ActionTag::ToggleMap) targets.actions.set_full_map_open(!app.state.full_map_open);
    // Showing the scoreboard starts from its first page.
    if (action && action->tag == ActionTag::Scoreboard) app.state.scoreboard_page = 0;
    return true;
}

// Goes one step back from wherever the player is. An open map is closed first and uses up the key;
// otherwise the current screen decides where to go and what must be saved or cancelled on the way.
void handle_escape(AppContext& app, InputTargets& targets) {
    InterfaceState& s = app.state;
    // While a Scoreboard input is held the map is left open and Escape acts on the screen instead.
    if (app.playing() && app.session.player_viewed() && app.session.declares_navigation() && s.full_map_open &&
        match_screen(s.screen) && !app.controls.holds(ActionTag::Scoreboard)) {
        close_full_map(app);
        return;
    }
    if (app.session.presentation() != nullptr) app.cues.play_local_cue(defs::LocalCue::Cancel);
    const bool live = app.session.state() == SessionState::Connecting || app.session.state() == SessionState::Loading ||
                      app.playing();
    // Returns to play only if the player has a team and no team choice is pending; otherwise the
    // menu is the way out.
    const auto team_or_menu = [&] {
        if (app.session.own_team() && !s.team_choice_pending) {
            resume_game(app);
        } else {
            set_screen(app, Screen::Menu);
        }
    };
    switch (s.screen) {
        case Screen::Game:
            // The Game screen also carries the front end, so without active play Escape gives up
            // joining rather than opening the menu.
            if (!app.playing() || !game_input_active(app)) {
                app.front_end.cancel_join();
            } else {
                set_screen(app, Screen::Menu);
            }
            return;
        case Screen::Menu:
            if (app.playing()) {
                resume_game(app);
            } else {
                set_screen(app, Screen::Game);
            }
            return;
        case Screen::Settings:
            // Saves first, then shares the exit with Help, which has nothing to save.
            save_settings_reporting(app);
            [[fallthrough]];
        case Screen::Help:
            if (app.playing() || app.session.replay_viewed()) {
                set_screen(app, Screen::Menu);
            } else {
                set_screen(app, Screen::Game);
                app.front_end.show_front_screen(FrontScreen::Home);
            }
            return;
        case Screen::Controls:
            save_settings_reporting(app);
            set_screen(app, Screen::Settings);
            return;
        case Screen::ClientMods:
        case Screen::ModText: app.front_end.mods_back(); return;
        case Screen::MapExport:
            app.front_end.drop_map_export();
            set_screen(app, Screen::Menu);
            return;
        case Screen::Replays:
            app.front_end.cancel_replay_file_work();
            // A session that is still connecting or loading also counts here, so leaving the
            // replay list returns to its menu rather than to the home screen.
            if (app.session.replay_viewed() || live) {
                set_screen(app, Screen::Menu);
            } else {
                set_screen(app, Screen::Game);
                app.front_end.show_front_screen(FrontScreen::Home);
            }
            return;
        case Screen::RecordingConfirm: (void)app.front_end.take_saved_menu_state(); return;
        case Screen::ReplaySave:
        case Screen::ReplayOpen:
            // If a saved menu state is taken back, that alone completes the step. Otherwise
            // pending file work is cancelled before returning to the replay list.
            if (!app.front_end.take_saved_menu_state()) {
                app.front_end.cancel_replay_file_work();
                set_screen(app, Screen::Replays);
            }
            return;
        case Screen::Coordinators:
        case Screen::Name: set_screen(app, Screen::Settings); return;
        case Screen::Coordinator: set_screen(app, Screen::Coordinators); return;
        case Screen::CoordinatorAddress:
        case Screen::CoordinatorKey: set_screen(app, Screen::Coordinator); return;
        case Screen::Team:
        case Screen::Loadout: team_or_menu(); return;
        case Screen::Weapon:
            // A non-zero primary choice means the player is past the first step of this screen, so
            // Escape goes back to the loadout list. Once a loadout request is pending that step is
            // no longer undone, and Escape leaves the screen instead.
            if (s.selection.primary_choice != 0 && s.selection.loadout_request_pending == 0) {
                // Copied before the screen changes, so the selection can be put back on the
                // loadout the player came from.
                const std::uint16_t loadout = s.selection.primary_loadout;
                s.selection.primary_choice = 0;
                set_screen(app, Screen::Loadout);
                const std::uint64_t rows = menu_row_count(app);
                // The row count is read after the switch, so it belongs to the new list. Loadout 6
                // in a list of 4 rows selects row 3, and an empty list selects row 0.
                s.menu_selection = std::min<std::uint64_t>(loadout, rows == 0 ? 0 : rows - 1);
                keep_selection_visible(app);
                return;
            }
            team_or_menu();
            return;
        case Screen::Chat: leave_chat(app); return;
    }
    (void)targets;
}

void set_full_map_open(AppContext& app, bool open) {
    InterfaceState& s = app.state;
    const bool allowed = app.playing() && app.session.player_viewed() && app.session.declares_navigation();
    // A request to open that is not allowed closes the map instead, so the map does not stay open
    // once play, the viewed player or navigation is gone.
    if (!open || !allowed) {
        close_full_map(app);
        return;
    }
    // Opening twice must stop here: the cursor is already free by then, so the next lines would
    // record it as never captured and closing would not take it back.
    if (s.full_map_open) return;
    app.controls.set_map_parking(true);
    // Recorded before the release on the next line, which would otherwise make the answer false
    // every time.
    s.cursor_released_by_map = app.shell.cursor_captured();
    app.shell.update_cursor_capture(false, false);
    s.full_map_open = true;
    s.map_view.dragging = false;
}

}  // namespace tovek::ui
