/*
 * Hands out process-wide revision numbers from one atomic counter, using a compare-exchange loop
 * instead of a lock.
 */
#include "world/terrain_revision.hpp"

#include <atomic>

#include "core/assert.hpp"

namespace tovek::world {
namespace {
std::atomic<std::uint64_t> g_revision{1};
}

std::uint64_t next_terrain_revision() noexcept {
    std::uint64_t current = g_revision.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
        TOVEK_ASSERT(current != ~std::uint64_t{0}, "terrain revision space exhausted");
        // A failed exchange reloads current, so the exhaustion check runs again on the new value.
        next = current + 1;
    } while (!g_revision.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return current;
}

}  // namespace tovek::world
