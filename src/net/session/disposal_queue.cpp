/*
 * Releases worlds and other jobs in small steps, oldest first, from a ring buffer, so the cost is
 * spread over many calls. admit_workspace must make room beforehand, because push asserts a free
 * slot and does not grow the ring. run_for steps the front job while its budget allows, judged by
 * the StepCostEstimate it updates after each step.
 */
#include "net/session/disposal_queue.hpp"

#include <cmath>

#include "core/assert.hpp"

namespace tovek::net {

namespace {

core::Error workspace_unavailable() {
    return core::Error(core::ErrorKind::OutOfMemory, "world disposal workspace unavailable");
}

// Runs one step of a job; true when it has finished.
bool step_job(DisposalJob& job) {
    if (auto* retirement = std::get_if<world::WorldRetirement>(&job)) {
        retirement->step(1);
        return retirement->idle();
    }
    return std::get<std::unique_ptr<ReleaseJob>>(job)->step();
}

}  // namespace

void StepCostEstimate::update(double cost) noexcept {
    if (!present) {
        last = cost;
        present = true;
        return;
    }
    const double err = cost - last;
    // Dearer steps are followed faster than cheaper ones. With last 8 ms and deviation 0, a 16 ms
    // step gives deviation 2 and last 12, a margin of 14 ms; a 4 ms step then gives 3.5 and 11.
    deviation += (std::fabs(err) - deviation) * 0.25;
    last += err > 0 ? err * 0.5 : err * 0.125;
}

std::chrono::nanoseconds StepCostEstimate::margin() const noexcept {
    if (!present) return std::chrono::nanoseconds{0};
    const double ns = (last + deviation) * 1e9;
    // run_for reads zero as "no estimate yet", so a tiny or NaN cost becomes 1 ns. The cap below
    // keeps the cast within the int64 range.
    if (!(ns >= 1.0)) return std::chrono::nanoseconds{1};
    if (ns >= 9.2e18) return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds{static_cast<std::int64_t>(ns)};
}

core::Status<> DisposalQueue::admit_workspace(std::uint64_t owner_allowance, world::LoadingLedger& ledger) {
    const std::uint64_t n = count_;
    if (n > UINT64_MAX - 2) return core::fail(workspace_unavailable());
    const std::uint64_t target = std::max<std::uint64_t>(ring_.size(), n + 2);
    constexpr std::uint64_t entry = sizeof(std::optional<DisposalJob>);
    if (target > UINT64_MAX / entry) return core::fail(workspace_unavailable());
    auto headroom = ledger.refresh();
    if (!headroom.ok()) return core::fail(std::move(headroom).error());
    world::LoadingReservation reservation(ledger, owner_allowance);
    TOVEK_TRY_STATUS(reservation.grow_to(target * entry));
    if (ring_.size() < n + 2) {
        std::vector<std::optional<DisposalJob>> grown;
        try {
            grown.resize(n + 2);
        } catch (const std::bad_alloc&) {
            return core::fail(workspace_unavailable());
        }
        // Unrolls the ring so the oldest job lands at index 0: with head 3 and 2 jobs in a ring of
        // 4, slots 3 and 0 become 0 and 1. The modulo needs the old size, so ring_ is replaced
        // only afterwards.
        for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(grown);
        head_ = 0;
    }
    reservation.release();
    return core::ok_unit;
}

void DisposalQueue::push(DisposalJob job) {
    TOVEK_ASSERT(count_ < ring_.size(), "disposal queue admitted before loading");
    ring_[(head_ + count_) % ring_.size()].emplace(std::move(job));
    ++count_;
}

void DisposalQueue::retire_world(world::World world, world::WorldRetirement scratch) {
    const auto refused = scratch.start(std::move(world));
    TOVEK_ASSERT(!refused.has_value(), "admitted world bounds stay unchanged");
    push(std::move(scratch));
}

void DisposalQueue::replace_scratch(std::optional<world::World> previous, world::WorldRetirement scratch) {
    if (previous) {
        // The stored scratch is the outgoing world's, so it must be taken before the new one
        // replaces it.
        auto installed = take_scratch();
        TOVEK_ASSERT(installed.has_value(), "installed world has disposal scratch");
        retire_world(std::move(*previous), std::move(*installed));
    }
    scratch_.reset();
    scratch_.emplace(std::move(scratch));
}

void DisposalQueue::append(std::unique_ptr<ReleaseJob> job) { push(std::move(job)); }

std::optional<world::WorldRetirement> DisposalQueue::take_scratch() noexcept {
    auto out = std::move(scratch_);
    // A moved-from optional still holds a value; without the reset a second take would return a
    // spent scratch.
    scratch_.reset();
    return out;
}

void DisposalQueue::run_for(std::chrono::nanoseconds budget, const os::Clock& clock) {
    const auto start = clock.now_monotonic();
    if (count_ == 0) return;
    for (;;) {
        const auto used = clock.now_monotonic() - start;
        const auto remaining = used < budget ? budget - used : std::chrono::nanoseconds{0};
        const auto estimate = estimate_.margin();
        if (remaining.count() == 0) return;
        if (estimate.count() != 0 && remaining < estimate) {
            // Time too short for a step is saved across calls, so a step dearer than the whole
            // budget still gets its turn: with a 5 ms margin and 2 ms left per call, the credit
            // goes 2, 4, 6 and the third call runs the step.
            credit_ = credit_ > std::chrono::nanoseconds::max() - remaining ? std::chrono::nanoseconds::max()
                                                                             : credit_ + remaining;
            if (credit_ < estimate) return;
        }
        credit_ = std::chrono::nanoseconds{0};
        auto& slot = ring_[head_];
        const auto step_start = clock.now_monotonic();
        const bool finished = step_job(*slot);
        const auto cost = clock.now_monotonic() - step_start;
        estimate_.update(std::chrono::duration<double>(cost).count());
        if (finished) {
            slot.reset();
            head_ = (head_ + 1) % ring_.size();
            --count_;
        }
        if (count_ == 0) return;
    }
}

void DisposalQueue::take_over(DisposalQueue& previous) noexcept {
    // The count is replaced, not added to, so this queue must hold no jobs of its own. The learned
    // step cost moves along with the jobs, but scratch_ stays with the previous queue.
    std::swap(ring_, previous.ring_);
    head_ = std::exchange(previous.head_, 0);
    count_ = std::exchange(previous.count_, 0);
    estimate_ = std::exchange(previous.estimate_, StepCostEstimate{});
    credit_ = std::exchange(previous.credit_, std::chrono::nanoseconds{0});
}

}  // namespace tovek::net
