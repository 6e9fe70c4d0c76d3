#pragma once
// Where a tornado can blow. tornado_influence is exactly zero once the
// horizontal distance from the funnel's swaying, tilted axis reaches its
// radius; the bound here sits past every rounding of that test, so a
// tornado found beyond it adds exactly {} at the point, and summing only the
// ones within reach gives the same bits once the skipped +0 additions are
// put back (they turn a -0 sum into +0).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/tornado_sample.hpp"
#include "world/position.hpp"

namespace tovek::sim {

// Cells around the foot's cell, per horizontal axis, within which a funnel
// of this radius, tilt (the largest horizontal tilt component) and sway can
// blow. None when the bound is not finite or too large to index: such a
// tornado is taken to reach everywhere.
std::optional<std::int64_t> tornado_reach_cells(float radius, float tilt, float sway) noexcept;

// Whether the reach test applies at a point: its offsets are finite and in
// [0, 1) (a NaN offset makes every tornado's influence NaN, far or near).
bool reach_applies_at(const world::Position& at) noexcept;

// True when `at` (where reach_applies_at holds) lies beyond `reach` cells of
// `foot` along x or z.
bool beyond_reach(const world::Cell3& foot, std::int64_t reach, const world::Position& at) noexcept;

// The tornadoes of one tick by the squares of the ground their feet stand
// on. Each tornado goes into a grid whose square side is the power of two
// at least its reach, so one that can blow at a point stands in the point's
// square or one of the eight around it; tornadoes of other sizes use other
// grids.
class TornadoReachIndex {
public:
    TornadoReachIndex() = default;
    explicit TornadoReachIndex(std::span<const TornadoSample> tornadoes);

    // The positions in the list of the tornadoes that can blow at `at`
    // (where reach_applies_at holds), ascending, into `out` (cleared first).
    // Every tornado left out adds exactly {} there.
    void within_reach(const world::Position& at, std::vector<std::uint32_t>& out) const;

private:
    struct Entry {
        std::uint8_t level = 0;
        std::int64_t x = 0;  // the foot's square
        std::int64_t z = 0;
        std::uint32_t index = 0;
    };
    // The foot measured from the origin in doubles, for a distance test that
    // errs by far less than its margin; one too far from the origin for that
    // is measured from its position.
    struct Foot {
        double x = 0;
        double z = 0;
        double limit_squared = -1;  // below zero for one that reaches everywhere
        bool near_origin = false;
    };
    static constexpr std::size_t kLevels = 64;

    bool beyond(const Foot& foot, std::uint32_t i, const world::Position& at, bool near, double x,
                double z) const noexcept;

    std::vector<Entry> entries_;  // by level, square, then list position
    // The feet of entries_, in its order: a query tests the runs of its
    // squares from one block of memory rather than gathering them by
    // list position.
    std::vector<Foot> entry_feet_;
    std::array<std::uint32_t, kLevels + 1> level_begin_{};
    // Per level, the longest distance from a foot at which one of its
    // tornadoes can blow: a query passes over the squares lying all beyond it.
    std::array<double, kLevels> level_reach_{};
    std::uint64_t used_levels_ = 0;          // a bit per level holding entries
    std::vector<std::uint32_t> everywhere_;  // ascending
    std::vector<world::Position> bases_;     // by list position
    world::Cell3 origin_{};
};

}  // namespace tovek::sim
