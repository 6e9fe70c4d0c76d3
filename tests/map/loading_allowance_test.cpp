/*
 * Checks how a map load reserves memory from a world::LoadingLedger through the allowance that
 * admit_map_loading returns. Every ledger here gets a made-up memory source, so limits are exact
 * byte counts. Scratch and used bytes share one limit, and failures come back as fixed map
 * messages. An allowance gives its reservation back to the ledger when it is destroyed.
 */
#include "map/loading_allowance.hpp"

#include <gtest/gtest.h>

namespace tovek::map {
namespace {

world::LoadingLedger::MemorySource fixed_memory(std::uint64_t bytes) {
    return [bytes]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{bytes, bytes, bytes}; };
}

TEST(MapLoadingAllowance, BudgetIsHalfTheLeastFigure) {
    // Halving rounds down: 1001 / 2 gives 500. The least figure stands first here and last in the
    // second call.
    EXPECT_EQ(map_loading_budget({1001, 5000, 7000}), 500u);
    EXPECT_EQ(map_loading_budget({9000, 5000, 4001}), 2000u);
}

TEST(MapLoadingAllowance, GrowthUpToTheLimit) {
    world::LoadingLedger ledger(fixed_memory(1 << 20));
    auto a = admit_map_loading(ledger, 1000);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->reserve_scratch(400));
    ASSERT_TRUE(a->grow(600));  // exactly at the limit
    EXPECT_EQ(a->reserved(), 1000u);
    EXPECT_EQ(a->free_bytes(), 0u);
    EXPECT_EQ(a->grow(1).error().text, "not enough memory to load this map");
    EXPECT_EQ(a->reserved(), 1000u);  // the ledger was not asked
    EXPECT_EQ(a->used(), 601u);       // the failed growth is still counted
    // A smaller scratch changes nothing but the total is checked again.
    EXPECT_EQ(a->reserve_scratch(10).error().text, "not enough memory to load this map");
    // The request for 10 does not shrink the 400 already held, so the check sees 601 + 400 = 1001,
    // one over the limit.
    EXPECT_EQ(a->scratch(), 400u);
    EXPECT_TRUE(a->give_back(101));
    EXPECT_EQ(a->used(), 500u);
    EXPECT_FALSE(a->give_back(501));
    // 1000 reserved less 500 used and 400 scratch; the refused return of 501 took nothing off.
    EXPECT_EQ(a->free_bytes(), 100u);
    EXPECT_TRUE(a->reserve_scratch(10));
}

TEST(MapLoadingAllowance, OverflowLeavesUsedUnchanged) {
    world::LoadingLedger ledger(fixed_memory(1 << 20));
    auto a = admit_map_loading(ledger, 1000);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->grow(10));
    // 10 + UINT64_MAX would wrap, and unlike growth past the limit this failure is not counted in
    // used.
    EXPECT_EQ(a->grow(UINT64_MAX).error().text, "not enough memory to load this map");
    EXPECT_EQ(a->used(), 10u);
}

TEST(MapLoadingAllowance, LedgerErrorsBecomeMapMessages) {
    world::LoadingLedger ledger(fixed_memory(2000));  // capacity 1000
    auto other = admit_map_loading(ledger, 1 << 20);
    ASSERT_TRUE(other);
    // Leaves 100 of the 1000 bytes, so the 200 below fail on the shared ledger although each
    // allowance has a limit of 1 << 20.
    ASSERT_TRUE(other->grow(900));
    auto a = admit_map_loading(ledger, 1 << 20);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->grow(200).error().text, "map loading memory is busy");

    world::LoadingLedger failing([]() -> core::Result<os::MemoryStatus> { return core::fail(core::other_error("no status")); });
    EXPECT_EQ(admit_map_loading(failing, 10).error().text, "cannot determine map loading allowance");

    EXPECT_EQ(map_loading_error_message(core::Error(core::ErrorKind::OutOfMemory, "x")).text,
              "not enough memory for map loading");
    EXPECT_EQ(map_loading_error_message(core::Error(core::ErrorKind::Other, "loading ledger poisoned")).text,
              "cannot determine map loading allowance");
}

TEST(MapLoadingAllowance, DroppingReleasesTheReservation) {
    world::LoadingLedger ledger(fixed_memory(1 << 20));
    {
        auto a = admit_map_loading(ledger, 1000);
        ASSERT_TRUE(a->grow(700));
        EXPECT_EQ(ledger.state().reserved, 700u);
    }
    EXPECT_EQ(ledger.state().reserved, 0u);
}

}  // namespace
}  // namespace tovek::map
