#pragma once
// What a window resize asks of the renderer: whether the surface can be
// configured at all, its size within the device's texture limit, and the size
// the scene is drawn at for the render scale (0.5 … 1 of the window).

#include <cstdint>
#include <optional>

#include "render/size2.hpp"

namespace tovek::render {

struct SurfaceResize {
    bool surface_ready = false;  // false while a side is 0: the surface stays unconfigured
    Size2 surface;
    std::optional<Size2> scene;  // none while the surface is not ready
};

SurfaceResize plan_surface_resize(std::uint32_t width, std::uint32_t height, std::uint32_t max_dimension,
                                  float render_scale) noexcept;

}  // namespace tovek::render
