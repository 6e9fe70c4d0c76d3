#pragma once
// Writing a world's water out as few records as possible: neighbouring
// columns of one page very often hold identical water, so columns with
// identical region stacks are merged greedily into rectangles inside each
// page (along x first, then row by row along z). The iterator walks a tree,
// normally a snapshot shared with the live world, in bounded work per call,
// holding references to every node it has yet to visit.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/loading_ledger.hpp"
#include "world/water_node.hpp"

namespace tovek::world {

class WaterExport {
public:
    // An iterator over the tree below `root` (of `levels` levels); finished
    // from the start unless the root is an interior node or a page.
    static WaterExport create(const WaterNode& root, std::uint32_t levels);
    // The same, with the stack charged to the reservation before it is
    // allocated; none when the reservation cannot grow by stack_bytes.
    static std::optional<WaterExport> create(const WaterNode& root, std::uint32_t levels,
                                             LoadingReservation& reservation);
    // Bytes of the stack for a tree of `levels` levels: 63 x levels + 1
    // entries of 16 bytes (each interior node popped adds at most 63 net).
    static std::uint64_t stack_bytes(std::uint32_t levels) noexcept;

    // The next record: a region of the rectangle's first column with the
    // rectangle as its footprint. Every unit of work (one stack move, one
    // column looked at, one pair of regions compared, one record yielded)
    // takes one from `budget`; none when it reaches 0 (call again) or when
    // the export is finished. Unknown nodes are skipped: callers export only
    // complete water.
    std::optional<WaterRegion> next(std::uint64_t& budget);

    bool finished() const noexcept { return finished_; }

private:
    enum class Phase : std::uint8_t { Seek, GrowX, GrowZ, Yield };
    enum class Compare : std::uint8_t { More, Equal, Different };

    WaterExport() = default;
    // One unit; a record when it yields one.
    std::optional<WaterRegion> unit();
    void take_node();
    // One region pair of the columns `other` and corner.
    Compare compare_step(std::uint32_t other) noexcept;
    void finish_rectangle() noexcept;

    std::vector<WaterNode> stack_;
    WaterNode page_;  // the page in hand, or Empty
    std::array<bool, kWaterPageColumns> done_{};
    std::uint32_t next_column_ = 0;
    std::uint32_t corner_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t depth_ = 0;
    std::uint32_t compare_ = 0;  // column within the row, or region to yield
    std::uint64_t region_ = 0;   // region pair being compared
    Phase phase_ = Phase::Seek;
    bool finished_ = false;
};

}  // namespace tovek::world
