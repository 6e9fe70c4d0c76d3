#pragma once
// Replaces the program's global allocation functions with malloc-backed ones
// that count every allocation, so a test or benchmark can show that a path
// allocates nothing once warm. The replacements are definitions: include
// this header from exactly one source file of an executable. Every form of
// new and delete is replaced, so they stay matching pairs.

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

inline void* counted_allocation(std::size_t n) noexcept {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    heap_bytes_requested.fetch_add(n, std::memory_order_relaxed);
    ++heap_allocations_on_this_thread;
    return std::malloc(n == 0 ? 1 : n);
}

}  // namespace tovek::test

void* operator new(std::size_t n) {
    if (void* p = tovek::test::counted_allocation(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = tovek::test::counted_allocation(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return tovek::test::counted_allocation(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return tovek::test::counted_allocation(n); }
// The memory comes from malloc, so free is the matching release; the compiler
// cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
