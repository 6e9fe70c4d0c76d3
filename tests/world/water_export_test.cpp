// Water export: identical neighbouring columns of a page merge into
// rectangles, and the work per call stays within the caller's budget.

#include <gtest/gtest.h>

#include <set>

#include "water_load_test_support.hpp"
#include "world/water_export.hpp"

namespace tovek::world {
namespace {

using water_load_test::export_all;
using water_test::region;

// Bounds are half-open, so x1 and z1 are the first column outside. The defaulted comparison gives
// std::set its order and EXPECT_EQ its equality.
struct Footprint {
    std::uint64_t x0, z0, x1, z1;
    auto operator<=>(const Footprint&) const = default;
};

// Every record's rectangle, once per rectangle.
std::set<Footprint> rectangles(const std::vector<WaterRegion>& records) {
    std::set<Footprint> out;
    // A stack of several regions yields one record per region over the same rectangle; the set
    // keeps that rectangle once.
    for (const auto& r : records) out.insert({r.x0, r.z0, r.x1, r.z1});
    return out;
}

// No column is covered by two rectangles.
void expect_disjoint(const std::set<Footprint>& rects) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (const auto& f : rects) {
        for (auto z = f.z0; z < f.z1; ++z) {
            for (auto x = f.x0; x < f.x1; ++x) EXPECT_TRUE(seen.insert({x, z}).second) << x << "," << z;
        }
    }
}

TEST(WaterExport, FullPageOfOneStackIsOneRecord) {
    World w = water_load_test::make_world({0, 0, 0}, {16, 8, 16});
    for (std::uint64_t z = 0; z < 16; ++z) {
        for (std::uint64_t x = 0; x < 16; ++x) {
            // The first top, 300, ends inside cell 1, so cell 2 is the lowest whole cell left for
            // the second region. All 256 columns carry this pair, and their 512 regions come out
            // as two records.
            const WaterRegion stack[] = {region(x, z, 0, 300), region(x, z, 2, 900, 128)};
            ASSERT_TRUE(w.replace_water_column(x, z, stack));
        }
    }
    const auto records = export_all(w.water, 1);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.x0, 0u);
        EXPECT_EQ(r.z0, 0u);
        EXPECT_EQ(r.x1, 16u);
        EXPECT_EQ(r.z1, 16u);
    }
    EXPECT_EQ(records[0].bottom, 0u);
    EXPECT_EQ(records[1].bottom, 2u);
    EXPECT_EQ(records[1].style.opacity, 128);
}

TEST(WaterExport, LShapeNeedsTwoRectangles) {
    World w = water_load_test::make_world({0, 0, 0}, {32, 8, 32});
    // Row z = 3 from x = 2 to 7, and column x = 2 from z = 3 to 9.
    for (std::uint64_t x = 2; x < 8; ++x) {
        const WaterRegion r[] = {region(x, 3, 1, 500)};
        ASSERT_TRUE(w.replace_water_column(x, 3, r));
    }
    for (std::uint64_t z = 4; z < 10; ++z) {
        const WaterRegion r[] = {region(2, z, 1, 500)};
        ASSERT_TRUE(w.replace_water_column(2, z, r));
    }
    const auto records = export_all(w.water, 5);
    const auto rects = rectangles(records);
    // Growth goes along x first: the run at z = 3 takes all six columns, corner included. It
    // cannot grow along z because (3, 4) is dry, so the rest of column 2 forms a second rectangle
    // from z = 4. Growing along z first would give a different pair.
    EXPECT_EQ(rects, (std::set<Footprint>{{2, 3, 8, 4}, {2, 4, 3, 10}}));
    expect_disjoint(rects);
}

TEST(WaterExport, DifferentStylesAreNotMerged) {
    World w = water_load_test::make_world({0, 0, 0}, {16, 8, 16});
    const WaterRegion a[] = {region(0, 0, 1, 500, 255)};
    const WaterRegion b[] = {region(1, 0, 1, 500, 254)};
    // All four neighbours have the same bottom and top and differ only in style, so a merge that
    // compared heights alone would give one record instead of four.
    WaterRegion c0 = region(2, 0, 1, 500, 255);
    c0.style.allow_building = true;
    WaterRegion d0 = region(3, 0, 1, 500, 255);
    d0.style.body = 9;
    ASSERT_TRUE(w.replace_water_column(0, 0, a));
    ASSERT_TRUE(w.replace_water_column(1, 0, b));
    ASSERT_TRUE(w.replace_water_column(2, 0, std::span(&c0, 1)));
    ASSERT_TRUE(w.replace_water_column(3, 0, std::span(&d0, 1)));
    EXPECT_EQ(export_all(w.water, 1).size(), 4u);
}

TEST(WaterExport, EdgePagesStayInsideTheExtents) {
    World w = water_load_test::make_world({0, 0, 0}, {21, 8, 19});
    // The page at (16, 16) would reach to 32, but only 5 x 3 of its columns exist. They merge into
    // one record that ends at the extents, 21 and 19.
    for (std::uint64_t z = 16; z < 19; ++z) {
        for (std::uint64_t x = 16; x < 21; ++x) {
            const WaterRegion r[] = {region(x, z, 0, 100)};
            ASSERT_TRUE(w.replace_water_column(x, z, r));
        }
    }
    const auto records = export_all(w.water, 2);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(rectangles(records), (std::set<Footprint>{{16, 16, 21, 19}}));
}

TEST(WaterExport, RandomWorldsAreCoveredExactlyOnce) {
    const World w = water_load_test::random_water_world(21, {-5, 0, -5}, {60, 9, 45});
    const auto records = export_all(w.water, 1);
    const auto rects = rectangles(records);
    expect_disjoint(rects);
    // Each record's water is that of every column of its rectangle.
    std::uint64_t regions = 0;
    for (const auto& f : rects) {
        // A rectangle stays within one page. Its end is exclusive, so the last column is x1 - 1: a
        // rectangle from 0 to 16 lies in page 0, where 16 / 16 would give 1.
        EXPECT_EQ(f.x0 / 16, (f.x1 - 1) / 16);
        EXPECT_EQ(f.z0 / 16, (f.z1 - 1) / 16);
        const auto first = w.water.regions_of(f.x0, f.z0);
        for (auto z = f.z0; z < f.z1; ++z) {
            for (auto x = f.x0; x < f.x1; ++x) {
                const auto column = w.water.regions_of(x, z);
                ASSERT_EQ(column.size(), first.size());
                for (std::size_t i = 0; i < column.size(); ++i) {
                    EXPECT_EQ(column[i].bottom, first[i].bottom);
                    EXPECT_EQ(column[i].top, first[i].top);
                    EXPECT_EQ(column[i].style, first[i].style);
                    EXPECT_EQ(column[i].flow, first[i].flow);
                }
                regions += column.size();
            }
        }
    }
    // The rectangles were checked not to overlap, so a sum equal to the world's region count means
    // that no wet column was left out.
    EXPECT_EQ(regions, w.region_count);
}

TEST(WaterExport, BudgetBoundsTheWorkPerCall) {
    World w = water_load_test::make_world({0, 0, 0}, {16, 8, 16});
    const WaterRegion r[] = {region(0, 0, 0, 300)};
    ASSERT_TRUE(w.replace_water_column(0, 0, r));
    WaterExport e = WaterExport::create(w.water.root, w.water.levels);
    // Pop the page, seek column 0, reach GrowX's comparison with an empty
    // neighbour, grow along z: each a unit; the record comes with the fifth.
    std::uint64_t calls = 0;
    std::optional<WaterRegion> got;
    while (!got && !e.finished()) {
        // next takes the budget by reference and deducts what it uses. A call may spend its unit
        // without giving a record, so progress has to survive between calls, and an empty result
        // alone does not mean the end; finished does.
        std::uint64_t budget = 1;
        got = e.next(budget);
        EXPECT_EQ(budget, 0u);
        ++calls;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(calls, 5u);
    std::uint64_t budget = 1000;
    // The walk has no water left to report, so it ends without a record and with part of the
    // budget unspent.
    EXPECT_FALSE(e.next(budget).has_value());
    EXPECT_TRUE(e.finished());
    EXPECT_GT(budget, 0u);

    // Empty and unknown roots finish at once.
    std::uint64_t none = 5;
    EXPECT_TRUE(WaterExport::create(WaterNode::empty(), 0).finished());
    EXPECT_FALSE(WaterExport::create(WaterNode::unknown(), 2).next(none).has_value());
    EXPECT_EQ(none, 5u);
}

// The stack is charged before it exists: 63 x levels + 1 entries of 16
// bytes, nothing for a tree with nothing to walk, none past the allowance.
TEST(WaterExport, ChargesItsStackToTheReservation) {
    const World w = water_load_test::random_water_world(9, {0, 0, 0}, {300, 8, 200});
    ASSERT_EQ(w.water.levels, 2u);
    EXPECT_EQ(WaterExport::stack_bytes(0), 16u);
    // Replacing one entry by a node's 64 children adds 63, so two levels need 126 + 1 = 127
    // entries, or 2,032 bytes.
    EXPECT_EQ(WaterExport::stack_bytes(2), 16u * 127);
    // A fixed reading of 1 TiB keeps the machine's real memory out of the result.
    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 40, 1ull << 40, 1ull << 40}); });
    ASSERT_TRUE(ledger.refresh().ok());
    {
        // The limit is 2,132 bytes: the 100 taken next plus exactly one stack for two levels.
        LoadingReservation reservation(ledger, 100 + 16 * 127);
        ASSERT_TRUE(reservation.grow_to(100).ok());
        auto e = WaterExport::create(w.water.root, w.water.levels, reservation);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(reservation.reserved(), 100u + 16 * 127);
        EXPECT_EQ(export_all(w.water, 1000).size(), [&] {
            std::size_t n = 0;
            while (!e->finished()) {
                std::uint64_t budget = 1000;
                if (e->next(budget)) ++n;
            }
            return n;
        }());
        // Nothing left to charge: refused, and the reservation unchanged.
        EXPECT_FALSE(WaterExport::create(w.water.root, w.water.levels, reservation).has_value());
        // Draining the first export gave nothing back, so its 2,032 bytes still count here.
        EXPECT_EQ(reservation.reserved(), 100u + 16 * 127);
        // An open tree needs no stack.
        auto open = WaterExport::create(WaterNode::empty(), 2, reservation);
        ASSERT_TRUE(open.has_value());
        EXPECT_TRUE(open->finished());
    }
    // Leaving the block destroyed the reservation, which returned all it held to the ledger.
    EXPECT_EQ(ledger.state().reserved, 0u);
}

TEST(WaterExport, SnapshotIsUnaffectedByLaterEdits) {
    World w = water_load_test::random_water_world(4, {0, 0, 0}, {40, 8, 40});
    const WaterColumns snapshot = w.water;
    const auto expected = export_all(snapshot, 100);
    WaterExport e = WaterExport::create(snapshot.root, snapshot.levels);
    std::vector<WaterRegion> got;
    // A step counter rather than a coordinate: step 41 dries column (1, 1). One column is dried
    // after each call of next, so the edits land while the export is still part way through.
    std::uint64_t x = 0;
    while (!e.finished()) {
        std::uint64_t budget = 3;
        if (auto r = e.next(budget)) got.push_back(*r);
        // The live world keeps changing under the export.
        ASSERT_TRUE(w.replace_water_column(x % 40, (x / 40) % 40, {}));
        ++x;
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tovek::world
