#pragma once
// The counters the counting allocator (counting_allocator.hpp, included by
// one source file of an executable) keeps; any file of that executable may
// read them.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tovek::test {

// Allocations made through any form of `operator new` since the start, and
// the bytes they asked for.
inline std::atomic<std::uint64_t> heap_allocations{0};
inline std::atomic<std::uint64_t> heap_bytes_requested{0};
// Allocations made on the calling thread: what a path on one thread asks
// for, apart from the program's other threads (a cache worker finishing a
// write, say) that allocate at the same moment.
inline thread_local std::uint64_t heap_allocations_on_this_thread = 0;
// The bytes of the blocks `operator new` gave that are not yet given back,
// as malloc sized them (it rounds a request up by less than 16 bytes, more
// above its mapping threshold of 128 KiB).
inline std::atomic<std::int64_t> heap_bytes_held{0};

inline void* counted_allocation(std::size_t n) noexcept {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    heap_bytes_requested.fetch_add(n, std::memory_order_relaxed);
    ++heap_allocations_on_this_thread;
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) heap_bytes_held.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

inline void counted_release(void* p) noexcept {
    if (p == nullptr) return;
    heap_bytes_held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace tovek::test
