#pragma once
// Bytes of dropped GPU memory that the GPU may still be using: they count as
// retiring until the work submitted before the drop has finished.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gpu/device.hpp"

namespace tovek::render {

class RetirementTally {
public:
    RetirementTally() : shared_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

    void retire(std::uint64_t bytes) {
        pending_ += bytes;
        shared_->fetch_add(bytes, std::memory_order_relaxed);
    }
    // Bytes still retiring, including those not yet handed over.
    std::uint64_t retiring() const { return shared_->load(std::memory_order_relaxed); }
    std::uint64_t pending() const noexcept { return pending_; }

    // After a submission: the bytes retired so far stop counting once the
    // work submitted up to now has completed.
    void hand_over(gpu::Queue& queue) {
        if (pending_ == 0) return;
        queue.on_submitted_work_done(
            [shared = shared_, bytes = pending_] { shared->fetch_sub(bytes, std::memory_order_relaxed); });
        pending_ = 0;
    }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> shared_;
    std::uint64_t pending_ = 0;
};

}  // namespace tovek::render
