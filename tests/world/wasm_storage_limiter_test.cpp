/*
 * Drives the storage limiter without an interpreter, by calling its admission methods with the old
 * size, the wanted size and an optional declared maximum. The limiter remembers the admitted
 * memory and table sizes and holds one ledger charge for their sum, so a growth of either is
 * charged on top of the other. An admitted growth that later fails must be reported back, which
 * restores the earlier size. The closing test covers the separate fuel rate estimate.
 */
#include "world/wasm_storage_limiter.hpp"

#include <gtest/gtest.h>

#include "support/memory_sources.hpp"

namespace tovek::world::wasm_storage_limiter_test {
namespace {

using tovek::test::kGiB;
using tovek::test::fixed_memory;

// Sets no byte or element limit, so a refusal comes from a declared maximum, the ledger or an
// overflow.
WasmStorageLimits open_limits(bool trap = true) {
    WasmStorageLimits l;
    l.trap_on_grow_failure = trap;
    return l;
}

TEST(WasmStorageLimiter, ChargesMemoryAndTableTogetherAcrossGrowths) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimiter limiter(open_limits(), ledger);
    ASSERT_EQ(*limiter.admit_memory_growth(0, 65536, std::nullopt), GrowthAdmission::Allowed);
    ASSERT_EQ(*limiter.admit_memory_growth(65536, 131072, std::nullopt), GrowthAdmission::Allowed);
    EXPECT_EQ(limiter.charged_bytes(), 131072u);
    // The table adds to the memory's charge instead of replacing it.
    ASSERT_EQ(*limiter.admit_table_growth(0, 10, std::nullopt), GrowthAdmission::Allowed);
    // 10 elements at 4 bytes add 40 to the 131072 bytes of memory.
    EXPECT_EQ(limiter.charged_bytes(), 131112u);
    EXPECT_EQ(ledger.state().reserved, 131112u);
    // A growth to the same size keeps the charge.
    ASSERT_EQ(*limiter.admit_memory_growth(131072, 131072, std::nullopt), GrowthAdmission::Allowed);
    EXPECT_EQ(limiter.charged_bytes(), 131112u);
    wasm_store_release(limiter);
    EXPECT_EQ(limiter.charged_bytes(), 0u);
    EXPECT_EQ(ledger.state().reserved, 0u);
}

TEST(WasmStorageLimiter, RefusalAboveLimitsKeepsChargeAndLastFailure) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimits limits = open_limits();
    limits.memory_bytes = 1 << 20;
    WasmStorageLimiter trapping(limits, ledger);
    ASSERT_TRUE(trapping.admit_memory_growth(0, 65536, std::nullopt).ok());
    // One byte above the limit is refused as an error, because this limiter traps.
    EXPECT_FALSE(trapping.admit_memory_growth(65536, (1 << 20) + 1, std::nullopt).ok());
    // 512 KiB is within the 1 MiB store limit but above the declared 256 KiB, so the lower of the
    // two bounds decides.
    EXPECT_FALSE(trapping.admit_memory_growth(65536, 1 << 19, 1 << 18).ok());  // declared maximum
    EXPECT_FALSE(trapping.take_failure());
    EXPECT_EQ(trapping.charged_bytes(), 65536u);

    limits.trap_on_grow_failure = false;
    WasmStorageLimiter quiet(limits, ledger);
    // Without the trap flag the same excess is an ordinary result with the value Refused, not an
    // error.
    EXPECT_EQ(*quiet.admit_memory_growth(0, (1 << 20) + 1, std::nullopt), GrowthAdmission::Refused);
}

TEST(WasmStorageLimiter, LedgerRefusalIsReportedAndEarlierChargeKept) {
    // The ledger can hold half of this, 100000 bytes: the first page fits and two pages, 131072
    // bytes, do not.
    LoadingLedger ledger(fixed_memory(2 * 100000));
    WasmStorageLimiter limiter(open_limits(), ledger);
    ASSERT_TRUE(limiter.admit_memory_growth(0, 65536, std::nullopt).ok());
    const auto r = limiter.admit_memory_growth(65536, 131072, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*limiter.take_failure(), "WASM storage admission failed: loading memory is busy");
    EXPECT_EQ(limiter.charged_bytes(), 65536u);
    // The refused growth is not counted: a table growth charges on the old memory size.
    ASSERT_TRUE(limiter.admit_table_growth(0, 100, std::nullopt).ok());
    // 65536 + 100 * 4 = 65936. Had the refused size been remembered, the sum would be 131472 and
    // the ledger would refuse the table as well.
    EXPECT_EQ(limiter.charged_bytes(), 65936u);
}

TEST(WasmStorageLimiter, TableSizeOverflow) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimiter limiter(open_limits(), ledger);
    // At 4 bytes an element, 2^62 elements need 2^64 bytes, one more than 64 bits can express. The
    // overflow must be caught before the ledger is asked, since a wrapped product would look like
    // a tiny request.
    const auto r = limiter.admit_table_growth(0, std::uint64_t{1} << 62, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*limiter.take_failure(), "WASM storage admission failed: WASM storage size overflow");
    // One element less fits 64 bits and reaches the ledger instead.
    EXPECT_FALSE(limiter.admit_table_growth(0, (std::uint64_t{1} << 62) - 1, std::nullopt).ok());
    EXPECT_EQ(*limiter.take_failure(), "WASM storage admission failed: loading memory is busy");
}

TEST(WasmStorageLimiter, FailedGrowthRestoresTheCountAndTrapsUnlessOutOfFuel) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimiter limiter(open_limits(), ledger);
    ASSERT_TRUE(limiter.admit_memory_growth(0, 65536, std::nullopt).ok());
    ASSERT_TRUE(limiter.admit_memory_growth(65536, 1 << 20, std::nullopt).ok());
    const core::Error oom(core::ErrorKind::OutOfMemory, "mmap failed");
    EXPECT_FALSE(limiter.memory_growth_failed({false, oom}).ok());
    // Running out of fuel is passed over without a trap, although this limiter traps on other
    // failures.
    EXPECT_TRUE(limiter.memory_growth_failed({true, oom}).ok());
    // Counted back at 64 KiB: a table growth now needs no more than is held.
    ASSERT_TRUE(limiter.admit_table_growth(0, 4, std::nullopt).ok());
    // The sizes now need 65536 + 16 bytes, but the charge stays at the 1 MiB already held. With
    // the failed size still counted it would rise to 1048592.
    EXPECT_EQ(limiter.charged_bytes(), std::uint64_t{1} << 20);

    WasmStorageLimiter quiet(open_limits(false), ledger);
    EXPECT_TRUE(quiet.table_growth_failed({false, oom}).ok());
    EXPECT_EQ(quiet.instance_limit(), 1u);
    EXPECT_EQ(quiet.table_limit(), 1u);
    EXPECT_EQ(quiet.memory_limit(), 1u);
}

TEST(WasmStorageLimiter, DroppingTheLimiterReleases) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    {
        // The inner scope ends without wasm_store_release, so the destructor alone has to return
        // the charge.
        WasmStorageLimiter limiter(open_limits(), ledger);
        ASSERT_TRUE(limiter.admit_memory_growth(0, 65536, std::nullopt).ok());
        EXPECT_EQ(ledger.state().reserved, 65536u);
    }
    EXPECT_EQ(ledger.state().reserved, 0u);
}

TEST(FuelRate, MovingAverage) {
    std::optional<double> estimate;
    // The first measurement is taken as it is: 1000 / 500 = 2.
    record_fuel_rate(estimate, 1000, {}, {0, 500});
    EXPECT_EQ(estimate, 2.0);
    // This measurement is 4000 / 1000 = 4 and gets a quarter of the weight: 2 * 3/4 + 4 * 1/4 =
    // 2.5.
    record_fuel_rate(estimate, 4000, {}, {0, 1000});
    EXPECT_EQ(estimate, 2.5);
    // The cap shortens a long measurement; zero fuel or time changes nothing.
    std::optional<double> capped;
    // The time counts as the cap of 100 instead of the measured 5 seconds, giving 1000 / 100 = 10.
    record_fuel_rate(capped, 1000, {0, 100}, {5, 0});
    EXPECT_EQ(capped, 10.0);
    record_fuel_rate(capped, 0, {}, {1, 0});
    record_fuel_rate(capped, 10, {}, {0, 0});
    EXPECT_EQ(capped, 10.0);
    std::optional<double> big;
    // Hardly any fuel over the longest time that can be expressed must still give a rate above
    // zero.
    record_fuel_rate(big, 3, {}, {~std::uint64_t{0}, 999999999});
    ASSERT_TRUE(big);
    EXPECT_GT(*big, 0.0);
}

}  // namespace
}  // namespace tovek::world::wasm_storage_limiter_test
