/*
 * Moves the sort of one column on by a single transition per call, with everything needed between
 * calls kept in the caller's WaterColumnSort. Start and Scan compare neighbours once and settle
 * the path; Reverse, or Heapify followed by Extract, then reorders the column in place. Overlaps
 * are found on the way, by the Scan flags on the ordered paths and between regions in their final
 * places on the heap path. The same column must be passed with the same state until the sort ends.
 */
#include "world/water_load_sort.hpp"

#include <utility>

namespace tovek::world {
namespace {

using core::u128;

// The bottom in the level steps that top is measured in, widened first so that the product cannot
// wrap.
u128 floor_level(const WaterRegion& r) noexcept { return u128{r.bottom} * kWaterLevelSteps; }

// Max-heap on bottom over column[0, len), from position i.
void sift_down(std::span<WaterRegion> column, std::uint64_t i, std::uint64_t len) noexcept {
    // Positions from len / 2 on have no child inside the heap, so the descent ends there.
    while (i < len / 2) {
        std::uint64_t child = 2 * i + 1;
        if (child + 1 < len && column[child + 1].bottom > column[child].bottom) ++child;
        if (column[i].bottom >= column[child].bottom) return;
        std::swap(column[i], column[child]);
        i = child;
    }
}

}  // namespace

WaterSortStep water_column_sort_step(std::span<WaterRegion> column, WaterColumnSort& sort,
                                     std::uint64_t& work) noexcept {
    using State = WaterColumnSort::State;
    const std::uint64_t n = column.size();
    switch (sort.state) {
        case State::Start:
            if (n == 0) {
                sort.state = State::Finished;
                return WaterSortStep::Finished;
            }
            sort.ascending = sort.ascending_apart = sort.descending = sort.descending_apart = true;
            sort.cursor = 1;
            sort.state = State::Scan;
            work += 1;
            return WaterSortStep::More;
        case State::Scan:
            if (sort.cursor < n) {
                const WaterRegion& a = column[sort.cursor - 1];
                const WaterRegion& b = column[sort.cursor];
                sort.ascending = sort.ascending && a.bottom <= b.bottom;
                sort.ascending_apart = sort.ascending_apart && floor_level(b) >= a.top;
                sort.descending = sort.descending && a.bottom >= b.bottom;
                sort.descending_apart = sort.descending_apart && floor_level(a) >= b.top;
                ++sort.cursor;
                work += 1;
                return WaterSortStep::More;
            }
            if (sort.ascending) {
                if (!sort.ascending_apart) return WaterSortStep::Invalid;
                // Start and Scan credited n, so this brings the column to 3n: for n = 5, 1 + 4 +
                // 10 = 15.
                work += 2 * n;
                sort.state = State::Finished;
                return WaterSortStep::Finished;
            }
            if (sort.descending) {
                if (!sort.descending_apart) return WaterSortStep::Invalid;
                sort.cursor = 0;
                sort.state = State::Reverse;
                return WaterSortStep::More;
            }
            sort.cursor = n / 2;
            sort.state = State::Heapify;
            return WaterSortStep::More;
        case State::Reverse:
            if (sort.cursor < n / 2) {
                std::swap(column[sort.cursor], column[n - 1 - sort.cursor]);
                ++sort.cursor;
                work += 2;
                return WaterSortStep::More;
            }
            // For n = 5 the scan credited 5 and the two swaps 4; the 5 + 1 added here makes 15
            // again.
            work += n + n % 2;
            sort.state = State::Finished;
            return WaterSortStep::Finished;
        case State::Heapify:
            if (sort.cursor > 0) {
                --sort.cursor;
                sift_down(column, sort.cursor, n);
                work += 2;
                return WaterSortStep::More;
            }
            work += n % 2;
            sort.cursor = n;
            sort.state = State::Extract;
            return WaterSortStep::More;
        case State::Extract: {
            --sort.cursor;
            const std::uint64_t c = sort.cursor;
            std::swap(column[0], column[c]);
            // The largest bottom still in the heap has just landed at c, its final place, so
            // comparing it with the region above is enough to find an overlap.
            if (c + 1 < n && floor_level(column[c + 1]) < column[c].top) return WaterSortStep::Invalid;
            work += 1;
            if (c == 0) {
                sort.state = State::Finished;
                return WaterSortStep::Finished;
            }
            sift_down(column, 0, c);
            return WaterSortStep::More;
        }
        case State::Finished:
            return WaterSortStep::Finished;
    }
    return WaterSortStep::Invalid;
}

}  // namespace tovek::world
