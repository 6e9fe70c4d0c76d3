#pragma once
// Replaces the program's global allocation functions with malloc-backed ones
// that count every allocation, so a test or benchmark can show that a path
// allocates nothing once warm, and the bytes still held, so it can compare
// what a structure holds with what was charged for it (the counters are in
// heap_counters.hpp). The replacements are definitions: include this header
// from exactly one source file of an executable. Every form of
// new and delete is replaced, so they stay matching pairs.

#include "support/heap_counters.hpp"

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
void operator delete(void* p) noexcept { tovek::test::counted_release(p); }
void operator delete[](void* p) noexcept { tovek::test::counted_release(p); }
void operator delete(void* p, std::size_t) noexcept { tovek::test::counted_release(p); }
void operator delete[](void* p, std::size_t) noexcept { tovek::test::counted_release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tovek::test::counted_release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tovek::test::counted_release(p); }
#pragma GCC diagnostic pop
