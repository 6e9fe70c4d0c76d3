#include "sim/tornado_reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/numeric.hpp"

namespace tovek::sim {
namespace {

// Past the largest tornado valid content can hold (radius, tilt and sway
// each at most 65,791 cells) by far; beyond it the squares would not fit.
constexpr double kLargestReach = 0x1p40;

// The reach test widens the radius, tilt and sway by 2^-12 of their sum,
// far past the few float roundings between a distance and the radius it is
// compared with; +2 cells cover the offsets of both ends (each in [0, 1))
// and the sub-cell error of reading a distance in doubles.
constexpr double kWiden = 1.0 + 0x1p-12;
constexpr std::int64_t kCellMargin = 2;
// Above the square root of two: the sway moves the axis along x and z at
// once, each by up to the sway.
constexpr double kSqrtTwoUp = 1.4142136;

bool valid_offset(float o) noexcept { return o >= 0.0f && o < 1.0f; }

// The smallest level whose square side 2^level is at least the reach.
std::uint8_t level_for(std::int64_t reach) noexcept {
    std::uint8_t level = 0;
    while ((std::int64_t{1} << level) < reach) ++level;
    return level;
}

// Distances are read in doubles from an origin within 2^40 cells: each end
// then errs by at most 2^-13 cells, well inside this margin.
constexpr double kNearOrigin = 0x1p40;
constexpr double kDistanceMargin = 0x1p-8;

// The horizontal distance from the foot beyond which the funnel's axis,
// tilted and swaying, stays more than its radius away, squared.
double limit_squared(const TornadoSample& t) noexcept {
    const double tilt = std::hypot(static_cast<double>(t.tilt_offset[0]), static_cast<double>(t.tilt_offset[1]));
    const double r =
        (static_cast<double>(t.radius) + tilt + kSqrtTwoUp * std::fabs(static_cast<double>(t.sway))) * kWiden +
        kDistanceMargin;
    return r * r;
}

// A point's x or z from the origin, when near it.
std::optional<double> from_origin(std::int64_t cell, float offset, std::int64_t origin) noexcept {
    const core::i128 d = static_cast<core::i128>(cell) - origin;
    const double whole = core::i128_to_double(d);
    if (!(std::fabs(whole) < kNearOrigin)) return std::nullopt;
    return whole + static_cast<double>(offset);
}

// Far past every rounding between a point, a foot and the distance beyond()
// measures between them (a few 2^-13 of a cell at most).
constexpr double kSquareMargin = 0x1p-4;

// The squares along one axis, of side 2^level, from the point's square and
// the one on each side of it, that are not wholly beyond `reach` of the
// point at `cell` + `offset`: every foot in a square left out lies more than
// `reach` away along this axis alone, which beyond() finds too. Empty when
// first > last.
struct SquareSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

SquareSpan squares_within(std::int64_t cell, float offset, double reach, std::size_t level) noexcept {
    const std::int64_t square = cell >> level;
    SquareSpan span{square > std::numeric_limits<std::int64_t>::min() ? square - 1 : square,
                    square < std::numeric_limits<std::int64_t>::max() ? square + 1 : square};
    const double most = reach + kSquareMargin;
    const auto gap_to = [](core::i128 from, core::i128 to) {
        return core::i128_to_double(to - from);
    };
    // Every foot of a square lies below its upper edge and from its lower
    // edge on.
    while (span.first <= span.last) {
        const core::i128 upper = (static_cast<core::i128>(span.first) + 1) << level;
        if (!(gap_to(upper, cell) + static_cast<double>(offset) > most)) break;
        ++span.first;
    }
    while (span.last >= span.first) {
        const core::i128 lower = static_cast<core::i128>(span.last) << level;
        if (!(gap_to(cell, lower) - static_cast<double>(offset) > most)) break;
        --span.last;
    }
    return span;
}

// The distance test from the positions themselves, for a foot or a point
// too far from the origin to measure from it; out of line, so that the
// scan over a square's feet keeps its common test in the loop.
[[gnu::noinline]] bool beyond_positions(const world::Position& at, const world::Position& base,
                                        double limit_squared) noexcept {
    const world::Vec3d r = at.difference(base);
    return r[0] * r[0] + r[2] * r[2] > limit_squared;
}

}  // namespace

std::optional<std::int64_t> tornado_reach_cells(float radius, float tilt, float sway) noexcept {
    const double r = (static_cast<double>(radius) + std::fabs(static_cast<double>(tilt)) +
                      std::fabs(static_cast<double>(sway))) *
                     kWiden;
    if (!(r >= 0.0 && r < kLargestReach)) return std::nullopt;
    return static_cast<std::int64_t>(std::ceil(r)) + kCellMargin;
}

bool reach_applies_at(const world::Position& at) noexcept {
    return valid_offset(at.offset[0]) && valid_offset(at.offset[1]) && valid_offset(at.offset[2]);
}

bool beyond_reach(const world::Cell3& foot, std::int64_t reach, const world::Position& at) noexcept {
    for (const int axis : {0, 2}) {
        const core::i128 d = static_cast<core::i128>(at.cell[axis]) - foot[axis];
        if (d > reach || d < -static_cast<core::i128>(reach)) return true;
    }
    return false;
}

TornadoReachIndex::TornadoReachIndex(std::span<const TornadoSample> tornadoes) {
    bases_.reserve(tornadoes.size());
    entries_.reserve(tornadoes.size());
    std::vector<Foot> feet;  // by list position
    feet.reserve(tornadoes.size());
    if (!tornadoes.empty()) origin_ = tornadoes.front().base.cell;
    for (std::size_t i = 0; i < tornadoes.size(); ++i) {
        const TornadoSample& t = tornadoes[i];
        const auto index = static_cast<std::uint32_t>(i);
        bases_.push_back(t.base);
        const float tilt = std::max(std::fabs(t.tilt_offset[0]), std::fabs(t.tilt_offset[1]));
        const auto reach = tornado_reach_cells(t.radius, tilt, t.sway);
        if (!reach || !reach_applies_at(t.base)) {
            feet.push_back({});
            everywhere_.push_back(index);
            continue;
        }
        Foot foot;
        foot.limit_squared = limit_squared(t);
        const auto x = from_origin(t.base.cell[0], t.base.offset[0], origin_[0]);
        const auto z = from_origin(t.base.cell[2], t.base.offset[2], origin_[2]);
        if (x && z) foot = {*x, *z, foot.limit_squared, true};
        feet.push_back(foot);
        const std::uint8_t level = level_for(*reach);
        entries_.push_back({level, t.base.cell[0] >> level, t.base.cell[2] >> level, index});
        used_levels_ |= std::uint64_t{1} << level;
    }
    const auto key = [](const Entry& e) { return std::tuple(e.level, e.x, e.z, e.index); };
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    entry_feet_.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        entry_feet_.push_back(feet[entry.index]);
        // A NaN limit is kept: then no square is passed over.
        const double reach = std::sqrt(entry_feet_.back().limit_squared);
        if (!(reach <= level_reach_[entry.level])) level_reach_[entry.level] = reach;
    }
    std::size_t e = 0;
    for (std::size_t level = 0; level <= kLevels; ++level) {
        while (e < entries_.size() && entries_[e].level < level) ++e;
        level_begin_[level] = static_cast<std::uint32_t>(e);
    }
}

inline bool TornadoReachIndex::beyond(const Foot& foot, std::uint32_t i, const world::Position& at, bool near,
                                      double x, double z) const noexcept {
    if (foot.limit_squared < 0.0) return false;
    if (near && foot.near_origin) {
        const double dx = x - foot.x, dz = z - foot.z;
        return dx * dx + dz * dz > foot.limit_squared;
    }
    return beyond_positions(at, bases_[i], foot.limit_squared);
}

void TornadoReachIndex::within_reach(const world::Position& at, std::vector<std::uint32_t>& out) const {
    out.clear();
    const auto x = from_origin(at.cell[0], at.offset[0], origin_[0]);
    const auto z = from_origin(at.cell[2], at.offset[2], origin_[2]);
    const bool near = x && z;
    const double qx = near ? *x : 0.0, qz = near ? *z : 0.0;
    // One that reaches everywhere is never beyond.
    out.insert(out.end(), everywhere_.begin(), everywhere_.end());
    const auto square_less = [](const Entry& a, const Entry& b) { return std::tie(a.x, a.z) < std::tie(b.x, b.z); };
    for (std::size_t level = 0; level < kLevels; ++level) {
        if ((used_levels_ >> level & 1u) == 0) continue;
        const auto first = entries_.begin() + level_begin_[level];
        const auto last = entries_.begin() + level_begin_[level + 1];
        // The eight squares around, but none past the ends of the cell
        // range and none wholly beyond the level's reach.
        const SquareSpan xs = squares_within(at.cell[0], at.offset[0], level_reach_[level], level);
        const SquareSpan zs = squares_within(at.cell[2], at.offset[2], level_reach_[level], level);
        if (zs.first > zs.last) continue;
        for (std::int64_t x_square = xs.first; x_square <= xs.last; ++x_square) {
            const Entry from{static_cast<std::uint8_t>(level), x_square, zs.first, 0};
            const Entry to{static_cast<std::uint8_t>(level), x_square, zs.last, 0};
            const auto lo = std::lower_bound(first, last, from, square_less);
            const auto hi = std::upper_bound(lo, last, to, square_less);
            for (auto it = lo; it != hi; ++it) {
                const Foot& foot = entry_feet_[static_cast<std::size_t>(it - entries_.begin())];
                if (!beyond(foot, it->index, at, near, qx, qz)) out.push_back(it->index);
            }
            if (x_square == std::numeric_limits<std::int64_t>::max()) break;
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace tovek::sim
