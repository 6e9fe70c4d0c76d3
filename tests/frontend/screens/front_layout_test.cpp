// The front end's geometry: the scale per window size, the shown rows, and
// the server list's rectangles in the smallest window.

#include <gtest/gtest.h>

#include "frontend/screens/front_layout.hpp"

namespace tovek::frontend {
namespace {

TEST(FrontLayout, ScaleIsTheWholeNumberOf640By360UnitsBetweenOneAndFour) {
    struct Case {
        float w, h, s;
    };
    for (const Case& c : {Case{640, 360, 1}, Case{1920, 1080, 3}, Case{3840, 2160, 4}, Case{7680, 4320, 4},
                          Case{1000, 300, 1}, Case{1279, 719, 1}, Case{1280, 720, 2}}) {
        EXPECT_EQ(front_scale(c.w, c.h), c.s) << c.w << "x" << c.h;
    }
}

TEST(FrontLayout, ServersAt640By360WithoutRows) {
    FrontLayoutInputs in;
    in.width = 640;
    in.height = 360;
    in.screen = FrontScreen::Servers;
    const FrontLayout l = layout_front_end(in);
    EXPECT_EQ(l.scale, 1.0f);
    EXPECT_EQ(l.visible_rows, 1u);
    EXPECT_EQ(l.buttons[0], (Rect{48, 197, 92, 28}));   // JOIN
    EXPECT_EQ(l.buttons[4], (Rect{420, 59, 100, 28}));  // REFRESH
    EXPECT_EQ(l.row_list, (Rect{48, 155, 544, 30}));
    EXPECT_EQ(l.message_y, 241.0f);
    EXPECT_EQ(l.back, (Rect{528, 59, 64, 28}));
    // The chips are as wide as "FREE SLOTS" (80) plus 36, at the right.
    EXPECT_EQ(l.favorites_chip, (Rect{476, 99, 116, 28}));
    EXPECT_EQ(l.free_slots_chip, (Rect{352, 99, 116, 28}));
    EXPECT_EQ(l.search_field, (Rect{48, 99, 288, 28}));
}

TEST(FrontLayout, RowsShownFollowTheHeightTheRowsAndTheCapOfEight) {
    struct Case {
        float h;
        float s;
        std::size_t rows, shown;
    };
    // (H/s - 268) / 30, at least 1, at most min(rows, 8); no rows counts as one.
    for (const Case& c : {Case{360, 1, 0, 1}, Case{360, 1, 20, 3}, Case{2160, 4, 20, 8}, Case{2160, 4, 5, 5},
                          Case{300, 1, 4, 1}, Case{1080, 1, 20, 8}}) {
        EXPECT_EQ(shown_row_count(c.h, c.s, c.rows), c.shown) << c.h << " " << c.rows;
    }
}

TEST(FrontLayout, JoiningCentresBackAloneWhileAwaitingElseBesideTryAgain) {
    FrontLayoutInputs in;
    in.width = 1920;
    in.height = 1080;
    in.screen = FrontScreen::Joining;
    in.awaiting = true;
    FrontLayout l = layout_front_end(in);
    ASSERT_EQ(l.scale, 3.0f);
    // pw = 1728, ph = 744; x0 = 96, y0 = 168; cx = 960.
    EXPECT_EQ(l.back, (Rect{960 - 228, 168 + 744 - 132, 456, 84}));
    in.awaiting = false;
    l = layout_front_end(in);
    EXPECT_EQ(l.back, (Rect{960 - 468, 168 + 744 - 132, 456, 84}));
    EXPECT_EQ(l.buttons[0], (Rect{960 + 12, 168 + 744 - 132, 456, 84}));
    // The 8-unit gap between them.
    EXPECT_EQ(l.buttons[0][0] - (l.back[0] + l.back[2]), 24.0f);
}

TEST(FrontLayout, HomeGrowsForTheUpdateEntry) {
    FrontLayoutInputs in;
    in.width = 640;
    in.height = 360;
    EXPECT_EQ(layout_front_end(in).panel, (Rect{128, 20, 384, 320}));
    in.update_available = true;
    const FrontLayout l = layout_front_end(in);
    EXPECT_EQ(l.panel, (Rect{128, 5, 384, 350}));
    EXPECT_EQ(l.menu_items[6], (Rect{144, 5 + 88 + 180, 352, 28}));
}

}  // namespace
}  // namespace tovek::frontend
