/*
 * Merges a few sorted runs and a min-heap: a push goes to the first run that is empty or ends in
 * an age no greater, else to the heap, and the least age is found by comparing their fronts.
 */
#include "net/age_queue.hpp"

#include <algorithm>
#include <functional>

namespace tovek::net {

void AgeQueue::clear() noexcept {
    for (Run& r : runs_) {
        r.ages.clear();
        r.next = 0;
    }
    heap_.clear();
    size_ = 0;
}

void AgeQueue::reserve(std::size_t n) {
    runs_[0].ages.reserve(n);
    heap_.reserve(n);
}

void AgeQueue::push(const Age& age) {
    ++size_;
    for (Run& r : runs_) {
        if (r.empty() || !(age < r.ages.back())) {
            r.ages.push_back(age);
            return;
        }
    }
    heap_.push_back(age);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
}

std::size_t AgeQueue::least() const noexcept {
    // With an empty heap, 4 stands for nothing found yet. The loop tests for it before calling
    // source(), which would otherwise index a run that does not exist.
    std::size_t best = heap_.empty() ? kRuns + 1 : kHeap;
    for (std::size_t i = 0; i < kRuns; ++i) {
        if (runs_[i].empty()) continue;
        if (best > kHeap || runs_[i].ages[runs_[i].next] < *source(best)) best = i;
    }
    return best;
}

void AgeQueue::pop() noexcept {
    const std::size_t at = least();
    --size_;
    if (at == kHeap) {
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
        heap_.pop_back();
        return;
    }
    Run& r = runs_[at];
    ++r.next;
    // A run read to its end is reset, so it can take any age again.
    if (r.empty()) {
        r.ages.clear();
        r.next = 0;
    } else if (r.next >= 1024 && 2 * r.next >= r.ages.size()) {
        // What was taken goes once it outweighs what is left: a run read
        // for long keeps no more than twice its held ages.
        r.ages.erase(r.ages.begin(), r.ages.begin() + static_cast<std::ptrdiff_t>(r.next));
        r.next = 0;
    }
}

}  // namespace tovek::net
