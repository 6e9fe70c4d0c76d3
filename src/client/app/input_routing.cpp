// Keys, mouse buttons, wheel steps, typed text and pointer movement from
// the window go to the interface's handlers, which offer each to its takers
// in their one order of precedence; presses that reach the game's bindings
// run their actions at once or are held for the ticks to sample.

#include <algorithm>

#include "client/app/input_mapping.hpp"
#include "client/app/interface_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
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

void App::drag_full_map() {
    if (!screens_->interface.map_view.dragging) return;
    const auto window = full_map_window();
    if (!window) return;
    screens_->interface.map_view.drag_to(*window, screens_->interface.pointer);
}

void App::handle_pointer_moved(std::optional<std::array<float, 2>> previous) {
    ui::AppContext context = ui_context();
    if (screens_->interface.overlay_open()) {
        ui::update_help_cursor(context);
        return;
    }
    // A held drag pans the full map with the pointer; a released one ends.
    if (screens_->interface.map_view.dragging) {
        if (screens_->controls.holds(ui::ActionTag::MapDrag) && full_map_window()) {
            drag_full_map();
        } else {
            screens_->interface.map_view.dragging = false;
        }
    }
    if (screens_->interface.screen == ui::Screen::Chat) ui::chat_pointer_moved(context);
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
    const net::SessionRecord& r = sessions_->session.record();
    return display_->cursor_captured() && !replay_playing() && playing() && display_->frame.view_context.view_prepared &&
           display_->frame.view_context.subject == current_view_subject() && sessions_->session.viewed_body_check() &&
           !r.playback.seek_target && !sessions_->session.link_stalled() && !screens_->interface.overlay_open() && display_->focused() &&
           r.view == net::view_own && screens_->interface.screen == ui::Screen::Game && r.own_player.spawn_counter != 0 &&
           r.own_player.alive;
}


}  // namespace tovek::client
