#pragma once
// The window layer over SDL2. Windows are created with SDL_WINDOW_OPENGL
// after the OpenGL 4.5 core-profile attributes are set, so the GPU layer can
// make its context on them with SDL_GL_CreateContext (context flags such as
// debug or robustness are read then and may still be set by it).

#include <memory>

#include "core/result.hpp"
#include "platform/window/event_loop.hpp"

struct SDL_Window;

namespace tovek::window {

class EventLoopBuilder {
public:
    // At most one hook; a later one replaces the earlier.
    void set_message_hook(MessageHook hook) { hook_ = std::move(hook); }
    // Starts SDL's video subsystem. Only one loop may exist at a time in the
    // process; a second fails, as does a platform without a display.
    core::Result<std::unique_ptr<EventLoop>> build();

private:
    MessageHook hook_;
};

// The SDL window behind a window of this layer, for the GPU layer; null for
// windows of the fake.
SDL_Window* sdl_window_handle(const Window& window) noexcept;

}  // namespace tovek::window
