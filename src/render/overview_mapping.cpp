/*
 * Maps between map panel pixels and terrain raster cells. One function clips the raster to the
 * panel's window and gives the screen rectangle with its texture coordinates; the other takes a
 * screen point back to a cell and the fraction inside it. Both measure from the projection's
 * anchor and negate z for the second axis, so they must change together.
 */
#include "render/overview_mapping.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "render/chunk_distance.hpp"

namespace tovek::render {

namespace {

// floor(g) added to a cell and the fraction left, carrying a fraction that
// rounds to 1 in 32-bit float into the next cell.
std::optional<std::pair<std::int64_t, float>> cell_and_fraction(std::int64_t base, double g) {
    const double whole = std::floor(g);
    float fraction = float(g - whole);
    double step = whole;
    // A g of -1e-12 floors to -1 and its fraction rounds to 1.0f; the carry makes that step 0 and
    // fraction 0.
    if (fraction == 1.0f) {
        step += 1.0;
        fraction = 0.0f;
    }
    // Two 64-bit cells are less than 1.9e19 apart, so no larger step can land on one. The negated
    // test also stops NaN before the integer conversion.
    if (!(step >= -1.9e19 && step <= 1.9e19)) return std::nullopt;
    const core::i128 v = core::i128(base) + core::double_to_i128(step);
    if (v < core::i128(INT64_MIN) || v > core::i128(INT64_MAX)) return std::nullopt;
    return std::pair{std::int64_t(v), fraction};
}

}  // namespace

OverviewScreenRect overview_screen_rect(const OverviewProjection& p, const OverviewBounds& b,
                                        std::array<std::uint32_t, 2> raster_size) {
    const std::array<double, 2> low{cell_difference(b.x0, p.anchor[0]), -cell_difference(b.z1, p.anchor[2])};
    const std::array<double, 2> high{cell_difference(b.x1, p.anchor[0]), -cell_difference(b.z0, p.anchor[2])};
    std::array<double, 2> lo{}, hi{};
    // A window from -100 to 100 over a raster from -50 to 300 keeps -50 to 100. A window that
    // misses the raster clamps both ends to one edge, giving zero size.
    for (int i = 0; i < 2; ++i) {
        lo[i] = std::min(std::max(p.window_origin[i], low[i]), high[i]);
        hi[i] = std::min(std::max(p.window_origin[i] + p.window_extent[i], low[i]), high[i]);
    }
    std::array<float, 2> s_lo{}, s_hi{};
    for (int i = 0; i < 2; ++i) {
        s_lo[i] = float((lo[i] - p.window_origin[i]) / p.window_extent[i] * p.panel_size[i] + p.panel_origin[i]);
        s_hi[i] = float((hi[i] - p.window_origin[i]) / p.window_extent[i] * p.panel_size[i] + p.panel_origin[i]);
    }
    const double width_cells = cell_difference(b.x1, b.x0);
    const double depth_cells = cell_difference(b.z1, b.z0);
    const double fx = double(raster_size[0]) / 512.0 / width_cells;
    const double fz = double(raster_size[1]) / 512.0 / depth_cells;
    const double x0 = cell_difference(b.x0, p.anchor[0]);
    const double z1 = cell_difference(b.z1, p.anchor[2]);
    OverviewScreenRect r;
    r.x = s_lo[0];
    r.y = s_lo[1];
    r.width = s_hi[0] - s_lo[0];
    r.height = s_hi[1] - s_lo[1];
    r.ua = float((lo[0] - x0) * fx);
    // lo[1] + z1 is the distance from the z1 edge, so this measures from z0 and va is never below
    // vb.
    r.va = float((depth_cells - (lo[1] + z1)) * fz);
    r.ub = float((hi[0] - x0) * fx);
    r.vb = float((depth_cells - (hi[1] + z1)) * fz);
    return r;
}

std::optional<OverviewCell> overview_cell_at(const OverviewProjection& p, float x, float y, const OverviewBounds& b) {
    const std::array<float, 2> point{x, y};
    for (int i = 0; i < 2; ++i) {
        if (!std::isfinite(point[i]) || !(point[i] >= p.panel_origin[i]) ||
            !(point[i] <= p.panel_origin[i] + p.panel_size[i]))
            return std::nullopt;
    }
    std::array<double, 2> g{};
    for (int i = 0; i < 2; ++i) {
        g[i] = p.window_extent[i] * (double(point[i]) - double(p.panel_origin[i])) / double(p.panel_size[i]) +
               p.window_origin[i];
        // A panel of zero size divides 0 by 0 here and ends as no cell.
        if (!std::isfinite(g[i])) return std::nullopt;
    }
    const auto cx = cell_and_fraction(p.anchor[0], g[0]);
    // With anchor z 10 and g[1] 2.25, -2.25 floors to -3, giving cell 7 and fraction 0.75.
    const auto cz = cell_and_fraction(p.anchor[2], -g[1]);
    if (!cx || !cz) return std::nullopt;
    if (cx->first < b.x0 || cx->first >= b.x1 || cz->first < b.z0 || cz->first >= b.z1) return std::nullopt;
    return OverviewCell{cx->first, cz->first, cx->second, cz->second};
}

}  // namespace tovek::render
