/*
 * Drives map_input with hand-built contexts and checks both of its outputs: the MapInputResult it
 * returns and the changes it makes to the MapView passed in. The view carries zoom, centre and
 * drag state from one call to the next, so the order of calls within a test matters. Cases that
 * need an untouched view declare a new one.
 */
#include "ui/map_input.hpp"

#include <gtest/gtest.h>

namespace tovek::ui::map_input_test {
namespace {

using Kind = MapInputResult::Kind;

// The wheel flag tells a wheel step from a key press for the same action. cell_at stays unset, so
// a test that expects a Point result must supply it.
MapInputContext visible_map(std::array<float, 2> pointer, bool wheel = false) {
    MapInputContext c;
    c.visible = true;
    // The 2:1 world fills the width, 1280 - 2 * 64 = 1152, so the height is 576 and the top is
    // (720 - 576) / 2 = 72.
    c.window = full_map_layout(1280, 720, 2, {{0, 0, 0}, {512, 64, 256}}).window;  // (64, 72, 1152, 576)
    c.pointer = pointer;
    c.wheel = wheel;
    c.bounds_known = true;
    return c;
}

TEST(MapInput, WheelZoomsAtThePointerKeysAtTheCentreWhenOutside) {
    MapView v;
    // A wheel step outside the panel changes nothing.
    map_input(v, InputAction::of(ActionTag::MapZoomIn), visible_map({10, 10}, true));
    EXPECT_EQ(v.zoom, 1.0f);
    // A key with the pointer outside zooms around the panel's centre.
    map_input(v, InputAction::of(ActionTag::MapZoomIn), visible_map({10, 10}));
    EXPECT_EQ(v.zoom, 1.25f);
    EXPECT_EQ(v.centre, (std::array<float, 2>{0.5f, 0.5f}));
    // A wheel step at the top-left corner keeps the corner in place.
    MapView w;
    map_input(w, InputAction::of(ActionTag::MapZoomIn), visible_map({64, 72}, true));
    // At zoom 1.25 the view spans 1 / 1.25 = 0.8 of the map; with its left edge held at 0, the
    // centre is 0.4.
    EXPECT_FLOAT_EQ(w.centre[0], 0.4f);
    map_input(w, InputAction::of(ActionTag::MapReset), visible_map({64, 72}));
    EXPECT_EQ(w.zoom, 1.0f);
    EXPECT_EQ(w.centre, (std::array<float, 2>{0.5f, 0.5f}));
}

TEST(MapInput, CloseScoreboardDragAndHiddenMap) {
    MapView v;
    // These three actions give their result even with a default context, with no window or pointer
    // set.
    EXPECT_EQ(map_input(v, InputAction::of(ActionTag::ToggleMap), {}).kind, Kind::CloseMap);
    EXPECT_EQ(map_input(v, InputAction::of(ActionTag::Menu), {}).kind, Kind::CloseMap);
    EXPECT_EQ(map_input(v, InputAction::of(ActionTag::Scoreboard), {}).kind, Kind::ScoreboardFirstPage);
    EXPECT_EQ(map_input(v, std::nullopt, visible_map({100, 100})).kind, Kind::None);
    // Dragging starts only inside the panel.
    map_input(v, InputAction::of(ActionTag::MapDrag), visible_map({10, 10}));
    EXPECT_FALSE(v.dragging);
    map_input(v, InputAction::of(ActionTag::MapDrag), visible_map({100, 100}));
    EXPECT_TRUE(v.dragging);
    EXPECT_EQ(v.last_pointer, (std::array<float, 2>{100, 100}));
    // While the scoreboard hides the map, map actions do nothing.
    MapView hidden;
    auto c = visible_map({100, 100});
    c.visible = false;
    EXPECT_EQ(map_input(hidden, InputAction::of(ActionTag::MapZoomIn), c).kind, Kind::None);
    EXPECT_EQ(hidden.zoom, 1.0f);
}

TEST(MapInput, PointAsksForTheCellUnderThePointerOnTheVisibleWindow) {
    MapView v;
    v.zoom = 2;
    auto c = visible_map({640, 360});
    MapWindow seen;
    c.cell_at = [&](const MapWindow& w, float, float) -> std::optional<MapCell> {
        seen = w;
        return MapCell{5, 6, 0.25f, 0.5f};
    };
    const auto r = map_input(v, InputAction::point(3), c);
    EXPECT_EQ(r.kind, Kind::Point);
    EXPECT_EQ(r.mod_index, 3);
    EXPECT_EQ(r.cell, (MapCell{5, 6, 0.25f, 0.5f}));
    // 512 cells / zoom 2 = 256.
    EXPECT_EQ(seen.size[0], 256.0);  // the zoomed window
    // A drag in progress suppresses pointing, although cell_at would still return a cell.
    v.dragging = true;
    EXPECT_EQ(map_input(v, InputAction::point(3), c).kind, Kind::None);
    v.dragging = false;
    c.cell_at = [](const MapWindow&, float, float) -> std::optional<MapCell> { return std::nullopt; };
    EXPECT_EQ(map_input(v, InputAction::point(3), c).kind, Kind::None);
}

}  // namespace
}  // namespace tovek::ui::map_input_test
