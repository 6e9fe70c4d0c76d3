/*
 * Picks the frame's layers by early returns: open help yields the help overlay alone, and a held
 * scoreboard or full map returns after the HUD or front end is chosen but before menu and chat
 * are.
 */
#include "client/frame/interface_composition.hpp"

namespace tovek::client {

InterfaceLayers choose_interface_layers(const CompositionInputs& in) noexcept {
    InterfaceLayers out;
    if (in.help_shown) {
        out.help_overlay = true;
        return out;
    }
    // On the Help screen neither layer is set, yet the menu below still is.
    if (in.screen != ShownScreen::Help) {
        const bool ready = in.view_prepared && in.context_is_current_subject && in.viewed_body_ok &&
                           !in.replay_seek_pending;
        (ready ? out.hud : out.front_end) = true;
    }
    const bool play_screen = in.screen == ShownScreen::Game || in.screen == ShownScreen::PlayMenu;
    const bool suppressed =
        in.playing_with_subject && play_screen &&
        (in.scoreboard_held || (in.full_map_shown && !in.spectating_without_viewed_player));
    if (suppressed) return out;
    out.menu = in.screen != ShownScreen::Game && in.screen != ShownScreen::Chat;
    out.chat_input = in.screen == ShownScreen::Chat;
    return out;
}

}  // namespace tovek::client
