/*
 * Limits each window side to the device's maximum first and scales the limited size afterwards, so
 * the scene follows the surface and not the window.
 */
#include "render/surface_resize.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace tovek::render {

namespace {

std::uint32_t scaled_side(std::uint32_t side, float scale) noexcept {
    const float v = std::round(static_cast<float>(side) * scale);  // halves away from zero
    return std::max<std::uint32_t>(1, core::saturating_cast<std::uint32_t>(v));
}

}  // namespace

SurfaceResize plan_surface_resize(std::uint32_t width, std::uint32_t height, std::uint32_t max_dimension,
                                  float render_scale) noexcept {
    SurfaceResize r;
    if (width == 0 || height == 0) {
        r.surface = {width, height};
        return r;
    }
    r.surface_ready = true;
    r.surface = {std::min(width, max_dimension), std::min(height, max_dimension)};
    const float scale = std::clamp(render_scale, 0.5f, 1.0f);
    // A 5000 × 1001 window with a limit of 4096 and scale 0.5 gives a 4096 × 1001 surface and a
    // 2048 × 501 scene.
    r.scene = Size2{scaled_side(r.surface.width, scale), scaled_side(r.surface.height, scale)};
    return r;
}

}  // namespace tovek::render
