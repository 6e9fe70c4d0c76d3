/*
 * Checks which single handler gets a key, mouse button or wheel event, given a snapshot of the
 * interface. Each test fills a DispatchState, passes it with an event to a routing function and
 * compares the returned route, so nothing is carried out here. Several conditions are often true
 * at once, and the expected routes fix which one wins. Later checks in a test often build on flags
 * set by earlier ones, so the order of the lines matters. Two helpers are tested as well:
 * digit_row for menu digits and page_scoreboard for the page arithmetic.
 */
#include "ui/input_dispatch.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

using K = KeyCode;
using R = KeyRoute;

// Builds a key press; releases are written out in the tests with the second value false. The
// closing flags start as false, and tests that need help_key or scoreboard_or_map_key set them by
// name.
KeyFacts press(K code, bool repeat = false) { return {code, true, repeat, false, false}; }

// Base state for most tests: a playing view with a captured cursor. Focus and active game input
// come from the defaults of DispatchState, and tests switch them off where needed.
DispatchState playing_game() {
    DispatchState s;
    s.cursor_captured = true;
    s.player_viewed_playing = true;
    return s;
}

TEST(KeyDispatch, OnePrecedenceOrder) {
    // Each row turns on one more handler ahead of the previous rows' and
    // shows it taking the same key (F, bound in the game) first.
    struct Case {
        const char* name;
        DispatchState state;
        KeyFacts key;
        R route;
    };
    DispatchState game = playing_game();
    DispatchState map = game;
    map.full_map_open = true;
    DispatchState board = map;
    board.scoreboard_held = true;
    DispatchState team = board;
    team.screen = Screen::Team;
    // Starts again from the plain game, not from the team state, so the rows for chat and the help
    // above it have neither the map nor the scoreboard open.
    DispatchState chat = game;
    chat.screen = Screen::Chat;
    DispatchState front = game;
    front.game_input_active = false;
    DispatchState context = chat;
    context.context_help = true;
    DispatchState help = context;
    help.help_open = true;
    DispatchState capture = help;
    capture.screen = Screen::Controls;
    capture.binding_capture = true;
    DispatchState unfocused = capture;
    unfocused.focused = false;
    KeyFacts overlay_key = press(K::KeyF);
    overlay_key.scoreboard_or_map_key = true;
    // Some rows show exceptions to the plain order. A held scoreboard takes its paging keys but
    // lets F fall through to the map on the game screen, while on the team screen F is dropped.
    // Losing focus drops presses, yet a release still gets through. A key without a code can only
    // type into a field, and only with focus.
    const Case cases[] = {
        {"game", game, press(K::KeyF), R::GameBinding},
        {"map", map, press(K::KeyF), R::MapInput},
        {"scoreboard paging", board, press(K::PageDown), R::ScoreboardNext},
        {"scoreboard, other key on Game", board, press(K::KeyF), R::MapInput},
        {"scoreboard, other key elsewhere", team, press(K::KeyF), R::Ignored},
        {"selection overlay", team, overlay_key, R::SelectionOverlay},
        {"text entry", chat, press(K::KeyF), R::TextEntry},
        {"front end", front, press(K::KeyF), R::FrontEnd},
        {"escape", chat, press(K::Escape), R::Escape},
        {"context help", context, press(K::End), R::ContextScrollEnd},
        {"help overlay", help, press(K::Tab), R::FocusHelpClose},
        {"capture", capture, press(K::KeyF), R::CaptureBinding},
        {"capture escape", capture, press(K::Escape), R::CancelCapture},
        {"unfocused", unfocused, press(K::KeyF), R::Ignored},
        {"unfocused release", unfocused, {K::KeyF, false, false, false, false}, R::Release},
        {"unidentified", game, {std::nullopt, true, false, false, false}, R::TypeIntoField},
        {"unidentified unfocused", unfocused, {std::nullopt, true, false, false, false}, R::Ignored},
    };
    for (const Case& c : cases) EXPECT_EQ(route_key(c.key, c.state), c.route) << c.name;
    // The selection screens' overlay takes a bound scoreboard or map key
    // while the map is closed, but leaves menu navigation keys to the menu.
    DispatchState selecting = game;
    selecting.screen = Screen::Weapon;
    EXPECT_EQ(route_key(overlay_key, selecting), R::SelectionOverlay);
    // Digit2 carries the same flag as the overlay key above, but on this screen it picks a menu
    // row, so the menu wins over the binding.
    KeyFacts digit = press(K::Digit2);
    digit.scoreboard_or_map_key = true;
    EXPECT_EQ(route_key(digit, selecting), R::MenuKey);
    // While a weapon choice is pending, the menu keys are dropped as well, so the selection cannot
    // move in the meantime.
    selecting.weapon_choice_pending = true;
    EXPECT_EQ(route_key(press(K::ArrowDown), selecting), R::Ignored);
}

TEST(KeyDispatch, RepeatsOfEscapeAndTheHelpKeyActOnce) {
    DispatchState s = playing_game();
    EXPECT_EQ(route_key(press(K::Escape), s), R::Escape);
    EXPECT_EQ(route_key(press(K::Escape, true), s), R::Ignored);
    KeyFacts help = press(K::F1);
    // The flag marks the key as the help binding.
    help.help_key = true;
    EXPECT_EQ(route_key(help, s), R::ToggleHelp);
    help.repeat = true;
    EXPECT_EQ(route_key(help, s), R::Ignored);
    // An open overlay closes once.
    s.help_open = true;
    EXPECT_EQ(route_key(press(K::Escape), s), R::CloseHelpOverlay);
    EXPECT_EQ(route_key(press(K::Escape, true), s), R::Ignored);
    // Enter closes the overlay only when its close button has the focus; the same press is dropped
    // here and accepted two lines on.
    EXPECT_EQ(route_key(press(K::Enter), s), R::Ignored);
    s.close_focused = true;
    EXPECT_EQ(route_key(press(K::Enter), s), R::CloseHelpOverlay);
    // The context help: Escape toggles it, repeats do not; scrolling repeats.
    s.help_open = false;
    s.context_help = true;
    // The context help answers Escape with ToggleHelp, where the full overlay answered with
    // CloseHelpOverlay. Both drop the repeat, since a held key would otherwise act again and
    // again.
    EXPECT_EQ(route_key(press(K::Escape), s), R::ToggleHelp);
    EXPECT_EQ(route_key(press(K::Escape, true), s), R::Ignored);
    EXPECT_EQ(route_key(press(K::ArrowLeft, true), s), R::ContextPageUp);
    // Its focused close button closes it on a press, not on a repeat.
    s.close_focused = true;
    for (const K confirm : {K::Enter, K::Space, K::NumpadEnter}) {
        EXPECT_EQ(route_key(press(confirm), s), R::ToggleHelp);
        EXPECT_EQ(route_key(press(confirm, true), s), R::Ignored);
    }
    // A repeated game key does nothing; on the map neither.
    DispatchState g = playing_game();
    EXPECT_EQ(route_key(press(K::KeyR, true), g), R::Ignored);
    g.full_map_open = true;
    EXPECT_EQ(route_key(press(K::KeyR, true), g), R::Ignored);
}

TEST(KeyDispatch, FullMapTakesPressesAndReleasesStillReachTheBindings) {
    DispatchState s = playing_game();
    s.full_map_open = true;
    for (const K key : {K::KeyW, K::Space, K::KeyM, K::Digit1}) {
        EXPECT_EQ(route_key(press(key), s), R::MapInput);
        // Releases must pass the map: a key may have gone down before the map opened, and its
        // binding still has to learn that it was let go.
        EXPECT_EQ(route_key({key, false, false, false, false}, s), R::Release);
    }
    EXPECT_EQ(route_button({1, true}, s), ButtonRoute::MapInput);
    EXPECT_EQ(route_button({1, false}, s), ButtonRoute::Release);
    EXPECT_EQ(route_wheel(false, s), WheelRoute::MapInput);
}

TEST(KeyDispatch, DigitsActivateRowsOnTheSelectionScreens) {
    // Two teams and the spectate row: three rows.
    EXPECT_EQ(digit_row(K::Digit3, Screen::Team, 3, false), 2u);
    EXPECT_EQ(digit_row(K::Digit4, Screen::Team, 3, false), std::nullopt);
    EXPECT_EQ(digit_row(K::Digit1, Screen::Weapon, 3, false), 0u);
    EXPECT_EQ(digit_row(K::Digit1, Screen::Weapon, 3, true), std::nullopt);
    EXPECT_EQ(digit_row(K::Digit1, Screen::Settings, 3, false), std::nullopt);
    // Digit0 does not stand for a tenth row, even when ten rows exist.
    EXPECT_EQ(digit_row(K::Digit0, Screen::Team, 10, false), std::nullopt);
    DispatchState team;
    team.screen = Screen::Team;
    team.team_keys_open = false;
    EXPECT_EQ(route_key(press(K::Digit3), team), R::Ignored);
    team.team_keys_open = true;
    EXPECT_EQ(route_key(press(K::Digit3), team), R::MenuKey);
}

TEST(ButtonDispatch, AFreeCursorIsOnlyCaptured) {
    DispatchState s = playing_game();
    s.cursor_captured = false;
    // The press that captures a free cursor does nothing else. Only the next one, with the cursor
    // captured, reaches the game binding, so clicking into the window does not fire.
    EXPECT_EQ(route_button({1, true}, s), ButtonRoute::CaptureCursor);
    s.cursor_captured = true;
    EXPECT_EQ(route_button({1, true}, s), ButtonRoute::GameBinding);
    s.replay_viewed = true;
    EXPECT_EQ(route_button({2, true}, s), ButtonRoute::ReplayBinding);
    s.replay_viewed = false;
    s.game_input_active = false;
    EXPECT_EQ(route_button({1, true}, s), ButtonRoute::FrontEndClick);
    EXPECT_EQ(route_button({2, true}, s), ButtonRoute::Ignored);
    // Overlays take only the left button; the help binding toggles first.
    DispatchState h = playing_game();
    h.help_open = true;
    EXPECT_EQ(route_button({1, true}, h), ButtonRoute::HelpOverlayClick);
    EXPECT_EQ(route_button({3, true}, h), ButtonRoute::Ignored);
    // The third value marks the button as the help binding. It is checked before the overlay's
    // rule that drops buttons other than the left one.
    EXPECT_EQ(route_button({4, true, true}, h), ButtonRoute::ToggleHelp);
    // Text screens: left clicks in the field; the chat takes every button.
    DispatchState name = playing_game();
    name.screen = Screen::Name;
    EXPECT_EQ(route_button({1, true}, name), ButtonRoute::TextFieldClick);
    EXPECT_EQ(route_button({2, true}, name), ButtonRoute::Ignored);
    name.screen = Screen::Chat;
    EXPECT_EQ(route_button({2, true}, name), ButtonRoute::ChatPointer);
    // In the chat only the left button's release has its own route; button 2 was taken by the chat
    // on its press, but its release goes the general way.
    EXPECT_EQ(route_button({1, false}, name), ButtonRoute::ChatRelease);
    EXPECT_EQ(route_button({2, false}, name), ButtonRoute::Release);
    // The scoreboard held on a list screen stops clicks there.
    DispatchState menu = playing_game();
    menu.screen = Screen::Menu;
    EXPECT_EQ(route_button({1, true}, menu), ButtonRoute::MenuClick);
    menu.scoreboard_held = true;
    EXPECT_EQ(route_button({1, true}, menu), ButtonRoute::Ignored);
}

TEST(WheelDispatch, FreeCursorOnGameScrollsNothing) {
    DispatchState s = playing_game();
    s.cursor_captured = false;
    EXPECT_EQ(route_wheel(false, s), WheelRoute::Ignored);
    s.replay_viewed = true;
    // The cursor is still free here, so a viewed replay alone is enough to let the wheel reach the
    // bindings.
    EXPECT_EQ(route_wheel(false, s), WheelRoute::GameBinding);
    s.scoreboard_held = true;
    EXPECT_EQ(route_wheel(false, s), WheelRoute::ScoreboardPage);
    s.binding_capture = true;
    EXPECT_EQ(route_wheel(false, s), WheelRoute::CaptureBinding);
    s.game_input_active = false;
    // The flags pile up from here on, and each new one must beat all those set before it. Inactive
    // game input wins over the binding capture, the context help over both, and lost focus over
    // everything.
    EXPECT_EQ(route_wheel(false, s), WheelRoute::FrontEndScroll);
    s.context_help = true;
    EXPECT_EQ(route_wheel(false, s), WheelRoute::HelpScroll);
    s.focused = false;
    EXPECT_EQ(route_wheel(false, s), WheelRoute::Ignored);
    DispatchState chat = playing_game();
    chat.screen = Screen::Chat;
    EXPECT_EQ(route_wheel(false, chat), WheelRoute::ChatScroll);
}

TEST(ScoreboardPaging, StaysWithinThePages) {
    EXPECT_EQ(page_scoreboard(R::ScoreboardNext, 0, 3), 1u);
    // The last of three pages is 2, so going on from there stays at 2 instead of wrapping to the
    // first page.
    EXPECT_EQ(page_scoreboard(R::ScoreboardNext, 2, 3), 2u);
    EXPECT_EQ(page_scoreboard(R::ScoreboardPrevious, 0, 3), 0u);
    EXPECT_EQ(page_scoreboard(R::ScoreboardPrevious, 9, 3), 1u);  // clamped to 2 first
    EXPECT_EQ(page_scoreboard(R::ScoreboardLast, 0, 3), 2u);
    EXPECT_EQ(page_scoreboard(R::ScoreboardFirst, 2, 3), 0u);
    // With no pages at all the answer is 0, although there is no last page to go to and the page
    // passed in was 5.
    EXPECT_EQ(page_scoreboard(R::ScoreboardLast, 5, 0), 0u);
}

}  // namespace
}  // namespace tovek::ui
