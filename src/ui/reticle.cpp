/*
 * Builds the reticle and the scope mask as triangles and quads appended to the caller's geometry,
 * with soft edges made by varying alpha. weapon_spread() yields an angle, spread_pixels() turns it
 * into a distance on screen, and draw_reticle() takes that distance as the least opening of a ring
 * or cross. Crosses are made of pixel-split rectangles; rings, dots and the mask are made of bands
 * from push_ring(). Nothing is kept between calls, and shapes are appended back to front.
 */
#include "ui/reticle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovek::ui {
namespace {

// One axis of a rectangle cut along pixel boundaries: up to three pieces
// (first, middle run, last), each a start, a length in whole pixels and the
// fraction of it that the rectangle covers.
struct AxisPiece {
    float start;
    float length;
    float coverage;
};

// The lengths times coverages add up to w. For x = 10.25, w = 2.5: x0 = 10 and x1 = 12, giving
// pixel 10 at 0.75, pixel 11 at 1 and pixel 12 at 0.75.
std::size_t split_axis(float x, float w, std::array<AxisPiece, 3>& out) {
    const float x0 = std::floor(x);
    // The last pixel touched. Taking ceil minus one keeps an end that lies exactly on a boundary
    // from adding an empty piece: x = 10, w = 2 ends in pixel 11, not 12.
    const float x1 = std::ceil(x + w) - 1.0f;
    if (x0 >= x1) {
        out[0] = {x0, 1.0f, w};
        return 1;
    }
    std::size_t n = 0;
    out[n++] = {x0, 1.0f, x0 + 1.0f - x};
    const float middle = std::max(0.0f, x1 - x0 - 1.0f);
    if (middle > 0.0f) out[n++] = {x0 + 1.0f, middle, 1.0f};
    out[n++] = {x1, 1.0f, x + w - x1};
    return n;
}

Rgba with_alpha(const Rgba& c, float alpha) { return {c[0], c[1], c[2], alpha}; }

}  // namespace

// A chord's middle lies r * (1 - cos(pi / n)) inside the circle; setting that to 0.25 and solving
// for n gives the formula. For r = 10 it yields 14.02, so 15, rounded up to 16. Taking r as at
// least 1 keeps the acos argument at 0.75 or more.
std::uint32_t ring_segments(float outer_radius) noexcept {
    const double r = std::max(static_cast<double>(outer_radius), 1.0);
    const double n = std::ceil(std::numbers::pi / std::acos(1.0 - 0.25 / r));
    const auto whole = static_cast<std::uint32_t>(std::clamp(n, 4.0, 1.0e6));
    return (whole + 3) / 4 * 4;
}

void push_pixel_rect(InterfaceGeometry& geometry, const std::array<float, 4>& rect, const Rgba& color) {
    std::array<AxisPiece, 3> columns{};
    std::array<AxisPiece, 3> rows{};
    const std::size_t nc = split_axis(rect[0], rect[2], columns);
    const std::size_t nr = split_axis(rect[1], rect[3], rows);
    for (std::size_t c = 0; c < nc; ++c) {
        for (std::size_t r = 0; r < nr; ++r) {
            const float alpha = color[3] * columns[c].coverage * rows[r].coverage;
            draw2d::push_solid_quad(geometry, {columns[c].start, rows[r].start, columns[c].length, rows[r].length},
                                    with_alpha(color, alpha));
        }
    }
}

void push_ring(InterfaceGeometry& geometry, Point centre, float inner, float outer, const Rgba& inner_color,
               const Rgba& outer_color, std::uint32_t n) {
    if (n == 0) return;
    const auto at = [&](std::uint32_t i, float radius) -> Point {
        const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(n);
        return {static_cast<float>(centre[0] + radius * std::cos(angle)),
                static_cast<float>(centre[1] + radius * std::sin(angle))};
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each segment is a four-sided piece split along ai-bo. With an inner radius of 0, ai and
        // bi coincide and the first triangle has no area, which is how the same loop fills a disc.
        const Point ai = at(i, inner), bi = at(i + 1, inner), bo = at(i + 1, outer), ao = at(i, outer);
        draw2d::push_shaded_triangle(geometry, ai, bi, bo, inner_color, inner_color, outer_color);
        draw2d::push_shaded_triangle(geometry, ai, bo, ao, inner_color, outer_color, outer_color);
    }
}

void draw_soft_ring(InterfaceGeometry& geometry, Point centre, float inner, float outer, const Rgba& color) {
    // Sized for the largest radius drawn. All bands share n, so their vertices meet exactly where
    // one band ends and the next begins.
    const std::uint32_t n = ring_segments(outer + 0.5f);
    Rgba band = color;
    float h0 = 0.0f;
    float h1 = std::max(0.0f, outer - 0.5f);
    if (inner != 0.0f) {
        // For inner 8 and outer 10 the bands are 7.5 to 8.5 fading in, 8.5 to 9.5 solid and 9.5 to
        // 10.5 fading out. For outer 8.5 the alpha is halved, and min and max keep h0 = 8 below h1
        // = 8.5.
        band[3] *= std::min(1.0f, outer - inner);
        h0 = std::max(0.0f, std::min(inner + 0.5f, outer - 0.5f));
        h1 = std::max(inner + 0.5f, outer - 0.5f);
        push_ring(geometry, centre, std::max(0.0f, inner - 0.5f), h0, with_alpha(band, 0.0f), band, n);
    }
    push_ring(geometry, centre, h0, h1, band, band, n);
    push_ring(geometry, centre, h1, outer + 0.5f, band, with_alpha(band, 0.0f), n);
}

void draw_reticle(InterfaceGeometry& geometry, Point centre, float s, float spread_px, const defs::ReticleDef& reticle) {
    const Rgba color = {reticle.color[0] / 255.0f, reticle.color[1] / 255.0f, reticle.color[2] / 255.0f,
                        reticle.color[3] / 255.0f};
    const Rgba outline = {0.0f, 0.0f, 0.0f, color[3]};
    const float p = reticle.spread ? spread_px : 0.0f;
    const float e = reticle.outline * s;
    const float len = reticle.size * s;
    const float t = reticle.thickness * s;
    const float cx = centre[0], cy = centre[1];
    switch (reticle.shape) {
        case defs::ReticleShape::Ring: {
            const float r = std::max(len, p);
            const float inner = r - t / 2.0f, outer = r + t / 2.0f;
            // The outline is a complete larger shape, so it must be appended before the coloured
            // one that covers its middle.
            if (e > 0.0f) draw_soft_ring(geometry, centre, std::max(0.0f, inner - e), outer + e, outline);
            draw_soft_ring(geometry, centre, std::max(0.0f, inner), outer, color);
            return;
        }
        case defs::ReticleShape::Dot:
            if (e > 0.0f) draw_soft_ring(geometry, centre, 0.0f, len + e, outline);
            draw_soft_ring(geometry, centre, 0.0f, len, color);
            return;
        case defs::ReticleShape::Cross: {
            // Distance from the centre to the near end of each arm. Spread pushes the arms outward
            // without changing their length: a scaled gap of 8 stays 8 at p = 5 and becomes 12 at
            // p = 12.
            const float g = std::max(reticle.gap * s, p);
            const std::array<std::array<float, 4>, 4> arms = {{
                {cx - g - len, cy - t / 2.0f, len, t},
                {cx + g, cy - t / 2.0f, len, t},
                {cx - t / 2.0f, cy - g - len, t, len},
                {cx - t / 2.0f, cy + g, t, len},
            }};
            for (const auto& arm : arms) {
                if (e > 0.0f) push_pixel_rect(geometry, {arm[0] - e, arm[1] - e, arm[2] + 2 * e, arm[3] + 2 * e}, outline);
                push_pixel_rect(geometry, arm, color);
            }
            return;
        }
    }
}

void draw_scope_mask(InterfaceGeometry& geometry, float width, float height, float radius_fraction) {
    const Point centre = {width / 2.0f, height / 2.0f};
    const float r = std::min(width, height) * radius_fraction;
    const std::uint32_t n = ring_segments(r);
    const Rgba clear = {0.0f, 0.0f, 0.0f, 0.0f};
    const Rgba black = {0.0f, 0.0f, 0.0f, 1.0f};
    push_ring(geometry, centre, r - 0.5f, r + 0.5f, clear, black, n);
    // The full window diagonal is twice the distance to a corner, so the flat chords of the outer
    // edge still lie beyond the corners.
    push_ring(geometry, centre, r + 0.5f, std::hypot(width, height), black, black, n);
}

std::optional<float> weapon_spread(const SpreadInputs& in) noexcept {
    if (!in.ballistics) return std::nullopt;
    const defs::Ballistics& b = *in.ballistics;
    // The floor of 0.01 prevents a division by zero; without a declared walk speed, the raw
    // velocity serves as the fraction.
    const float t = in.walk_speed ? std::max(*in.walk_speed, 0.01f) : 1.0f;
    const float speed = std::sqrt(in.velocity_x * in.velocity_x + in.velocity_z * in.velocity_z) / t;
    const float moving = in.on_ground ? b.spread + (b.moving_spread - b.spread) * std::min(1.0f, speed)
                                      : b.airborne_spread;
    const float extra = std::max(0.0f, moving - b.spread);
    const float base = b.hip_spread + extra + in.bloom;
    const float aimed = 1.0f + (b.aimed_spread - 1.0f) * std::min(1.0f, std::max(0.0f, in.aim));
    const float crouch = in.on_ground && in.crouched ? in.crouched_spread.value_or(1.0f) : 1.0f;
    // b.spread is added last, outside the 0.5 cap and the aim and crouch factors. With spread
    // 0.01, extra 0.02, hip 0.03, bloom 0.01 and a full aim factor of 0.25, the result is 0.01 +
    // 0.25 * 0.06 = 0.025.
    return b.spread + aimed * crouch * std::min(base, 0.5f);
}

float spread_pixels(float spread, float height, float fov_degrees, float zoom) noexcept {
    // Zoom multiplies the field of view, so a smaller value magnifies. At height 1080, 90 degrees
    // and zoom 1, a spread of 0.02 is 0.02 * 540 / tan(45°) = 10.8 pixels.
    const double half = static_cast<double>(fov_degrees) * std::numbers::pi / 180.0 * zoom / 2.0;
    return static_cast<float>(spread * (height / 2.0) / std::tan(half));
}

}  // namespace tovek::ui
