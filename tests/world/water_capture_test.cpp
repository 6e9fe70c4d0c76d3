// Moving water pages from a source tree into a live world: freezing,
// capturing, and restoring a step per region plus one install step.

#include <gtest/gtest.h>

#include "water_load_test_support.hpp"
#include "world/water_capture.hpp"
#include "world/water_cover.hpp"

namespace tovek::world {
namespace {

using water_test::region;

World uncovered(const Cell3& min, const Cell3& max) {
    auto w = World::create_uncovered(WorldBounds{min, max});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

// A 40 x 8 x 40 world whose only water is one region in column (3, 3).
World one_column_source() {
    World source = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion r[] = {region(3, 3, 0, 100)};
    EXPECT_TRUE(source.replace_water_column(3, 3, r));
    return source;
}

// Restores a capture with a large allowance; returns each step's charge.
std::vector<std::uint64_t> restore_all(CapturedWaterPage& captured, World& target) {
    std::vector<std::uint64_t> charges;
    while (!captured.taken) {
        const WaterRestoreStep step = restore_page(captured, target, 1u << 20);
        EXPECT_TRUE(step.done);
        if (!step.done) break;
        charges.push_back(step.charged);
    }
    return charges;
}

TEST(WaterCapture, CaptureThenRestoreGivesAnEqualPage) {
    const World source = water_load_test::random_water_world(7, {0, 0, 0}, {50, 9, 37});
    World target = uncovered({0, 0, 0}, {50, 9, 37});
    std::uint64_t total_regions = 0;
    for (std::uint64_t pz = 0; pz < 37; pz += 16) {
        for (std::uint64_t px = 0; px < 50; px += 16) {
            // The area must be declared known before pages can go in.
            EXPECT_FALSE(capture_page(target, *frozen_region(source, px, pz)).has_value());
            ASSERT_TRUE(cover(target.water, px, pz, 0, 1u << 20).covered);
            auto frozen = frozen_region(source, px, pz);
            ASSERT_TRUE(frozen.has_value());
            auto captured = capture_page(target, std::move(*frozen));
            ASSERT_TRUE(captured.has_value());
            const std::uint64_t n = captured->region_count;
            total_regions += n;
            const auto charges = restore_all(*captured, target);
            EXPECT_EQ(charges.size(), n + 1);
            EXPECT_TRUE(water_test::same_object(target.water.slot_of(px, pz), source.water.slot_of(px, pz)));
            // Installed: later steps do nothing.
            EXPECT_EQ(restore_page(*captured, target, 0), (WaterRestoreStep{true, 0}));
        }
    }
    EXPECT_TRUE(target.water.complete);
    EXPECT_EQ(target.region_count, total_regions);
    water_load_test::expect_same_water(target, source);
}

// Two levels above the pages: an Empty root needs both nodes made; under an
// interior root only the path to the page's own slot counts.
TEST(WaterCapture, InstallChargeFollowsThePathOfATallerTree) {
    const Cell3 lo{0, 0, 0}, hi{1000, 8, 700};
    World source = water_load_test::make_world(lo, hi);
    const WaterRegion far[] = {region(165, 3, 0, 100)};
    ASSERT_TRUE(source.replace_water_column(165, 3, far));
    World dry = water_load_test::make_world(lo, hi);
    ASSERT_EQ(dry.water.levels, 2u);
    auto into_dry = capture_page(dry, *frozen_region(source, 160, 0));
    ASSERT_TRUE(into_dry.has_value());
    EXPECT_EQ(restore_all(*into_dry, dry), (std::vector<std::uint64_t>{512, 2 * 1088}));
    // With water already in page (0, 0) the root is an interior node whose
    // child on the path to (160, 0) is still Empty: one node to make.
    World wet = water_load_test::make_world(lo, hi);
    const WaterRegion near[] = {region(3, 3, 0, 100)};
    ASSERT_TRUE(wet.replace_water_column(3, 3, near));
    ASSERT_NE(wet.water.root.interior(), nullptr);
    auto into_wet = capture_page(wet, *frozen_region(source, 160, 0));
    ASSERT_TRUE(into_wet.has_value());
    EXPECT_EQ(restore_all(*into_wet, wet), (std::vector<std::uint64_t>{0, 1088}));
}

TEST(WaterCapture, ChargesPerNewKeyThenForTheInstall) {
    World source = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion stack[] = {region(17, 18, 0, 100, 255, 1), region(17, 18, 1, 300, 255, 2),
                                 region(17, 18, 2, 600, 255, 3)};
    ASSERT_TRUE(source.replace_water_column(17, 18, stack));
    World target = water_load_test::make_world({0, 0, 0}, {40, 8, 40});  // dry, root Empty, levels 1
    auto captured = capture_page(target, *frozen_region(source, 16, 16));
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->region_count, 3u);
    EXPECT_EQ(restore_all(*captured, target), (std::vector<std::uint64_t>{512, 512, 512, 1088}));
    EXPECT_EQ(target.region_count, 3u);
    EXPECT_EQ(target.level_span, (std::pair<core::u128, core::u128>(100, 600)));
    EXPECT_EQ(target.max_flow_speed_squared, 9u);
    EXPECT_TRUE(target.water == source.water);

    // Keys already present cost nothing; a shared path costs its copies.
    World again = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion other[] = {region(1, 1, 0, 100, 255, 1)};
    ASSERT_TRUE(again.replace_water_column(1, 1, other));
    const WaterColumns snapshot = again.water;  // shares the root
    auto second = capture_page(again, *frozen_region(source, 16, 16));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(restore_page(*second, again, 0), (WaterRestoreStep{true, 0}));     // top 100, flow 1 known
    EXPECT_EQ(restore_page(*second, again, 0), (WaterRestoreStep{false, 0}));    // a new key
    EXPECT_EQ(restore_page(*second, again, 1000), (WaterRestoreStep{false, 0}));  // busy: abandoned
    EXPECT_TRUE(snapshot == again.water);
}

TEST(WaterCapture, InstallRefusedByTheAllowanceStaysRefused) {
    World source = one_column_source();
    World target = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    auto captured = capture_page(target, *frozen_region(source, 0, 0));
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(restore_page(*captured, target, 512), (WaterRestoreStep{true, 512}));
    EXPECT_EQ(restore_page(*captured, target, 1087), (WaterRestoreStep{false, 0}));
    EXPECT_TRUE(captured->busy);
    EXPECT_EQ(restore_page(*captured, target, 5000), (WaterRestoreStep{false, 0}));
    EXPECT_TRUE(target.water.root.is_empty());
}

TEST(WaterCapture, Refusals) {
    World source = one_column_source();
    const WaterRegion r[] = {region(3, 3, 0, 100)};

    // Frozen slots: misaligned or outside addresses, and pages with unknown
    // columns, cannot be frozen.
    EXPECT_FALSE(frozen_region(source, 8, 0).has_value());
    EXPECT_FALSE(frozen_region(source, 48, 0).has_value());
    World partly = uncovered({0, 0, 0}, {40, 8, 40});
    ASSERT_TRUE(partly.replace_water_column(3, 3, r));
    EXPECT_FALSE(frozen_region(partly, 0, 0).has_value());
    EXPECT_FALSE(frozen_region(partly, 16, 16).has_value());

    // A dry source page is not worth capturing.
    World dry_target = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    auto empty = frozen_region(source, 16, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(capture_page(dry_target, *empty).has_value());

    // The target slot holds water already.
    EXPECT_FALSE(capture_page(source, *frozen_region(source, 0, 0)).has_value());
    // Another height, or another width of the slot.
    World taller = water_load_test::make_world({0, 0, 0}, {40, 9, 40});
    EXPECT_FALSE(capture_page(taller, *frozen_region(source, 0, 0)).has_value());
    World narrower = water_load_test::make_world({0, 0, 0}, {10, 8, 40});
    EXPECT_FALSE(capture_page(narrower, *frozen_region(source, 0, 0)).has_value());
    // The target's non-empty indexes are shared with a snapshot.
    World shared = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion elsewhere[] = {region(30, 30, 0, 100)};
    ASSERT_TRUE(shared.replace_water_column(30, 30, elsewhere));
    const auto keep = shared.level_index;
    EXPECT_FALSE(capture_page(shared, *frozen_region(source, 0, 0)).has_value());
    // Too many regions for the count.
    World full = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    full.region_count = ~std::uint64_t{0};
    EXPECT_FALSE(capture_page(full, *frozen_region(source, 0, 0)).has_value());
    EXPECT_TRUE(capture_page(dry_target, *frozen_region(source, 0, 0)).has_value());
}

TEST(WaterCapture, ChangedTargetExtentsRefuseEveryStep) {
    World source = one_column_source();
    World target = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    auto captured = capture_page(target, *frozen_region(source, 0, 0));
    ASSERT_TRUE(captured.has_value());
    World replaced = water_load_test::make_world({0, 0, 0}, {48, 8, 40});
    EXPECT_FALSE(restore_page(*captured, replaced, 1u << 20).done);
    EXPECT_FALSE(restore_page(*captured, replaced, 1u << 20).done);
    EXPECT_EQ(replaced.region_count, 0u);
}

TEST(WaterCapture, ZeroAllowanceWhenNothingIsNew) {
    World source = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion r[] = {region(20, 3, 0, 100, 255, 2)};
    ASSERT_TRUE(source.replace_water_column(20, 3, r));
    World target = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const WaterRegion same_keys[] = {region(1, 30, 0, 100, 255, 2)};
    ASSERT_TRUE(target.replace_water_column(1, 30, same_keys));  // the root is now a private interior
    auto captured = capture_page(target, *frozen_region(source, 16, 0));
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(restore_page(*captured, target, 0), (WaterRestoreStep{true, 0}));
    EXPECT_EQ(restore_page(*captured, target, 0), (WaterRestoreStep{true, 0}));
    EXPECT_TRUE(captured->taken);
    EXPECT_EQ(target.region_count, 2u);
    EXPECT_EQ(target.level_index->at(100), 2u);
    EXPECT_EQ(target.flow_index->at(4), 2u);
    water_test::check_tree(target.water);

    // Empty indexes shared with another world are replaced, not changed.
    World fresh = water_load_test::make_world({0, 0, 0}, {40, 8, 40});
    const World copy = fresh;
    auto into_fresh = capture_page(fresh, *frozen_region(source, 16, 0));
    ASSERT_TRUE(into_fresh.has_value());
    EXPECT_EQ(restore_page(*into_fresh, fresh, 512), (WaterRestoreStep{true, 512}));
    EXPECT_TRUE(copy.level_index->empty());
    EXPECT_TRUE(copy.flow_index->empty());
    EXPECT_EQ(fresh.flow_index->at(4), 1u);
}

}  // namespace
}  // namespace tovek::world
