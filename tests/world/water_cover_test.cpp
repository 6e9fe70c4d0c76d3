// Declaring squares of a streamed world's water known and dry, paying 1,088
// bytes for every interior node split or copied on the way.

#include <gtest/gtest.h>

#include "water_test_support.hpp"
#include "world/water_cover.hpp"

namespace tovek::world {
namespace {

using water_test::check_tree;
using water_test::region;

// Footprints of levels 2 (up to 1,024 columns per side) and 1.
WaterColumns unknown_levels2() { return WaterColumns::all_unknown(1000, 700); }

TEST(WaterCover, EmptySquaresCostNothing) {
    WaterColumns dry = WaterColumns::known_dry(1000, 700);
    EXPECT_EQ(cover(dry, 40, 40, 0, 0), (WaterCover{true, 0}));
    WaterColumns partly = unknown_levels2();
    ASSERT_EQ(cover(partly, 0, 0, 1, 1u << 20), (WaterCover{true, 1088}));
    // Inside the now Empty level-1 square.
    EXPECT_EQ(cover(partly, 17, 100, 0, 0), (WaterCover{true, 0}));
}

TEST(WaterCover, OnePageUnderAnUnknownRootSplitsTwoNodes) {
    WaterColumns columns = unknown_levels2();
    ASSERT_EQ(columns.levels, 2u);
    EXPECT_EQ(cover(columns, 300, 200, 0, 1087), (WaterCover{false, 0}));
    EXPECT_TRUE(columns.root.is_unknown());

    EXPECT_EQ(cover(columns, 300, 200, 0, 3000), (WaterCover{true, 2 * 1088}));
    check_tree(columns);
    EXPECT_FALSE(columns.complete);
    EXPECT_TRUE(columns.slot_of(300, 200).is_empty());
    EXPECT_TRUE(columns.is_column_known(300, 200));
    EXPECT_FALSE(columns.is_column_known(316, 200));
    const WaterInterior& root = *columns.root.interior();
    const WaterInterior& mid = *root.children[(200 >> 7) * 8 + (300 >> 7)].interior();
    int unknown = 0;
    for (const auto& child : mid.children) unknown += child.is_unknown();
    EXPECT_EQ(unknown, 63);
    EXPECT_EQ(root.subtree_bytes, 2 * 1088u);

    // An allowance that pays for the first split but not the second keeps
    // the first (same columns, still unknown) and reports its cost.
    WaterColumns again = unknown_levels2();
    EXPECT_EQ(cover(again, 300, 200, 0, 1088 + 1087), (WaterCover{false, 1088}));
    EXPECT_FALSE(again.is_column_known(300, 200));
}

TEST(WaterCover, LastUnknownSquareCollapsesToEmpty) {
    WaterColumns columns = WaterColumns::all_unknown(40, 20);  // levels 1, 3 x 2 pages
    std::uint64_t spent = 0;
    for (std::uint64_t pz = 0; pz < 20; pz += 16) {
        for (std::uint64_t px = 0; px < 40; px += 16) {
            const WaterCover c = cover(columns, px, pz, 0, 5000);
            ASSERT_TRUE(c.covered);
            spent += c.spent;
            check_tree(columns);
        }
    }
    EXPECT_EQ(spent, 1088u);
    EXPECT_TRUE(columns.root.is_empty());
    EXPECT_TRUE(columns.complete);
}

TEST(WaterCover, Refusals) {
    // The square is an interior node although all its columns are unknown.
    WaterColumns columns = unknown_levels2();
    ASSERT_TRUE(cover(columns, 0, 0, 0, 5000).covered);
    EXPECT_EQ(cover(columns, 5, 5, 1, 5000), (WaterCover{false, 0}));
    EXPECT_EQ(cover(columns, 5, 5, 2, 5000), (WaterCover{false, 0}));
    // A page on the way or at the square.
    WaterColumns with_page = WaterColumns::all_unknown(40, 40);
    const WaterRegion r[] = {region(3, 3, 0, 100)};
    with_page.set_column_regions(3, 3, r);
    EXPECT_EQ(cover(with_page, 3, 3, 0, 5000), (WaterCover{false, 0}));
    WaterColumns page_root = WaterColumns::all_unknown(16, 16);
    page_root.set_column_regions(3, 3, r);
    EXPECT_EQ(cover(page_root, 3, 3, 0, 5000), (WaterCover{false, 0}));
    // Outside the extents.
    EXPECT_FALSE(cover(columns, 1000, 0, 0, 5000).covered);
    EXPECT_EQ(cover(columns, 1000, 0, 0, 5000), (WaterCover{false, 0}));
    EXPECT_EQ(cover(columns, 0, 700, 0, 5000), (WaterCover{false, 0}));
    check_tree(columns);
    check_tree(with_page);
}

// A node keeps its place while any child still holds something, here the
// unknown second page of a two-page footprint.
TEST(WaterCover, NodeWithOneUnknownChildLeftStays) {
    WaterColumns columns = WaterColumns::all_unknown(32, 16);
    ASSERT_EQ(columns.levels, 1u);
    EXPECT_EQ(cover(columns, 0, 0, 0, 5000), (WaterCover{true, 1088}));
    EXPECT_TRUE(columns.is_column_known(0, 0));
    EXPECT_FALSE(columns.is_column_known(16, 0));
    EXPECT_FALSE(columns.complete);
    ASSERT_NE(columns.root.interior(), nullptr);
    check_tree(columns);
}

TEST(WaterCover, SharedNodesAreCopiedAtACost) {
    WaterColumns columns = unknown_levels2();
    ASSERT_TRUE(cover(columns, 0, 0, 0, 5000).covered);
    const WaterColumns snapshot = columns;
    // Root and the level-1 node are shared: both are copied.
    EXPECT_EQ(cover(columns, 16, 0, 0, 2175), (WaterCover{false, 1088}));
    WaterColumns fresh = snapshot;
    EXPECT_EQ(cover(fresh, 16, 0, 0, 2176), (WaterCover{true, 2176}));
    EXPECT_FALSE(snapshot.is_column_known(16, 0));
    EXPECT_TRUE(fresh.is_column_known(16, 0));
    check_tree(fresh);
    check_tree(snapshot);
}

}  // namespace
}  // namespace tovek::world
