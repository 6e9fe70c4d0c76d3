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
    feet_.reserve(tornadoes.size());
    bases_.reserve(tornadoes.size());
    entries_.reserve(tornadoes.size());
    if (!tornadoes.empty()) origin_ = tornadoes.front().base.cell;
    for (std::size_t i = 0; i < tornadoes.size(); ++i) {
        const TornadoSample& t = tornadoes[i];
        const auto index = static_cast<std::uint32_t>(i);
        bases_.push_back(t.base);
        const float tilt = std::max(std::fabs(t.tilt_offset[0]), std::fabs(t.tilt_offset[1]));
        const auto reach = tornado_reach_cells(t.radius, tilt, t.sway);
        if (!reach || !reach_applies_at(t.base)) {
            feet_.push_back({});
            everywhere_.push_back(index);
            continue;
        }
        Foot foot;
        foot.limit_squared = limit_squared(t);
        const auto x = from_origin(t.base.cell[0], t.base.offset[0], origin_[0]);
        const auto z = from_origin(t.base.cell[2], t.base.offset[2], origin_[2]);
        if (x && z) foot = {*x, *z, foot.limit_squared, true};
        feet_.push_back(foot);
        const std::uint8_t level = level_for(*reach);
        entries_.push_back({level, t.base.cell[0] >> level, t.base.cell[2] >> level, index});
        used_levels_ |= std::uint64_t{1} << level;
    }
    const auto key = [](const Entry& e) { return std::tuple(e.level, e.x, e.z, e.index); };
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    std::size_t e = 0;
    for (std::size_t level = 0; level <= kLevels; ++level) {
        while (e < entries_.size() && entries_[e].level < level) ++e;
        level_begin_[level] = static_cast<std::uint32_t>(e);
    }
}

bool TornadoReachIndex::beyond(std::size_t i, const world::Position& at, bool near, double x, double z) const noexcept {
    const Foot& foot = feet_[i];
    if (foot.limit_squared < 0.0) return false;
    if (near && foot.near_origin) {
        const double dx = x - foot.x, dz = z - foot.z;
        return dx * dx + dz * dz > foot.limit_squared;
    }
    const world::Vec3d r = at.difference(bases_[i]);
    return r[0] * r[0] + r[2] * r[2] > foot.limit_squared;
}

void TornadoReachIndex::within_reach(const world::Position& at, std::vector<std::uint32_t>& out) const {
    out.clear();
    const auto x = from_origin(at.cell[0], at.offset[0], origin_[0]);
    const auto z = from_origin(at.cell[2], at.offset[2], origin_[2]);
    const bool near = x && z;
    const double qx = near ? *x : 0.0, qz = near ? *z : 0.0;
    const auto keep = [&](std::uint32_t i) {
        if (!beyond(i, at, near, qx, qz)) out.push_back(i);
    };
    for (const std::uint32_t i : everywhere_) keep(i);
    const auto square_less = [](const Entry& a, const Entry& b) { return std::tie(a.x, a.z) < std::tie(b.x, b.z); };
    for (std::size_t level = 0; level < kLevels; ++level) {
        if ((used_levels_ >> level & 1u) == 0) continue;
        const auto first = entries_.begin() + level_begin_[level];
        const auto last = entries_.begin() + level_begin_[level + 1];
        const std::int64_t sx = at.cell[0] >> level, sz = at.cell[2] >> level;
        // The eight squares around, but none past the ends of the cell range.
        for (std::int64_t ix = -1; ix <= 1; ++ix) {
            std::int64_t x_square = 0;
            if (__builtin_add_overflow(sx, ix, &x_square)) continue;
            const Entry from{static_cast<std::uint8_t>(level), x_square, sz > std::numeric_limits<std::int64_t>::min() ? sz - 1 : sz, 0};
            const Entry to{static_cast<std::uint8_t>(level), x_square, sz < std::numeric_limits<std::int64_t>::max() ? sz + 1 : sz, 0};
            const auto lo = std::lower_bound(first, last, from, square_less);
            const auto hi = std::upper_bound(lo, last, to, square_less);
            for (auto it = lo; it != hi; ++it) keep(it->index);
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace tovek::sim
