// Window and device events: the exit gate, graphics faults, typed text,
// window size, focus and occlusion, pointer and keys, the frame on each
// redraw request, and raw mouse motion turning the view.

#include <cmath>

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/replay_host.hpp"
#include "client/app/input_mapping.hpp"
#include "platform/window/key_code.hpp"
#include "frontend/screens/front_end.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {
namespace {

// Sorts window events through two visits. The first deals with events that matter even without a
// renderer, such as size, focus, close and redraw, and reports whether it took the event. The
// second passes on keys, pointer, wheel and typed text once a renderer exists. A redraw request
// runs one whole frame, and a frame that fails ends the program. Raw mouse motion comes in by its
// own path and changes the look angles directly, which the next frame's camera can then use.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base list from the braces, so each lambda's closure type becomes one base and
// std::visit picks among their call operators by overload resolution.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Drops whatever was half done with the pointer or keyboard, because the release that would end it
// may go to another window. Without this a drag or a chat press could still be going on when focus
// returns.
void App::focus_lost() {
    screens_->interface.chat.press = ui::ChatPress{};
    screens_->interface.chat.dragging_input = false;
    screens_->interface.full_map_open = false;
    screens_->interface.cursor_released_by_map = false;
    screens_->interface.map_view.dragging = false;
    // A modifier held while switching away would otherwise count as held until the next
    // ModifiersChanged event.
    screens_->interface.modifiers = 0;
    screens_->interface.edit.preedit.clear();
    update_cursor_capture(false, true);
}

void App::frame(window::ActiveLoop& loop) {
    // The result has three outcomes: true for a presented frame, false for one skipped or not
    // presented, and an error. Only the error leaves the loop; a hidden window gives false and
    // keeps running.
    const auto presented = update_frame();
    display_->after_redraw(now(), presented && *presented);
    if (!presented) exit_with_error(loop, presented.error().text());
}

void App::window_event(window::ActiveLoop& loop, window::WindowId, const window::WindowEvent& event) {
    if (shell_->exiting()) return;
    if (check_graphics_faults(loop)) return;
    take_native_text();
    // True means the event was dealt with here. The generic lambda at the end returns false for
    // every other type, which hands the event to the second visit.
    const bool any = std::visit(
        Overloaded{
            [&](const window::Resized& e) {
                display_->resized(window::Size{e.width, e.height}, now());
                check_display_refresh(now());
                return true;
            },
            [&](const window::Moved&) {
                check_display_refresh(now());
                return true;
            },
            [&](const window::ScaleFactorChanged&) {
                check_display_refresh(now());
                return true;
            },
            [&](const window::CloseRequested&) {
                // An unsaved recording asks first; its answer leaves later.
                menus_->lend_loop(&loop);
                menus_->replay_menus->quit_or_confirm_recording();
                return true;
            },
            [&](const window::Focused& e) {
                display_->focus_changed(e.focused);
                // The display learns of the loss first, so the cursor capture is updated after the
                // focus state has changed.
                if (!e.focused) focus_lost();
                return true;
            },
            [&](const window::Occluded& e) {
                display_->occlusion_changed(e.occluded, now());
                return true;
            },
            [&](const window::RedrawRequested&) {
                frame(loop);
                return true;
            },
            [](const auto&) { return false; },
        },
        event);
    // Input that arrives before there is a renderer is dropped, not queued.
    if (any || !display_->renderer) return;
    std::visit(Overloaded{
                   [&](const window::KeyboardInput& e) {
                       diagnostic(std::string("input_key physical=") + window::to_string(e.physical) +
                                  " state=" + (e.state == window::ElementState::Pressed ? "Pressed" : "Released") +
                                  " repeat=" + (e.repeat ? "true" : "false"));
                       handle_key_input(loop, e);
                   },
                   [&](const window::ModifiersChanged& e) { screens_->interface.modifiers = e.bits; },
                   [&](const window::CursorMoved& e) {
                       // Read before the pointer is overwritten below. After the cursor has left
                       // at (10, 10) and come back at (500, 300), this is empty, so the handler
                       // sees no 490-unit jump.
                       const std::optional<std::array<float, 2>> previous =
                           screens_->interface.pointer_moved ? std::optional(screens_->interface.pointer) : std::nullopt;
                       screens_->interface.pointer_inside = true;
                       screens_->interface.pointer_moved = true;
                       screens_->interface.pointer = {static_cast<float>(e.x), static_cast<float>(e.y)};
                       handle_pointer_moved(previous);
                   },
                   [&](const window::Ime& e) { handle_ime(e); },
                   [&](const window::DroppedFile& e) { menus_->front->handle_dropped_file(e.path); },
                   [&](const window::CursorEntered&) { screens_->interface.pointer_inside = true; },
                   [&](const window::CursorLeft&) {
                       screens_->interface.pointer_inside = false;
                       // Makes the next CursorMoved count as a first one, with no previous
                       // position.
                       screens_->interface.pointer_moved = false;
                   },
                   [&](const window::MouseWheel& e) { handle_wheel_input(loop, e); },
                   [&](const window::MouseInput& e) { handle_mouse_input(loop, e); },
                   [](const auto&) {},
               },
               event);
}

void App::device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent& event) {
    const auto* motion = std::get_if<window::MouseMotion>(&event);
    // The view turns only for a live player looking through their own eyes, with the cursor
    // captured, the window focused and no overlay open. The null test must stay first, as other
    // device events give no motion.
    if (motion == nullptr || !display_->cursor_captured() || screens_->interface.overlay_open() ||
        !display_->focused() || !playing() || sessions_->session.record().view != net::view_own || replay_playing()) {
        return;
    }
    // A NaN that got into the look angles would survive every later addition, so the whole motion
    // is dropped even if just one axis is bad.
    if (!std::isfinite(motion->dx) || !std::isfinite(motion->dy)) return;
    // A zoomed view turns as much per unit of screen as an unzoomed one.
    const float gain = mouse_look_gain(screens_->settings.fov, view_zoom(), screens_->settings.sensitivity);
    present_->look = apply_mouse_look(present_->look, motion->dx, motion->dy, gain);
}

}  // namespace tovek::client
