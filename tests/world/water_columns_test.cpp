/*
 * Tests the tree that stores water per column of a world, and the small helpers around it. Columns
 * are grouped in pages of 16 x 16, and each level of interior nodes above them joins 8 x 8
 * children. An edit goes down to one page and may fold uniform dry parts back into an Empty node,
 * while lookups, box queries and iteration read the same tree. An unknown column and a known dry
 * one both return no regions, so the tests ask separately whether a column is known.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/water_columns.hpp"
#include "water_test_support.hpp"

namespace tovek::world {
namespace {

using water_test::check_tree;
using water_test::region;

// The longer side decides. A page spans 16 columns and each level multiplies that by 8, so the
// limits are 16, 128, 1024 and so on. For the largest 64-bit side, 16 * 8^20 = 2^64 is the first
// span that suffices, hence 20 levels.
TEST(WaterColumns, LevelsFollowTheFootprint) {
    struct Case {
        std::uint64_t x, z;
        std::uint32_t levels;
    };
    const Case cases[] = {
        {0, 0, 0},     {16, 16, 0},   {17, 1, 1},    {1, 17, 1},         {128, 128, 1},
        {129, 5, 2},   {1024, 3, 2},  {1025, 3, 3},  {~std::uint64_t(0), 1, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(water_levels(c.x, c.z), c.levels) << c.x << " x " << c.z;
}

TEST(WaterColumns, PageIdentitiesNeverRepeat) {
    const std::uint64_t a = next_water_page_identity();
    const std::uint64_t b = next_water_page_identity();
    // Identities start at 1 or above, so zero is not handed out.
    EXPECT_GE(a, 1u);
    EXPECT_GT(b, a);
}

TEST(WaterColumns, RegionSearchInAColumn) {
    // The first two regions touch: the upper bottom (cell 5) is the lower top.
    const std::vector<WaterRegion> column = {region(0, 0, 2, 5 * 256), region(0, 0, 5, 7 * 256 + 128),
                                             region(0, 0, 10, 11 * 256)};
    struct Case {
        std::uint64_t h;
        int expected;  // index into column, -1 for none
    };
    // Bottoms are whole cells and tops are in 1/256 of a cell. Cell h is inside when bottom <= h
    // and h * 256 lies below the top. The second region ends at 1920, so cell 7 (1792) is inside
    // and cell 8 (2048) is not. For the largest h the product would not fit 64 bits, and the
    // answer must still be none.
    const Case cases[] = {{0, -1}, {1, -1}, {2, 0}, {4, 0}, {5, 1}, {7, 1}, {8, -1}, {9, -1}, {10, 2}, {11, -1},
                          {~std::uint64_t(0), -1}};
    for (const auto& c : cases) {
        const auto found = region_containing(column, c.h);
        if (c.expected < 0) {
            EXPECT_FALSE(found.has_value()) << c.h;
        } else {
            ASSERT_TRUE(found.has_value()) << c.h;
            EXPECT_EQ(*found, column[static_cast<std::size_t>(c.expected)]) << c.h;
        }
    }
    EXPECT_FALSE(region_containing({}, 3).has_value());
}

// The key is the sum of the squares of the two flow components. With both at -32768 it is 2^31,
// one more than a signed 32-bit value can hold.
TEST(WaterColumns, FlowKeyIsUnsigned) {
    EXPECT_EQ(water_flow_key(region(0, 0, 0, 1, 255, -32768, -32768)), 2147483648u);
    EXPECT_EQ(water_flow_key(region(0, 0, 0, 1, 255, 3, -4)), 25u);
    EXPECT_EQ(water_flow_key(region(0, 0, 0, 1, 255, 32767, 32767)), 2147352578u);
}

TEST(WaterColumns, UnknownAndDryColumnsAreBothEmptyButDiffer) {
    WaterColumns columns = WaterColumns::all_unknown(40, 40);
    EXPECT_FALSE(columns.complete);
    const std::vector<WaterRegion> wet = {region(3, 4, 1, 512)};
    columns.set_column_regions(3, 4, wet);
    // Setting an empty list is not a no-op: it turns the column from unknown to known dry.
    columns.set_column_regions(5, 4, {});
    check_tree(columns);

    EXPECT_EQ(columns.regions_of(3, 4).size(), 1u);
    EXPECT_TRUE(columns.regions_of(5, 4).empty());
    EXPECT_TRUE(columns.regions_of(6, 4).empty());
    EXPECT_TRUE(columns.is_column_known(3, 4));
    EXPECT_TRUE(columns.is_column_known(5, 4));
    // This column shares a page with known ones, so knowledge is kept per column. The next one
    // lies in a page that was never touched.
    EXPECT_FALSE(columns.is_column_known(6, 4));
    EXPECT_FALSE(columns.is_column_known(30, 30));
    EXPECT_FALSE(columns.is_column_known(40, 0));  // outside
    EXPECT_TRUE(columns.regions_of(40, 0).empty());

    ASSERT_TRUE(region_containing(columns.regions_of(3, 4), 1).has_value());
    EXPECT_FALSE(region_containing(columns.regions_of(3, 4), 2).has_value());  // 2 * 256 is the surface
    EXPECT_FALSE(region_containing(columns.regions_of(3, 4), 0).has_value());
}

TEST(WaterColumns, KnownBoxAt) {
    // 300 x 200 columns: levels 2; level-1 nodes cover 128 columns per side.
    WaterColumns columns = WaterColumns::all_unknown(300, 200);
    ASSERT_EQ(columns.levels, 2u);
    EXPECT_FALSE(columns.known_box_at(10, 10).has_value());
    EXPECT_FALSE(columns.known_box_at(300, 0).has_value());

    // Make a whole page at (16, 32) known and wet.
    for (std::uint64_t z = 32; z < 48; ++z) {
        for (std::uint64_t x = 16; x < 32; ++x) {
            const std::vector<WaterRegion> wet = {region(x, z, 0, 256)};
            columns.set_column_regions(x, z, wet);
        }
    }
    // One known column in an otherwise unknown page.
    columns.set_column_regions(100, 100, {});
    check_tree(columns);

    // The answer is the largest known square of the tree around the column, with exclusive ends.
    // The page is known throughout, but its parent also covers unknown pages, so the box stops at
    // the page.
    EXPECT_EQ(columns.known_box_at(20, 40), (ColumnBox{16, 32, 32, 48}));
    // In a partly known page the answer shrinks to the single column.
    EXPECT_EQ(columns.known_box_at(100, 100), (ColumnBox{100, 100, 101, 101}));
    EXPECT_FALSE(columns.known_box_at(101, 100).has_value());

    // A fully known world answers with the root square clipped.
    const WaterColumns dry = WaterColumns::known_dry(300, 200);
    // With 2 levels the root square is 1024 columns wide, so it is cut to the 300 x 200 footprint.
    EXPECT_EQ(dry.known_box_at(299, 199), (ColumnBox{0, 0, 300, 200}));

    // The root square stays known after a dry column is set: the edit
    // folds everything back into Empty.
    WaterColumns folded = WaterColumns::known_dry(300, 200);
    folded.set_column_regions(5, 5, {});
    EXPECT_TRUE(folded.root.is_empty());
}

TEST(WaterColumns, BoxKnown) {
    WaterColumns columns = WaterColumns::all_unknown(300, 200);
    EXPECT_FALSE(columns.box_known(ColumnBox{0, 0, 16, 16}));
    // Fills two neighbouring pages with dry columns, which lets each of them fold.
    for (std::uint64_t z = 0; z < 16; ++z) {
        for (std::uint64_t x = 0; x < 32; ++x) columns.set_column_regions(x, z, {});
    }
    // The page at (0, 0) and (16, 0) are now Empty.
    EXPECT_TRUE(columns.box_known(ColumnBox{0, 0, 16, 16}));
    EXPECT_TRUE(columns.box_known(ColumnBox{0, 0, 32, 16}));
    // Reaches into the page at (32, 0), which is still unknown.
    EXPECT_FALSE(columns.box_known(ColumnBox{0, 0, 48, 16}));
    EXPECT_FALSE(columns.box_known(ColumnBox{0, 0, 32, 32}));

    // A page with one unknown column answers false for any box over it.
    const std::vector<WaterRegion> wet = {region(33, 0, 0, 256)};
    for (std::uint64_t z = 0; z < 16; ++z) {
        for (std::uint64_t x = 32; x < 48; ++x) {
            // The column left out lies outside the box asked about below, so a false answer there
            // comes from the page as a whole. The wet column at (33, 0) keeps the page from
            // folding into Empty.
            if (x == 47 && z == 15) continue;
            columns.set_column_regions(x, z, x == 33 && z == 0 ? std::span<const WaterRegion>(wet)
                                                               : std::span<const WaterRegion>());
        }
    }
    check_tree(columns);
    // The four columns of this box are known, yet the answer is false. The query judges whole
    // pages, so false means "not certain" and not "some column in the box is unknown".
    EXPECT_FALSE(columns.box_known(ColumnBox{32, 0, 34, 2}));
    columns.set_column_regions(47, 15, {});
    EXPECT_TRUE(columns.box_known(ColumnBox{32, 0, 34, 2}));
    EXPECT_TRUE(columns.box_known(ColumnBox{0, 0, 48, 16}));
    EXPECT_TRUE(WaterColumns::known_dry(300, 200).box_known(ColumnBox{0, 0, 300, 200}));
}

TEST(WaterColumns, RegionIterVisitsWetColumnsInTreeOrder) {
    WaterColumns columns = WaterColumns::known_dry(300, 300);
    // Tree order: level-1 node first (z-major), then page, then column.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {3, 0}, {1, 1}, {17, 0}, {0, 16}, {130, 0}, {0, 130}, {299, 299}};
    // Columns are set in reverse, so the order seen can come only from the tree and not from the
    // order of the edits.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        const std::vector<WaterRegion> wet = {region(it->first, it->second, 0, 256),
                                              region(it->first, it->second, 4, 1300)};
        columns.set_column_regions(it->first, it->second, wet);
    }
    check_tree(columns);
    WaterRegionIter iter(columns.root);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Each step yields one wet column with both of its regions. (3, 0) comes before (1, 1) because
    // z counts first inside a page, and (0, 16) comes before (130, 0) because the first level-1
    // node is finished before the next begins.
    while (auto column = iter.next()) {
        ASSERT_EQ(column->size(), 2u);
        seen.emplace_back((*column)[0].x0, (*column)[0].z0);
    }
    EXPECT_EQ(seen, expected);
    WaterRegionIter none(WaterColumns::all_unknown(300, 300).root);
    EXPECT_FALSE(none.next().has_value());
}

// A slot may be replaced by one of its own children, by copy or by move,
// when that child's parent goes with the old content (run under the
// address sanitizer too).
TEST(WaterColumns, SlotTakesItsOwnChild) {
    for (const bool by_move : {false, true}) {
        WaterColumns columns = WaterColumns::known_dry(40, 40);
        const std::vector<WaterRegion> wet = {region(20, 3, 0, 256)};
        columns.set_column_regions(20, 3, wet);
        ASSERT_NE(columns.root.interior(), nullptr);
        // The copy shares the root node with columns, which is why columns is overwritten next.
        WaterNode slot = columns.root;
        columns = WaterColumns::known_dry(40, 40);  // slot now holds the only reference
        // Column (20, 3) lies in the page at (16, 0), the second child in z-major order. The
        // const_cast is needed to move out of a child that interior() exposes as const.
        WaterNode& child = const_cast<WaterNode&>(slot.interior()->children[1]);
        if (by_move) {
            // Dropping the old content of slot destroys the parent, and the child with it. The
            // assignment therefore has to take hold of the child's content before it lets go of
            // its own.
            slot = std::move(child);
        } else {
            slot = child;
        }
        ASSERT_NE(slot.page(), nullptr);
        EXPECT_TRUE(regions_equal(WaterColumns::page_regions(*slot.page(), 20, 3), wet));
        // The parent's reference must have gone with the parent, leaving slot as the only owner of
        // the page.
        EXPECT_FALSE(slot.is_shared());
    }
}

TEST(WaterColumns, EqualityIgnoresIdentityAndCapacity) {
    WaterColumns a = WaterColumns::known_dry(40, 40);
    WaterColumns b = WaterColumns::known_dry(40, 40);
    const std::vector<WaterRegion> one = {region(2, 2, 0, 256)};
    const std::vector<WaterRegion> three = {region(2, 2, 0, 256), region(2, 2, 3, 1024), region(2, 2, 5, 1536)};
    a.set_column_regions(2, 2, one);
    b.set_column_regions(2, 2, three);
    b.set_column_regions(2, 2, one);  // larger capacity, other identity
    // Makes sure that the comparison has a real tree to go through and is not between two Empty
    // roots.
    ASSERT_NE(a.root.interior(), nullptr);
    EXPECT_TRUE(a == b);
    WaterRegion changed = one[0];
    // Only the style differs here, with the same position and heights, so equality must look at
    // every part of a region that can be drawn differently.
    changed.style.body = 9;
    b.set_column_regions(2, 2, std::span<const WaterRegion>(&changed, 1));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(regions_equal(a.regions_of(2, 2), one));
    EXPECT_FALSE(regions_equal(b.regions_of(2, 2), one));
}

}  // namespace
}  // namespace tovek::world
