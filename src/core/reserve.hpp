#pragma once
// Fallible reservation: room for n elements, or false without touching the
// list, instead of ending the process when memory runs short. On Linux a
// real shortage is rare (memory is overcommitted), so tests reach the
// failure paths through a per-thread cap on the bytes one reservation may
// ask for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace tovek::core {

namespace detail {
// The largest reservation in bytes allowed on this thread; no limit unless a
// test sets one.
inline thread_local std::size_t reservation_cap = std::numeric_limits<std::size_t>::max();
}  // namespace detail

// Tests only: reservations above `bytes` fail on this thread while it lives.
class ScopedReservationCap {
public:
    explicit ScopedReservationCap(std::size_t bytes) noexcept : previous_(detail::reservation_cap) {
        detail::reservation_cap = bytes;
    }
    ~ScopedReservationCap() { detail::reservation_cap = previous_; }
    ScopedReservationCap(const ScopedReservationCap&) = delete;
    ScopedReservationCap& operator=(const ScopedReservationCap&) = delete;

private:
    std::size_t previous_;
};

// Capacity for at least n elements (exactly n when it grows); false, with the
// list unchanged, when the memory cannot be had.
template <class T, class A>
bool try_reserve(std::vector<T, A>& list, std::size_t n) noexcept {
    if (n <= list.capacity()) return true;
    if (n > list.max_size() || n > detail::reservation_cap / sizeof(T)) return false;
    try {
        list.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Room for one more element than `list` holds, growing the capacity
// geometrically so that a list filled one element at a time is moved only
// a logarithmic number of times; when the doubled room cannot be had, room
// for exactly one more. False, with the list unchanged, when neither can.
template <class T, class A>
bool try_reserve_one_more(std::vector<T, A>& list) noexcept {
    const std::size_t n = list.size() + 1;
    if (n <= list.capacity()) return true;
    const std::size_t doubled = list.capacity() > list.max_size() / 2 ? n : std::max(n, list.capacity() * 2);
    return try_reserve(list, doubled) || try_reserve(list, n);
}

}  // namespace tovek::core
