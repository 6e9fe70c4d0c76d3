#pragma once
// Copy-on-write of shared tree nodes: a writer may change a node in place only
// while it holds the sole reference.

#include <atomic>
#include <memory>

namespace tovek::world {

// True when no other holder refers to the object. The acquire fence pairs
// with the release of the last other holder's reference, so everything that
// holder read is finished before the caller writes.
template <class T>
bool sole_holder(const std::shared_ptr<T>& handle) noexcept {
    if (handle.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

}  // namespace tovek::world
