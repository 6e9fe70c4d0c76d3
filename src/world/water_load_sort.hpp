#pragma once
// Ordering one column's regions by bottom during a water load, a bounded
// number of transitions at a time. Columns from a map file are almost always
// already ascending (one comparison pass) or descending (one reversal); any
// other order is heap-sorted in place. Either way each column of n regions
// is credited exactly 3n units of work, so the load's progress is exact.

#include <cstdint>
#include <span>

#include "world/water_region.hpp"

namespace tovek::world {

struct WaterColumnSort {
    enum class State : std::uint8_t { Start, Scan, Reverse, Heapify, Extract, Finished };
    State state = State::Start;
    std::uint64_t cursor = 0;
    bool ascending = false;
    bool ascending_apart = false;
    bool descending = false;
    bool descending_apart = false;
};

enum class WaterSortStep : std::uint8_t {
    More,      // call again
    Finished,  // the column is ordered and its regions do not overlap
    Invalid,   // two regions overlap or share a bottom
};

// One transition of the sort of `column`; adds the work it credits.
WaterSortStep water_column_sort_step(std::span<WaterRegion> column, WaterColumnSort& sort,
                                     std::uint64_t& work) noexcept;

}  // namespace tovek::world
