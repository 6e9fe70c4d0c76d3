#pragma once
// The renderer's side of a redraw that has no scene yet: the surface is
// acquired, the sky pass clears it to black and the frame is presented.
// Window resizes and the present mode reconfigure the surface.

#include <cstdint>

#include "core/result.hpp"
#include "render/renderer.hpp"

namespace tovek::render {

inline constexpr const char* kSurfaceValidationText = "Graphics surface validation failed.";

// Whether a frame was presented, or the fatal text. An outdated or lost
// surface is reconfigured and the frame skipped; a hidden one is skipped.
core::Result<bool> render_frame(Renderer& renderer);

// A side of 0 leaves the surface unconfigured until the next resize (frames
// are skipped); other sides are clamped to the device's texture limit.
void resize_surface(Renderer& renderer, std::uint32_t width, std::uint32_t height);
void set_present_mode(Renderer& renderer, bool vsync);

}  // namespace tovek::render
