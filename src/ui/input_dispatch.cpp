/*
 * Turns one input event and a snapshot of interface flags into a route value, changing nothing
 * itself. Keys, buttons and wheel steps each have a chain of early returns, so the order of the
 * tests is the precedence, and moving a line changes who wins. The three chains differ in places,
 * since a wheel step can page the scoreboard over an open map while a button press goes to the
 * map. They share the selection-screen lock and the overlay test, and the small helpers below turn
 * a route or digit into a page or row.
 */
#include "ui/input_dispatch.hpp"

#include <algorithm>

namespace tovek::ui {
namespace {

using K = KeyCode;

bool is_match_screen(Screen s) noexcept {
    return s == Screen::Game || s == Screen::Team || s == Screen::Loadout || s == Screen::Weapon;
}

bool confirms(KeyCode c) noexcept { return c == K::Enter || c == K::Space || c == K::NumpadEnter; }

// The selection screens take input only while nothing awaits the server.
bool list_screen_locked(const DispatchState& s) noexcept {
    // A pending loadout choice locks the Weapon screen too, but a pending weapon choice leaves the
    // Loadout screen usable.
    switch (s.screen) {
        case Screen::Team: return !s.team_keys_open;
        case Screen::Loadout: return s.loadout_choice_pending;
        case Screen::Weapon: return s.weapon_choice_pending || s.loadout_choice_pending;
        default: return false;
    }
}

constexpr std::uint16_t kLeftButton = 1;

}  // namespace

bool is_modifier_key(KeyCode c) noexcept {
    return c == K::ShiftLeft || c == K::ShiftRight || c == K::ControlLeft || c == K::ControlRight ||
           c == K::AltLeft || c == K::AltRight || c == K::SuperLeft || c == K::SuperRight || c == K::Meta;
}

bool is_menu_navigation_key(KeyCode c) noexcept {
    // The range test relies on Digit1 to Digit9 being consecutive enumerators; Digit0 is not a
    // navigation key.
    return (c >= K::Digit1 && c <= K::Digit9) || c == K::Enter || c == K::Space || c == K::Tab || c == K::End ||
           c == K::Home || c == K::PageDown || c == K::PageUp || c == K::ArrowDown || c == K::ArrowLeft ||
           c == K::ArrowRight || c == K::ArrowUp || c == K::NumpadEnter;
}

bool selection_overlay_takes(bool is_key, std::optional<KeyCode> code, bool scoreboard_or_map_key,
                             const DispatchState& s) noexcept {
    // With the map closed, a navigation key stays with the menu even when it is also bound to the
    // scoreboard or map. If Tab is bound to Scoreboard, it moves the menu selection on the Team
    // screen, but once the full map is open the same Tab can be taken by the overlay.
    if (is_key && !s.full_map_open && code && is_menu_navigation_key(*code)) return false;
    if (!s.player_viewed_playing) return false;
    if (s.screen != Screen::Team && s.screen != Screen::Loadout && s.screen != Screen::Weapon) return false;
    return scoreboard_or_map_key;
}

KeyRoute route_key(const KeyFacts& key, const DispatchState& s) noexcept {
    // This comes before the pressed test, so the release of an unidentified key also takes this
    // route and the handler must pass the pressed state on.
    if (!key.code) return s.focused ? KeyRoute::TypeIntoField : KeyRoute::Ignored;
    const KeyCode c = *key.code;
    // Releases are routed before the focus test, so a key let go after the window loses focus does
    // not stay held in the bindings.
    if (!key.pressed) return KeyRoute::Release;
    if (!s.focused) return KeyRoute::Ignored;
    if (s.screen == Screen::Controls && s.binding_capture) {
        // The auto-repeat of a key that is already down must not become the new binding.
        if (key.repeat) return KeyRoute::Ignored;
        return c == K::Escape ? KeyRoute::CancelCapture : KeyRoute::CaptureBinding;
    }
    // While this overlay is open it swallows the keys it does not use, so nothing below can act
    // behind it.
    if (s.help_open) {
        if (key.repeat) return KeyRoute::Ignored;
        if (key.help_key) return KeyRoute::ToggleHelp;
        if (c == K::Escape || (s.close_focused && confirms(c))) return KeyRoute::CloseHelpOverlay;
        if (c == K::Tab) return KeyRoute::FocusHelpClose;
        return KeyRoute::Ignored;
    }
    if (s.context_help) {
        if ((c == K::Escape || key.help_key)) return key.repeat ? KeyRoute::Ignored : KeyRoute::ToggleHelp;
        if (c == K::Tab) return KeyRoute::FocusHelpClose;
        // The overlay opens with its close button focused: the Enter that
        // opened it from a menu row, held, must not close it again.
        if (s.close_focused && confirms(c)) return key.repeat ? KeyRoute::Ignored : KeyRoute::ToggleHelp;
        // Scrolling keys may repeat while held, unlike the closing keys above.
        switch (c) {
            case K::End: return KeyRoute::ContextScrollEnd;
            case K::Home: return KeyRoute::ContextScrollHome;
            case K::PageDown:
            case K::ArrowRight: return KeyRoute::ContextPageDown;
            case K::PageUp:
            case K::ArrowLeft: return KeyRoute::ContextPageUp;
            case K::ArrowDown: return KeyRoute::ContextLineDown;
            case K::ArrowUp: return KeyRoute::ContextLineUp;
            default: return KeyRoute::Ignored;
        }
    }
    // Tested before text entry, so a key bound to Help toggles help on a text screen instead of
    // being typed.
    if (key.help_key) return key.repeat ? KeyRoute::Ignored : KeyRoute::ToggleHelp;
    if (c == K::Escape) return key.repeat ? KeyRoute::Ignored : KeyRoute::Escape;
    if (s.screen == Screen::Game && !s.game_input_active) return is_modifier_key(c) ? KeyRoute::Ignored : KeyRoute::FrontEnd;
    if (is_text_screen(s.screen)) return is_modifier_key(c) ? KeyRoute::Ignored : KeyRoute::TextEntry;
    if (selection_overlay_takes(true, c, key.scoreboard_or_map_key, s)) return KeyRoute::SelectionOverlay;
    // Paging keys win over the map and the game bindings while the scoreboard is held. On the Game
    // screen other keys fall through, so play continues under the scoreboard; on other screens
    // they are dropped.
    if (s.scoreboard_held) {
        switch (c) {
            case K::End: return KeyRoute::ScoreboardLast;
            case K::Home: return KeyRoute::ScoreboardFirst;
            case K::PageDown:
            case K::ArrowDown:
            case K::ArrowRight: return KeyRoute::ScoreboardNext;
            case K::PageUp:
            case K::ArrowLeft:
            case K::ArrowUp: return KeyRoute::ScoreboardPrevious;
            default:
                if (s.screen != Screen::Game) return KeyRoute::Ignored;
        }
    }
    if (s.full_map_open) return key.repeat ? KeyRoute::Ignored : KeyRoute::MapInput;
    if (s.screen == Screen::Game) return key.repeat ? KeyRoute::Ignored : KeyRoute::GameBinding;
    if (list_screen_locked(s)) return KeyRoute::Ignored;
    // Repeats are passed on here so that a held arrow keeps moving; the menu handler filters them
    // where a repeat would activate a row.
    return KeyRoute::MenuKey;
}

ButtonRoute route_button(const ButtonFacts& b, const DispatchState& s) noexcept {
    if (!b.pressed) {
        const bool chat = b.button == kLeftButton && s.screen == Screen::Chat && s.focused && !s.help_open &&
                          !s.context_help;
        return chat ? ButtonRoute::ChatRelease : ButtonRoute::Release;
    }
    if (!s.focused) return ButtonRoute::Ignored;
    // Tested before the Help binding, so a button already bound to Help can still be captured for
    // another action.
    if (s.binding_capture) return ButtonRoute::CaptureBinding;
    if (b.help_key) return ButtonRoute::ToggleHelp;
    if (s.help_open || s.context_help)
        return b.button == kLeftButton ? ButtonRoute::HelpOverlayClick : ButtonRoute::Ignored;
    if (s.full_map_open) return ButtonRoute::MapInput;
    if (is_text_screen(s.screen) && s.screen != Screen::Chat)
        return b.button == kLeftButton ? ButtonRoute::TextFieldClick : ButtonRoute::Ignored;
    if (s.screen == Screen::Chat) return ButtonRoute::ChatPointer;
    if (selection_overlay_takes(false, std::nullopt, b.scoreboard_or_map_key, s)) return ButtonRoute::SelectionOverlay;
    if ((s.scoreboard_held || s.full_map_visible) && s.screen != Screen::Game) return ButtonRoute::Ignored;
    if (s.screen == Screen::Game) {
        if (!s.game_input_active) return b.button == kLeftButton ? ButtonRoute::FrontEndClick : ButtonRoute::Ignored;
        // Replay bindings come before the cursor test because they work with a free cursor.
        if (s.replay_viewed) return ButtonRoute::ReplayBinding;
        if (!s.cursor_captured) return ButtonRoute::CaptureCursor;
        return ButtonRoute::GameBinding;
    }
    if (list_screen_locked(s) || b.button != kLeftButton) return ButtonRoute::Ignored;
    return ButtonRoute::MenuClick;
}

WheelRoute route_wheel(bool scoreboard_or_map_key, const DispatchState& s) noexcept {
    if (!s.focused) return WheelRoute::Ignored;
    if (s.help_open || s.context_help) return WheelRoute::HelpScroll;
    if (s.screen == Screen::Game && !s.game_input_active) return WheelRoute::FrontEndScroll;
    if (s.binding_capture) return WheelRoute::CaptureBinding;
    // Tested before the map, so the wheel pages the scoreboard even when the full map is open
    // beneath it.
    if (s.scoreboard_held && is_match_screen(s.screen)) return WheelRoute::ScoreboardPage;
    if (s.full_map_open) return WheelRoute::MapInput;
    if (selection_overlay_takes(false, std::nullopt, scoreboard_or_map_key, s)) return WheelRoute::SelectionOverlay;
    if (s.screen == Screen::Game)
        return s.replay_viewed || s.cursor_captured ? WheelRoute::GameBinding : WheelRoute::Ignored;
    if (s.screen == Screen::Chat) return WheelRoute::ChatScroll;
    if (list_screen_locked(s)) return WheelRoute::Ignored;
    return WheelRoute::ScrollMenu;
}

std::optional<std::uint64_t> digit_row(KeyCode code, Screen screen, std::uint64_t rows, bool repeat) noexcept {
    if (repeat || code < K::Digit1 || code > K::Digit9) return std::nullopt;
    if (screen != Screen::Team && screen != Screen::Loadout && screen != Screen::Weapon) return std::nullopt;
    // With 5 rows, Digit3 gives row 2, while Digit7 gives 6 and is refused.
    const std::uint64_t row = static_cast<std::uint64_t>(code) - static_cast<std::uint64_t>(K::Digit1);
    if (row >= rows) return std::nullopt;
    return row;
}

std::uint64_t page_scoreboard(KeyRoute route, std::uint64_t page, std::uint64_t pages) noexcept {
    // Zero pages are treated as one, since 0 - 1 would wrap to a huge unsigned number.
    const std::uint64_t last = pages == 0 ? 0 : pages - 1;
    // The stored page may be stale after the list shrinks: page 7 of 3 pages becomes 2 first, so
    // Previous then gives 1 rather than 6.
    page = std::min(page, last);
    switch (route) {
        case KeyRoute::ScoreboardLast: return last;
        case KeyRoute::ScoreboardFirst: return 0;
        case KeyRoute::ScoreboardNext: return std::min(page + 1, last);
        case KeyRoute::ScoreboardPrevious: return page == 0 ? 0 : page - 1;
        default: return page;
    }
}

}  // namespace tovek::ui
