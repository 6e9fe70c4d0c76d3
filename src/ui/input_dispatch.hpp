#pragma once
// Who acts on a key, mouse button or wheel step. Every input is offered to
// the handlers in one fixed order of precedence and the first that takes it
// ends it: binding capture, the help overlays, Escape, the front end, text
// entry, the selection screens' scoreboard and map keys, scoreboard paging,
// the full map, the game's bindings, and the menu list. The routes are pure
// over a snapshot of the interface; the application performs them.

#include <cstdint>
#include <optional>

#include "platform/window/key_code.hpp"
#include "ui/interface_state.hpp"

namespace tovek::ui {

using window::KeyCode;

// What the input handlers ask of the interface and the session.
struct DispatchState {
    bool focused = true;
    Screen screen = Screen::Game;
    bool binding_capture = false;
    bool help_open = false;
    bool context_help = false;
    bool close_focused = false;
    bool game_input_active = true;  // false while the front end shows on Game
    bool scoreboard_held = false;
    bool full_map_open = false;
    bool full_map_visible = false;
    bool cursor_captured = false;
    bool replay_viewed = false;
    // The selection screens' locks: a team request outstanding (the Team
    // screen takes keys only while its request state is 2), a weapon or a
    // loadout choice awaiting the server.
    bool team_keys_open = true;
    bool weapon_choice_pending = false;
    bool loadout_choice_pending = false;
    // The selection screens' scoreboard and map keys: a player is viewed in
    // a Playing session.
    bool player_viewed_playing = false;
};

// The input's own facts the routes look at.
struct KeyFacts {
    std::optional<KeyCode> code;  // none: an unidentified key
    bool pressed = true;
    bool repeat = false;
    bool help_key = false;                // some binding of Help lists it
    bool scoreboard_or_map_key = false;   // some binding of Scoreboard or ToggleMap lists it
};

enum class KeyRoute : std::uint8_t {
    Ignored,
    TypeIntoField,        // an unidentified key's text goes to the active field
    Release,              // the bindings release it; the map drag may stop
    CancelCapture,        // Escape during binding capture
    CaptureBinding,
    ToggleHelp,
    CloseHelpOverlay,     // as Escape does, writing a pending help-seen record
    FocusHelpClose,       // Tab on an overlay
    ContextScrollEnd,
    ContextScrollHome,
    ContextPageDown,
    ContextPageUp,
    ContextLineDown,
    ContextLineUp,
    Escape,
    FrontEnd,
    TextEntry,
    SelectionOverlay,
    ScoreboardLast,
    ScoreboardFirst,
    ScoreboardNext,
    ScoreboardPrevious,
    MapInput,
    GameBinding,          // resolved in the replay context while a replay is viewed
    MenuKey,
};

KeyRoute route_key(const KeyFacts& key, const DispatchState& state) noexcept;

enum class ButtonRoute : std::uint8_t {
    Ignored,
    CaptureBinding,
    ToggleHelp,
    HelpOverlayClick,
    MapInput,
    TextFieldClick,
    ChatPointer,
    SelectionOverlay,
    FrontEndClick,
    ReplayBinding,
    CaptureCursor,  // the click only takes the cursor
    GameBinding,
    MenuClick,
    // Releases.
    ChatRelease,  // extend the chat selection, maybe activate, then release
    Release,
};

struct ButtonFacts {
    std::uint16_t button = 1;  // Left 1, Right 2, Middle 3, …
    bool pressed = true;
    bool help_key = false;
    bool scoreboard_or_map_key = false;
};

ButtonRoute route_button(const ButtonFacts& button, const DispatchState& state) noexcept;

enum class WheelRoute : std::uint8_t {
    Ignored,
    HelpScroll,
    FrontEndScroll,
    CaptureBinding,
    ScoreboardPage,
    MapInput,          // then released
    SelectionOverlay,  // then released
    GameBinding,       // then released
    ChatScroll,
    ScrollMenu,
};

WheelRoute route_wheel(bool scoreboard_or_map_key, const DispatchState& state) noexcept;

// Keys that only modify others (Shift, Control, Alt, Super).
bool is_modifier_key(KeyCode code) noexcept;
// Keys the list screens navigate with, which the selection screens' overlay
// check leaves to the menu.
bool is_menu_navigation_key(KeyCode code) noexcept;
// Whether the selection screens' overlay takes the input.
bool selection_overlay_takes(bool is_key, std::optional<KeyCode> code, bool scoreboard_or_map_key,
                             const DispatchState& state) noexcept;

// The row a digit key picks on the Team, Loadout and Weapon screens (Digit 1
// is row 0), when the list has it; never on a repeat.
std::optional<std::uint64_t> digit_row(KeyCode code, Screen screen, std::uint64_t rows, bool repeat) noexcept;

// The scoreboard page after a paging key: clamped to the last page first.
std::uint64_t page_scoreboard(KeyRoute route, std::uint64_t page, std::uint64_t pages) noexcept;

}  // namespace tovek::ui
