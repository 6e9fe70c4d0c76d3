// Keys, mouse buttons and wheel steps from the window: each is offered to
// the interface's handlers in their one order of precedence. Releases go to
// the bindings; presses that reach the game's bindings become held inputs,
// which every tick samples into its input record.

#include <algorithm>

#include "client/app.hpp"
#include "client/input_mapping.hpp"

namespace tovek::client {
namespace {

constexpr std::uint8_t kViewOwnBody = 2;

bool holds(const ui::Controls& controls, ui::ActionTag tag) {
    return std::any_of(controls.held.begin(), controls.held.end(),
                       [&](const ui::HeldInput& h) { return h.action.tag == tag; });
}

bool binding_lists(const ui::Controls& controls, ui::ActionTag tag, const settings::BoundInput& input) {
    return std::any_of(controls.bindings.begin(), controls.bindings.end(), [&](const ui::Binding& b) {
        return b.action.tag == tag && std::find(b.inputs.begin(), b.inputs.end(), input) != b.inputs.end();
    });
}

bool scoreboard_or_map_key(const ui::Controls& controls, const settings::BoundInput& input) {
    return binding_lists(controls, ui::ActionTag::Scoreboard, input) ||
           binding_lists(controls, ui::ActionTag::ToggleMap, input);
}

}  // namespace

ui::DispatchState App::dispatch_state() const {
    ui::DispatchState s;
    s.focused = window_focused_;
    s.screen = interface_.screen;
    s.binding_capture = interface_.binding_capture.has_value();
    s.help_open = interface_.help_open;
    s.context_help = interface_.context_help.has_value();
    s.close_focused = interface_.close_focused;
    s.game_input_active = playing() || replay_playing();
    s.scoreboard_held = holds(controls_, ui::ActionTag::Scoreboard);
    s.full_map_open = interface_.full_map_open;
    s.cursor_captured = cursor_captured_;
    s.replay_viewed = replay_playing();
    s.team_keys_open = interface_.selection.team_request_state == 2;
    s.weapon_choice_pending = interface_.selection.weapon_request_pending != 0;
    s.loadout_choice_pending = interface_.selection.loadout_request_pending != 0;
    s.player_viewed_playing = playing() && current_view_subject().kind != ViewKind::None;
    return s;
}

void App::release_input(const settings::BoundInput& input) {
    (void)controls_.handle_input(ui::InputContext::Game, input, false);
    if (!holds(controls_, ui::ActionTag::MapDrag)) interface_.map_dragging = false;
}

void App::press_bound(window::ActiveLoop&, const settings::BoundInput& input, bool map) {
    const ui::InputContext context = map ? ui::InputContext::Map
                                     : replay_playing() ? ui::InputContext::Replay
                                                        : ui::InputContext::Game;
    // The press is held for the tick's record; what a resolved action does
    // at once needs the interface's own state, which the shell does not keep
    // yet.
    (void)controls_.handle_input(context, input, true);
}

void App::handle_key_input(window::ActiveLoop& loop, const window::KeyboardInput& e) {
    ui::KeyFacts key;
    key.code = e.physical.code;
    key.pressed = e.state == window::ElementState::Pressed;
    key.repeat = e.repeat;
    std::optional<settings::BoundInput> input;
    if (e.physical.code) {
        input = settings::BoundInput::of_key(*e.physical.code);
        key.help_key = binding_lists(controls_, ui::ActionTag::Help, *input);
        key.scoreboard_or_map_key = scoreboard_or_map_key(controls_, *input);
    }
    switch (ui::route_key(key, dispatch_state())) {
        case ui::KeyRoute::Release: release_input(*input); return;
        case ui::KeyRoute::GameBinding: press_bound(loop, *input, false); return;
        case ui::KeyRoute::MapInput: press_bound(loop, *input, true); return;
        default: return;  // overlays, text fields, the front end and the menus act in their own handlers
    }
}

void App::handle_mouse_input(window::ActiveLoop& loop, const window::MouseInput& e) {
    ui::ButtonFacts b;
    b.button = bound_mouse_button(e.button);
    b.pressed = e.state == window::ElementState::Pressed;
    const settings::BoundInput input = settings::BoundInput::of_mouse(b.button);
    b.help_key = binding_lists(controls_, ui::ActionTag::Help, input);
    b.scoreboard_or_map_key = scoreboard_or_map_key(controls_, input);
    switch (ui::route_button(b, dispatch_state())) {
        case ui::ButtonRoute::Release:
        case ui::ButtonRoute::ChatRelease: release_input(input); return;
        case ui::ButtonRoute::CaptureCursor: update_cursor_capture(true, true); return;
        case ui::ButtonRoute::GameBinding:
        case ui::ButtonRoute::ReplayBinding: press_bound(loop, input, false); return;
        case ui::ButtonRoute::MapInput: press_bound(loop, input, true); return;
        default: return;
    }
}

void App::handle_wheel_input(window::ActiveLoop& loop, const window::MouseWheel& e) {
    const std::optional<bool> up = wheel_scrolls_up(e);
    if (!up) return;
    const settings::BoundInput input = *up ? settings::BoundInput::wheel_up() : settings::BoundInput::wheel_down();
    const ui::WheelRoute route = ui::route_wheel(scoreboard_or_map_key(controls_, input), dispatch_state());
    if (route != ui::WheelRoute::MapInput && route != ui::WheelRoute::GameBinding) return;
    // A wheel step is a press at once followed by its release.
    press_bound(loop, input, route == ui::WheelRoute::MapInput);
    release_input(input);
}

bool App::tick_input_active() const {
    return window_focused_ && interface_.screen == ui::Screen::Game && !interface_.overlay_open() &&
           !replay_playing() && !session_.link_stalled() &&
           session_.record().own_player.spawn_counter != 0;
}

}  // namespace tovek::client
