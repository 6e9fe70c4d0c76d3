// Keys, mouse buttons, wheel steps, typed text and pointer movement from
// the window go to the interface's handlers, which offer each to its takers
// in their one order of precedence; presses that reach the game's bindings
// run their actions at once or are held for the ticks to sample.

#include <algorithm>

#include "client/input_mapping.hpp"
#include "client/interface_host.hpp"
#include "net/session/session_record.hpp"
#include "ui/chat_screen.hpp"
#include "ui/help_topics.hpp"
#include "ui/input_handlers.hpp"
#include "ui/text_entry.hpp"

namespace tovek::client {
namespace {

// Hands the event's loop to the ports for the length of one handler, so a
// fatal error met inside ends the client through it.
class LoopScope {
public:
    LoopScope(window::ActiveLoop*& slot, window::ActiveLoop& loop) : slot_(slot), previous_(slot) { slot_ = &loop; }
    ~LoopScope() { slot_ = previous_; }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

private:
    window::ActiveLoop*& slot_;
    window::ActiveLoop* previous_;
};

}  // namespace

void App::handle_key_input(window::ActiveLoop& loop, const window::KeyboardInput& e) {
    LoopScope scope(ports_->loop, loop);
    ui::AppContext context = ui_context();
    ui::InputTargets targets{*input_host_, map_input_context()};
    ui::handle_key(context, targets, e);
}

void App::handle_mouse_input(window::ActiveLoop& loop, const window::MouseInput& e) {
    LoopScope scope(ports_->loop, loop);
    ui::AppContext context = ui_context();
    ui::InputTargets targets{*input_host_, map_input_context()};
    ui::handle_mouse_button(context, targets, bound_mouse_button(e.button), e.state == window::ElementState::Pressed);
}

void App::handle_wheel_input(window::ActiveLoop& loop, const window::MouseWheel& e) {
    const std::optional<bool> up = wheel_scrolls_up(e);
    if (!up) return;
    LoopScope scope(ports_->loop, loop);
    ui::AppContext context = ui_context();
    ui::InputTargets targets{*input_host_, map_input_context()};
    ui::handle_mouse_wheel(context, targets, *up);
}

void App::handle_pointer_moved(std::optional<std::array<float, 2>> previous) {
    ui::AppContext context = ui_context();
    if (interface_.overlay_open()) {
        ui::update_help_cursor(context);
        return;
    }
    // A held drag pans the full map with the pointer; a released one ends.
    if (interface_.map_view.dragging) {
        const auto window = full_map_window();
        if (window && controls_.holds(ui::ActionTag::MapDrag)) {
            interface_.map_view.drag_to(*window, interface_.pointer);
        } else {
            interface_.map_view.dragging = false;
            interface_.map_dragging = false;
        }
    }
    if (interface_.screen == ui::Screen::Chat) ui::chat_pointer_moved(context);
    ui::hover_menu(context, previous);
    front_end_pointer_moved(previous);
}

void App::handle_ime(const window::Ime& e) {
    ui::AppContext context = ui_context();
    ui::handle_ime(context, e);
}

void App::apply_text_edits() {
    ui::AppContext context = ui_context();
    ui::apply_pending_text_edit(context);
}

bool App::tick_input_active() const {
    // Input reaches the match only while the player plays the view the
    // screen shows: captured, focused, on the game screen without help, a
    // live own body that the prepared view follows, the link not stalled.
    const net::SessionRecord& r = session_.record();
    return cursor_captured_ && !replay_playing() && playing() && frame_.view_context.view_prepared &&
           frame_.view_context.subject == current_view_subject() && session_.viewed_body_check() &&
           !r.playback.seek_target && !session_.link_stalled() && !interface_.overlay_open() && window_focused_ &&
           r.view == net::view_own && interface_.screen == ui::Screen::Game && r.own_player.spawn_counter != 0 &&
           r.own_player.alive;
}

void App::refresh_key_labels(const window::Window& window) {
    if (auto labels = ui::refresh_key_labels(window, controls_.cached_layout)) controls_.key_labels = std::move(*labels);
}

}  // namespace tovek::client
