/*
 * Builds each map mark as triangles appended to the caller's InterfaceGeometry. draw_map_symbol
 * works out a shape's corners together with its inner centre and edge distance, and the polygon
 * routine uses those two to inset the outline evenly. The chevron is not convex, so it bypasses
 * that routine and is layered from plain triangles. Later triangles are meant to cover earlier
 * ones, so the order of calls matters.
 */
#include "ui/map_marks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovek::ui {
namespace {

// Size of the fixed corner buffers; the octagon fills them, and corners past the eighth are
// dropped.
constexpr std::size_t kMaxCorners = 8;

Rgba with_alpha(const Rgba& c, float a) { return {c[0], c[1], c[2], a}; }

// Scales p about c. With r = 4 and depth = 1, k is 0.75, so an edge 4 away from c ends up 3 away.
// r must not be zero, and a depth beyond r would turn the shape inside out.
Point shrink(Point p, Point c, float depth, float r) {
    const float k = 1.0f - depth / r;
    return {c[0] + k * (p[0] - c[0]), c[1] + k * (p[1] - c[1])};
}

void fan(InterfaceGeometry& geometry, std::span<const Point> corners, const Rgba& color) {
    for (std::size_t k = 1; k + 1 < corners.size(); ++k)
        draw2d::push_interface_triangle(geometry, corners[0], corners[k], corners[k + 1], color);
}

}  // namespace

std::array<float, 3> map_outline_depths(float w) noexcept {
    // The depths never decrease, since band is at most half of w. For w = 1 they are 0.5, 0.75 and
    // 1.25; for w = 2 the cap applies and they are 0.65, 1.675 and 2.325. The last two lie evenly
    // about w, so the blend into the fill is centred on the nominal width.
    const float band = std::min(0.5f * w, 0.65f);
    return {band, w - band / 2.0f, w + band / 2.0f};
}

void draw_map_marker_polygon(InterfaceGeometry& geometry, std::span<const Point> corners, Point c, float r,
                             float outline_width, const Rgba& outline, const Rgba& fill) {
    const std::size_t n = std::min(corners.size(), kMaxCorners);
    if (n < 3) return;
    const auto depths = map_outline_depths(outline_width);
    // Colours at the inner edge of each ring: the first fades in from transparent, the second is
    // solid outline, the third blends into the fill.
    const std::array<Rgba, 3> colors = {outline, outline, fill};
    std::array<Point, kMaxCorners> outer{}, inner{};
    std::copy_n(corners.begin(), n, outer.begin());
    // Keeps the outline's red, green and blue, so only alpha varies across the first ring.
    Rgba outer_color = with_alpha(outline, 0.0f);
    for (std::size_t step = 0; step < 3; ++step) {
        // Shrinks from the original corners, because the depths are measured from the outer edge
        // and not from the previous ring.
        for (std::size_t i = 0; i < n; ++i) inner[i] = shrink(corners[i], c, depths[step], r);
        const Rgba& inner_color = colors[step];
        for (std::size_t e = 1; e <= n; ++e) {
            // The modulo closes the loop: for n = 3 the edges are 0-1, 1-2 and 2-0.
            const std::size_t i = e % n, p = e - 1;
            draw2d::push_shaded_triangle(geometry, outer[p], outer[i], inner[i], outer_color, outer_color, inner_color);
            draw2d::push_shaded_triangle(geometry, outer[p], inner[i], inner[p], outer_color, inner_color, inner_color);
        }
        outer = inner;
        outer_color = inner_color;
    }
    // outer now holds the innermost ring, already in the fill colour, so no seam shows.
    fan(geometry, std::span<const Point>(outer.data(), n), fill);
}

void draw_map_marker_triangle(InterfaceGeometry& geometry, const std::array<Point, 3>& corners, Point c, float r,
                              float outline_width, const Rgba& outline, const Rgba& fill) {
    draw_map_marker_polygon(geometry, corners, c, r, outline_width, outline, fill);
}

void draw_map_marker_quad(InterfaceGeometry& geometry, const std::array<Point, 4>& corners, Point c, float r,
                          float outline_width, const Rgba& outline, const Rgba& fill) {
    draw_map_marker_polygon(geometry, corners, c, r, outline_width, outline, fill);
}

void draw_map_symbol(InterfaceGeometry& geometry, Point centre, float s, const MapSymbol& symbol, const Rgba& color,
                     bool emphasised) {
    const float x = centre[0], y = centre[1];
    const float R = 4.0f * s;
    const float W = emphasised ? s : s / 2.0f;
    // The outline takes the mark's alpha, so a fading mark fades as a whole.
    const Rgba outline = emphasised ? Rgba{0.0f, 0.0f, 0.0f, color[3]} : Rgba{0.025f, 0.035f, 0.045f, color[3]};
    switch (symbol.kind) {
        case MapSymbol::Kind::Report: {
            std::array<Point, 8> octagon{};
            for (int k = 0; k < 8; ++k) {
                const double a = k * std::numbers::pi / 4.0;
                octagon[k] = {static_cast<float>(x + R * std::cos(a)), static_cast<float>(y + R * std::sin(a))};
            }
            // An octagon's edges lie cos(22.5°) times the corner radius from its centre.
            draw_map_marker_polygon(geometry, octagon, centre, 0.9238795f * R, W, outline, color);
            return;
        }
        case MapSymbol::Kind::Player: {
            const float sn = std::sin(symbol.yaw), cs = std::cos(symbol.yaw);
            // Screen y grows downward. At yaw 0 the tip is at (x, y - R) and the base 2·s below
            // the centre; at a quarter turn the tip is at (x + R, y).
            const std::array<Point, 3> t = {{
                {x + R * sn, y - R * cs},
                {x + 2.2f * s * cs - 2.0f * s * sn, y + 2.2f * s * sn + 2.0f * s * cs},
                {x - 2.2f * s * cs - 2.0f * s * sn, y - 2.2f * s * sn + 2.0f * s * cs},
            }};
            const auto len = [](Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
            // Each length is the side opposite the corner of the same index, the weights the
            // incentre needs.
            const float a = len(t[1], t[2]), b = len(t[2], t[0]), c = len(t[0], t[1]);
            const float perimeter = a + b + c;
            const Point incentre = {(a * t[0][0] + b * t[1][0] + c * t[2][0]) / perimeter,
                                    (a * t[0][1] + b * t[1][1] + c * t[2][1]) / perimeter};
            const float area = std::abs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) -
                                        (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) /
                               2.0f;
            // Twice the area over the perimeter is the inscribed radius. For s = 1 that is 26.4 /
            // 17.18, about 1.54, which leaves room for the deepest emphasised ring at 1.25.
            draw_map_marker_triangle(geometry, t, incentre, 2.0f * area / perimeter, W, outline, color);
            return;
        }
        case MapSymbol::Kind::Signal:
            break;
    }
    switch (symbol.glyph) {
        case defs::SignalGlyph::Chevron: {
            // All four triangles share p4, the notch at the centre, which a fan from corner 0
            // could not cover correctly.
            const auto chevron = [&](float r, const Rgba& c) {
                const Point p0{x - r, y + r}, p1{x, y - r}, p2{x + r, y + r}, p3{x + 0.4f * r, y + r}, p4{x, y},
                    p5{x - 0.4f * r, y + r};
                draw2d::push_interface_triangle(geometry, p0, p1, p4, c);
                draw2d::push_interface_triangle(geometry, p0, p4, p5, c);
                draw2d::push_interface_triangle(geometry, p1, p2, p4, c);
                draw2d::push_interface_triangle(geometry, p2, p3, p4, c);
            };
            chevron(R, outline);
            // Must follow the outline pass, as it covers all but the rim; its r is 3·s when
            // emphasised and 3.5·s otherwise.
            chevron(R - W, color);
            return;
        }
        case defs::SignalGlyph::Shield: {
            // Raising the centre balances the pentagon about y: it reaches about 0.905·R both up
            // and down.
            const Point c{x, y - 0.0954915f * R};
            const std::array<Point, 5> pentagon = {{
                {c[0] - 0.5877852f * R, c[1] - 0.809017f * R},
                {c[0] + 0.5877852f * R, c[1] - 0.809017f * R},
                {c[0] + 0.9510565f * R, c[1] + 0.309017f * R},
                {c[0], c[1] + R},
                {c[0] - 0.9510565f * R, c[1] + 0.309017f * R},
            }};
            draw_map_marker_polygon(geometry, pentagon, c, 0.809017f * R, W, outline, color);
            return;
        }
        case defs::SignalGlyph::Alert: {
            const std::array<Point, 3> t = {{{x, y - R}, {x + R, y + R}, {x - R, y + R}}};
            // The inner centre sits 0.618·R above the base at y + R, matching the edge distance
            // passed.
            draw_map_marker_triangle(geometry, t, {x, y + 0.381966f * R}, 0.618034f * R, W, outline, color);
            // Bar and dot come after the triangle so that they lie over its fill.
            draw2d::push_solid_quad(geometry, {x - 0.4f * s, y - s, 0.8f * s, 2.0f * s}, outline);
            draw2d::push_solid_quad(geometry, {x - 0.4f * s, y + 2.0f * s, 0.8f * s, 0.8f * s}, outline);
            return;
        }
    }
}

}  // namespace tovek::ui
