#pragma once
// The exact 128-bit forms of the position arithmetic. Position's operations
// take a 64-bit shortcut when the numbers are small and fall back to these;
// the tests hold the two to identical results.

#include <optional>

#include "core/numeric.hpp"
#include "world/position.hpp"

namespace tovek::world::wide {

// cell + whole + carry, exact; false when it leaves the signed 64-bit range.
bool add_cell(std::int64_t cell, double whole, int carry, std::int64_t* out) noexcept;
// a - b, exact, rounded once to the nearest double.
double cell_difference(std::int64_t a, std::int64_t b) noexcept;

// t in (0, 1) written exactly as significand * 2^-exponent.
struct Fraction {
    std::uint64_t significand;
    int exponent;
};
Fraction split_fraction(double t) noexcept;

struct AxisPoint {
    std::int64_t cell;
    float offset;
};
// One axis of the interpolation between a and b by t = f (0 < t < 1),
// clamped to the two ends. None only when the offset comes out invalid.
std::optional<AxisPoint> lerp_axis(AxisPoint a, AxisPoint b, double t, Fraction f) noexcept;

// Whole operations built only from the exact forms above.
std::optional<Position> translate(const Position& p, const Vec3d& d) noexcept;
Vec3d difference(const Position& a, const Position& b) noexcept;
std::optional<Position> lerp(const Position& a, const Position& b, double t) noexcept;

}  // namespace tovek::world::wide
