// The lists' hit tests and name look-ups: half-open rectangles, rows placed
// from the first visible one with gaps between them, and byte-exact names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/list_search.hpp"

namespace tovek::frontend {
namespace {

TEST(ListSearch, TheFirstRectangleHoldingThePointHalfOpen) {
    // The second overlaps the first's right part; the third lies apart.
    const std::vector<Rect> rects{{0, 0, 10, 10}, {5, 0, 10, 10}, {30, 30, 5, 5}};
    struct Case {
        std::array<float, 2> p;
        std::optional<std::size_t> hit;
    } cases[] = {
        {{0, 0}, 0},  {{7, 5}, 0},  {{10, 5}, 1},  {{15, 5}, std::nullopt}, {{5, 10}, std::nullopt},
        {{30, 30}, 2}, {{34.9f, 34.9f}, 2}, {{35, 30}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_rect_at(rects, c.p), c.hit) << c.p[0] << "," << c.p[1];
    EXPECT_EQ(find_rect_at({}, {0, 0}), std::nullopt);
}

TEST(ListSearch, RowsCountFromTheFirstVisibleAndLeaveTheirGapsEmpty) {
    // Rows 20 high every 24 pixels from y 100; row 3 is the first shown.
    const ListGeometry g{{50, 100, 200, 0}, 3, 24.0f, 20.0f};
    struct Case {
        std::array<float, 2> p;
        std::optional<std::size_t> row;
    } cases[] = {
        {{50, 100}, 3},           {{249, 119}, 3},          {{100, 120}, std::nullopt},  // the gap after row 3
        {{100, 124}, 4},          {{100, 172}, 6},          {{100, 196}, std::nullopt},  // row 7 is past the range
        {{49, 110}, std::nullopt}, {{250, 110}, std::nullopt}, {{100, 99}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(row_at_point(3, 7, g, c.p), c.row) << c.p[0] << "," << c.p[1];
    // A range that starts later finds only its own rows.
    EXPECT_EQ(row_at_point(5, 7, g, {100, 124}), std::nullopt);
}

struct Named {
    std::string name;
    int value = 0;
};

TEST(ListSearch, NamesMatchByteForByteAndTheFirstWins) {
    const std::vector<Named> records{{"volume", 1}, {"Speed", 2}, {"speed", 3}, {"speed", 4}};
    const std::span<const Named> all(records);
    ASSERT_NE(find_named(all, "speed"), nullptr);
    EXPECT_EQ(find_named(all, "speed")->value, 3);
    EXPECT_EQ(position_named(all, "speed"), 2u);
    EXPECT_EQ(position_named(all, "Speed"), 1u);
    EXPECT_EQ(find_named(all, "spee"), nullptr);
    EXPECT_EQ(position_named(all, "volume "), std::nullopt);
}

}  // namespace
}  // namespace tovek::frontend
