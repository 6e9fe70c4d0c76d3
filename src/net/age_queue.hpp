#pragma once
// The least of (received, position) pairs, taken one at a time. Ages mostly
// arrive in order (each list's sightings are received at once, and the ones
// moved into freed places come in the order those places freed), so a few
// runs that each take an age no less than their last hold them, read from
// the front; only an age no run takes goes to a heap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovek::net {

class AgeQueue {
public:
    using Age = std::pair<std::uint64_t, std::size_t>;  // received, position

    void clear() noexcept;
    // Room for n ages in the first run and in the heap.
    void reserve(std::size_t n);
    // The ages held, taken ones not counted.
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    void push(const Age& age);
    // The least age held; the queue must not be empty.
    const Age& top() const noexcept { return *source(least()); }
    void pop() noexcept;

private:
    static constexpr std::size_t kRuns = 3;
    static constexpr std::size_t kHeap = kRuns;
    struct Run {
        std::vector<Age> ages;  // nondecreasing from `next` on
        std::size_t next = 0;
        bool empty() const noexcept { return next == ages.size(); }
    };

    // Which run, or the heap, holds the least age.
    std::size_t least() const noexcept;
    const Age* source(std::size_t at) const noexcept { return at == kHeap ? &heap_.front() : &runs_[at].ages[runs_[at].next]; }

    std::array<Run, kRuns> runs_;
    std::vector<Age> heap_;  // least first
    std::size_t size_ = 0;
};

}  // namespace tovek::net
