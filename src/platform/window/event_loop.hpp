#pragma once
// The window event loop: one per process. It runs the application through
// its four handlers: resumed (the window may be created), window events,
// device events and about-to-wait (the idle step), until a handler asks it
// to exit.
//
// One iteration: deliver the batch of pending window and device events, then
// one RedrawRequested to each window that asked for a redraw, then
// about_to_wait, then wait (see set_wait_until). A redraw requested during
// about_to_wait is delivered at once, without waiting.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "platform/os/clock.hpp"
#include "platform/window/events.hpp"
#include "platform/window/window.hpp"

namespace tovek::window {

// The loop as the handlers see it.
class ActiveLoop {
public:
    virtual ~ActiveLoop() = default;
    // run_app returns after the current iteration.
    virtual void exit() = 0;
    virtual bool exiting() const = 0;
    // Sleep until this instant or the next event; none sleeps until the next
    // event. Stays in force until changed; an instant already passed makes
    // the loop go round again at once.
    virtual void set_wait_until(std::optional<os::MonotonicTime> instant) = 0;
    // The window is shared: the renderer holds it as long as its surface.
    virtual core::Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual void resumed(ActiveLoop& loop) = 0;
    virtual void window_event(ActiveLoop& loop, WindowId window, const WindowEvent& event) = 0;
    virtual void device_event(ActiveLoop& loop, DeviceId device, const DeviceEvent& event) = 0;
    virtual void about_to_wait(ActiveLoop& loop) = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Runs until a handler calls exit(); fails with the platform's text.
    virtual core::Status<> run_app(Application& app) = 0;
};

// Messages that a hook sees before the loop turns them into events.
struct NativeMessage {
    enum class Kind : std::uint8_t { TextInput, FocusLost };
    Kind kind = Kind::TextInput;
    std::string_view text;  // typed text, UTF-8
};
// Answers true when it took the message; the loop then drops it.
using MessageHook = std::function<bool(const NativeMessage&)>;

}  // namespace tovek::window
