#pragma once
// The four input handlers of the application: each key, mouse button, wheel
// step and pointer movement is offered to its takers in the one order of
// precedence `route_key`, `route_button` and `route_wheel` decide, and the
// chosen taker acts: binding capture, the help overlays, Escape, the front
// end, text entry, the selection screens' overlay keys, scoreboard paging,
// the full map, the game's bindings through the input actions, or the menu
// list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/events.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_input.hpp"

namespace tovek::ui {

// What the handlers reach beyond the application context: the actions'
// host, and the full map's input context (its window, the renderer's cell
// mapping) for the current frame.
struct InputTargets {
    InputActionHost& actions;
    MapInputContext map;
};

// The interface's snapshot the routes decide on.
DispatchState dispatch_state(const AppContext& app);

// Some binding of `tag` lists the input.
bool binding_lists(const Controls& controls, ActionTag tag, const BoundInput& input);

void handle_key(AppContext& app, InputTargets& targets, const window::KeyboardInput& event);
// `button` is the bound button number (Left 1, Right 2, Middle 3, …).
void handle_mouse_button(AppContext& app, InputTargets& targets, std::uint16_t button, bool pressed);
void handle_mouse_wheel(AppContext& app, InputTargets& targets, bool up);
// After the pointer moved (the new position already in the state).
void hover_menu(AppContext& app, std::optional<std::array<float, 2>> previous);

// Opens (only while a viewed player's session declares a navigation
// definition) or closes the full map.
void set_full_map_open(AppContext& app, bool open);

// Escape with no overlay open.
void handle_escape(AppContext& app, InputTargets& targets);
std::optional<std::uint64_t> menu_row_at(const AppContext& app, std::array<float, 2> point);
void capture_binding_input(AppContext& app, std::size_t row, const BoundInput& input);
// Whether the selection screens' scoreboard and map keys took the input.
bool selection_screen_overlay_input(AppContext& app, InputTargets& targets, bool is_key,
                                    std::optional<window::KeyCode> code, const BoundInput& input);

}  // namespace tovek::ui
