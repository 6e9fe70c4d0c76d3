/*
 * Does the arithmetic on positions so that cells stay whole numbers and just the fractions pass
 * through floating point. translate_with and lerp_with hold the steps shared by two routes and
 * take the per-axis work as a parameter: Position's methods pass in 64-bit versions, the functions
 * in wide pass in 128-bit ones. A 64-bit version hands the axis to its wide counterpart when its
 * integers would not fit. New offsets are checked to lie in [0, 1) and have -0 turned into +0
 * before they are stored, which the cell-then-offset comparisons at the end rely on.
 */
#include "world/position.hpp"

#include <bit>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/position_wide.hpp"

namespace tovek::world {
namespace {

using core::i128;
using core::u128;

// floor without a library call: below 2^52 in magnitude through a 64-bit
// truncation, above it every double is already whole.
double floor_whole(double d) noexcept {
    // The negated test also sends NaN and infinities back unchanged, so the integer conversion
    // below sees just values it can hold. Truncation goes toward zero, hence the correction for
    // negatives: -2.5 truncates to -2 and becomes -3.
    if (!(std::fabs(d) < 4503599627370496.0)) return d;
    const double t = static_cast<double>(static_cast<std::int64_t>(d));
    return t > d ? t - 1.0 : t;
}

// x * 2^-e, exact unless the result is subnormal (then rounded once, like ldexp).
double scale_down(double x, int e) noexcept {
    // Puts 1023 - e straight into the exponent field of a double, which builds 2^-e. Above 1022
    // the field would no longer encode a normal power of two, so ldexp takes over.
    if (e <= 1022) return x * std::bit_cast<double>(static_cast<std::uint64_t>(1023 - e) << 52);
    return std::ldexp(x, -e);
}

// NaN is refused too.
bool valid_offset(float v) noexcept { return std::isfinite(v) && v >= 0.0f && v < 1.0f; }

// Adding +0.0f turns -0.0f into +0.0f and leaves every other value alone.
float positive_zero(float v) noexcept { return v + 0.0f; }

// An offset outside the range is refused, not wrapped into a neighbouring cell.
std::optional<Offset3> checked_offsets(const Offset3& o) noexcept {
    Offset3 out{};
    for (int i = 0; i < 3; ++i) {
        if (!valid_offset(o[i])) return std::nullopt;
        out[i] = positive_zero(o[i]);
    }
    return out;
}

// The fraction part of one translated axis: r in [0, 2), its carry and the
// 32-bit offset it leaves.
struct Carried {
    int carry;
    float offset;
};
Carried carry_fraction(double d, double whole, float offset) noexcept {
    const double r = (d - whole) + static_cast<double>(offset);
    const int carry = r >= kOffsetCarryThreshold ? 1 : 0;
    // The carry was decided on the double, with the threshold at which this rounding reaches 1.0f,
    // so an r just under 1 ends as the next cell with offset 0.
    float o = static_cast<float>(r);
    if (carry) o = o - 1.0f;
    return {carry, o};
}

bool add_cell_fast(std::int64_t cell, double whole, int carry, std::int64_t* out) noexcept {
    // Within +-2^62 the whole part and the carry sum without overflow in 64
    // bits; only the final addition can leave the range.
    constexpr double kFastLimit = 4611686018427387904.0;  // 2^62
    if (!(whole >= -kFastLimit && whole <= kFastLimit)) [[unlikely]]
        return wide::add_cell(cell, whole, carry, out);
    // Converting is defined here because the range test above has already passed.
    const std::int64_t step = static_cast<std::int64_t>(whole) + carry;
    return !__builtin_add_overflow(cell, step, out);
}

// The cells are subtracted as integers and rounded once on conversion; a difference beyond 64 bits
// goes through 128 bits instead.
double cell_difference_fast(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t d;
    if (__builtin_sub_overflow(a, b, &d)) return wide::cell_difference(a, b);
    return static_cast<double>(d);
}

// Lexicographic comparison of (cell, offset) pairs on one axis.
bool axis_less(std::int64_t ac, float ao, std::int64_t bc, float bo) noexcept {
    return ac < bc || (ac == bc && ao < bo);
}

// Interpolates one axis by splitting delta * t into a whole number of cells q and an exact
// remainder rho / 2^exponent, so that just the remainder and the offsets meet in floating point.
// From 10 + 0.25 to 13 + 0.75 at t = 0.5, the product is 3 * 2^52 with exponent 53, so q = 1 and
// the remainder is 0.5. The offsets give 0.5, s is 1.0, and the result is cell 10 + 1 + 1 = 12
// with offset 0.
std::optional<wide::AxisPoint> lerp_axis_fast(wide::AxisPoint a, wide::AxisPoint b, double t,
                                              wide::Fraction f) noexcept {
    // Equal ends (an axis a walking or standing player does not move along)
    // give that end: the result is clamped between the two.
    if (a.cell == b.cell && a.offset == b.offset && valid_offset(a.offset)) [[likely]]
        return wide::AxisPoint{a.cell, positive_zero(a.offset)};
    std::int64_t delta;
    // |delta| < 2^10 keeps delta * significand (< 2^53) inside 63 bits.
    if (__builtin_sub_overflow(b.cell, a.cell, &delta) || delta <= -1024 || delta >= 1024)
        return wide::lerp_axis(a, b, t, f);
    const std::int64_t product = delta * static_cast<std::int64_t>(f.significand);
    // With an exponent of 63 or more the product is smaller than 2^exponent, so there is no whole
    // cell and the product is all remainder.
    std::int64_t q = 0;
    std::int64_t rho = product;
    if (f.exponent < 63) {
        // Division by 2^e rounding toward zero, as a shift: |product| < 2^63,
        // so adding 2^e - 1 to a negative product cannot overflow.
        const std::int64_t below = (std::int64_t(1) << f.exponent) - 1;
        q = (product + (product < 0 ? below : 0)) >> f.exponent;
        rho = product - q * (std::int64_t(1) << f.exponent);
    }
    double s = (static_cast<double>(b.offset) - static_cast<double>(a.offset)) * t +
               static_cast<double>(a.offset);
    s = s + scale_down(static_cast<double>(rho), f.exponent);
    // s lies roughly between -1 and 2, since the remainder keeps the sign of delta; its floor is
    // the borrow or carry that goes into the cell.
    const double fl = floor_whole(s);
    std::int64_t cell;
    // A sum just past the 64-bit range may still clamp to an end that fits, so the wide version,
    // which clamps before narrowing, decides.
    if (__builtin_add_overflow(a.cell, q + static_cast<std::int64_t>(fl), &cell))
        return wide::lerp_axis(a, b, t, f);
    float off = static_cast<float>(s - fl);
    // A fraction just below 1 can round to 1.0f, which is not an offset; it becomes the start of
    // the next cell.
    if (off == 1.0f) {
        if (__builtin_add_overflow(cell, 1, &cell)) return wide::lerp_axis(a, b, t, f);
        off = 0.0f;
    }
    // Rounding can push the result slightly past an end, so it is clamped between the lower and
    // the higher one, whichever of a and b that is.
    const bool a_low = !axis_less(b.cell, b.offset, a.cell, a.offset);
    const wide::AxisPoint lo = a_low ? a : b;
    const wide::AxisPoint hi = a_low ? b : a;
    wide::AxisPoint out{cell, off};
    if (axis_less(cell, off, lo.cell, lo.offset)) out = lo;
    if (axis_less(hi.cell, hi.offset, cell, off)) out = hi;
    if (!valid_offset(out.offset)) return std::nullopt;
    out.offset = positive_zero(out.offset);
    return out;
}

bool pair_less(const Position& a, const Position& b, int i) noexcept {
    return axis_less(a.cell[i], a.offset[i], b.cell[i], b.offset[i]);
}

// On each axis the (cell, offset) pair of b when take_b says so, else of a.
template <class TakeB>
Position pick_axes(const Position& a, const Position& b, TakeB take_b) noexcept {
    // Cell and offset are copied together, because an offset has meaning just within its own cell.
    Position out;
    for (int i = 0; i < 3; ++i) {
        const Position& src = take_b(a, b, i) ? b : a;
        out.cell[i] = src.cell[i];
        out.offset[i] = src.offset[i];
    }
    return out;
}

// add_cell writes the new cell and answers false when it leaves the 64-bit range. A failure on one
// axis drops the whole result, so no partly moved position gets out.
template <class AddCell>
std::optional<Position> translate_with(const Position& p, const Vec3d& d, AddCell add_cell) noexcept {
    // Checked before any arithmetic, since floor_whole passes NaN and infinities through.
    for (double v : d)
        if (!std::isfinite(v)) return std::nullopt;
    Position out;
    for (int i = 0; i < 3; ++i) {
        const double whole = floor_whole(d[i]);
        const Carried c = carry_fraction(d[i], whole, p.offset[i]);
        if (!add_cell(p.cell[i], whole, c.carry, &out.cell[i])) return std::nullopt;
        if (!valid_offset(c.offset)) return std::nullopt;
        out.offset[i] = positive_zero(c.offset);
    }
    return out;
}

template <class LerpAxis>
std::optional<Position> lerp_with(const Position& a, const Position& b, double t, LerpAxis lerp_axis) noexcept {
    // Every path returns this one object, so the axes are written straight
    // into the caller's storage (not assembled apart and copied over).
    std::optional<Position> result;
    // Written as a negation so that a NaN t gives none.
    if (!(t >= 0.0 && t <= 1.0)) return result;
    // The ends are returned as they are, without rounding and without checking their offsets.
    if (t == 0.0 || t == 1.0) {
        result = t == 0.0 ? a : b;
        return result;
    }
    const wide::Fraction f = wide::split_fraction(t);
    Position& out = result.emplace();
    for (int i = 0; i < 3; ++i) {
        const auto axis = lerp_axis({a.cell[i], a.offset[i]}, {b.cell[i], b.offset[i]}, t, f);
        if (!axis) {
            result.reset();
            return result;
        }
        out.cell[i] = axis->cell;
        out.offset[i] = axis->offset;
    }
    return result;
}

}  // namespace

namespace wide {

// Takes whole parts that do not fit in 64 bits, whose sum may still fit: cell -2^62 plus 2^63 is
// 2^62. On failure *out is left unwritten.
bool add_cell(std::int64_t cell, double whole, int carry, std::int64_t* out) noexcept {
    // Beyond +-2^127 the whole part saturates; any such value is out of range.
    const i128 w = core::double_to_i128(whole);
    const i128 sum = core::saturating_add(core::saturating_add(static_cast<i128>(cell), w), static_cast<i128>(carry));
    const auto fits = core::checked_cast<std::int64_t>(sum);
    if (!fits) return false;
    *out = *fits;
    return true;
}

double cell_difference(std::int64_t a, std::int64_t b) noexcept {
    return core::i128_to_double(static_cast<i128>(a) - static_cast<i128>(b));
}

// Needs t without a sign bit, because the shift by 52 leaves the sign above the exponent field.
// For 0.5 the field is 1022 and the mantissa 0, giving significand 2^52 and exponent 53.
// Subnormals have no implicit top bit and share one exponent.
Fraction split_fraction(double t) noexcept {
    // Read straight from the bits: t = significand * 2^(field - 1075) when
    // normal, significand * 2^-1074 when subnormal.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(t);
    const auto field = static_cast<int>(bits >> 52);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0) return {mantissa, 1074};
    return {mantissa | (std::uint64_t{1} << 52), 1075 - field};
}

// The same method as lerp_axis_fast for cells any distance apart: |delta| is below 2^64 and the
// significand below 2^53, so the product stays below 2^117. Both must round q toward zero and
// clamp alike, or the result would depend on the route taken.
std::optional<AxisPoint> lerp_axis(AxisPoint a, AxisPoint b, double t, Fraction f) noexcept {
    const i128 delta = static_cast<i128>(b.cell) - static_cast<i128>(a.cell);
    const i128 product = delta * static_cast<i128>(f.significand);
    i128 q = 0;
    i128 rho = product;
    // The shift below must stay under the sign bit. At 127 and above, the product is smaller than
    // the divisor and q is 0.
    if (f.exponent < 127) {
        const i128 unit = static_cast<i128>(1) << f.exponent;
        q = product / unit;
        rho = product - q * unit;
    }
    double s = (static_cast<double>(b.offset) - static_cast<double>(a.offset)) * t +
               static_cast<double>(a.offset);
    s = s + scale_down(core::i128_to_double(rho), f.exponent);
    const double fl = floor_whole(s);
    i128 cell = static_cast<i128>(a.cell) + q + core::double_to_i128(fl);
    float off = static_cast<float>(s - fl);
    if (off == 1.0f) {
        cell += 1;
        off = 0.0f;
    }
    const bool a_low = !axis_less(b.cell, b.offset, a.cell, a.offset);
    const AxisPoint lo = a_low ? a : b;
    const AxisPoint hi = a_low ? b : a;
    AxisPoint out;
    // Compared in 128 bits, so a cell outside the 64-bit range is replaced by an end before the
    // narrowing cast.
    if (cell < lo.cell || (cell == lo.cell && off < lo.offset)) {
        out = lo;
    } else if (cell > hi.cell || (cell == hi.cell && hi.offset < off)) {
        out = hi;
    } else {
        out = {static_cast<std::int64_t>(cell), off};
    }
    if (!valid_offset(out.offset)) return std::nullopt;
    out.offset = positive_zero(out.offset);
    return out;
}

std::optional<Position> translate(const Position& p, const Vec3d& d) noexcept {
    return translate_with(p, d, [](std::int64_t c, double w, int k, std::int64_t* o) { return add_cell(c, w, k, o); });
}

Vec3d difference(const Position& a, const Position& b) noexcept {
    Vec3d out;
    for (int i = 0; i < 3; ++i)
        out[i] = cell_difference(a.cell[i], b.cell[i]) + static_cast<double>(a.offset[i]) -
                 static_cast<double>(b.offset[i]);
    return out;
}

std::optional<Position> lerp(const Position& a, const Position& b, double t) noexcept {
    return lerp_with(a, b, t, [](AxisPoint x, AxisPoint y, double u, Fraction f) { return lerp_axis(x, y, u, f); });
}

}  // namespace wide

std::optional<Position> Position::create(const Cell3& cell, const Offset3& offset) noexcept {
    const auto o = checked_offsets(offset);
    if (!o) return std::nullopt;
    return Position{cell, *o};
}

std::optional<Position> Position::translate(const Vec3d& displacement) const noexcept {
    return translate_with(*this, displacement,
                          [](std::int64_t c, double w, int k, std::int64_t* o) { return add_cell_fast(c, w, k, o); });
}

// Subtracting cells first keeps nearby points exact far from the origin: cells 2^60 + 1 and 2^60
// differ by 1, though as doubles they would be equal.
Vec3d Position::difference(const Position& other) const noexcept {
    Vec3d out;
    for (int i = 0; i < 3; ++i)
        out[i] = cell_difference_fast(cell[i], other.cell[i]) + static_cast<double>(offset[i]) -
                 static_cast<double>(other.offset[i]);
    return out;
}

Vec3d Position::relative_to(const Cell3& origin) const noexcept {
    Vec3d out;
    for (int i = 0; i < 3; ++i) out[i] = cell_difference_fast(cell[i], origin[i]) + static_cast<double>(offset[i]);
    return out;
}

std::optional<Position> Position::lerp(const Position& a, const Position& b, double t) noexcept {
    return lerp_with(a, b, t, [](wide::AxisPoint x, wide::AxisPoint y, double u, wide::Fraction f) {
        return lerp_axis_fast(x, y, u, f);
    });
}

// Reduces each axis to fractions of a cycle before summing. The cell part is done in integers,
// because a double product of a large cell count would lose the fraction. For k = 2.25 and 5
// cells, phi is 0.25 with exponent 54; the product 5 * 2^52 masked to 54 bits leaves 2^52, a phase
// of 0.25.
std::optional<double> Position::wave_phase(const Cell3& origin, const Vec3d& k) const noexcept {
    for (double v : k)
        if (!std::isfinite(v)) return std::nullopt;
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const i128 delta = static_cast<i128>(cell[i]) - static_cast<i128>(origin[i]);
        const u128 magnitude = delta < 0 ? static_cast<u128>(-delta) : static_cast<u128>(delta);
        // The whole part of |k| times a whole cell count is whole and drops
        // out of the phase; only the fraction's exact product matters.
        const double abs_k = std::fabs(k[i]);
        const double phi = abs_k - std::trunc(abs_k);
        double v = 0.0;
        if (phi != 0.0) {
            const wide::Fraction f = wide::split_fraction(phi);
            u128 product = magnitude * static_cast<u128>(f.significand);
            // The mask is the remainder modulo 2^exponent, which drops whole cycles without
            // rounding. From 128 up it is not needed: the product is below 2^117 and so under one
            // cycle.
            if (f.exponent < 128) product &= (static_cast<u128>(1) << f.exponent) - 1;
            // Two scaling steps so that no intermediate underflows.
            const int first = f.exponent / 2;
            v = std::ldexp(std::ldexp(core::u128_to_double(product), -first), -(f.exponent - first));
        }
        double c;
        // v was built from magnitudes. When k and delta have opposite signs the phase runs
        // backwards and is wrapped up: k = -0.25 over 3 cells has v = 0.75 and c = 0.25.
        if (std::signbit(k[i]) == (delta < 0)) {
            c = v;
        } else {
            c = std::fmod(-v, 1.0);
            if (c < 0.0) c += 1.0;
        }
        // Converting the product to double, or adding 1 to a tiny negative value, can round to a
        // full cycle, which is phase 0.
        if (c == 1.0) c = 0.0;
        double o = std::fmod(k[i] * static_cast<double>(offset[i]), 1.0);
        if (o < 0.0) o += 1.0;
        // o may also round up to 1.0 when wrapped; the fmod after the loop takes that out.
        sum += o + c;
    }
    double phase = std::fmod(sum, 1.0);
    if (phase < 0.0) phase += 1.0;
    if (phase == 1.0) phase = 0.0;
    return phase;
}

Position Position::with_axis(int axis, const Position& q) const noexcept {
    // Checked before the axis is used to index the arrays.
    TOVEK_ASSERT(axis >= 0 && axis < 3, "index out of bounds");
    Position out = *this;
    out.cell[axis] = q.cell[axis];
    out.offset[axis] = q.offset[axis];
    return out;
}

Position Position::max_per_axis(const Position& a, const Position& b) noexcept {
    // Takes b just when a is strictly smaller, so equal coordinates keep a's pair.
    return pick_axes(a, b, [](const Position& x, const Position& y, int i) { return pair_less(x, y, i); });
}

Position Position::min_per_axis(const Position& a, const Position& b) noexcept {
    // The swapped arguments turn the test into "b is smaller"; ties again keep a.
    return pick_axes(a, b, [](const Position& x, const Position& y, int i) { return pair_less(y, x, i); });
}

std::array<bool, 3> Position::strictly_below(const Position& a, const Position& b) noexcept {
    // The cell decides first: cell 3 with offset 0.9 is below cell 4 with offset 0.1, and equal
    // pairs give false.
    return {pair_less(a, b, 0), pair_less(a, b, 1), pair_less(a, b, 2)};
}

}  // namespace tovek::world
