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

std::int64_t clamp_cell(core::i128 c) noexcept {
    return static_cast<std::int64_t>(std::clamp<core::i128>(c, std::numeric_limits<std::int64_t>::min(),
                                                            std::numeric_limits<std::int64_t>::max()));
}

bool valid_offset(float o) noexcept { return o >= 0.0f && o < 1.0f; }

// The smallest level whose square side 2^level is longer than the reach:
// the cells within reach of a foot touch at most three squares a side.
std::uint8_t level_for(std::int64_t reach) noexcept {
    const auto side = static_cast<std::uint64_t>(reach) + 1;
    std::uint8_t level = 0;
    while ((std::uint64_t{1} << level) < side) ++level;
    return level;
}

// The square of the horizontal distance from the foot beyond which the
// funnel's axis, tilted and swaying, stays more than its radius away.
double reach_squared(const TornadoSample& t) noexcept {
    const double tilt = std::hypot(static_cast<double>(t.tilt_offset[0]), static_cast<double>(t.tilt_offset[1]));
    const double r = (static_cast<double>(t.radius) + tilt + kSqrtTwoUp * std::fabs(static_cast<double>(t.sway))) * kWiden;
    return r * r;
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
    entries_.reserve(tornadoes.size() * 4);
    for (std::size_t i = 0; i < tornadoes.size(); ++i) {
        const TornadoSample& t = tornadoes[i];
        const auto index = static_cast<std::uint32_t>(i);
        const float tilt = std::max(std::fabs(t.tilt_offset[0]), std::fabs(t.tilt_offset[1]));
        const auto reach = tornado_reach_cells(t.radius, tilt, t.sway);
        if (!reach || !reach_applies_at(t.base)) {
            feet_.push_back({t.base, -1.0});
            everywhere_.push_back(index);
            continue;
        }
        feet_.push_back({t.base, reach_squared(t)});
        const std::uint8_t level = level_for(*reach);
        const auto square = [&](int axis, std::int64_t side) {
            return clamp_cell(static_cast<core::i128>(t.base.cell[axis]) + side) >> level;
        };
        const std::int64_t x0 = square(0, -*reach), x1 = square(0, *reach);
        const std::int64_t z0 = square(2, -*reach), z1 = square(2, *reach);
        for (std::int64_t x = x0;; ++x) {
            for (std::int64_t z = z0;; ++z) {
                entries_.push_back({level, x, z, index});
                if (z == z1) break;
            }
            if (x == x1) break;
        }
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

void TornadoReachIndex::candidates(const world::Position& at, std::vector<std::uint32_t>& out) const {
    out.clear();
    out.insert(out.end(), everywhere_.begin(), everywhere_.end());
    for (std::size_t level = 0; level < kLevels; ++level) {
        if ((used_levels_ >> level & 1u) == 0) continue;
        const auto first = entries_.begin() + level_begin_[level];
        const auto last = entries_.begin() + level_begin_[level + 1];
        if (first == last) continue;
        const std::int64_t x = at.cell[0] >> level, z = at.cell[2] >> level;
        const auto square_less = [](const Entry& a, const Entry& b) { return std::tie(a.x, a.z) < std::tie(b.x, b.z); };
        const Entry probe{static_cast<std::uint8_t>(level), x, z, 0};
        const auto [lo, hi] = std::equal_range(first, last, probe, square_less);
        if (lo == hi) continue;
        const auto middle = static_cast<std::ptrdiff_t>(out.size());
        for (auto it = lo; it != hi; ++it) out.push_back(it->index);
        if (middle > 0) std::inplace_merge(out.begin(), out.begin() + middle, out.end());
    }
}

bool TornadoReachIndex::beyond_reach_of(std::size_t i, const world::Position& at) const noexcept {
    const Foot& foot = feet_[i];
    if (foot.reach_squared < 0.0) return false;
    const world::Vec3d r = at.difference(foot.base);
    return r[0] * r[0] + r[2] * r[2] > foot.reach_squared;
}

}  // namespace tovek::sim
