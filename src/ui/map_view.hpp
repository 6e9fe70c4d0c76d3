#pragma once
// The two maps' geometry: the full map's pan and zoom (`MapView`), the
// mapping between a screen panel and the world (`MapWindow`), where the
// full map and the minimap lie on screen, and the sector grid's step. Both
// maps are north-up: screen x grows with world x, screen y with falling z.

#include <array>
#include <cstdint>
#include <string>

#include "ui/rect.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::ui {

// A screen panel showing part of the world. Map units are cells counted
// from `min_cell`: a position maps to (x − min.x, −(z − min.z)).
struct MapWindow {
    Rect rect{};
    std::array<double, 2> origin{};  // map point at the panel's top-left corner
    std::array<double, 2> size{};    // map extent across the panel
    world::Cell3 min_cell{};

    std::array<double, 2> map_point(const world::Position& p) const noexcept;
    std::array<float, 2> screen_point(const world::Position& p) const noexcept;
    // The screen coordinate of a world column x, or of a world row z.
    float screen_x_of_cell(std::int64_t x) const noexcept;
    float screen_y_of_cell(std::int64_t z) const noexcept;
};

// The full map's view: zoom in [1, 8] (1 shows the whole map) and the map
// point at the panel's middle as fractions from the west and north edges.
struct MapView {
    bool dragging = false;
    std::array<float, 2> last_pointer{};
    float zoom = 1.0f;
    std::array<float, 2> centre{0.5f, 0.5f};

    void reset() noexcept { *this = MapView{}; }
    // The part of the map shown at this zoom and centre.
    MapWindow visible_window(const MapWindow& window) const noexcept;
    // Zooms by one step around the pointer, keeping the map point under it
    // in place where the clamps allow; nothing outside the panel.
    void zoom_at(const MapWindow& window, float px, float py, bool zoom_in) noexcept;
    // Pans by the pointer's movement since the last drag step.
    void drag_to(const MapWindow& window, std::array<float, 2> pointer) noexcept;
};

inline constexpr float kMaxMapZoom = 8.0f;

struct FullMapLayout {
    Rect frame{};
    MapWindow window;  // unzoomed
};

// The largest area with the world's aspect inside a 32·s margin, centred,
// and a frame 24·s around it.
FullMapLayout full_map_layout(float width, float height, float s, const world::WorldBounds& bounds);

// The minimap: a 128·s square 8·s from the top and right edges, centred on
// the viewed position. Level 0 shows a quarter of the base span, 1 half,
// 2 (or above) all of it; the base span is the larger world side, at most
// 256 cells.
Rect minimap_rect(float width, float s) noexcept;
MapWindow minimap_window(float width, float s, const world::WorldBounds& bounds, std::uint8_t level,
                         const world::Position& viewed);

// The world's extent in cells along x and z.
std::array<std::uint64_t, 2> world_extent(const world::WorldBounds& bounds) noexcept;

// Sectors: a power-of-two step giving at most 8 columns and rows.
struct SectorGrid {
    std::uint64_t step = 1;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
};
SectorGrid sector_grid(std::uint64_t width, std::uint64_t depth) noexcept;
// The sector holding a position, as its column letter and row number ("C4").
std::string sector_name(const world::Position& p, const world::WorldBounds& bounds, const SectorGrid& grid);

}  // namespace tovek::ui
