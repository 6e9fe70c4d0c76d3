// Water loading: the builder's checks, the job's units and progress, the
// column sort, installation, and the memory figures of a load.

#include <gtest/gtest.h>

#include <limits>

#include "water_load_test_support.hpp"
#include "world/water_load.hpp"
#include "world/water_load_sort.hpp"

namespace tovek::world::water_load_test {
namespace {

using water_load_test::area_of;
using water_load_test::job_for;
using water_load_test::run_to_done;
using water_test::region;
// The largest 64-bit value, used as a world extent so that the size of the world never refuses a
// case meant to test overflow.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Builds a record over a rectangle by taking a region at (x0, z0) and replacing its far corner.
// Both x1 and z1 are exclusive, so the area is (x1 - x0) * (z1 - z0). The bottom counts whole
// cells, while the top counts 256ths of a cell.
WaterRegion record(std::uint64_t x0, std::uint64_t z0, std::uint64_t x1, std::uint64_t z1, std::uint64_t bottom,
                   core::u128 top, std::uint8_t opacity = 255) {
    WaterRegion r = region(x0, z0, bottom, top, opacity);
    r.x1 = x1;
    r.z1 = z1;
    return r;
}

TEST(WaterBuilder, CreateRefusals) {
    struct Case {
        const char* name;
        // Extents are in cells, and entries are the announced sum of all record areas, one per
        // column a record covers. A world of 2 x 3 x 2 cells therefore holds at most 12 entries.
        WaterExtents extents;
        std::uint64_t records, entries;
        bool ok;
        WaterLoadError error = WaterLoadError::Invalid;
    };
    // Seven times the entries must fit in 64 bits because a finished job reports that much work,
    // which puts the limit at kMax / 7. The last case passes every arithmetic check: its 2^61
    // entries fit in 2^64 cells and seven times 2^61 is below 2^64, so only reserving the list can
    // fail.
    const Case cases[] = {
        {"plain", {32, 8, 32}, 2, 5, true},
        {"nothing", {32, 8, 32}, 0, 0, true},
        {"zero x", {0, 8, 32}, 1, 1, false},
        {"zero height", {32, 0, 32}, 1, 1, false},
        {"zero z", {32, 8, 0}, 1, 1, false},
        {"more records than entries", {32, 8, 32}, 3, 2, false},
        {"entries fill the world", {2, 3, 2}, 1, 12, true},
        {"entries beyond the world", {2, 3, 2}, 1, 13, false},
        {"records without entries", {32, 8, 32}, 0, 1, false},
        {"seven times overflows", {kMax, kMax, kMax}, 1, kMax / 7 + 1, false},
        {"seven times just fits", {kMax, kMax, kMax}, 1, kMax / 7, true},
        {"list cannot be reserved", {std::uint64_t{1} << 32, 1, std::uint64_t{1} << 32}, std::uint64_t{1} << 61,
         std::uint64_t{1} << 61, false, WaterLoadError::OutOfMemory},
    };
    for (const Case& c : cases) {
        const auto b = WaterBuilder::create(c.extents, c.records, c.entries);
        EXPECT_EQ(b.ok(), c.ok) << c.name;
        // The error may be read only from a refused result. When the outcome is not the expected
        // one, the check above has already reported it.
        if (!b.ok() && !c.ok) {
            EXPECT_EQ(b.error(), c.error) << c.name;
        }
    }
}

TEST(WaterBuilder, AcceptRefusals) {
    // The world is 4 cells high, so its top lies at 4 * 256 = 1024. A bottom of 2 lies at 512, and
    // the surface must be strictly above that: 513 is accepted and 512 is not.
    const WaterExtents extents{40, 4, 20};
    struct Case {
        const char* name;
        WaterRegion r;
        bool ok;
    };
    WaterRegion transparent = record(0, 0, 1, 1, 0, 10, 0);
    const Case cases[] = {
        {"plain", record(0, 0, 2, 2, 0, 10), true},
        {"empty along x", record(3, 0, 3, 1, 0, 10), false},
        {"beyond x", record(39, 0, 41, 1, 0, 10), false},
        {"up to the x edge", record(38, 0, 40, 1, 0, 10), true},
        {"empty along z", record(0, 5, 1, 5, 0, 10), false},
        {"beyond z", record(0, 19, 1, 21, 0, 10), false},
        {"surface at the bottom", record(0, 0, 1, 1, 2, 512), false},
        {"surface just above the bottom", record(0, 0, 1, 1, 2, 513), true},
        {"surface at the top of the world", record(0, 0, 1, 1, 3, 1024), true},
        {"surface above the world", record(0, 0, 1, 1, 3, 1025), false},
        {"opacity zero", transparent, false},
        {"more entries than expected", record(0, 0, 5, 5, 0, 10), false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh builder, since one refusal would spoil the next case. Announcing
        // 2 records and 20 entries leaves room for the follow-up record below, so its refusal can
        // only come from the earlier failure. The 5 x 5 record exceeds the 20 entries by itself.
        auto b = WaterBuilder::create(extents, 2, 20);
        ASSERT_TRUE(b.ok());
        const auto status = b->accept(c.r);
        EXPECT_EQ(status.ok(), c.ok) << c.name;
        EXPECT_EQ(b->failed(), !c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(status.error(), WaterLoadError::Invalid) << c.name;
            // Refusal is sticky: a valid record is refused afterwards.
            EXPECT_FALSE(b->accept(record(0, 0, 1, 1, 0, 10)).ok()) << c.name;
        }
    }
    // The area overflowing 64 bits.
    auto huge = WaterBuilder::create({kMax, 4, kMax}, 1, kMax / 8);
    ASSERT_TRUE(huge.ok());
    // The area is 2^66, which wraps to 0 in 64 bits. An unchecked product would look like no
    // entries at all and slip under the announced count.
    EXPECT_FALSE(huge->accept(record(0, 0, std::uint64_t{1} << 33, std::uint64_t{1} << 33, 0, 10)).ok());
    // More records than announced.
    auto few = WaterBuilder::create(extents, 1, 4);
    ASSERT_TRUE(few.ok());
    EXPECT_TRUE(few->accept(record(0, 0, 1, 1, 0, 10)).ok());
    // The two records together cover 2 of the 4 announced entries, so the record count alone
    // causes this refusal.
    EXPECT_FALSE(few->accept(record(1, 0, 2, 1, 0, 10)).ok());
}

// Both totals must be met exactly, and each refusal here isolates one of them. The first builder
// has its 2 entries but only one of its 2 records; the second has its one record but only 2 of its
// 3 entries.
TEST(WaterBuilder, FinishNeedsEverythingAnnounced) {
    const WaterExtents extents{40, 4, 20};
    auto short_records = WaterBuilder::create(extents, 2, 2);
    ASSERT_TRUE(short_records.ok());
    ASSERT_TRUE(short_records->accept(record(0, 0, 2, 1, 0, 10)).ok());
    EXPECT_FALSE(short_records->finish().ok());

    auto short_entries = WaterBuilder::create(extents, 1, 3);
    ASSERT_TRUE(short_entries.ok());
    ASSERT_TRUE(short_entries->accept(record(0, 0, 2, 1, 0, 10)).ok());
    EXPECT_FALSE(short_entries->finish().ok());

    auto whole = WaterBuilder::create(extents, 1, 2);
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(whole->accept(record(0, 0, 2, 1, 0, 10)).ok());
    EXPECT_TRUE(whole->finish().ok());
    EXPECT_FALSE(whole->finish().ok());  // consumed
}

// Counting, filling and building still cost a unit each when there are no columns, so an empty job
// takes several steps to finish. Its work stays at zero because work counts regions, not units.
TEST(WaterLoad, NothingToLoadIsDoneAfterThreeUnits) {
    auto b = WaterBuilder::create({40, 4, 40}, 0, 0);
    ASSERT_TRUE(b.ok());
    auto job = b->finish();
    ASSERT_TRUE(job.ok());
    EXPECT_FALSE(*job->step(2));
    EXPECT_EQ(job->state(), WaterLoad::State::Building);
    EXPECT_TRUE(*job->step(1));
    // Stepping a finished job is allowed even with no units, and it reports done again.
    EXPECT_TRUE(*job->step(0));
    EXPECT_EQ(job->work_done(), 0u);

    World w = water_load_test::make_world({0, 0, 0}, {40, 4, 40});
    // Starting from unknown water shows that installation replaces the whole tree: an empty load
    // must leave the world known to be dry, not unknown.
    w.water = WaterColumns::all_unknown(40, 40);
    ASSERT_TRUE(WaterLoad::install(std::move(*job), w));
    EXPECT_TRUE(w.water.root.is_empty());
    EXPECT_TRUE(w.water.complete);
    EXPECT_EQ(w.region_count, 0u);
}

// The rectangle covers 3 x 3 columns, so one record turns into 9 regions that differ only in their
// x and z ranges.
TEST(WaterLoad, RectangleBecomesOneRegionPerColumn) {
    World w = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion r = record(3, 4, 6, 7, 1, 700);
    WaterLoad job = job_for(water_load_test::extents_of(w), {r});
    run_to_done(job, 1);
    // Every region is worth 7 units of work in total: one for counting, three for sorting its
    // column, and three spread over filling and the rest of building.
    EXPECT_EQ(job.work_done(), 7u * 9u);
    ASSERT_TRUE(WaterLoad::install(std::move(job), w));
    water_test::check_tree(w.water);
    EXPECT_EQ(w.region_count, 9u);
    for (std::uint64_t z = 0; z < 10; ++z) {
        for (std::uint64_t x = 0; x < 10; ++x) {
            const auto column = w.water.regions_of(x, z);
            // The far edges are exclusive, so columns x = 6 and z = 7 must stay dry.
            const bool inside = x >= 3 && x < 6 && z >= 4 && z < 7;
            ASSERT_EQ(column.size(), inside ? 1u : 0u) << x << "," << z;
            if (inside) {
                WaterRegion expected = r;
                expected.x0 = x;
                expected.z0 = z;
                expected.x1 = x + 1;
                expected.z1 = z + 1;
                EXPECT_EQ(column[0], expected);
            }
        }
    }
    // The indexes count regions, not records, so the single surface height 700 and the single flow
    // key 0 each stand at 9.
    EXPECT_EQ(w.level_index->at(700), 9u);
    EXPECT_EQ(w.flow_index->at(0), 9u);
    // Both ends of the span are inclusive, so one height gives an equal pair.
    EXPECT_EQ(w.level_span, (std::pair<core::u128, core::u128>(700, 700)));
}

// Pages are 16 columns wide, so x from 14 to 17 is split at 16 into two pieces of two columns. A
// unit handles one piece here, and each pass over the records needs two.
TEST(WaterLoad, RecordAcrossTwoPagesTakesTwoUnitsPerPass) {
    WaterLoad job = job_for({40, 8, 40}, {record(14, 0, 18, 1, 0, 100)});
    ASSERT_FALSE(*job.step(1));
    EXPECT_EQ(job.work_done(), 2u);  // columns 14 and 15
    EXPECT_EQ(job.state(), WaterLoad::State::Counting);
    ASSERT_FALSE(*job.step(1));
    EXPECT_EQ(job.work_done(), 4u);
    EXPECT_EQ(job.state(), WaterLoad::State::Filling);
    run_to_done(job, 1);
    EXPECT_EQ(job.work_done(), 7u * 4u);
}

TEST(WaterLoad, UnitsStopAtTheFirstPageAndAt256Columns) {
    // Two records in one page, then one in the next: the first unit takes
    // both pieces of the first page only.
    WaterLoad job = job_for({64, 8, 64}, {record(0, 0, 16, 8, 0, 100), record(0, 8, 16, 16, 0, 100),
                                          record(0, 0, 16, 16, 1, 400), record(16, 0, 17, 1, 0, 100)});
    // The first two records cover 128 columns each of the page at the origin, so one unit takes
    // both and reaches 256. The third record covers all of that page again and has to wait for the
    // next unit.
    ASSERT_FALSE(*job.step(1));
    EXPECT_EQ(job.work_done(), 256u);
    ASSERT_FALSE(*job.step(1));
    EXPECT_EQ(job.work_done(), 512u);
    // The last record has a single column and lies in the page starting at x = 16, so it gets a
    // unit of its own, which also ends the counting pass.
    ASSERT_FALSE(*job.step(1));
    EXPECT_EQ(job.work_done(), 513u);
    EXPECT_EQ(job.state(), WaterLoad::State::Filling);
    run_to_done(job, 3);
    EXPECT_EQ(job.work_done(), 7u * 513u);
}

// The sort machine alone: which path a column takes and its exact work.
TEST(WaterColumnSort, OrdersColumnsAndCreditsThreeUnitsPerRegion) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> bottoms;
        bool valid;
        WaterColumnSort::State path;  // the state after the scan
    };
    using S = WaterColumnSort::State;
    // The scan picks the cheapest path: ascending bottoms need no moves, descending ones are
    // reversed, and mixed ones are heap sorted. Two regions with the same bottom always overlap,
    // so such a column is invalid whatever its order.
    const Case cases[] = {
        {"heap", {5, 2, 9}, true, S::Heapify},
        {"reversed", {9, 5, 2}, true, S::Reverse},
        {"as is", {2, 5, 9}, true, S::Finished},
        {"single", {4}, true, S::Finished},
        {"even heap", {5, 2, 9, 0, 7, 3}, true, S::Heapify},
        {"even reversed", {9, 7, 5, 2}, true, S::Reverse},
        {"shared bottom", {5, 2, 5}, false, S::Heapify},
        {"shared bottom ascending", {2, 2}, false, S::Finished},
        {"shared bottom descending", {3, 1, 1}, false, S::Finished},
    };
    for (const Case& c : cases) {
        std::vector<WaterRegion> column;
        // Each top stays inside the cell of its bottom, for example 2 * 256 + 200 = 712, which is
        // below 768. Regions with different bottoms therefore never overlap, and only a shared
        // bottom can make a column invalid.
        for (auto b : c.bottoms) column.push_back(region(0, 0, b, core::u128{b} * 256 + 200));
        WaterColumnSort sort;
        std::uint64_t work = 0;
        WaterSortStep step = WaterSortStep::More;
        S after_scan = S::Start;
        int transitions = 0;
        while (step == WaterSortStep::More) {
            const S before = sort.state;
            step = water_column_sort_step(column, sort, work);
            // The path is known only at the step that leaves the scan, because later steps
            // overwrite the state.
            if (before == S::Scan && sort.state != S::Scan) after_scan = sort.state;
            // Caps the number of steps, so that a machine that stops advancing fails the test
            // instead of hanging it.
            ASSERT_LT(++transitions, 200) << c.name;
        }
        EXPECT_EQ(step == WaterSortStep::Finished, c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(after_scan, c.path) << c.name;
            // The credit does not depend on the path: {5, 2, 9} and {2, 5, 9} both give 9. This
            // keeps the total work of a load predictable from its entry count alone.
            EXPECT_EQ(work, 3 * c.bottoms.size()) << c.name;
            for (std::size_t i = 1; i < column.size(); ++i) EXPECT_LT(column[i - 1].bottom, column[i].bottom) << c.name;
        }
    }
    // Overlap after ordering: [2, 5 * 256) and a region from 4.
    std::vector<WaterRegion> overlap = {region(0, 0, 4, 5 * 256), region(0, 0, 2, 5 * 256)};
    WaterColumnSort sort;
    std::uint64_t work = 0;
    WaterSortStep step = WaterSortStep::More;
    while (step == WaterSortStep::More) step = water_column_sort_step(overlap, sort, work);
    // The region from cell 2 reaches up to 1280 while the other starts at 4 * 256 = 1024. The
    // input is in descending order, so the overlap must be found after the regions have been
    // reordered.
    EXPECT_EQ(step, WaterSortStep::Invalid);
    // An empty column finishes at once with no work.
    std::vector<WaterRegion> none;
    WaterColumnSort empty;
    EXPECT_EQ(water_column_sort_step(none, empty, work), WaterSortStep::Finished);
}

TEST(WaterLoad, ColumnsAreOrderedByBottom) {
    const WaterExtents extents{20, 16, 20};
    const std::vector<std::vector<std::uint64_t>> columns = {{5, 2, 9}, {9, 5, 2}, {2, 5, 9}};
    std::vector<WaterRegion> records;
    // Each x carries one of the three orders, so the whole job runs the heap, reverse and
    // untouched paths side by side within one page.
    for (std::uint64_t x = 0; x < columns.size(); ++x) {
        for (auto b : columns[x]) records.push_back(region(x, 0, b, core::u128{b} * 256 + 100));
    }
    WaterLoad job = job_for(extents, records);
    run_to_done(job, 1);
    EXPECT_EQ(job.work_done(), 7u * records.size());
    for (std::uint64_t x = 0; x < columns.size(); ++x) {
        // The tree is read straight from the finished job, before any installation.
        const auto column = job.tree().regions_of(x, 0);
        ASSERT_EQ(column.size(), 3u);
        EXPECT_EQ(column[0].bottom, 2u);
        EXPECT_EQ(column[1].bottom, 5u);
        EXPECT_EQ(column[2].bottom, 9u);
    }
}

TEST(WaterLoad, InvalidColumnsFailTheLoad) {
    // Overlap: [2, 5 cells) and a region from cell 4.
    WaterLoad overlap = job_for({20, 16, 20}, {region(1, 1, 2, 5 * 256), region(1, 1, 4, 6 * 256)});
    core::Result<bool, WaterLoadError> r = false;
    do {
        r = overlap.step(1);
    } while (r.ok() && !*r);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), WaterLoadError::Invalid);
    // Neither the builder nor the counting and filling passes compare regions of one column, so an
    // overlap shows only when building orders that column.
    EXPECT_EQ(overlap.state(), WaterLoad::State::Building);

    // A fourth region in a world three cells high fails while counting.
    std::vector<WaterRegion> stack;
    for (std::uint64_t i = 0; i < 4; ++i) stack.push_back(record(0, 0, 2, 1, 0, 10));
    // The builder accepts these records because 8 entries are far below the 1200 cells of the
    // world; it does not look at single columns. Regions in a column need different bottoms, so
    // three cells can hold at most three.
    auto b = WaterBuilder::create({20, 3, 20}, 4, 8);
    ASSERT_TRUE(b.ok());
    for (const auto& s : stack) ASSERT_TRUE(b->accept(s).ok());
    auto tall = b->finish();
    ASSERT_TRUE(tall.ok());
    const auto step = tall->step(1);
    ASSERT_FALSE(step.ok());
    EXPECT_EQ(step.error(), WaterLoadError::Invalid);
    EXPECT_EQ(tall->state(), WaterLoad::State::Counting);
}

TEST(WaterLoad, ExportThenReloadGivesAnEqualTree) {
    struct Case {
        std::uint32_t seed;
        Cell3 min, max;
        std::uint64_t export_budget, load_units;
    };
    // The cases vary the origin, including negative minimums, the shape, and the budgets. A budget
    // of one unit makes the export and the load stop and resume as often as possible. The last
    // world is narrow but 295 columns long, so it crosses 19 pages.
    const Case cases[] = {
        {1, {0, 0, 0}, {16, 6, 16}, 1, 1},
        {2, {-40, -3, 7}, {30, 9, 77}, 1, 1},
        {3, {0, 0, 0}, {140, 12, 40}, 1000, 7},
        {4, {5, 5, 5}, {9, 7, 300}, 3, 2},
    };
    for (const Case& c : cases) {
        const World source = water_load_test::random_water_world(c.seed, c.min, c.max);
        const auto records = water_load_test::export_all(source.water, c.export_budget);
        EXPECT_LT(records.size(), source.region_count) << "columns were merged";
        // Merging joins equal neighbouring columns without losing any, so the areas of the records
        // must add up to the number of regions.
        EXPECT_EQ(area_of(records), source.region_count);

        World target = water_load_test::make_world(c.min, c.max);
        // Records count columns from the corner of the world, not in world coordinates, so the
        // extents are all the job needs to know.
        WaterLoad job = job_for(water_load_test::extents_of(source), records);
        run_to_done(job, c.load_units);
        EXPECT_EQ(job.work_done(), 7 * source.region_count);
        ASSERT_TRUE(WaterLoad::install(std::move(job), target)) << c.seed;
        SCOPED_TRACE(c.seed);
        water_load_test::expect_same_water(target, source);
    }
}

// Installation needs a finished job, equal extents and no mark against it. Each job here breaks
// just one of these, and the world must come out unchanged.
TEST(WaterLoad, InstallChecksStateAndExtents) {
    const std::vector<WaterRegion> records = {record(0, 0, 2, 2, 0, 10)};
    World w = water_load_test::make_world({0, 0, 0}, {20, 4, 20});
    const WaterColumns before = w.water;

    WaterLoad unfinished = job_for({20, 4, 20}, records);
    ASSERT_FALSE(*unfinished.step(1));
    EXPECT_FALSE(WaterLoad::install(std::move(unfinished), w));

    // Only the height differs, so the pages have the same layout and the records would fit, yet
    // the job is still refused.
    WaterLoad other_world = job_for({20, 5, 20}, records);
    run_to_done(other_world, 10);
    EXPECT_FALSE(WaterLoad::install(std::move(other_world), w));

    WaterLoad disowned = job_for({20, 4, 20}, records);
    run_to_done(disowned, 10);
    disowned.mark_not_installable();
    EXPECT_FALSE(WaterLoad::install(std::move(disowned), w));
    EXPECT_TRUE(w.water == before);
}

TEST(WaterLoad, ChargesEveryAllocationBeforeMakingIt) {
    const World source = water_load_test::random_water_world(9, {0, 0, 0}, {70, 10, 50});
    const auto records = water_load_test::export_all(source.water, 64);
    const WaterExtents extents = water_load_test::extents_of(source);
    const std::uint64_t entries = area_of(records);

    // A fixed, huge memory status keeps the test independent of the machine it runs on.
    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 40, 1ull << 40, 1ull << 40}); });
    ASSERT_TRUE(ledger.refresh().ok());
    const std::uint64_t start = ledger.state().reserved;
    {
        LoadingReservation reservation(ledger);
        // The job is declared after the reservation and so destroyed before it: the memory goes
        // first, then its charge is given back to the ledger.
        WaterLoad job = job_for(extents, records, &reservation);
        const std::uint64_t builder_bytes = reservation.reserved();
        run_to_done(job, 5, &reservation);

        std::uint64_t pages = 0;
        for (std::uint64_t pz = 0; pz < extents.z; pz += 16) {
            for (std::uint64_t px = 0; px < extents.x; px += 16) pages += source.water.slot_of(px, pz).page() != nullptr;
        }
        // The key charge follows the larger of the two indexes, not their sum.
        const std::uint64_t keys = std::max(source.level_index->size(), source.flow_index->size());
        EXPECT_EQ(builder_bytes, 80 * records.size() + 512 * keys);
        // The job's own figure leaves out the keys and the input records, which were charged while
        // the builder ran. Adding both back gives the full reservation checked next.
        EXPECT_EQ(job.charged(), *water_load_bytes(extents, 0, entries, pages));
        EXPECT_EQ(reservation.reserved(), 80 * records.size() + *water_load_bytes(extents, keys, entries, pages));
        EXPECT_EQ(ledger.state().reserved, start + reservation.reserved());
    }
    EXPECT_EQ(ledger.state().reserved, start);

    // A reservation too small for the load refuses it as out of memory.
    const std::uint64_t keys = std::max(source.level_index->size(), source.flow_index->size());
    // The allowance covers all of the builder's charges plus 7000 bytes. A single page of this
    // world takes 6520 + 1088 = 7608 bytes, before the 160 for each entry, so accepting succeeds
    // and the load must run out on the way.
    LoadingReservation tight(ledger, 80 * records.size() + 512 * keys + 7000);
    auto builder = WaterBuilder::create(extents, records.size(), entries, &tight);
    ASSERT_TRUE(builder.ok());
    for (const auto& r : records) ASSERT_TRUE(builder->accept(r, &tight).ok());
    auto job = builder->finish();
    ASSERT_TRUE(job.ok());
    core::Result<bool, WaterLoadError> r = false;
    do {
        r = job->step(1, &tight);
    } while (r.ok() && !*r);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), WaterLoadError::OutOfMemory);
    // A refused charge must not be recorded, so the reservation never passes its allowance.
    EXPECT_LE(tight.reserved(), tight.allowance());
}

TEST(WaterLoadBytes, FiguresAndRefusals) {
    const WaterExtents world{100, 10, 40};  // 7 x 3 pages, levels 1
    struct Case {
        const char* name;
        WaterExtents extents;
        std::uint64_t keys, entries, pages;
        std::optional<std::uint64_t> load;
        // The admission's figure: pages lowered to the world's 21, then
        // keys <= pages <= entries required.
        std::optional<std::uint64_t> admission;
    };
    // The figure is 160 bytes per entry, 7608 per page and 512 per key, here 1600 + 7608 + 512 =
    // 9720. In a world of levels 0 the 1088 part of the page cost falls away.
    const std::uint64_t one_page = 160 * 10 + (6520 + 1088) * 1 + 512 * 1;
    // This world has 100 * 10 * 40 = 40000 cells and a page holds 16 * 16 * 10 = 2560 entries,
    // hence the limits tried here. With 22 pages the load is refused, while admission counts 21
    // and then also refuses 22 keys. At 2^55 keys, 512 bytes each make 2^64, one more than 64 bits
    // can hold.
    const Case cases[] = {
        {"one page", world, 1, 10, 1, one_page, one_page},
        {"levels 0", {16, 4, 16}, 1, 1, 1, 160 + 6520 + 512, 160 + 6520 + 512},
        {"zero extent", {0, 10, 40}, 1, 10, 1, std::nullopt, std::nullopt},
        {"more keys than entries", world, 11, 10, 1, std::nullopt, std::nullopt},
        {"more entries than cells", world, 1, 40001, 21, std::nullopt, std::nullopt},
        {"more pages than the world", world, 1, 30, 22, std::nullopt, 160 * 30 + 21 * 7608 + 512},
        {"keys above the lowered pages", world, 22, 30, 22, std::nullopt, std::nullopt},
        {"more entries than the pages hold", world, 1, 2561, 1, std::nullopt, std::nullopt},
        {"entries the pages hold", world, 1, 2560, 1, 160 * 2560 + 7608 + 512, 160 * 2560 + 7608 + 512},
        {"keys above pages", world, 3, 10, 2, 160 * 10 + 2 * 7608 + 3 * 512, std::nullopt},
        {"pages above entries", world, 1, 2, 3, 160 * 2 + 3 * 7608 + 512, std::nullopt},
        {"2^55 keys", {kMax, kMax, kMax}, 1ull << 55, 1ull << 56, 1ull << 55, std::nullopt, std::nullopt},
        {"overflow", {kMax, kMax, kMax}, 1, kMax / 100, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both functions get the same arguments, so each row also shows where they part: the load
        // accepts more keys than pages or more pages than entries, and admission does not.
        EXPECT_EQ(water_load_bytes(c.extents, c.keys, c.entries, c.pages), c.load) << c.name;
        EXPECT_EQ(water_admission_bytes(c.extents, c.keys, c.entries, c.pages), c.admission) << c.name;
    }
}

}  // namespace
}  // namespace tovek::world::water_load_test
