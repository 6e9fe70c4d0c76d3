#pragma once
// Which 2-D layers a frame draws: the help panel alone while it is open;
// otherwise the HUD once the view is ready for the current subject, else
// the front end (which covers every moment the playing view is not ready);
// then the in-game menu or the chat entry line, unless the scoreboard or
// the full map holds the screen.

namespace tovek::client {

enum class ShownScreen { Game, Help, Chat, PlayMenu /* Team, Loadout, Weapon */, OtherMenu };

struct CompositionInputs {
    bool help_shown = false;  // context help open or the first-run hint due
    ShownScreen screen = ShownScreen::Game;
    // The HUD's conditions.
    bool view_prepared = false;
    bool context_is_current_subject = false;  // the prepared context is the current subject (nobody included)
    bool viewed_body_ok = false;
    bool replay_seek_pending = false;
    // The two ways the play screens hide menus and chat.
    bool playing_with_subject = false;
    bool scoreboard_held = false;
    bool full_map_shown = false;  // open, and the session has a navigation definition
    bool spectating_without_viewed_player = false;
};

struct InterfaceLayers {
    bool help_overlay = false;
    bool hud = false;
    bool front_end = false;
    bool menu = false;
    bool chat_input = false;
    friend bool operator==(const InterfaceLayers&, const InterfaceLayers&) = default;
};

InterfaceLayers choose_interface_layers(const CompositionInputs& in) noexcept;

}  // namespace tovek::client
