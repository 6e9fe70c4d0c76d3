/*
 * Proves the fit from the extremes of the motion instead of trying angles. Pitch carries the point
 * along an arc about the pivot, and yaw sweeps what is horizontal into a circle, so one horizontal
 * and one vertical bound decide.
 */
#include "sim/gun_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovek::sim {
namespace {

constexpr double kTolerance = static_cast<double>(0.0001f);

bool finite3(const Vec3f& v) noexcept { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The angle brought into [-pi/2, pi/2).
double half_turn(double theta) noexcept {
    // Extrema of a sinusoid lie pi apart, so this finds the one that can fall inside the pitch
    // range: 3pi/4 becomes -pi/4.
    constexpr double pi = std::numbers::pi;
    double m = std::fmod(theta + pi / 2.0, pi);
    if (m < 0.0) m += pi;
    return m - pi / 2.0;
}

// The largest |f| over [-limit, limit], from the ends, zero and the
// extremum when it lies inside.
template <class F>
double largest_over(F f, double limit, double extremum) noexcept {
    double best = std::max({std::fabs(f(limit)), std::fabs(f(-limit)), std::fabs(f(0.0))});
    if (extremum >= -limit && extremum <= limit) best = std::max(best, std::fabs(f(extremum)));
    return best;
}

}  // namespace

bool gun_fits_cube(const Vec3f& point, const Vec3f& pivot_offset, float half_size, float pitch_limit) noexcept {
    if (!finite3(point) || !finite3(pivot_offset)) return false;
    if (!(std::isfinite(half_size) && half_size > 0.0f)) return false;
    if (!(std::isfinite(pitch_limit) && pitch_limit >= 0.0f && pitch_limit <= kMaxGunPitchLimit)) return false;
    const double px = point[0], py = point[1], pz = point[2];
    const double qx = pivot_offset[0], qy = pivot_offset[1], qz = pivot_offset[2];
    const double r = half_size, alpha = pitch_limit;
    const auto z_at = [&](double t) { return pz * std::cos(t) - py * std::sin(t); };
    const auto y_at = [&](double t) { return py * std::cos(t) + pz * std::sin(t) + qy; };
    // z_at has zero slope where tan t = -py / pz, and y_at below where tan t = pz / py.
    const double a = largest_over(z_at, alpha, half_turn(std::atan2(-py, pz)));
    const double b = std::hypot(px, a);
    const double h = std::hypot(qx, qz);
    const double v = largest_over(y_at, alpha, half_turn(std::atan2(pz, py)));
    // Adding the lengths covers the yaw that lines up pivot offset and arm: with qx = 0.3, qz =
    // 0.4 and b = 0.5, the reach is 1.
    return h + b <= r + kTolerance && v <= r + kTolerance;
}

}  // namespace tovek::sim
