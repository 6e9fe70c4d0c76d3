#include "ui/map_view.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

world::WorldBounds world_of(std::int64_t width, std::int64_t depth, std::int64_t x0 = 0, std::int64_t z0 = 0) {
    return {{x0, 0, z0}, {x0 + width, 64, z0 + depth}};
}

TEST(FullMap, LargestAreaOfTheWorldsAspectCentredInsideTheMargin) {
    const auto layout = full_map_layout(1280, 720, 2, world_of(512, 256));
    EXPECT_EQ(layout.window.rect, (Rect{64, 72, 1152, 576}));
    EXPECT_EQ(layout.frame, (Rect{16, 24, 1248, 672}));
    EXPECT_EQ(layout.window.origin, (std::array<double, 2>{0, -256}));
    EXPECT_EQ(layout.window.size, (std::array<double, 2>{512, 256}));
    // A tall world fills the height instead: 640 × 360 at s = 1, 100 × 200.
    const auto tall = full_map_layout(640, 360, 1, world_of(100, 200, -50, 7));
    EXPECT_EQ(tall.window.rect, (Rect{32 + (576 - 148) / 2.0f, 32, 148, 296}));
    EXPECT_EQ(tall.window.min_cell, (world::Cell3{-50, 0, 7}));
}

TEST(FullMap, WorldPositionsMapNorthUp) {
    const auto w = full_map_layout(1280, 720, 2, world_of(512, 256, 1000, -300)).window;
    // The north-west corner (min x, max z) is the panel's top-left corner.
    const world::Position nw{{1000, 5, -300 + 256}, {0, 0, 0}};
    EXPECT_EQ(w.screen_point(nw), (std::array<float, 2>{64, 72}));
    const world::Position middle{{1000 + 256, 5, -300 + 128}, {0, 0, 0}};
    EXPECT_EQ(w.screen_point(middle), (std::array<float, 2>{64 + 576, 72 + 288}));
    // Half a cell east and half a cell north of the south-west corner.
    const world::Position sw{{1000, 0, -300}, {0.5f, 0, 0.5f}};
    EXPECT_EQ(w.screen_point(sw), (std::array<float, 2>{64 + 1.125f, 72 + 576 - 1.125f}));
}

MapWindow unit_window() { return full_map_layout(1280, 720, 2, world_of(512, 256)).window; }

TEST(MapView, ZoomKeepsThePointUnderThePointerWithinItsClamps) {
    const MapWindow w = unit_window();
    MapView v;
    v.zoom_at(w, 64, 72, true);  // the top-left corner
    EXPECT_FLOAT_EQ(v.zoom, 1.25f);
    EXPECT_FLOAT_EQ(v.centre[0], 0.4f);
    EXPECT_FLOAT_EQ(v.centre[1], 0.4f);
    // The corner stays under the pointer: the visible window starts at 0.
    const MapWindow shown = v.visible_window(w);
    EXPECT_NEAR(shown.origin[0], 0.0, 1e-4);
    EXPECT_NEAR(shown.origin[1], -256.0, 1e-4);
    EXPECT_NEAR(shown.size[0], 512 / 1.25, 1e-9);

    // A quarter of the way in from the top-left: the point under the pointer
    // (a quarter of the map) stays there, so the centre moves to 0.45.
    MapView quarter;
    quarter.zoom_at(w, 64 + 288, 72 + 144, true);
    EXPECT_FLOAT_EQ(quarter.centre[0], 0.45f);
    EXPECT_FLOAT_EQ(quarter.centre[1], 0.45f);
    EXPECT_NEAR(quarter.visible_window(w).origin[0] + 0.25 * 512 / 1.25, 128.0, 1e-3);
    // From zoom 2 at the west edge, zooming at the top-left corner again
    // keeps the corner: centre 0.5 / 2.5.
    MapView edge;
    edge.zoom = 2;
    edge.centre = {0.25f, 0.25f};
    edge.zoom_at(w, 64, 72, true);
    EXPECT_FLOAT_EQ(edge.zoom, 2.5f);
    EXPECT_FLOAT_EQ(edge.centre[0], 0.2f);
    EXPECT_FLOAT_EQ(edge.centre[1], 0.2f);

    // Out at zoom 1 stays at 1 and recentres wherever the pointer is.
    MapView out;
    out.zoom_at(w, 900, 200, false);
    EXPECT_EQ(out.zoom, 1.0f);
    EXPECT_EQ(out.centre, (std::array<float, 2>{0.5f, 0.5f}));

    // Ten steps in end at exactly 8.
    MapView ten;
    for (int i = 0; i < 10; ++i) ten.zoom_at(w, 640, 360, true);
    EXPECT_EQ(ten.zoom, 8.0f);
    ten.zoom_at(w, 640, 360, true);
    EXPECT_EQ(ten.zoom, 8.0f);

    // Outside the panel (a hair beyond its right edge) nothing changes; the
    // edge itself is inside.
    MapView outside;
    outside.zoom_at(w, 64 + 1152 + 0.01f, 300, true);
    EXPECT_EQ(outside.zoom, 1.0f);
    outside.zoom_at(w, 64 + 1152, 300, true);
    EXPECT_EQ(outside.zoom, 1.25f);
}

TEST(MapView, DragPansByThePointersMovementUpToTheEdge) {
    const MapWindow w = unit_window();
    MapView v;
    v.zoom = 2;
    v.dragging = true;
    v.last_pointer = {100, 100};
    // A quarter of the rect's width to the right: centre x down by 0.125.
    v.drag_to(w, {100 + 1152 / 4.0f, 100});
    EXPECT_FLOAT_EQ(v.centre[0], 0.375f);
    EXPECT_EQ(v.last_pointer, (std::array<float, 2>{100 + 288, 100}));
    // One full width more: stops at 0.5 / zoom.
    v.drag_to(w, {100 + 288 + 1152, 100});
    EXPECT_FLOAT_EQ(v.centre[0], 0.25f);
    EXPECT_FLOAT_EQ(v.centre[1], 0.5f);
    // Not dragging: nothing moves.
    v.dragging = false;
    v.drag_to(w, {0, 0});
    EXPECT_FLOAT_EQ(v.centre[0], 0.25f);
}

TEST(Minimap, SquareInTheTopRightFollowingTheViewedPlayer) {
    EXPECT_EQ(minimap_rect(1280, 2), (Rect{1008, 16, 256, 256}));
    const world::Position p{{300, 10, 200}, {0.25f, 0, 0.75f}};
    struct Case {
        std::uint8_t level;
        double span;
    };
    // Base span: min(max(1024, 512), 256) = 256 cells.
    for (const Case c : {Case{0, 64}, Case{1, 128}, Case{2, 256}, Case{3, 256}}) {
        const MapWindow w = minimap_window(1280, 2, world_of(1024, 512), c.level, p);
        EXPECT_EQ(w.size, (std::array<double, 2>{c.span, c.span}));
        // The viewed position sits at the panel's middle.
        EXPECT_EQ(w.screen_point(p), (std::array<float, 2>{1008 + 128, 16 + 128}));
    }
    // A one-cell world still has an extent.
    EXPECT_EQ(world_extent(world_of(1, 1)), (std::array<std::uint64_t, 2>{1, 1}));
    EXPECT_EQ(world_extent({{5, 0, 5}, {5, 1, 4}}), (std::array<std::uint64_t, 2>{0, 0}));
    // A small world shows itself whole at level 2.
    EXPECT_EQ(minimap_window(640, 1, world_of(40, 100), 2, p).size[0], 100.0);
}

TEST(SectorGrid, PowerOfTwoStepsAtMostEightSectorsASide) {
    struct Case {
        std::uint64_t w, d, step, columns, rows;
    };
    const Case cases[] = {
        {300, 180, 64, 5, 3},
        {16, 16, 2, 8, 8},
        {8, 3, 1, 8, 3},
        {17, 5, 4, 5, 2},
        {512, 256, 64, 8, 4},
    };
    for (const Case& c : cases) {
        const SectorGrid g = sector_grid(c.w, c.d);
        EXPECT_EQ(g.step, c.step) << c.w << "x" << c.d;
        EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.d;
        EXPECT_EQ(g.rows, c.rows) << c.w << "x" << c.d;
    }
    const auto bounds = world_of(300, 180, -10, 20);
    const SectorGrid g = sector_grid(300, 180);
    // Column from the west edge, row from the north edge (z = 199 is row 1).
    EXPECT_EQ(sector_name({{-10, 0, 199}, {0, 0, 0}}, bounds, g), "A1");
    // Row 1 runs from z = 200 down to the boundary at 136; 136.0 is south of
    // it, 136.5 north.
    EXPECT_EQ(sector_name({{-10 + 130, 0, 200 - 64}, {0, 0, 0}}, bounds, g), "C2");
    EXPECT_EQ(sector_name({{-10 + 130, 0, 200 - 64}, {0, 0, 0.5f}}, bounds, g), "C1");
    EXPECT_EQ(sector_name({{10000, 0, -10000}, {0, 0, 0}}, bounds, g), "E3");
}

}  // namespace
}  // namespace tovek::ui
