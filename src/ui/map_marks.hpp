#pragma once
// The marks of both maps: small filled polygons with a soft dark outline
// (three graded rings shrunk toward the shape's centre), and the symbols of
// sensor reports, players and signals built from them.

#include <span>

#include "defs/presentation.hpp"
#include "draw2d/interface_geometry.hpp"

namespace tovek::ui {

using draw2d::InterfaceGeometry;
using draw2d::Point;
using draw2d::Rgba;

// An outlined convex polygon: its corners, the point c they shrink toward
// and r, the distance from c to the edges (so a depth d moves every edge
// inward by d), the outline width and colours. The fill is a fan from
// corner 0. A triangle that finds no room is skipped and drawing goes on.
void draw_map_marker_polygon(InterfaceGeometry& geometry, std::span<const Point> corners, Point c, float r,
                             float outline_width, const Rgba& outline, const Rgba& fill);
void draw_map_marker_triangle(InterfaceGeometry& geometry, const std::array<Point, 3>& corners, Point c, float r,
                              float outline_width, const Rgba& outline, const Rgba& fill);
void draw_map_marker_quad(InterfaceGeometry& geometry, const std::array<Point, 4>& corners, Point c, float r,
                          float outline_width, const Rgba& outline, const Rgba& fill);

// The depths at which the three outline rings lie for an outline width.
std::array<float, 3> map_outline_depths(float outline_width) noexcept;

struct MapSymbol {
    enum class Kind : std::uint8_t { Report, Player, Signal };
    Kind kind = Kind::Report;
    float yaw = 0;  // Player: 0 points north, turning clockwise
    defs::SignalGlyph glyph = defs::SignalGlyph::Chevron;

    static MapSymbol report() noexcept { return {}; }
    static MapSymbol player(float yaw) noexcept { return {Kind::Player, yaw, {}}; }
    static MapSymbol signal(defs::SignalGlyph glyph) noexcept { return {Kind::Signal, 0, glyph}; }
};

// One symbol at (x, y), 4·s in radius, in `color`; an emphasised symbol
// gets a black outline twice as wide.
void draw_map_symbol(InterfaceGeometry& geometry, Point centre, float s, const MapSymbol& symbol, const Rgba& color,
                     bool emphasised);

}  // namespace tovek::ui
