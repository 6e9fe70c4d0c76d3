/*
 * Checks how the ledger shares out memory for loading. refresh() measures and sets the capacity to
 * half the smallest figure, a LoadingReservation grows against that capacity, and its release or
 * destruction gives the bytes back. Released bytes also lower the capacity, so the headroom stays
 * as it was until another refresh measures again. Most tests feed in a fixed measurement and
 * follow reserved, capacity and released_total through these steps; the last two ask the real
 * machine.
 */
#include "world/loading_ledger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tovek::world {

// Reaches into the ledger to simulate a holder aborted inside the lock.
struct LoadingLedgerProbe {
    // Throwing while guard is alive makes the unwinding release the lock, which leaves the ledger
    // poisoned; the catch keeps the exception from reaching the test.
    static void poison(LoadingLedger& ledger) {
        try {
            auto guard = ledger.mutex_.lock();
            throw std::runtime_error("aborted while holding the ledger");
        } catch (const std::runtime_error&) {
        }
    }
};

}  // namespace tovek::world

namespace tovek::world::loading_ledger_test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// The first figure is the smallest of the three, so the capacity comes out as bytes / 2: 8 GiB
// measured gives 4 GiB to lend.
LoadingLedger::MemorySource fixed(std::uint64_t bytes) {
    return [bytes]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{bytes, bytes + kGiB, bytes * 4}; };
}

TEST(LoadingLedger, CapacityIsHalfTheLeastMeasuredFigure) {
    LoadingLedger ledger([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{10, 7, 9}); });
    EXPECT_EQ(ledger.state().capacity, 0u);
    // The least figure is 7, and half of it rounds down to 3.
    ASSERT_EQ(*ledger.refresh(), 3u);
    EXPECT_EQ(ledger.state().capacity, 3u);
}

TEST(LoadingLedger, MeasurementFailureIsReported) {
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return core::fail(core::Error(core::ErrorKind::PermissionDenied, "no meminfo"));
    });
    const auto r = ledger.refresh();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "no meminfo");
}

TEST(LoadingLedger, GrowFillsCapacityThenRefusesOneMoreByte) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_EQ(*ledger.refresh(), 4 * kGiB);
    LoadingReservation a(ledger), b(ledger);
    ASSERT_TRUE(a.grow_to(4 * kGiB).ok());
    const auto r = b.grow_to(1);
    ASSERT_FALSE(r.ok());
    // A full ledger is a passing state that a release and a refresh can end, hence WouldBlock;
    // going over a reservation's own allowance gives OutOfMemory instead.
    EXPECT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
    EXPECT_EQ(r.error().message(), "loading memory is busy");
    EXPECT_EQ(b.reserved(), 0u);
    EXPECT_EQ(ledger.state().reserved, 4 * kGiB);
    EXPECT_EQ(*ledger.refresh(), 0u);
}

// What the owners hold is subtracted from the headroom a refresh reports.
TEST(LoadingLedger, RefreshReportsCapacityLessWhatIsReserved) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_TRUE(ledger.refresh().ok());
    LoadingReservation r(ledger);
    ASSERT_TRUE(r.grow_to(kGiB).ok());
    EXPECT_EQ(*ledger.refresh(), 3 * kGiB);
}

// Every byte a reservation held comes back exactly once, however it moved;
// the allowance itself may be reached.
TEST(LoadingLedger, ReservationsGiveBackExactlyWhatTheyHold) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_TRUE(ledger.refresh().ok());
    {
        LoadingReservation one(ledger, 100);
        ASSERT_TRUE(one.grow_to(100).ok());  // exactly the allowance
        LoadingReservation other(ledger);
        ASSERT_TRUE(other.grow_to(1).ok());
        other.release();
        EXPECT_EQ(other.reserved(), 0u);
        EXPECT_EQ(ledger.state().reserved, 100u);
        // The move hands over the 100 bytes without a release. If the moved-from reservation still
        // gave them back when destroyed, released_total would end at 201 and not at 1 + 100 = 101.
        other = std::move(one);
        EXPECT_EQ(ledger.state().reserved, 100u);
    }
    EXPECT_EQ(ledger.state().reserved, 0u);
    EXPECT_EQ(ledger.state().released_total, 101u);
    // A release that takes the whole capacity leaves none, not a byte.
    LoadingLedger tight([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{200, 200, 200}); });
    ASSERT_EQ(*tight.refresh(), 100u);
    {
        LoadingReservation all(tight);
        ASSERT_TRUE(all.grow_to(100).ok());
    }
    EXPECT_EQ(tight.state().capacity, 0u);
}

TEST(LoadingLedger, GrowBeforeAnyRefreshIsBusyUnlessItAsksForNothing) {
    LoadingLedger ledger(fixed(8 * kGiB));
    LoadingReservation r(ledger);
    // Zero is no more than the reservation already holds, so it passes even while the capacity is
    // still 0.
    EXPECT_TRUE(r.grow_to(0).ok());
    EXPECT_EQ(r.grow_to(1).error().message(), "loading memory is busy");
}

TEST(LoadingLedger, AllowanceIsCheckedWithoutTheLedger) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_TRUE(ledger.refresh().ok());
    LoadingLedgerProbe::poison(ledger);  // a consulted ledger would answer "poisoned"
    LoadingReservation r(ledger, 100);
    const auto e = r.grow_to(101);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().kind(), core::ErrorKind::OutOfMemory);
    EXPECT_EQ(e.error().message(), "loading exceeds owner allowance");
}

TEST(LoadingLedger, PoisonedLedgerRefusesRefreshAndGrowButTakesReleases) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_TRUE(ledger.refresh().ok());
    LoadingReservation r(ledger);
    ASSERT_TRUE(r.grow_to(kGiB).ok());
    LoadingLedgerProbe::poison(ledger);
    EXPECT_EQ(ledger.refresh().error().message(), "loading ledger poisoned");
    EXPECT_EQ(r.grow_to(2 * kGiB).error().message(), "loading ledger poisoned");
    EXPECT_EQ(r.grow_to(kGiB).ok(), true);  // not larger: no lock taken
    // Release works on the poisoned ledger too, so the 1 GiB moves to released_total and does not
    // stay reserved.
    r.release();
    EXPECT_EQ(ledger.state().reserved, 0u);
    EXPECT_EQ(ledger.state().released_total, kGiB);
}

TEST(LoadingLedger, ReleaseOnDropKeepsHeadroomUntilNextRefresh) {
    LoadingLedger ledger(fixed(8 * kGiB));
    ASSERT_TRUE(ledger.refresh().ok());
    {
        LoadingReservation r(ledger);
        ASSERT_TRUE(r.grow_to(kGiB).ok());
        LoadingReservation moved = std::move(r);
        EXPECT_EQ(moved.reserved(), kGiB);
    }
    const auto s = ledger.state();
    EXPECT_EQ(s.reserved, 0u);
    EXPECT_EQ(s.capacity, 3 * kGiB);  // unchanged headroom: capacity fell with the release
    EXPECT_EQ(*ledger.refresh(), 4 * kGiB);
}

TEST(LoadingLedger, BytesReleasedDuringMeasurementLowerCapacity) {
    // Declared before the ledger because the measuring lambda captures it, so it is destroyed
    // after the ledger. The last refresh empties it, which leaves no reservation to give back to a
    // ledger that is gone.
    std::optional<LoadingReservation> held;
    std::uint64_t measured = 8 * kGiB;
    LoadingLedger ledger([&]() -> core::Result<os::MemoryStatus> {
        // This release enters the same ledger from inside refresh(), so holding a non-recursive
        // lock during the measurement would deadlock here.
        held.reset();  // another owner gives bytes back while the query runs
        return os::MemoryStatus{measured, measured, measured};
    });
    ASSERT_EQ(*ledger.refresh(), 4 * kGiB);
    held.emplace(ledger);
    ASSERT_TRUE(held->grow_to(kGiB).ok());
    // Half of 8 GiB, less the 1 GiB released meanwhile: the measurement may not have seen those
    // bytes come back, so they wait for the next refresh.
    EXPECT_EQ(*ledger.refresh(), 3 * kGiB);

    held.emplace(ledger);
    ASSERT_TRUE(held->grow_to(3 * kGiB).ok());
    measured = 4 * kGiB;  // half is 2 GiB, less than the 3 GiB released meanwhile
    // The subtraction stops at 0; a plain unsigned 2 GiB - 3 GiB would wrap to a huge capacity.
    EXPECT_EQ(*ledger.refresh(), 0u);
    EXPECT_EQ(ledger.state().capacity, 0u);
}

TEST(LoadingLedger, TwoThreadsContendWithoutLosingBytes) {
    // Room for 30 steps; each thread wants 20, so they collide.
    LoadingLedger ledger(fixed(2 * 30 * 64));
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> granted{0};
    auto worker = [&] {
        for (int round = 0; round < 3000; ++round) {
            // Releases lower the capacity, so without a refresh in each round it would drain to 0
            // and later growth would be refused.
            ASSERT_TRUE(ledger.refresh().ok());
            LoadingReservation r(ledger);
            for (std::uint64_t n = 64; n <= 64 * 20; n += 64) {
                if (r.grow_to(n).ok()) {
                    // grow_to takes a total, not an increment, so a success adds 64 new bytes
                    // whatever n is. The sum must match released_total at the end.
                    granted.fetch_add(64);
                } else {
                    refused.fetch_add(1);
                    break;
                }
            }
            // Two workers of at most 20 steps can hold 40 together, so a higher figure would mean
            // bytes counted twice.
            ASSERT_LE(ledger.state().reserved, 40u * 64);
        }
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    const auto s = ledger.state();
    EXPECT_EQ(s.reserved, 0u);
    EXPECT_EQ(s.released_total, granted.load());
    EXPECT_GT(granted.load(), 0u);
}

TEST(LoadingLedger, ProcessLedgerMeasuresTheMachine) {
    // A machine that runs these tests has free memory; the ledger must see it.
    const auto headroom = loading_ledger().refresh();
    ASSERT_TRUE(headroom.ok()) << headroom.error().text();
    EXPECT_GT(*headroom, 0u);
}

TEST(LoadingLedger, DiskHeadroom) {
    const auto tmp = loading_disk_headroom("/tmp");
    ASSERT_TRUE(tmp.ok()) << tmp.error().text();
    EXPECT_GT(tmp->cluster_size, 0u);
    // The parent folder is missing as well, and the failure is still reported as NotFound.
    const auto missing = loading_disk_headroom("/tmp/no such folder/at all");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::NotFound);
    // The system's text, with nothing of ours around it.
    EXPECT_EQ(missing.error().text(), "No such file or directory");
}

}  // namespace
}  // namespace tovek::world::loading_ledger_test
