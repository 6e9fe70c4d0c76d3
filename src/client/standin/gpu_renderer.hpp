#pragma once
// Stand-in renderer until the renderer lands: the GPU layer on the window's
// surface with the graphics fault record and its device callbacks; each
// frame clears the surface and presents it.

#include <functional>

#include "client/renderer_port.hpp"
#include "platform/gpu/instance.hpp"

namespace tovek::client {

// `prepare` may adjust the instance before the adapter and device are
// requested (tests inject failures through its hooks).
core::Result<std::unique_ptr<Renderer>> create_presentation_surface(
    const std::shared_ptr<window::Window>& window, const std::function<void(gpu::Instance&)>& prepare = {});

}  // namespace tovek::client
