// Freeing water trees and abandoned loads a bounded step at a time.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "water_load_test_support.hpp"
#include "world/water_retire.hpp"

namespace tovek::world {
namespace {

using water_load_test::job_for;
using water_load_test::run_to_done;

WaterRetirement retirement_for(std::uint32_t levels) {
    auto r = WaterRetirement::with_capacity(63 * levels + 1);
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
}

// Steps a retirement until it is idle; returns the steps taken.
std::uint64_t retire_all(WaterRetirement& retirement) {
    std::uint64_t steps = 0;
    while (retirement.step()) {
        ++steps;
        EXPECT_LE(retirement.pending(), retirement.capacity());
    }
    return steps;
}

TEST(WaterRetirement, CapacityNeedsMoreThan63EntriesPerLevel) {
    EXPECT_EQ(WaterRetirement::stack_bytes(0), 16u);
    EXPECT_EQ(WaterRetirement::stack_bytes(3), 16u * 190);
    struct Case {
        std::size_t capacity;
        std::uint32_t levels;
        bool accepted;
    };
    const Case cases[] = {{1, 0, true}, {0, 0, false}, {190, 3, true}, {189, 3, false}, {64, 1, true}, {63, 1, false}};
    for (const Case& c : cases) {
        auto r = WaterRetirement::with_capacity(c.capacity);
        ASSERT_TRUE(r.has_value());
        WaterColumns tree = WaterColumns::known_dry(16, 16);
        tree.levels = c.levels;
        EXPECT_EQ(r->accepts(tree), c.accepted) << c.capacity << " for levels " << c.levels;
    }
    // A tree of levels 0 (its root a page) retires with one entry.
    const World w = water_load_test::random_water_world(3, {0, 0, 0}, {16, 6, 16});
    ASSERT_NE(w.water.root.page(), nullptr);
    auto one = WaterRetirement::with_capacity(1);
    WaterColumns tree = w.water;
    ASSERT_TRUE(one->accepts(tree));
    one->start(std::move(tree));
    EXPECT_FALSE(one->accepts(w.water));  // busy
    EXPECT_EQ(retire_all(*one), 1u);
    EXPECT_TRUE(one->accepts(w.water));
}

TEST(WaterRetirement, FreesEveryNodeOneAtATime) {
    World w = water_load_test::random_water_world(5, {0, 0, 0}, {300, 6, 200});
    ASSERT_EQ(w.water.levels, 2u);
    // Count the nodes the tree holds: every interior node and page is one step.
    std::uint64_t nodes = 0;
    std::vector<const WaterNode*> todo{&w.water.root};
    while (!todo.empty()) {
        const WaterNode* n = todo.back();
        todo.pop_back();
        if (n->page() != nullptr) ++nodes;
        if (const WaterInterior* in = n->interior()) {
            ++nodes;
            for (const auto& c : in->children) todo.push_back(&c);
        }
    }
    WaterRetirement retirement = retirement_for(2);
    retirement.start(std::move(w.water));
    EXPECT_EQ(retire_all(retirement), nodes);
    EXPECT_TRUE(retirement.idle());
    EXPECT_FALSE(retirement.step());
}

// A page whose region list is larger than one step may give back goes over
// several steps; shared with a snapshot it only loses a reference, intact.
TEST(WaterRetirement, LargePagesGoBackAChunkPerStep) {
    const auto big_tree = [] {
        WaterPage page;
        for (std::uint32_t c = 0; c < kWaterPageColumns; ++c) {
            for (std::uint64_t i = 0; i < 64; ++i)
                page.regions.push_back(water_test::region(c % 16, c / 16, 2 * i, (2 * i + 1) * 256));
            page.column_ends[c] = page.regions.size();
        }
        page.regions.shrink_to_fit();
        page.identity = next_water_page_identity();
        WaterColumns tree = WaterColumns::known_dry(16, 16);
        tree.store_page(0, 0, std::move(page));
        return tree;
    };
    struct Case {
        const char* name;
        bool shared;
        std::uint64_t steps;
    };
    for (const Case c : {Case{"own", false, 2}, Case{"shared", true, 1}}) {
        SCOPED_TRACE(c.name);
        WaterColumns tree = big_tree();
        ASSERT_NE(tree.root.page(), nullptr);
        const std::uint64_t bytes = tree.root.page()->regions.capacity() * sizeof(WaterRegion);
        ASSERT_GT(bytes, kMemoryReturnChunk);
        ASSERT_LE(bytes, 2 * kMemoryReturnChunk);
        std::optional<WaterColumns> snapshot;
        if (c.shared) snapshot = tree;
        WaterRetirement retirement = retirement_for(0);
        retirement.start(std::move(tree));
        EXPECT_EQ(retire_all(retirement), c.steps);
        EXPECT_TRUE(retirement.idle());
        if (snapshot) {
            EXPECT_EQ(snapshot->root.page()->regions.size(), 256u * 64);
            EXPECT_EQ(snapshot->root.page()->regions.back(), water_test::region(15, 15, 126, 127 * 256));
            water_test::check_tree(*snapshot);
        }
    }
}

TEST(WaterRetirement, SharedSnapshotSurvives) {
    const World source = water_load_test::random_water_world(6, {0, 0, 0}, {200, 7, 150});
    const auto expected = water_load_test::export_all(source.water, 1000);
    WaterColumns snapshot = source.water;
    WaterColumns owned = source.water;
    // The owner changes part of its tree first, so some nodes are its own.
    for (std::uint64_t x = 0; x < 40; ++x) {
        const WaterRegion r[] = {water_test::region(x, 3, 0, 50)};
        owned.set_column_regions(x, 3, r);
    }
    WaterRetirement retirement = retirement_for(owned.levels);
    retirement.start(std::move(owned));
    retire_all(retirement);
    EXPECT_TRUE(snapshot == source.water);
    EXPECT_EQ(water_load_test::export_all(snapshot, 1000), expected);
    water_test::check_tree(snapshot);
}

TEST(WaterRetirement, AbandonedLoadIsDisposedOfStepByStep) {
    const World source = water_load_test::random_water_world(8, {0, 0, 0}, {100, 8, 90});
    const auto records = water_load_test::export_all(source.water, 1000);
    const WaterExtents extents = water_load_test::extents_of(source);

    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 40, 1ull << 40, 1ull << 40}); });
    ASSERT_TRUE(ledger.refresh().ok());
    const LoadingLedger::State start = ledger.state();
    {
        LoadingReservation reservation(ledger);
        WaterLoad job = job_for(extents, records, &reservation);
        const std::uint32_t levels = job.tree().levels;
        ASSERT_TRUE(reservation.grow_to(reservation.reserved() + WaterRetirement::stack_bytes(levels)).ok());
        WaterRetirement water = retirement_for(levels);
        // Part way through building: some pages stored, more still to come.
        std::uint64_t units = 0;
        while (job.tree().root.is_empty()) {
            ASSERT_FALSE(*job.step(1, &reservation));
            ASSERT_LT(++units, 100000u);
        }
        for (int i = 0; i < 3; ++i) ASSERT_FALSE(*job.step(1, &reservation));
        ASSERT_EQ(job.state(), WaterLoad::State::Building);
        EXPECT_GT(reservation.reserved(), 0u);

        // A world retirement still busy with its own work: only the mark.
        int world_steps = 3;
        auto step_world = [&] { return world_steps-- > 0; };
        for (int i = 0; i < 3; ++i) EXPECT_EQ(water_load_step(job, water, step_world), (WaterLoad::RetireStep{false, false}));
        EXPECT_EQ(job.state(), WaterLoad::State::Building);
        EXPECT_TRUE(water.idle());

        std::uint64_t steps = 0;
        WaterLoad::RetireStep r;
        do {
            r = water_load_step(job, water, step_world);
            EXPECT_FALSE(r.refused);
            ASSERT_LT(++steps, 1000000u);
        } while (!r.finished);
        EXPECT_EQ(job.state(), WaterLoad::State::Retiring);
        EXPECT_TRUE(water.idle());
        EXPECT_TRUE(job.tree().root.is_empty());
        EXPECT_GT(steps, 3u);
        // A retiring job cannot be stepped, nor installed.
        const auto again = job.step(1);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error(), WaterLoadError::Invalid);
        World w = water_load_test::make_world({0, 0, 0}, {100, 8, 90});
        EXPECT_FALSE(WaterLoad::install(std::move(job), w));
    }
    EXPECT_EQ(ledger.state().reserved, start.reserved);
}

// Lists larger than one step may give back (the input, and the buffer and
// list of the page under construction, 1.3 MB each here) take a step per
// chunk, so no single step frees megabytes at once.
TEST(WaterRetirement, LargeListsOfAnAbandonedLoadGoBackAChunkPerStep) {
    std::vector<WaterRegion> records;
    for (std::uint64_t i = 0; i < 64; ++i)
        for (std::uint64_t z = 0; z < 16; ++z)
            for (std::uint64_t x = 0; x < 16; ++x) records.push_back(water_test::region(x, z, 2 * i, (2 * i + 1) * 256));
    WaterLoad job = job_for({16, 128, 16}, records);
    while (job.state() != WaterLoad::State::Building) ASSERT_FALSE(*job.step(1));
    ASSERT_FALSE(*job.step(1));  // the page is started: its buffer and list are held
    WaterRetirement water = retirement_for(0);
    std::uint64_t steps = 0;
    WaterLoad::RetireStep r;
    do {
        r = water_load_step(job, water, [] { return false; });
        EXPECT_FALSE(r.refused);
        ASSERT_LT(++steps, 1000u);
    } while (!r.finished);
    // 64 level keys and one flow key an entry per step; the input in two
    // steps, the last of which hands the tree over; the page's buffer and
    // list in two more; the tree's Empty root; the end.
    EXPECT_EQ(steps, 64u + 1 + 2 + 2 + 1 + 1);
}

TEST(WaterRetirement, ALoadMarkedWhileTheWorldRetiresIsNeverInstalled) {
    const World source = water_load_test::random_water_world(3, {0, 0, 0}, {40, 6, 40});
    WaterLoad job = job_for(water_load_test::extents_of(source), water_load_test::export_all(source.water, 100));
    run_to_done(job, 10);
    ASSERT_EQ(job.state(), WaterLoad::State::Done);
    WaterRetirement water = retirement_for(job.tree().levels);
    EXPECT_EQ(water_load_step(job, water, [] { return true; }), (WaterLoad::RetireStep{false, false}));
    EXPECT_EQ(job.state(), WaterLoad::State::Done);
    World w = water_load_test::make_world({0, 0, 0}, {40, 6, 40});
    const WaterColumns before = w.water;
    EXPECT_FALSE(WaterLoad::install(std::move(job), w));
    EXPECT_TRUE(w.water == before);
}

TEST(WaterRetirement, RetireStepRefusesWhenTheRetirementIsBusy) {
    const World source = water_load_test::random_water_world(2, {0, 0, 0}, {40, 6, 40});
    WaterLoad job = job_for(water_load_test::extents_of(source), water_load_test::export_all(source.water, 100));
    run_to_done(job, 10);
    WaterRetirement water = retirement_for(1);
    water.start(source.water);  // busy with another tree
    EXPECT_EQ(job.retire_step(water), (WaterLoad::RetireStep{true, true}));
    EXPECT_EQ(job.state(), WaterLoad::State::Done);
    retire_all(water);
    auto small = WaterRetirement::with_capacity(63);  // too small for levels 1
    EXPECT_EQ(job.retire_step(*small), (WaterLoad::RetireStep{true, true}));
    EXPECT_EQ(job.retire_step(water), (WaterLoad::RetireStep{false, false}));
    while (!job.retire_step(water).finished) {
    }
    EXPECT_TRUE(water.idle());
    // The snapshot given to the other retirement and the source are intact.
    water_test::check_tree(source.water);
}

// The map export reads a snapshot on its own thread while the main thread
// edits the live tree and retires its own copy.
TEST(WaterRetirement, ExportOnAnotherThreadWhileTheOwnerRetires) {
    World w = water_load_test::random_water_world(12, {0, 0, 0}, {160, 8, 160});
    const WaterColumns snapshot = w.water;
    const auto expected = water_load_test::export_all(snapshot, 1000);
    std::vector<WaterRegion> got;
    std::thread worker([&] { got = water_load_test::export_all(snapshot, 7); });
    for (std::uint64_t x = 0; x < 160; ++x) {
        const WaterRegion r[] = {water_test::region(x, x / 2, 0, 40)};
        ASSERT_TRUE(w.replace_water_column(x, x / 2, r));
    }
    WaterRetirement retirement = retirement_for(w.water.levels);
    retirement.start(std::move(w.water));
    retire_all(retirement);
    worker.join();
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tovek::world
