#pragma once
// The renderer as the application calls it: start-up on the window's
// surface, then frames, resizes and the present mode.

#include <array>
#include <functional>
#include <optional>
#include <memory>

#include "client/presentation/renderer_port.hpp"
#include "defs/scene.hpp"
#include "defs/weather.hpp"
#include "platform/gpu/instance.hpp"

namespace tovek::render {
class Renderer;
}  // namespace tovek::render

namespace tovek::client {

// Chunks this close to the eye are meshed whatever the frame's budget, and
// a view is shown only once they cover it.
inline constexpr float kNearChunkRadius = 16.0f;

// `prepare` may adjust the instance before the adapter and device are
// requested (tests inject failures through its hooks).
// The renderer's request for one frame of the application.
render::FrameRequest frame_request_of(const FrameInputs& inputs);

// The terrain shading of a weather set-up: while its rain wets the ground,
// how far soaked terrain darkens and its soak and dry seconds; none keeps
// the terrain dry (and drops the wet buffers).
std::optional<std::array<float, 3>> terrain_shading_of(const defs::Weather* weather);

// The session environment as the frame's sky and haze.
render::FrameEnvironment frame_environment_of(const defs::Environment& environment);

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(
    const std::shared_ptr<window::Window>& window, const std::function<void(gpu::Instance&)>& prepare = {});

// The application's renderer over one already started elsewhere (on a
// headless surface, for benchmarks); `window` answers its sizes.
std::unique_ptr<Renderer> scene_renderer_over(std::shared_ptr<window::Window> window,
                                              std::unique_ptr<render::Renderer> renderer);

}  // namespace tovek::client
