/*
 * Turns one resolved press into an in-place change to the caller's MapView or a request in the
 * returned result. Scoreboard, ToggleMap and Menu are answered before visibility is checked, so
 * they work while the map is hidden. The remaining actions need a visible map with a window, and
 * end in an empty result otherwise.
 */
#include "ui/map_input.hpp"

namespace tovek::ui {

MapInputResult map_input(MapView& view, std::optional<InputAction> action, const MapInputContext& c) {
    using Kind = MapInputResult::Kind;
    const auto only = [](Kind kind) {
        MapInputResult result;
        result.kind = kind;
        return result;
    };
    if (!action) return {};
    switch (action->tag) {
        case ActionTag::Scoreboard: return only(Kind::ScoreboardFirstPage);
        case ActionTag::ToggleMap:
        case ActionTag::Menu: return only(Kind::CloseMap);
        default: break;
    }
    if (!c.visible || !c.window) return {};
    const MapWindow& w = *c.window;
    const bool inside = rect_contains(w.rect, c.pointer[0], c.pointer[1]);
    switch (action->tag) {
        case ActionTag::MapReset:
            view.reset();
            return only(Kind::Changed);
        case ActionTag::MapZoomIn:
        case ActionTag::MapZoomOut: {
            // A key or button zooms around the panel's centre when the
            // pointer is outside it; a wheel step only at the pointer.
            std::array<float, 2> at = c.pointer;
            // A panel at {100, 50, 400, 300} has its centre at (300, 200).
            if (!c.wheel && !inside) at = {w.rect[0] + w.rect[2] / 2.0f, w.rect[1] + w.rect[3] / 2.0f};
            view.zoom_at(w, at[0], at[1], action->tag == ActionTag::MapZoomIn);
            return only(Kind::Changed);
        }
        case ActionTag::MapDrag:
            if (!inside) return {};
            view.dragging = true;
            view.last_pointer = c.pointer;
            return only(Kind::Changed);
        case ActionTag::Point: {
            // No cell is picked during a drag. The cell_at test matters because calling an empty
            // std::function throws.
            if (view.dragging || !c.bounds_known || !c.cell_at) return {};
            // The lookup gets the window the view derives from w, not w itself.
            const auto cell = c.cell_at(view.visible_window(w), c.pointer[0], c.pointer[1]);
            if (!cell) return {};
            return {.kind = Kind::Point, .mod_index = action->mod_index, .cell = *cell};
        }
        default: return {};
    }
}

}  // namespace tovek::ui
