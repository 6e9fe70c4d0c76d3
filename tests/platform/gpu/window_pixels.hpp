#pragma once
// Reads a window's pixels from the X server (kept apart: Xlib's macros
// clash with other headers).

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace tovek::gpu::testing {

// The window's pixels as the display server holds them, rows top first,
// RGBA; empty when they cannot be read.
std::vector<std::uint8_t> window_pixels(SDL_Window* window);

}  // namespace tovek::gpu::testing
