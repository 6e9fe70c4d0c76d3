/*
 * Drives the cache worker through its slot: writes go in by submit_cache_write, reads by polling a
 * CacheRead, over a temporary folder with a fake volume. Most tests first hold the worker inside a
 * write, so that the state of its queue is known before they submit anything. Time limits follow a
 * manual clock that moves only when a test advances it, while the waits for the worker's progress
 * use real time. A stall has to be released before its slot is destroyed, because a joined slot
 * waits for its worker. The ledger is read at the end of several tests to show that no reservation
 * outlives its read.
 */
#include "assets/cache_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "assets/cache_fixture.hpp"

namespace tovek::assets {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::hash_of;
using testing::TempFolder;

// Callers pass a named vector by copy, so the original stays at hand to compare with what is read
// back.
SharedBytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Holds the worker inside a write until released.
struct Stall {
    // Signals from the worker to the test that the write has begun; the release pair below signals
    // the other way.
    std::promise<void> entered;
    std::promise<void> release_promise;
    // Has to be declared after `release_promise`, since members are initialised in declaration
    // order and this one is taken from that promise. It is shared so that it can be waited on more
    // than once.
    std::shared_future<void> release;
    Stall() : release(release_promise.get_future().share()) {}
};

// Slots are locals of the test bodies, so they are destroyed, and their workers joined, before the
// folder, clock and log that those workers use.
class CacheWorkerTest : public ::testing::Test {
protected:
    CacheWorkerTest() : clock_(os::MonotonicTime{}, os::system_clock().now_wall()) {}

    // Each call makes a new cache over the same folder; what one of them stores, another finds on
    // disk.
    ObjectCache cache() { return ObjectCache(folder_.path(), testing::fake_services(volume_, clock_)); }

    // Puts the worker of `slot` into a write that waits for the stall's release.
    std::shared_ptr<Stall> stall_worker(CacheWorkerSlot& slot) {
        auto stall = std::make_shared<Stall>();
        CacheServices services = testing::fake_services(volume_, clock_);
        auto inner = services.headroom;
        // Free space may be measured more than once, and setting a promise twice throws, so only
        // the first call signals. The flag can be neither copied nor moved, so it sits behind a
        // pointer to keep the lambda copyable.
        services.headroom = [stall, inner, first = std::make_shared<std::once_flag>()](const std::filesystem::path& p) {
            std::call_once(*first, [&] { stall->entered.set_value(); });
            stall->release.wait();
            return inner(p);
        };
        ObjectCache stalled(folder_.path(), services);
        const auto bytes = bytes_of(10, 99);
        EXPECT_TRUE(submit_cache_write(stalled, hash_of(bytes), shared(bytes), slot).ok());
        // Past this point the worker has taken the write off the queue and is waiting inside it,
        // so the queue's one place is free for the test to fill.
        stall->entered.get_future().wait();
        return stall;
    }

    // Polls with the manual clock standing still until the read concludes.
    static CachePoll poll_until_done(CacheRead& read, CacheWorkerSlot& slot) {
        // Real time, since the manual clock stands still here. A read that never concludes comes
        // back as Pending after ten seconds and fails the caller's assertion instead of hanging
        // the test.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            CachePoll p = read.poll(slot);
            if (p.state != CachePollState::Pending || std::chrono::steady_clock::now() > deadline) return p;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Fixed figures of 4 GiB keep the small reservations made here independent of the machine's
    // real memory.
    std::unique_ptr<world::LoadingLedger> ledger_ = std::make_unique<world::LoadingLedger>(
        []() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{1ull << 32, 1ull << 32, 1ull << 32}; });
    TempFolder folder_;
    std::shared_ptr<testing::FakeVolume> volume_ = std::make_shared<testing::FakeVolume>();
    os::ManualClock clock_;
    std::mutex log_mutex_;
    std::vector<std::string> log_;
    // Runs on the worker's thread when a queued write fails, hence the lock around `log_`.
    CacheLog capture_ = [this](std::string_view line) {
        std::lock_guard lock(log_mutex_);
        log_.emplace_back(line);
    };
};

TEST_F(CacheWorkerTest, RequestsAreServedInArrivalOrder) {
    CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
    const auto bytes = bytes_of(50'000);
    // A read queued behind the write that stores the object finds it.
    ASSERT_TRUE(submit_cache_write(cache(), hash_of(bytes), shared(bytes), slot).ok());
    CacheRead read = CacheRead::create(folder_.path(), hash_of(bytes), bytes.size(), clock_, *ledger_);
    CachePoll got = poll_until_done(read, slot);
    ASSERT_EQ(got.state, CachePollState::Ready);
    EXPECT_EQ(*got.bytes, bytes);
    // The charge comes with the bytes and ends when the caller drops it.
    ASSERT_TRUE(got.reservation.has_value());
    // For this object 50,000 + 8,192 = 58,192 bytes.
    EXPECT_EQ(ledger_->state().reserved, bytes.size() + 8192);
    got.reservation.reset();
    EXPECT_EQ(ledger_->state().reserved, 0u);
    EXPECT_EQ(read.poll(slot).state, CachePollState::Pending) << "a concluded read stays pending";

    CacheRead missing = CacheRead::create(folder_.path(), hash_of(bytes_of(3)), 3, clock_, *ledger_);
    EXPECT_EQ(poll_until_done(missing, slot).state, CachePollState::Miss);
    EXPECT_TRUE(log_.empty());
}

TEST_F(CacheWorkerTest, BusyWorkerRefusesSecondWriteAndTimesOutUnqueuedRead) {
    CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
    auto stall = stall_worker(slot);
    const auto a = bytes_of(10, 1), b = bytes_of(10, 2);
    ASSERT_TRUE(submit_cache_write(cache(), hash_of(a), shared(a), slot).ok());  // takes the queue's one place
    auto refused = submit_cache_write(cache(), hash_of(b), shared(b), slot);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::WouldBlock);
    EXPECT_EQ(refused.error().text(), "operation would block");

    // The queue is full, so polling cannot queue this read and its second runs from creation:
    // still pending at 999 ms, a miss at exactly 1,000 ms.
    CacheRead read = CacheRead::create(folder_.path(), hash_of(a), a.size(), clock_, *ledger_);
    EXPECT_EQ(read.poll(slot).state, CachePollState::Pending);
    clock_.advance(999ms);
    EXPECT_EQ(read.poll(slot).state, CachePollState::Pending);
    clock_.advance(1ms);  // one second after creation, never queued
    EXPECT_EQ(read.poll(slot).state, CachePollState::Miss);

    // Without this the slot's destructor would wait forever for a worker stuck in the stalled
    // write.
    stall->release_promise.set_value();
}

TEST_F(CacheWorkerTest, ReplyWithinOneSecondOfQueueingIsTakenLaterOneIsDiscarded) {
    const auto bytes = bytes_of(20'000);
    // Stored directly, without a worker, so the object is surely there and a miss below can only
    // come from the time limit.
    ASSERT_TRUE(write_verified_object(cache(), hash_of(bytes), bytes).ok());
    {
        CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
        auto stall = stall_worker(slot);
        clock_.advance(5s);  // creation long before queueing does not count once queued
        CacheRead late = CacheRead::create(folder_.path(), hash_of(bytes), bytes.size(), clock_, *ledger_);
        // The read is five seconds old at its first poll, yet it is queued rather than given up,
        // and from then on its second counts from the queueing.
        clock_.advance(5s);
        EXPECT_EQ(late.poll(slot).state, CachePollState::Pending);  // queued now
        clock_.advance(999ms);
        EXPECT_EQ(late.poll(slot).state, CachePollState::Pending);
        clock_.advance(1ms);
        EXPECT_EQ(late.poll(slot).state, CachePollState::Miss);
        stall->release_promise.set_value();
    }  // the worker has skipped the abandoned read and ended
    EXPECT_EQ(ledger_->state().reserved, 0u);

    CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
    auto stall = stall_worker(slot);
    CacheRead timely = CacheRead::create(folder_.path(), hash_of(bytes), bytes.size(), clock_, *ledger_);
    EXPECT_EQ(timely.poll(slot).state, CachePollState::Pending);
    // The clock stays at 900 ms after queueing while the real wait goes on, so the reply is in
    // time however slowly the worker runs.
    clock_.advance(900ms);
    stall->release_promise.set_value();
    CachePoll got = poll_until_done(timely, slot);
    ASSERT_EQ(got.state, CachePollState::Ready);
    EXPECT_EQ(*got.bytes, bytes);
}

TEST_F(CacheWorkerTest, DroppedReadIsAbandoned) {
    const auto bytes = bytes_of(20'000);
    ASSERT_TRUE(write_verified_object(cache(), hash_of(bytes), bytes).ok());
    {
        CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
        auto stall = stall_worker(slot);
        {
            // Queued behind the stalled write and destroyed before the worker can reach it.
            CacheRead read = CacheRead::create(folder_.path(), hash_of(bytes), bytes.size(), clock_, *ledger_);
            EXPECT_EQ(read.poll(slot).state, CachePollState::Pending);
        }
        stall->release_promise.set_value();
    }
    // Read after the slot has joined its worker, so the abandoned request has already been dealt
    // with.
    EXPECT_EQ(ledger_->state().reserved, 0u);
}

TEST_F(CacheWorkerTest, ShutdownFinishesQueuedWorkAndLogsFailures) {
    const auto good = bytes_of(100, 1), bad = bytes_of(100, 2);
    {
        CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
        auto stall = stall_worker(slot);
        ASSERT_TRUE(submit_cache_write(cache(), hash_of(good), shared(good), slot).ok());
        stall->release_promise.set_value();
        // Bytes that do not match their hash: refused on the worker, logged.
        for (;;) {
            // The earlier write may still hold the queue's one place, so WouldBlock means try
            // again; any other error fails the test at once.
            auto r = submit_cache_write(cache(), hash_of(good), shared(bad), slot);
            if (r.ok()) break;
            ASSERT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
            std::this_thread::sleep_for(1ms);
        }
    }  // closes the queue and waits for the worker
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / object_file_name(hash_of(good))));
    // Exactly one line: the stalled write and the good one log nothing, only the mismatch does.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "cache write skipped: cache requires verified bytes\n");
}

TEST_F(CacheWorkerTest, WorkerThatFailedToStart) {
    // With no worker, a read misses on its first poll without the clock moving, while a write
    // returns the start failure. Its kind is Other, not WouldBlock, so a caller can tell it from a
    // busy queue.
    auto slot = CacheWorkerSlot::failed("cannot start thread");
    CacheRead read = CacheRead::create(folder_.path(), hash_of(bytes_of(3)), 3, clock_, *ledger_);
    EXPECT_EQ(read.poll(*slot).state, CachePollState::Miss);
    auto r = submit_cache_write(cache(), hash_of(bytes_of(3)), shared(bytes_of(3)), *slot);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(r.error().message(), "cannot start thread");
}

TEST_F(CacheWorkerTest, WorkerThreadIsNamed) {
    CacheWorkerSlot slot(CacheWorkerSlot::Lifetime::Joined, capture_);
    auto stall = stall_worker(slot);
    // The stalled worker is the only thread of this name in the process.
    bool found = false;
    // Linux lists each thread of the process here, with its name in `comm`; the stall keeps the
    // worker alive during the scan.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == kCacheWorkerThreadName) found = true;
    }
    EXPECT_TRUE(found);
    stall->release_promise.set_value();
}

}  // namespace
}  // namespace tovek::assets
