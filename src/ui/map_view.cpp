/*
 * Converts between world positions, cells and screen pixels for the full map and the minimap, and
 * names sectors. A `MapWindow` ties a screen rectangle to an area in map units, and the point
 * conversions are linear maps between the two. For the full map, `full_map_layout` gives the
 * unzoomed window and `MapView::visible_window` narrows it to the shown part. `zoom_at` and
 * `drag_to` take that same unzoomed window, not the narrowed one, and change only the view's own
 * state. Differences between cells are taken as integers before any floating point.
 */
#include "ui/map_view.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace tovek::ui {
namespace {

// Cell differences are exact in 128 bits before they become doubles.
double cell_span(std::int64_t a, std::int64_t b) noexcept {
    // A 64-bit subtraction could overflow for far ends, and converting each end to double first
    // would round cells beyond 2^53.
    return static_cast<double>(static_cast<__int128>(a) - static_cast<__int128>(b));
}

// The upper limit wins if the limits cross, and a NaN passes through.
float clampf(float v, float lo, float hi) noexcept { return std::min(std::max(v, lo), hi); }

}  // namespace

std::array<double, 2> MapWindow::map_point(const world::Position& p) const noexcept {
    return {cell_span(p.cell[0], min_cell[0]) + static_cast<double>(p.offset[0]),
            -(cell_span(p.cell[2], min_cell[2]) + static_cast<double>(p.offset[2]))};
}

std::array<float, 2> MapWindow::screen_point(const world::Position& p) const noexcept {
    const auto m = map_point(p);
    // Nothing is clamped, so a point outside the window lands outside the panel. The window's size
    // must not be zero.
    return {static_cast<float>(rect[0] + (m[0] - origin[0]) / size[0] * rect[2]),
            static_cast<float>(rect[1] + (m[1] - origin[1]) / size[1] * rect[3])};
}

float MapWindow::screen_x_of_cell(std::int64_t x) const noexcept {
    return static_cast<float>(rect[0] + (cell_span(x, min_cell[0]) - origin[0]) / size[0] * rect[2]);
}

float MapWindow::screen_y_of_cell(std::int64_t z) const noexcept {
    return static_cast<float>(rect[1] + (-cell_span(z, min_cell[2]) - origin[1]) / size[1] * rect[3]);
}

MapWindow MapView::visible_window(const MapWindow& window) const noexcept {
    MapWindow out = window;
    for (int i = 0; i < 2; ++i) {
        const double shown = window.size[i] / zoom;
        const double start = static_cast<double>(centre[i]) * window.size[i] - shown / 2.0;
        out.size[i] = shown;
        // The inner max keeps the upper limit from falling below 0, which std::clamp requires.
        // With size 512, zoom 4 and centre 0.5, 128 cells show, starting at 256 − 64 = 192.
        out.origin[i] = window.origin[i] + std::clamp(start, 0.0, std::max(0.0, window.size[i] - shown));
    }
    return out;
}

void MapView::zoom_at(const MapWindow& window, float px, float py, bool zoom_in) noexcept {
    if (!rect_contains(window.rect, px, py)) return;
    const std::array<float, 2> f = {(px - window.rect[0]) / window.rect[2], (py - window.rect[1]) / window.rect[3]};
    const float old = zoom;
    // The old zoom is still needed below to find the map point under the pointer.
    zoom = clampf(zoom_in ? old * 1.25f : old * 0.8f, 1.0f, kMaxMapZoom);
    for (int i = 0; i < 2; ++i) {
        const double size = window.size[i];
        const double before = size / old;
        // This repeats the clamped start from `visible_window`, so q is the point really drawn
        // under the pointer.
        const double q = std::clamp(static_cast<double>(centre[i]) * size - before / 2.0, 0.0,
                                    std::max(0.0, size - before)) +
                         before * static_cast<double>(f[i]);
        // Size 512, zoom 1 to 1.25, pointer at 0.25: q is 128 and the new centre (128 + 0.25 ·
        // 409.6) / 512 = 0.45, which puts 128 back at 0.25.
        const auto c = static_cast<float>((q + (0.5 - static_cast<double>(f[i])) * size / zoom) / size);
        // The centre stays half a visible span from each edge; at zoom 1 both limits are 0.5.
        centre[i] = clampf(c, 0.5f / zoom, 1.0f - 0.5f / zoom);
    }
}

void MapView::drag_to(const MapWindow& window, std::array<float, 2> pointer) noexcept {
    if (!dragging) return;
    for (int i = 0; i < 2; ++i) {
        // The first step needs `last_pointer` already set to where the drag began, or the map
        // jumps.
        const float delta = (pointer[i] - last_pointer[i]) / window.rect[2 + i] / zoom;
        centre[i] = clampf(centre[i] - delta, 0.5f / zoom, 1.0f - 0.5f / zoom);
    }
    // Stored even when the clamp stopped the pan, so reversing the pointer moves the map at once.
    last_pointer = pointer;
}

std::array<std::uint64_t, 2> world_extent(const world::WorldBounds& b) noexcept {
    const auto span = [](std::int64_t hi, std::int64_t lo) -> std::uint64_t {
        const __int128 d = static_cast<__int128>(hi) - static_cast<__int128>(lo);
        // Empty or inverted bounds count as zero cells.
        return d <= 0 ? 0 : static_cast<std::uint64_t>(d);
    };
    return {span(b.max[0], b.min[0]), span(b.max[2], b.min[2])};
}

FullMapLayout full_map_layout(float width, float height, float s, const world::WorldBounds& bounds) {
    const std::array<double, 2> extent = {cell_span(bounds.max[0], bounds.min[0]),
                                          cell_span(bounds.max[2], bounds.min[2])};
    const float m = 32.0f * s;
    const std::array<double, 2> a = {static_cast<double>(width - 64.0f * s), static_cast<double>(height - 64.0f * s)};
    const double sx = a[0] / extent[0], sz = a[1] / extent[1];
    // A comparison that yields no number (a NaN scale) takes the x scale.
    const double scale = sz < sx ? sz : sx;
    const std::array<float, 2> size = {static_cast<float>(extent[0] * scale), static_cast<float>(extent[1] * scale)};
    const std::array<float, 2> pos = {m + (static_cast<float>(a[0]) - size[0]) / 2.0f,
                                      m + (static_cast<float>(a[1]) - size[1]) / 2.0f};
    FullMapLayout out;
    out.frame = {pos[0] - 24.0f * s, pos[1] - 24.0f * s, size[0] + 48.0f * s, size[1] + 48.0f * s};
    out.window.rect = {pos[0], pos[1], size[0], size[1]};
    // Map y is negated z, so the north edge, at the panel's top, is −extent.
    out.window.origin = {0.0, -extent[1]};
    out.window.size = extent;
    out.window.min_cell = bounds.min;
    return out;
}

Rect minimap_rect(float width, float s) noexcept { return {width - 8.0f * s - 128.0f * s, 8.0f * s, 128.0f * s, 128.0f * s}; }

MapWindow minimap_window(float width, float s, const world::WorldBounds& bounds, std::uint8_t level,
                         const world::Position& viewed) {
    const auto extent = world_extent(bounds);
    const double base = static_cast<double>(std::min<std::uint64_t>(std::max(extent[0], extent[1]), 256));
    const double span = base / (level == 0 ? 4.0 : level == 1 ? 2.0 : 1.0);
    MapWindow w;
    w.rect = minimap_rect(width, s);
    // Counting from the viewed cell keeps map units small near the viewer, however far out it is.
    // The window is not held inside the world.
    w.min_cell = viewed.cell;
    w.origin = {static_cast<double>(viewed.offset[0]) - span / 2.0, -static_cast<double>(viewed.offset[2]) - span / 2.0};
    w.size = {span, span};
    return w;
}

SectorGrid sector_grid(std::uint64_t width, std::uint64_t depth) noexcept {
    const std::uint64_t larger = std::max(width, depth);
    // Rounds up without the overflow that adding 7 first could cause. A larger side of 600 gives
    // 75, so the step becomes 128 and that side has 5 sectors.
    const std::uint64_t t = larger / 8 + (larger % 8 != 0 ? 1 : 0);
    std::uint64_t step = 1;
    if (t >= 2) {
        while (step < t) step <<= 1;
    }
    return {step, width / step + (width % step != 0 ? 1 : 0), depth / step + (depth % step != 0 ? 1 : 0)};
}

std::string sector_name(const world::Position& p, const world::WorldBounds& bounds, const SectorGrid& grid) {
    const auto extent = world_extent(bounds);
    const auto along = [](__int128 d, std::uint64_t size) -> std::uint64_t {
        if (size == 0) return 0;
        const __int128 hi = static_cast<__int128>(size) - 1;
        // Positions outside the world take the nearest edge sector.
        return static_cast<std::uint64_t>(std::min(std::max(d, static_cast<__int128>(0)), hi));
    };
    const std::uint64_t column =
        along(static_cast<__int128>(p.cell[0]) - bounds.min[0], extent[0]) / grid.step;
    // Rows count from the north, in whole cells below the upper z bound. With a bound of 512 and a
    // step of 128, z 384.5 gives 127 and row 1, while z 384 gives 128 and row 2.
    const std::uint64_t row =
        along(static_cast<__int128>(bounds.max[2]) - p.cell[2] - (p.offset[2] > 0.0f ? 1 : 0), extent[1]) / grid.step;
    std::string out;
    out.push_back(static_cast<char>('A' + std::min<std::uint64_t>(column, 25)));
    out += std::to_string(row + 1);
    return out;
}

}  // namespace tovek::ui
