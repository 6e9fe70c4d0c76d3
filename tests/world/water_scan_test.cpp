/*
 * Drives WaterScan over WaterColumns trees and compares what it yields with answers worked out
 * apart from the scan. A random tree is written column by column while a plain map records the
 * same water; expected_regions then filters and sorts that map into scan order, and drain pulls
 * items from the scan one step at a time. A step may yield nothing without being the last, so the
 * tests ask finished() to tell a pause from the end and clean() to tell whether unknown water was
 * met. The remaining tests cover refused boxes, page and slot modes, writes during a scan, and the
 * page order that page_follows defines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "world/water_scan.hpp"
#include "water_test_support.hpp"

namespace tovek::world {
namespace {

using water_test::region;

// Runs a scan to its end, checking the stack bound on every step.
template <class Visit>
void drain(WaterScan& scan, const WaterScanMode& mode, std::uint32_t levels, Visit&& visit) {
    // The cap turns a scan that never finishes into a failure instead of a hang.
    for (int guard = 0; guard < 10'000'000; ++guard) {
        WaterScanItem item = scan.next(mode);
        // The stack may hold one entry for each level from the root down to a page, so a tree with
        // levels 2 allows 3. A failed assertion returns from drain only; the caller carries on
        // with the items gathered so far.
        ASSERT_LE(scan.depth(), levels + 1u);
        // finished() is consulted only after an empty step, so an item handed out by the last
        // productive step is still visited.
        if (!std::holds_alternative<std::monostate>(item)) {
            visit(item);
        } else if (scan.finished()) {
            return;
        }
    }
    FAIL() << "scan did not end";
}

std::vector<WaterRegion> scan_regions(const WaterColumns& columns, const ColumnBox& box) {
    std::vector<WaterRegion> out;
    auto scan = columns.scan(box);
    EXPECT_TRUE(scan.has_value());
    // ASSERT macros need a void function, so the missing scan is reported by EXPECT and then left
    // here before it is dereferenced.
    if (!scan) return out;
    drain(*scan, WaterScanMode::regions(), columns.levels,
          [&](const WaterScanItem& item) { out.push_back(std::get<WaterRegion>(item)); });
    EXPECT_TRUE(scan->clean());
    return out;
}

// The tree and a plain record of what was written to it, keyed by column (x, z). Both must be
// updated together, because expected_regions reads only the map.
struct RandomWater {
    WaterColumns columns;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>> wet;
};

RandomWater random_water(std::uint64_t x_extent, std::uint64_t z_extent, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    RandomWater w{WaterColumns::known_dry(x_extent, z_extent), {}};
    // The same column can be drawn twice. Both the tree write and the map assignment replace the
    // old list, so the last draw counts in each.
    for (int i = 0; i < 600; ++i) {
        const std::uint64_t x = rng() % x_extent, z = rng() % z_extent;
        // The first region's bottom is 0 to 3 and the optional second one's is 8 to 10, so each
        // list is already in bottom order and expected_regions can copy it out unsorted.
        std::vector<WaterRegion> regions = {region(x, z, rng() % 4, 5 * 256 + rng() % 300)};
        if (rng() % 2) regions.push_back(region(x, z, 8 + rng() % 3, 12 * 256));
        w.columns.set_column_regions(x, z, regions);
        w.wet[{x, z}] = regions;
    }
    return w;
}

// The expected order: pages in scan order, then columns x fastest, then
// regions by bottom. Page order comes from page_follows itself, checked
// separately below against the tree's own depth-first order.
std::vector<WaterRegion> expected_regions(const RandomWater& w, const ColumnBox& box) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
    for (const auto& [key, regions] : w.wet) {
        // Boxes are half-open: x1 and z1 are the first columns outside.
        if (key.first >= box.x0 && key.first < box.x1 && key.second >= box.z0 && key.second < box.z1) {
            keys.push_back(key);
        }
    }
    const std::uint64_t xe = w.columns.x_extent, ze = w.columns.z_extent;
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // Clearing the low four bits gives the corner of the column's page; column 37 belongs to
        // the page at 32.
        const WaterPageAddress pa{a.first & ~15ull, a.second & ~15ull}, pb{b.first & ~15ull, b.second & ~15ull};
        // page_follows orders different pages only, and is false for a page against itself, so
        // columns of one page fall through to their index within it.
        if (pa != pb) return WaterColumns::page_follows(xe, ze, pa, pb);
        return WaterPage::column_index(a.first, a.second) < WaterPage::column_index(b.first, b.second);
    });
    std::vector<WaterRegion> out;
    for (const auto& key : keys) {
        const auto& regions = w.wet.at(key);
        out.insert(out.end(), regions.begin(), regions.end());
    }
    return out;
}

TEST(WaterScan, RegionsOfWholeAndPartialBoxes) {
    const RandomWater w = random_water(300, 170, 11);
    ASSERT_EQ(w.columns.levels, 2u);
    // The boxes are the whole extent, a single column, an unaligned middle part, a two-column
    // strip across x 128 where two level-1 nodes meet, and the far corner, whose last pages are
    // cut by the extents.
    const ColumnBox boxes[] = {{0, 0, 300, 170}, {3, 5, 4, 6}, {10, 20, 140, 150}, {127, 0, 129, 170},
                               {250, 160, 300, 170}};
    for (const auto& box : boxes) {
        const auto got = scan_regions(w.columns, box);
        EXPECT_TRUE(regions_equal(got, expected_regions(w, box))) << box.x0 << "," << box.z0;
    }
}

TEST(WaterScan, RandomBoxesOverPartlyKnownWater) {
    // Start unknown and make most pages known: a box is scanned cleanly
    // exactly when none of its columns is unknown.
    std::mt19937_64 rng(3);
    const std::uint64_t xe = 200, ze = 150;
    RandomWater w{WaterColumns::all_unknown(xe, ze), {}};
    std::vector<char> known(xe * ze, 0);
    for (std::uint64_t z = 0; z < ze; ++z) {
        for (std::uint64_t x = 0; x < xe; ++x) {
            // Leave a few pages unknown, and a few single columns.
            const bool hole_page = ((x / 16) * 7 + (z / 16) * 3) % 11 == 0;
            // A skipped column is never written, so it stays unknown in the tree and 0 in the
            // known table.
            if (hole_page || rng() % 97 == 0) continue;
            std::vector<WaterRegion> regions;
            if (rng() % 4 == 0) regions = {region(x, z, rng() % 5, 6 * 256 + rng() % 256)};
            // Dry columns are written too: an empty list is what turns an unknown column into a
            // known dry one.
            w.columns.set_column_regions(x, z, regions);
            if (!regions.empty()) w.wet[{x, z}] = regions;
            known[z * xe + x] = 1;
        }
    }
    // The tree's shape is verified first, so a later mismatch points at the scan and not at how
    // the tree was built.
    water_test::check_tree(w.columns);
    for (int round = 0; round < 300; ++round) {
        const std::uint64_t x0 = rng() % xe, z0 = rng() % ze;
        // The box is 1 to 40 columns wide and never leaves the extents: from x0 = 190 the
        // remainder is at most 9, so x1 is at most 200.
        const std::uint64_t x1 = x0 + 1 + rng() % std::min<std::uint64_t>(xe - x0, 40);
        const std::uint64_t z1 = z0 + 1 + rng() % std::min<std::uint64_t>(ze - z0, 40);
        const ColumnBox box{x0, z0, x1, z1};
        bool all_known = true;
        for (std::uint64_t z = z0; z < z1; ++z) {
            for (std::uint64_t x = x0; x < x1; ++x) all_known = all_known && known[z * xe + x];
        }
        // scan_regions is not used here because it expects every scan to end clean.
        auto scan = w.columns.scan(box);
        ASSERT_TRUE(scan.has_value());
        std::vector<WaterRegion> got;
        drain(*scan, WaterScanMode::regions(), w.columns.levels,
              [&](const WaterScanItem& item) { got.push_back(std::get<WaterRegion>(item)); });
        ASSERT_EQ(scan->clean(), all_known) << x0 << "," << z0 << " " << x1 << "," << z1;
        // A scan that met unknown water may have stopped partway, so its regions are compared only
        // when the whole box is known.
        if (all_known) {
            ASSERT_TRUE(regions_equal(got, expected_regions(w, box)));
        }
    }
}

TEST(WaterScan, RefusesEmptyOrOutsideBoxes) {
    const WaterColumns columns = WaterColumns::known_dry(40, 30);
    // In turn: zero width, one column too far in x, z bounds reversed, one too far in z. The exact
    // full extent is accepted.
    EXPECT_FALSE(columns.scan({5, 0, 5, 10}).has_value());
    EXPECT_FALSE(columns.scan({0, 0, 41, 10}).has_value());
    EXPECT_FALSE(columns.scan({0, 7, 10, 3}).has_value());
    EXPECT_FALSE(columns.scan({0, 0, 10, 31}).has_value());
    EXPECT_TRUE(columns.scan({0, 0, 40, 30}).has_value());
}

TEST(WaterScan, UnknownDataAbandons) {
    WaterColumns columns = WaterColumns::all_unknown(100, 100);
    const std::vector<WaterRegion> wet = {region(1, 1, 0, 256)};
    columns.set_column_regions(1, 1, wet);
    for (const auto& mode : {WaterScanMode::regions(), WaterScanMode::pages()}) {
        auto scan = columns.scan({0, 0, 100, 100});
        ASSERT_TRUE(scan.has_value());
        int items = 0;
        drain(*scan, mode, columns.levels, [&](const WaterScanItem&) { ++items; });
        EXPECT_FALSE(scan->clean());
        EXPECT_TRUE(scan->finished());
        // Asking again after the end is allowed and keeps yielding nothing.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(scan->next(mode)));
    }
    // A box over known columns only of the partly unknown page reports them.
    auto inside = columns.scan({1, 1, 2, 2});
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->next_region(), std::nullopt);  // descends
    std::optional<WaterRegion> r;
    // An empty result may only mean that the scan moved deeper, so the loop goes on until a region
    // appears or the scan finishes; the assertion below tells the two apart.
    while (!(r = inside->next_region()) && !inside->finished()) {
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, wet[0]);
}

TEST(WaterScan, PagesAndSlotsSkipDryPages) {
    WaterColumns columns = WaterColumns::known_dry(300, 40);
    const std::vector<WaterRegion> wet = {region(200, 3, 0, 256)};
    const std::vector<WaterRegion> wet2 = {region(20, 33, 1, 600)};
    columns.set_column_regions(200, 3, wet);
    columns.set_column_regions(20, 33, wet2);
    // A page holding only a known dry column plus regions elsewhere.
    const std::vector<WaterRegion> wet3 = {region(40, 0, 0, 256)};
    columns.set_column_regions(40, 0, wet3);
    // Taking the water away again must leave the page at (32, 0) as dry as before, so neither scan
    // below may report it.
    columns.set_column_regions(40, 0, {});
    columns.set_column_regions(41, 0, {});

    std::vector<WaterPageAddress> pages;
    auto scan = columns.scan({0, 0, 300, 40});
    drain(*scan, WaterScanMode::pages(), columns.levels,
          [&](const WaterScanItem& item) { pages.push_back(std::get<WaterPageAddress>(item)); });
    // Page (16, 32) comes first despite its larger z: it lies in the level-1 node below x 128, and
    // (192, 0) in the next one.
    EXPECT_EQ(pages, (std::vector<WaterPageAddress>{{16, 32}, {192, 0}}));

    const WaterExtents extents{300, 64, 40};
    std::vector<FrozenWaterPage> slots;
    auto slot_scan = columns.scan({0, 0, 300, 40});
    drain(*slot_scan, WaterScanMode::slots(extents), columns.levels,
          [&](const WaterScanItem& item) { slots.push_back(std::get<FrozenWaterPage>(item)); });
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].page_x, 16u);
    EXPECT_EQ(slots[0].page_z, 32u);
    EXPECT_EQ(slots[0].width, 16u);
    // The page starts at z 32 and the extent ends at 40, so only 8 of its 16 rows count.
    EXPECT_EQ(slots[0].depth, 8u);
    EXPECT_EQ(slots[0].height, 64u);
    EXPECT_EQ(slots[0].identity, columns.slot_of(16, 32).page()->identity);
    // The slot must share the tree's own page object, not an equal copy.
    EXPECT_TRUE(water_test::same_object(slots[1].node, columns.slot_of(192, 0)));
}

TEST(WaterScan, ScanKeepsItsTreeWhileTheWorldChanges) {
    RandomWater w = random_water(200, 200, 5);
    const ColumnBox all{0, 0, 200, 200};
    // Taken before any write, as the scan must report the water present when it was created.
    const std::vector<WaterRegion> before = expected_regions(w, all);
    auto scan = w.columns.scan(all);
    ASSERT_TRUE(scan.has_value());
    std::vector<WaterRegion> got;
    int step = 0;
    for (;;) {
        auto item = scan->next(WaterScanMode::regions());
        if (auto* r = std::get_if<WaterRegion>(&item)) got.push_back(*r);
        if (std::holds_alternative<std::monostate>(item) && scan->finished()) break;
        // Change the live tree as the scan goes.
        const std::uint64_t x = (step * 37) % 200, z = (step * 53) % 200;
        // Each step dries one column of the live tree: (0, 0), then (37, 53), then (74, 106). Some
        // are dried before the scan gets to them, which must not change its output.
        w.columns.set_column_regions(x, z, {});
        ++step;
    }
    EXPECT_TRUE(regions_equal(got, before));
}

TEST(WaterScan, PageFollows) {
    struct Case {
        std::uint64_t xe, ze;
        std::optional<WaterPageAddress> previous;
        WaterPageAddress page;
        bool follows;
    };
    // No previous page means that any valid page may come first. A page is valid only if its
    // corner is a multiple of 16 and inside the extents, which rules out 17 and, for an extent of
    // 128, 128 itself. A misaligned previous page is refused as well.
    const Case cases[] = {
        {128, 128, WaterPageAddress{16, 0}, {0, 16}, true},
        {128, 128, WaterPageAddress{0, 16}, {16, 0}, false},
        {128, 128, WaterPageAddress{16, 16}, {16, 16}, false},
        {128, 128, std::nullopt, {16, 16}, true},
        {128, 128, std::nullopt, {17, 16}, false},
        {128, 128, std::nullopt, {128, 0}, false},
        {128, 128, WaterPageAddress{8, 0}, {16, 0}, false},
        // Levels 2: the level-1 node at x 128 comes after every page of the
        // first level-1 node, whatever their z.
        {300, 300, WaterPageAddress{112, 112}, {128, 0}, true},
        {300, 300, WaterPageAddress{128, 0}, {0, 128}, true},
        {300, 300, WaterPageAddress{0, 128}, {112, 112}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaterColumns::page_follows(c.xe, c.ze, c.previous, c.page), c.follows)
            << c.page.x << "," << c.page.z;
    }
}

TEST(WaterScan, PageFollowsMatchesTheScanOrder) {
    // Every page wet: the scan's page order must be strictly increasing
    // under page_follows.
    WaterColumns columns = WaterColumns::known_dry(1100, 300);
    for (std::uint64_t z = 0; z < 300; z += 16) {
        for (std::uint64_t x = 0; x < 1100; x += 16) {
            const std::vector<WaterRegion> wet = {region(x, z, 0, 256)};
            columns.set_column_regions(x, z, wet);
        }
    }
    std::vector<WaterPageAddress> pages;
    auto scan = columns.scan({0, 0, 1100, 300});
    drain(*scan, WaterScanMode::pages(), columns.levels,
          [&](const WaterScanItem& item) { pages.push_back(std::get<WaterPageAddress>(item)); });
    // Rounding up, 1100 / 16 gives 69 pages and 300 / 16 gives 19.
    ASSERT_EQ(pages.size(), 69u * 19u);
    EXPECT_TRUE(WaterColumns::page_follows(1100, 300, std::nullopt, pages[0]));
    // Each neighbouring pair is checked both ways, so an order that accepted everything would
    // fail.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        ASSERT_TRUE(WaterColumns::page_follows(1100, 300, pages[i - 1], pages[i])) << i;
        ASSERT_FALSE(WaterColumns::page_follows(1100, 300, pages[i], pages[i - 1])) << i;
    }
}

}  // namespace
}  // namespace tovek::world
