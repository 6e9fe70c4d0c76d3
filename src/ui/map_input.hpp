#pragma once
// The full map's input: each press of a key, mouse button or wheel step
// while the map is open, resolved in the map's binding context, zooms,
// pans, resets or closes the map, returns the scoreboard to its first page
// or asks a client-mod action for the map point under the pointer.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/input_action.hpp"
#include "ui/map_view.hpp"

namespace tovek::ui {

// A world cell under a point of the map and the position inside it.
struct MapCell {
    std::int64_t x = 0;
    std::int64_t z = 0;
    float offset_x = 0;
    float offset_z = 0;
    friend bool operator==(const MapCell&, const MapCell&) = default;
};
// The renderer's mapping of a screen point in a map window to a cell.
using MapCellAt = std::function<std::optional<MapCell>(const MapWindow&, float x, float y)>;

struct MapInputContext {
    bool visible = false;               // the full map shows (not hidden by the scoreboard)
    std::optional<MapWindow> window;    // the unzoomed full-map window, when it exists
    std::array<float, 2> pointer{};
    bool wheel = false;                 // the input is a wheel step
    bool bounds_known = false;
    MapCellAt cell_at;
};

struct MapInputResult {
    enum class Kind : std::uint8_t { None, ScoreboardFirstPage, CloseMap, Changed, Point };
    Kind kind = Kind::None;
    std::uint8_t mod_index = 0;  // Point
    MapCell cell;                // Point
};

// `action` is the press resolved in the map context (none when the input
// was already held or parked).
MapInputResult map_input(MapView& view, std::optional<InputAction> action, const MapInputContext& context);

}  // namespace tovek::ui
