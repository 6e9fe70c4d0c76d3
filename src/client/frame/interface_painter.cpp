/*
 * Forwards the painter's calls to the draw2d quad and text functions. GeometryPainter draws into
 * the geometry it was given by reference, which must outlive it, and measures and fits with that
 * geometry's font, while the base class versions pass no font.
 */
#include "client/frame/interface_painter.hpp"

#include "draw2d/interface_text.hpp"

namespace tovek::client {

float InterfacePainter::measure(std::string_view text, float s) const {
    return draw2d::measure_interface_text(text, s);
}

// The result is a view that owns nothing, so keep the text passed in alive while using it.
std::string_view InterfacePainter::fit(std::string_view text, float max_width, float s) const {
    return draw2d::fit_interface_text(text, max_width, s);
}

void GeometryPainter::quad(const Rect& rect, const Rgba& color) { draw2d::push_solid_quad(geometry_, rect, color); }

void GeometryPainter::text(float x, float y, float s, std::string_view text, const Rgba& color) {
    draw2d::draw_interface_text(geometry_, x, y, s, text, color);
}

void GeometryPainter::text_aligned(const std::array<float, 3>& anchor, float s, std::string_view text,
                                   const Rgba& color, float a) {
    (void)draw2d::draw_interface_text_aligned(geometry_, anchor, s, text, color, a);
}

float GeometryPainter::measure(std::string_view text, float s) const {
    return draw2d::measure_interface_text(text, s, geometry_.font());
}

std::string_view GeometryPainter::fit(std::string_view text, float max_width, float s) const {
    return draw2d::fit_interface_text(text, max_width, s, geometry_.font());
}

}  // namespace tovek::client
