#pragma once
// Stand-in renderer until the renderer lands: an OpenGL context on the SDL
// window that clears each frame and presents it.

#include "client/renderer_port.hpp"

namespace tovek::client {

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(const std::shared_ptr<window::Window>& window);

}  // namespace tovek::client
