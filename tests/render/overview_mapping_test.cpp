// The overview's panel mapping: where the raster shows and which cell a
// panel point covers, north up, with the panel's edges inclusive.
#include <gtest/gtest.h>

#include <cmath>

#include "render/overview_mapping.hpp"

namespace tovek::render {
namespace {

// A 100-pixel panel at (10, 20) showing x 0..100 and z 100..0 (north up)
// around the anchor (1000, 0, 2000).
OverviewProjection panel() {
    OverviewProjection p;
    p.panel_origin = {10.0f, 20.0f};
    p.panel_size = {100.0f, 100.0f};
    p.window_origin = {0.0, -100.0};
    p.window_extent = {100.0, 100.0};
    p.anchor = {1000, 0, 2000};
    return p;
}
const OverviewBounds kWide{900, 1900, 1200, 2200};

TEST(OverviewMapping, PanelEdgesAreInclusive) {
    const auto p = panel();
    // The top-left corner: x = anchor, z = anchor + 100.
    EXPECT_EQ(overview_cell_at(p, 10.0f, 20.0f, kWide), (OverviewCell{1000, 2100, 0.0f, 0.0f}));
    // The bottom-right corner: world plane (100, 0).
    EXPECT_EQ(overview_cell_at(p, 110.0f, 120.0f, kWide), (OverviewCell{1100, 2000, 0.0f, 0.0f}));
    EXPECT_FALSE(overview_cell_at(p, 110.001f, 60.0f, kWide));
    EXPECT_FALSE(overview_cell_at(p, 60.0f, 120.001f, kWide));
    EXPECT_FALSE(overview_cell_at(p, 9.999f, 60.0f, kWide));
    EXPECT_FALSE(overview_cell_at(p, std::nanf(""), 60.0f, kWide));
    // A quarter of the way in: 25.5 cells east and 25.25 north of z 2100's edge.
    const auto c = overview_cell_at(p, 35.5f, 45.25f, kWide);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 1025);
    EXPECT_FLOAT_EQ(c->fx, 0.5f);
    EXPECT_EQ(c->z, 2074);
    EXPECT_FLOAT_EQ(c->fz, 0.75f);
}

TEST(OverviewMapping, AFractionRoundingToOneMovesACell) {
    OverviewProjection p = panel();
    p.window_origin = {5.0 - 1e-9, -100.0};
    const auto c = overview_cell_at(p, 10.0f, 20.0f, kWide);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 1005);
    EXPECT_EQ(c->fx, 0.0f);
}

TEST(OverviewMapping, PointsBeyondTheRasterCoverNothing) {
    const OverviewBounds small{1000, 2050, 1050, 2100};  // x 0..50, z 50..100 of the window
    const auto p = panel();
    EXPECT_TRUE(overview_cell_at(p, 30.0f, 40.0f, small));
    EXPECT_FALSE(overview_cell_at(p, 90.0f, 40.0f, small));   // east of x1
    EXPECT_FALSE(overview_cell_at(p, 30.0f, 100.0f, small));  // south of z0
}

TEST(OverviewMapping, ScreenRectangleAndTextureCoordinates) {
    const auto p = panel();
    // The raster covers x 0..50 and z 50..100: the panel's top-left quarter;
    // a 50 × 50 texel raster uses 50/512 of the texture. Texture rows run
    // from the south (z0) up, so the panel's top edge samples row 50.
    const OverviewBounds small{1000, 2050, 1050, 2100};
    const OverviewScreenRect r = overview_screen_rect(p, small, {50, 50});
    EXPECT_FLOAT_EQ(r.x, 10.0f);
    EXPECT_FLOAT_EQ(r.y, 20.0f);
    EXPECT_FLOAT_EQ(r.width, 50.0f);
    EXPECT_FLOAT_EQ(r.height, 50.0f);
    EXPECT_FLOAT_EQ(r.ua, 0.0f);
    EXPECT_FLOAT_EQ(r.va, 50.0f / 512.0f);
    EXPECT_FLOAT_EQ(r.ub, 50.0f / 512.0f);
    EXPECT_FLOAT_EQ(r.vb, 0.0f);

    // A raster that starts 20 cells east of the anchor: the texture still
    // runs from its own west edge (u 0) to its east edge (u 50/512).
    const OverviewBounds shifted{1020, 2050, 1070, 2100};
    const OverviewScreenRect s = overview_screen_rect(p, shifted, {50, 50});
    EXPECT_FLOAT_EQ(s.x, 30.0f);
    EXPECT_FLOAT_EQ(s.y, 20.0f);
    EXPECT_FLOAT_EQ(s.width, 50.0f);
    EXPECT_FLOAT_EQ(s.height, 50.0f);
    EXPECT_FLOAT_EQ(s.ua, 0.0f);
    EXPECT_FLOAT_EQ(s.ub, 50.0f / 512.0f);
    EXPECT_FLOAT_EQ(s.va, 50.0f / 512.0f);
    EXPECT_FLOAT_EQ(s.vb, 0.0f);

    // A window wholly east of the raster: zero width at its edge.
    OverviewProjection east = p;
    east.window_origin = {200.0, -100.0};
    const OverviewScreenRect e = overview_screen_rect(east, small, {50, 50});
    EXPECT_EQ(e.width, 0.0f);
    EXPECT_FLOAT_EQ(e.ua, e.ub);
}

}  // namespace
}  // namespace tovek::render
