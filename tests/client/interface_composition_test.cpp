/*
 * Each row pairs one set of composition inputs with the interface layers that
 * choose_interface_layers must pick for it, and one loop checks them all. Apart from the loading
 * row, inputs start from ready_on, which gives a fully ready state on a chosen screen. A case then
 * changes at most a couple of flags, so its expected layers follow from those flags.
 */
#include <gtest/gtest.h>

#include "client/frame/interface_composition.hpp"

namespace tovek::client {
namespace {

// Fields not set here keep their defaults. The rows rely on that: clearing
// context_is_current_subject alone is enough to swap the HUD for the front end.
CompositionInputs ready_on(ShownScreen screen) {
    CompositionInputs in;
    in.screen = screen;
    in.view_prepared = in.context_is_current_subject = in.viewed_body_ok = true;
    in.playing_with_subject = true;
    return in;
}

// The result is filled by position, so two swapped arguments would still compile and quietly
// expect another layer.
InterfaceLayers layers(bool help, bool hud, bool front_end, bool menu, bool chat) {
    return {help, hud, front_end, menu, chat};
}

TEST(InterfaceComposition, LayersByScreenAndReadiness) {
    struct Row {
        const char* what;
        CompositionInputs in;
        InterfaceLayers out;
    };
    CompositionInputs loading;  // Game screen while the view is not prepared
    CompositionInputs help_open = ready_on(ShownScreen::OtherMenu);
    help_open.help_shown = true;
    CompositionInputs seeking = ready_on(ShownScreen::Game);
    seeking.replay_seek_pending = true;
    CompositionInputs other_subject = ready_on(ShownScreen::Game);
    other_subject.context_is_current_subject = false;
    CompositionInputs scoreboard_team = ready_on(ShownScreen::PlayMenu);
    scoreboard_team.scoreboard_held = true;
    CompositionInputs scoreboard_settings = ready_on(ShownScreen::OtherMenu);
    scoreboard_settings.scoreboard_held = true;
    CompositionInputs map_chat = ready_on(ShownScreen::Chat);
    map_chat.full_map_shown = true;
    CompositionInputs map_team = ready_on(ShownScreen::PlayMenu);
    map_team.full_map_shown = true;
    // Copied after the map flag is set, so the spectating flag is the only difference from
    // map_team, and it brings the menu back.
    CompositionInputs map_spectating = map_team;
    map_spectating.spectating_without_viewed_player = true;
    const Row rows[] = {
        {"loading draws the front end on the Game screen", loading, layers(false, false, true, false, false)},
        {"help alone", help_open, layers(true, false, false, false, false)},
        {"HUD on the Game screen", ready_on(ShownScreen::Game), layers(false, true, false, false, false)},
        {"chat entry without a menu", ready_on(ShownScreen::Chat), layers(false, true, false, false, true)},
        {"the Help screen draws its menu only", ready_on(ShownScreen::Help), layers(false, false, false, true, false)},
        {"a replay seek shows the front end", seeking, layers(false, false, true, false, false)},
        {"a new subject shows the front end", other_subject, layers(false, false, true, false, false)},
        {"the scoreboard hides the Team menu", scoreboard_team, layers(false, true, false, false, false)},
        {"but not the settings", scoreboard_settings, layers(false, true, false, true, false)},
        {"the full map leaves chat alone", map_chat, layers(false, true, false, false, true)},
        {"the full map hides the Team menu", map_team, layers(false, true, false, false, false)},
        {"unless spectating nobody", map_spectating, layers(false, true, false, true, false)},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed text names the row
    // that failed.
    for (const Row& r : rows) EXPECT_EQ(choose_interface_layers(r.in), r.out) << r.what;
}

}  // namespace
}  // namespace tovek::client
