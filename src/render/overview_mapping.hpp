#pragma once
// Where the terrain overview shows on a map panel and which world cell a
// point of the panel covers. The panel's world plane has world x as its
// first axis and world −z as its second (north up); the overview raster
// fills the top-left part of a 512 × 512 texture.

#include <array>
#include <cstdint>
#include <optional>

namespace tovek::render {

struct OverviewProjection {
    std::array<float, 2> panel_origin{};   // screen pixels, top-left corner
    std::array<float, 2> panel_size{};     // pixels
    std::array<double, 2> window_origin{};  // world plane, relative to the anchor
    std::array<double, 2> window_extent{};
    std::array<std::int64_t, 3> anchor{};
};

// Cells x0..x1 and z0..z1 of the raster, max exclusive.
struct OverviewBounds {
    std::int64_t x0 = 0;
    std::int64_t z0 = 0;
    std::int64_t x1 = 0;
    std::int64_t z1 = 0;
};

struct OverviewScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    float ua = 0, va = 0, ub = 0, vb = 0;
};

struct OverviewCell {
    std::int64_t x = 0;
    std::int64_t z = 0;
    float fx = 0.0f;  // in [0, 1)
    float fz = 0.0f;
    friend bool operator==(const OverviewCell&, const OverviewCell&) = default;
};

// The part of the panel the raster covers, and the texture coordinates of
// that part; raster_size is the texels the raster fills.
OverviewScreenRect overview_screen_rect(const OverviewProjection& p, const OverviewBounds& b,
                                        std::array<std::uint32_t, 2> raster_size);

// The cell under a screen point of the panel (edges inclusive), when it
// lies on the raster.
std::optional<OverviewCell> overview_cell_at(const OverviewProjection& p, float x, float y, const OverviewBounds& b);

}  // namespace tovek::render
