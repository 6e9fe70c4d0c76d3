#include "world/voxel_ray.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace tovek::world {
namespace {

using core::i128;
using core::u128;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMinCell = std::numeric_limits<std::int64_t>::min();

// a - b, exact, rounded once to a double.
double cell_gap(std::int64_t a, std::int64_t b) noexcept {
    return core::i128_to_double(static_cast<i128>(a) - static_cast<i128>(b));
}

// The parameter at which a ray from the anchor along dir reaches the plane
// through the corner of cell `plane` on one axis.
double plane_parameter(std::int64_t plane, std::int64_t anchor_cell, float anchor_offset, double dir) noexcept {
    return (cell_gap(plane, anchor_cell) - static_cast<double>(anchor_offset)) / dir;
}

// The next boundaries and increments from the ray's origin and cell. False
// when the boundary of the current cell does not exist in 64 bits.
bool set_boundaries(VoxelRay& ray) noexcept {
    for (int i = 0; i < 3; ++i) {
        if (ray.step_sign[i] == 0) {
            ray.next_boundary[i] = kInf;
            ray.increment[i] = kInf;
            continue;
        }
        std::int64_t boundary = ray.cell[i];
        if (ray.step_sign[i] > 0 && __builtin_add_overflow(ray.cell[i], 1, &boundary)) return false;
        ray.next_boundary[i] = plane_parameter(boundary, ray.origin.cell[i], ray.origin.offset[i], ray.direction[i]);
        ray.increment[i] = std::fabs(1.0 / ray.direction[i]);
    }
    return true;
}

// A key whose integer order is the IEEE total order of doubles.
std::int64_t total_order_key(double v) noexcept {
    std::int64_t bits = std::bit_cast<std::int64_t>(v);
    if (bits < 0) bits ^= std::numeric_limits<std::int64_t>::max();
    return bits;
}

// A finite float as significand * 2^exponent with an integer significand
// below 2^24 in magnitude.
struct FloatParts {
    std::int64_t significand;
    int exponent;
};
FloatParts split_float(float v) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const auto biased = static_cast<int>((bits >> 23) & 0xff);
    std::int64_t significand = bits & 0x7fffff;
    int exponent = -149;  // subnormals and zero
    if (biased != 0) {
        significand |= std::int64_t{1} << 23;
        exponent = biased - 150;
    }
    return {(bits >> 31) != 0 ? -significand : significand, exponent};
}

int bit_length(u128 v) noexcept {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    const auto lo = static_cast<std::uint64_t>(v);
    if (hi != 0) return 128 - __builtin_clzll(hi);
    if (lo != 0) return 64 - __builtin_clzll(lo);
    return 0;
}

// Quotient rounded toward minus infinity and the remainder in [0, den).
struct FloorDivision {
    i128 quotient;
    i128 remainder;
};
FloorDivision floor_divide(i128 num, i128 den) noexcept {
    // Most numerators fit in 64 bits, where division is far cheaper.
    if (num == static_cast<std::int64_t>(num)) {
        std::int64_t q = static_cast<std::int64_t>(num) / static_cast<std::int64_t>(den);
        std::int64_t r = static_cast<std::int64_t>(num) % static_cast<std::int64_t>(den);
        if (r < 0) {
            q -= 1;
            r += static_cast<std::int64_t>(den);
        }
        return {q, r};
    }
    i128 q = num / den;
    i128 r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    return {q, r};
}

// d * (num / den) split into an exact whole part and a fraction in [0, 1].
// None when the product lies so far out that no 64-bit cell can hold it.
struct Scaled {
    i128 whole;
    double fraction;
};
std::optional<Scaled> scale_by_ratio(i128 d, float num, float den) noexcept {
    const FloatParts n = split_float(num);
    FloatParts m = split_float(den);
    i128 product = d * static_cast<i128>(n.significand);  // below 2^89
    if (m.significand < 0) {
        m.significand = -m.significand;
        product = -product;
    }
    if (product == 0) return Scaled{0, 0.0};
    const i128 den_sig = m.significand;
    const int shift = n.exponent - m.exponent;
    if (shift >= 0) {
        const u128 magnitude = product < 0 ? u128(0) - static_cast<u128>(product) : static_cast<u128>(product);
        // From 2^96 on the crossing lies outside every 64-bit box: it is
        // anchor + (d - anchor offset) * num / den, and for |d| >= 1 the
        // offset (below 1 - 2^-24) shrinks |d| by at most that factor, which
        // still leaves at least 2^72 cells.
        if (bit_length(magnitude) + shift > 120) return std::nullopt;
        const FloorDivision q = floor_divide(product * (static_cast<i128>(1) << shift), den_sig);
        return Scaled{q.quotient, static_cast<double>(q.remainder) / static_cast<double>(den_sig)};
    }
    const int down = -shift;
    const FloorDivision q = floor_divide(product, den_sig);
    const double tail = static_cast<double>(q.remainder) / static_cast<double>(den_sig);
    if (down >= 127) {
        // The whole quotient is below one unit of the scale.
        if (q.quotient >= 0) return Scaled{0, std::ldexp(core::i128_to_double(q.quotient) + tail, shift)};
        return Scaled{-1, 1.0 + std::ldexp(core::i128_to_double(q.quotient) + tail, shift)};
    }
    const i128 whole = q.quotient >> down;  // arithmetic shift: rounds toward minus infinity
    const u128 low = static_cast<u128>(q.quotient) - (static_cast<u128>(whole) << down);
    return Scaled{whole, std::ldexp(core::u128_to_double(low) + tail, shift)};
}

// The point where the ray from `anchor` along `dir` crosses the plane
// `plane` of axis a, exact in its whole cells. None when an offset comes out
// invalid or a cell leaves 64 bits.
std::optional<Position> plane_crossing(const Position& anchor, const std::array<float, 3>& dir, int a,
                                       std::int64_t plane) noexcept {
    Position p;
    const i128 gap = static_cast<i128>(plane) - static_cast<i128>(anchor.cell[a]);
    for (int i = 0; i < 3; ++i) {
        if (i == a) {
            p.cell[i] = plane;
            p.offset[i] = 0.0f;
            continue;
        }
        const auto scaled = scale_by_ratio(gap, dir[i], dir[a]);
        if (!scaled) return std::nullopt;
        const double ratio = static_cast<double>(dir[i]) / static_cast<double>(dir[a]);
        const double sum = (scaled->fraction + static_cast<double>(anchor.offset[i])) -
                           static_cast<double>(anchor.offset[a]) * ratio;
        const double whole = std::floor(sum);
        i128 cell = core::saturating_add(static_cast<i128>(anchor.cell[i]), scaled->whole);
        // The floor of the fraction sum is small unless the ratio is huge.
        const i128 carried = std::fabs(whole) < 0x1p62 ? static_cast<i128>(static_cast<std::int64_t>(whole))
                                                        : core::saturating_cast<i128>(whole);
        cell = core::saturating_add(cell, carried);
        float off = static_cast<float>(sum - whole);
        if (off == 1.0f) {
            cell = core::saturating_add(cell, static_cast<i128>(1));
            off = 0.0f;
        }
        if (!(std::isfinite(off) && off >= 0.0f && off < 1.0f)) return std::nullopt;
        const auto narrow = core::checked_cast<std::int64_t>(cell);
        if (!narrow) return std::nullopt;
        p.cell[i] = *narrow;
        p.offset[i] = off + 0.0f;
    }
    return p;
}

bool point_in_box(const Position& p, const Cell3& min, const Cell3& max) noexcept {
    for (int i = 0; i < 3; ++i) {
        if (p.cell[i] < min[i]) return false;
        if (p.cell[i] > max[i] || (p.cell[i] == max[i] && p.offset[i] != 0.0f)) return false;
    }
    return true;
}

}  // namespace

std::optional<VoxelRay> VoxelRay::create(const Position& start, const std::array<float, 3>& dir, float max_distance,
                                         const Cell3& lower, const Cell3& upper) noexcept {
    if (!(std::isfinite(max_distance) && max_distance >= 0.0f)) return std::nullopt;
    for (float v : dir)
        if (!std::isfinite(v)) return std::nullopt;
    const float inv = 1.0f / std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
    // An empty box cannot be met.
    for (int i = 0; i < 3; ++i)
        if (lower[i] >= upper[i]) return std::nullopt;

    VoxelRay ray;
    std::array<float, 3> n{};
    for (int i = 0; i < 3; ++i) {
        n[i] = dir[i] * inv;
        ray.direction[i] = n[i];
    }

    double entry = 0.0;
    double exit = max_distance;
    Face3 face{};
    for (int i = 0; i < 3; ++i) {
        if (n[i] == 0.0f) {
            if (start.cell[i] < lower[i] || start.cell[i] >= upper[i]) return std::nullopt;
            continue;
        }
        const double t_low = plane_parameter(lower[i], start.cell[i], start.offset[i], ray.direction[i]);
        const double t_high = plane_parameter(upper[i], start.cell[i], start.offset[i], ray.direction[i]);
        const double near = std::min(t_low, t_high);
        const double far = std::max(t_low, t_high);
        exit = std::min(exit, far);
        if (near > entry) {
            entry = near;
            face = {};
            face[i] = n[i] > 0.0f ? -1 : 1;
        }
    }
    if (entry > exit) return std::nullopt;

    const auto p = start.translate({ray.direction[0] * entry, ray.direction[1] * entry, ray.direction[2] * entry});
    if (!p) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        std::int64_t c = p->cell[i];
        // On a boundary and moving down, the ray is in the cell below.
        if (n[i] < 0.0f && p->offset[i] == 0.0f) {
            if (c == kMinCell) return std::nullopt;
            --c;
        }
        // Entering from outside, rounding must not leave the first cell
        // outside the box.
        if (entry > 0.0) c = std::max(lower[i], std::min(c, upper[i] - 1));
        ray.cell[i] = c;
        ray.step_sign[i] = n[i] > 0.0f ? 1 : (n[i] < 0.0f ? -1 : 0);
    }
    ray.origin = start;
    ray.lower = lower;
    ray.upper = upper;
    if (!set_boundaries(ray)) return std::nullopt;
    ray.offset = 0.0;
    ray.parameter = entry;
    ray.limit = exit;
    ray.face = face;
    return ray;
}

void VoxelRay::step() noexcept {
    const double q = std::min({next_boundary[0], next_boundary[1], next_boundary[2]});
    parameter = q;
    face = {};
    bool faced = false;
    for (int i = 0; i < 3; ++i) {
        if (step_sign[i] == 0 || next_boundary[i] != q) continue;
        std::int64_t moved;
        if (__builtin_add_overflow(cell[i], step_sign[i], &moved)) {
            parameter = kInf;
        } else {
            cell[i] = moved;
        }
        next_boundary[i] += increment[i];
        if (!faced) {
            face[i] = static_cast<std::int32_t>(-step_sign[i]);
            faced = true;
        }
    }
}

void VoxelRay::skip_box(const Cell3& min, const Cell3& max) noexcept {
    struct Exit {
        int axis;
        std::int64_t plane;
        double parameter;
        std::int64_t key;
    };
    std::array<Exit, 3> exits{};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (step_sign[i] == 0) continue;
        const std::int64_t plane = step_sign[i] > 0 ? max[i] : min[i];
        const double t = plane_parameter(plane, origin.cell[i], origin.offset[i], direction[i]);
        exits[count++] = {i, plane, t, total_order_key(t)};
    }
    // Order by exit parameter; ties keep x, y, z order.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && exits[j].key < exits[j - 1].key; --j) std::swap(exits[j], exits[j - 1]);

    // The direction as the 32-bit floats it was normalised in, so that the
    // ratios of its components have exact significands.
    const std::array<float, 3> dir{static_cast<float>(direction[0]), static_cast<float>(direction[1]),
                                   static_cast<float>(direction[2])};
    std::optional<Position> point;
    double e = 0.0;
    for (int k = 0; k < count && !point; ++k) {
        auto candidate = plane_crossing(origin, dir, exits[k].axis, exits[k].plane);
        if (candidate && point_in_box(*candidate, min, max)) {
            point = candidate;
            e = exits[k].parameter;
        }
    }
    if (!point || e > limit) {
        parameter = kInf;
        return;
    }

    Cell3 next = point->cell;
    for (int i = 0; i < 3; ++i) {
        if (step_sign[i] < 0 && point->offset[i] == 0.0f) {
            if (next[i] == kMinCell) {
                parameter = kInf;
                return;
            }
            --next[i];
        }
    }
    origin = *point;
    offset += e;
    limit -= e;
    parameter = 0.0;
    cell = next;
    face = {};
    for (int i = 0; i < 3; ++i) {
        if (step_sign[i] == 0) continue;
        const std::int64_t plane = step_sign[i] > 0 ? max[i] : min[i];
        if (point->cell[i] == plane && point->offset[i] == 0.0f) {
            face[i] = static_cast<std::int32_t>(-step_sign[i]);
            break;
        }
    }
    if (!set_boundaries(*this)) parameter = kInf;
}

bool VoxelRay::inside_box() const noexcept {
    for (int i = 0; i < 3; ++i)
        if (cell[i] < lower[i] || cell[i] >= upper[i]) return false;
    return true;
}

}  // namespace tovek::world
