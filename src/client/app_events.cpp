// Window and device events: the exit gate, graphics faults, typed text,
// window size, focus and occlusion, pointer and keys, the frame on each
// redraw request, and raw mouse motion turning the view.

#include <cmath>

#include "client/app.hpp"
#include "client/replay_host.hpp"
#include "client/input_mapping.hpp"
#include "platform/window/key_code.hpp"

namespace tovek::client {
namespace {

// A window event passes through up to two visits: the first handles the events that count even
// without a renderer and reports whether it took one, the second handles input. Overloaded builds
// both visitors from lambdas, with a generic lambda catching the alternatives not named. An exit
// under way or a graphics fault ends the handling before either visit. Raw motion comes through
// device_event instead and changes look_, while the window handlers set the focus, area, occlusion
// and pacing state that the idle step reads.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// The guide lets a braced list of lambdas supply its own types, which have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// The button and key releases that would end a press, a drag or a held modifier may go to another
// window once focus is gone, so each such state is ended here. The caller stores the focus flag
// first, so the cursor capture is updated with window_focused_ already false.
void App::focus_lost() {
    interface_.chat.press = ui::ChatPress{};
    interface_.chat.dragging_input = false;
    interface_.full_map_open = false;
    interface_.cursor_released_by_map = false;
    interface_.map_dragging = false;
    interface_.map_view.dragging = false;
    interface_.modifiers = 0;
    interface_.edit.preedit.clear();
    update_cursor_capture(false, true);
}

void App::frame(window::ActiveLoop& loop) {
    const auto presented = update_frame();
    // The pacer hears of each redraw, failed ones too; an error counts as nothing presented.
    pacer_.after_redraw(now(), presented && *presented);
    if (!presented) exit_with_error(loop, presented.error().text());
}

void App::window_event(window::ActiveLoop& loop, window::WindowId, const window::WindowEvent& event) {
    if (exiting_) return;
    if (check_graphics_faults(loop)) return;
    // Text collected so far is committed before the event is handled, so a key that acts on the
    // focused field finds that text already in it.
    take_native_text();
    const bool any = std::visit(
        Overloaded{
            [&](const window::Resized& e) {
                window_has_area_ = e.width != 0 && e.height != 0;
                // The next frame becomes due at once instead of waiting out the old period. The
                // idle step leaves the deadline out of its wake-up time while redraw_due is set,
                // so both are reset together.
                pacer_.deadline = now();
                pacer_.redraw_due = false;
                // Frames not drawn are no measure of the frame rate.
                if (!window_has_area_ || window_occluded_) frame_.controller.reset_measurements();
                if (renderer_) renderer_->resize(e.width, e.height);
                check_display_refresh(now());
                return true;
            },
            [&](const window::Moved&) {
                // The window may now be on a display with another refresh rate.
                check_display_refresh(now());
                return true;
            },
            [&](const window::ScaleFactorChanged&) {
                check_display_refresh(now());
                return true;
            },
            [&](const window::CloseRequested&) {
                // An unsaved recording asks first; its answer leaves later.
                replay_host_->loop = &loop;
                replay_menus_->quit_or_confirm_recording();
                return true;
            },
            [&](const window::Focused& e) {
                window_focused_ = e.focused;
                frame_.controller.reset_measurements();
                if (!e.focused) focus_lost();
                return true;
            },
            [&](const window::Occluded& e) {
                window_occluded_ = e.occluded;
                pacer_.deadline = now();
                pacer_.redraw_due = false;
                frame_.controller.reset_measurements();
                return true;
            },
            [&](const window::RedrawRequested&) {
                frame(loop);
                return true;
            },
            [](const auto&) { return false; },
        },
        event);
    // Input arriving before there is a renderer is dropped here.
    if (any || !renderer_) return;
    std::visit(Overloaded{
                   [&](const window::KeyboardInput& e) {
                       diagnostic(std::string("input_key physical=") + window::to_string(e.physical) +
                                  " state=" + (e.state == window::ElementState::Pressed ? "Pressed" : "Released") +
                                  " repeat=" + (e.repeat ? "true" : "false"));
                       handle_key_input(loop, e);
                   },
                   [&](const window::ModifiersChanged& e) { interface_.modifiers = e.bits; },
                   [&](const window::CursorMoved& e) {
                       // The old position has to be read before it is overwritten below; it is
                       // passed on empty when the pointer was not known to be inside.
                       const std::optional<std::array<float, 2>> previous =
                           interface_.pointer_inside ? std::optional(interface_.pointer) : std::nullopt;
                       interface_.pointer_inside = true;
                       interface_.pointer = {static_cast<float>(e.x), static_cast<float>(e.y)};
                       handle_pointer_moved(previous);
                   },
                   [&](const window::Ime& e) { handle_ime(e); },
                   [&](const window::DroppedFile& e) { front_->handle_dropped_file(e.path); },
                   [&](const window::CursorEntered&) { interface_.pointer_inside = true; },
                   [&](const window::CursorLeft&) {
                       interface_.pointer_inside = false;
                   },
                   [&](const window::MouseWheel& e) { handle_wheel_input(loop, e); },
                   [&](const window::MouseInput& e) { handle_mouse_input(loop, e); },
                   [](const auto&) {},
               },
               event);
}

void App::device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent& event) {
    const auto* motion = std::get_if<window::MouseMotion>(&event);
    // Device motion is not tied to the window, so focus is tested here along with the capture.
    if (motion == nullptr || !cursor_captured_ || interface_.overlay_open() ||
        !window_focused_ || !playing() || session_.record().view != net::view_own || replay_playing()) {
        return;
    }
    // Each motion builds on the last look_, so a single NaN or infinity would stay in the angles
    // from then on.
    if (!std::isfinite(motion->dx) || !std::isfinite(motion->dy)) return;
    // A zoomed view turns as much per unit of screen as an unzoomed one.
    const float gain = mouse_look_gain(settings_.fov, view_zoom(), settings_.sensitivity);
    look_ = apply_mouse_look(look_, motion->dx, motion->dy, gain);
}

}  // namespace tovek::client
