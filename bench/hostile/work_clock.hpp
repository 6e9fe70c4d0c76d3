#pragma once
// The client's clock in the hostile benchmark: the manual clock the server
// and the steps move, plus the CPU time the stepping thread has spent since
// the clock was made. On a manual clock alone no time passes while the
// client works, so every deadline inside a frame or a tick is never reached
// and every cost the client learns by timing its own work is zero: a budget
// then admits any amount of work, which no player's clock allows. With the
// thread's work on the clock the client's budgets meet the time its work
// takes, as on a player's machine, while the steps stay reproducible.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/os/clock.hpp"
#include "platform/os/thread_time.hpp"

namespace tovek::client::bench {

class WorkClock final : public os::Clock {
public:
    // `base` must outlive the clock; the calling thread is the one whose
    // work moves it.
    explicit WorkClock(const os::ManualClock& base) : base_(base), worker_(pthread_self()), start_(worked()) {}

    // Readable from any thread: the worker's CPU time only grows, so the
    // clock never goes back.
    os::MonotonicTime now_monotonic() const override { return base_.now_monotonic() + (worked() - start_); }
    os::WallTime now_wall() const override {
        return base_.now_wall() + std::chrono::duration_cast<os::WallTime::duration>(worked() - start_);
    }

private:
    // The most the worker's CPU time has been read at: a failed read
    // repeats it rather than moving the clock back.
    std::chrono::nanoseconds worked() const {
        const auto t = os::thread_cpu_time(worker_);
        std::int64_t seen = most_.load(std::memory_order_relaxed);
        const std::int64_t now = t ? t->count() : seen;
        while (now > seen && !most_.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
        return std::chrono::nanoseconds{std::max(now, seen)};
    }

    const os::ManualClock& base_;
    pthread_t worker_;
    mutable std::atomic<std::int64_t> most_{0};
    std::chrono::nanoseconds start_;
};

}  // namespace tovek::client::bench
