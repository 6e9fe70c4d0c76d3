/*
 * Linear hit tests that return the first match or nothing, both using rect_contains so that edges
 * count alike.
 */
#include "frontend/screens/list_search.hpp"

namespace tovek::frontend {

std::optional<std::size_t> find_rect_at(std::span<const Rect> rects, std::array<float, 2> point) noexcept {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rect_contains(rects[i], point)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> row_at_point(std::size_t begin, std::size_t end, const ListGeometry& g,
                                        std::array<float, 2> point) noexcept {
    for (std::size_t i = begin; i < end; ++i) {
        // Converted to float before subtracting, since unsigned indices would wrap for a row
        // before first_visible; it lands above the list's top instead.
        const float top = g.list[1] + (static_cast<float>(i) - static_cast<float>(g.first_visible)) * g.row_pitch;
        if (rect_contains(Rect{g.list[0], top, g.list[2], g.row_height}, point)) return i;
    }
    return std::nullopt;
}

}  // namespace tovek::frontend
