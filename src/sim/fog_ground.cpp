/*
 * Evaluates the mean fog density along a segment without sampling it. The fog is first moved into
 * the cell of the segment's start, so the float arithmetic works on small coordinates. The
 * unbanded layer then gives a mean, which the waves darken or restore between fixed limits. Mean
 * times length is the extra path that the range test adds to the real distance.
 */
#include "sim/fog_ground.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace tovek::sim {
namespace {

constexpr double kTwoPiD = 6.283185307179586;
constexpr float kTwoPi = 6.2831855f;

// A NaN x comes out as lo, since the comparisons with it are false.
float clampf(float x, float lo, float hi) noexcept { return std::max(lo, std::min(x, hi)); }

float reduce_angle(float p) noexcept {
    p = std::fmod(p, kTwoPi);
    if (p < 0.0f) p += kTwoPi;
    return p;
}

// fmod keeps the sign, so -0.25 is lifted to 0.75; the result is a position within one turn.
double frac1(double x) noexcept {
    double f = std::fmod(x, 1.0);
    if (f < 0.0) f += 1.0;
    return f;
}

// The integral of (a + b t) cos(phi + f t) over [lo, hi], the height factor
// taken at the middle; the series keeps near-parallel segments exact.
float fog_band_integral(float lo, float hi, float a, float b, float phi, float f) noexcept {
    // Around the middle, the constant part of the height integrates to a cosine times sin(x)/x,
    // and the linear part to a sine times the derivative of sin(x)/x. Here x is half the phase
    // change over the span.
    const float span = hi - lo;
    if (span <= 0.0f) return 0.0f;
    const float middle = (lo + hi) / 2.0f;
    const float height = clampf(a + b * middle, 0.0f, 1.0f);
    const float x = f * span / 2.0f;
    float sinc, derivative;
    // Near zero the quotients below cancel badly and at zero they divide by it; the series gives 1
    // and 0 there.
    if (std::fabs(x) < 0.1f) {
        const float x2 = x * x;
        const float x4 = x2 * x2;
        sinc = (1.0f - x2 / 6.0f) + x4 / 120.0f;
        derivative = x * ((-0.33333334f + x2 / 30.0f) - x4 / 840.0f);
    } else {
        const float w = reduce_angle(x);
        sinc = std::sin(w) / x;
        derivative = (std::cos(w) - sinc) / x;
    }
    const float p = reduce_angle(phi + f * middle);
    return span * (height * std::cos(p) * sinc + b * span * 0.5f * std::sin(p) * derivative);
}

// The mean over the segment of the layer's height profile times the wave.
float fog_band_mean(float a, float slope, float phi, float f) noexcept {
    // A nearly level segment would make the divisions by slope explode, so the height at its
    // middle stands for all of it.
    if (std::fabs(slope) < 0.00001f)
        return fog_band_integral(0.0f, 1.0f, clampf(a + slope * 0.5f, 0.0f, 1.0f), 0.0f, phi, f);
    // Where the unclamped height a + slope t passes 0 and 1. With a = -0.5 and slope = 2 these are
    // 0.25 and 0.75: no fog before 0.25, a fade up to 0.75 and full fog from there to 1.
    const float zero = -a / slope;
    const float full = (1.0f - a) / slope;
    const float lo = clampf(std::min(zero, full), 0.0f, 1.0f);
    const float hi = clampf(std::max(zero, full), 0.0f, 1.0f);
    const float fading = fog_band_integral(lo, hi, a, slope, phi, f);
    const float full_c = clampf(full, 0.0f, 1.0f);
    if (slope > 0.0f) return fading + fog_band_integral(full_c, 1.0f, 1.0f, 0.0f, phi, f);
    return fading + fog_band_integral(0.0f, full_c, 1.0f, 0.0f, phi, f);
}

double length_between(const world::Position& a, const world::Position& b) noexcept {
    const world::Vec3d d = b.difference(a);
    return std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
}

}  // namespace

std::optional<GroundFogSample> rebase_ground_fog(const GroundFogSample& sample, const world::Cell3& cell) noexcept {
    if (sample.origin == cell) return sample;
    GroundFogSample out = sample;
    const double dy = core::i128_to_double(static_cast<core::i128>(sample.origin[1]) - cell[1]);
    out.height = static_cast<float>(static_cast<double>(sample.height) + dy);
    const world::Position at{cell, {0.0f, 0.0f, 0.0f}};
    for (FogWave& w : out.waves) {
        const auto phase =
            at.wave_phase(sample.origin, {static_cast<double>(w.kx) / kTwoPiD, 0.0, static_cast<double>(w.kz) / kTwoPiD});
        if (!phase) return std::nullopt;
        // Both phases are added in turns and cut to one turn while still double, so a distant
        // origin does not cost the float its fraction.
        w.phase = static_cast<float>(kTwoPiD * frac1(*phase + static_cast<double>(w.phase) / kTwoPiD));
    }
    out.origin = cell;
    return out;
}

float fog_mean_density(const GroundFogSample& sample, const Point3f& start, const Point3f& end) noexcept {
    const float d = sample.density;
    const float c = sample.contrast;
    if (d == 0.0f) return 0.0f;
    // Depth below the fog's top in units of falloff: 0 at the top, 1 where the layer becomes full.
    const float a = (sample.height - start[1]) / sample.falloff;
    const float b = (sample.height - end[1]) / sample.falloff;
    const float low = std::min(a, b), high = std::max(a, b);
    float mean;
    if (low >= 1.0f) {
        mean = 1.0f;
    } else if (high <= 0.0f) {
        mean = 0.0f;
    } else if (high - low < 0.0001f) {
        mean = clampf((a + b) / 2.0f, 0.0f, 1.0f);
    } else {
        const float ch = clampf(high, 0.0f, 1.0f), cl = clampf(low, 0.0f, 1.0f);
        // The mean of the clamped depth as it runs evenly from low to high: a ramp part plus a
        // full part. From -0.5 to 1.5 it is (0.5 + 0.5) / 2 = 0.5.
        mean = ((ch * ch - cl * cl) / 2.0f + std::max(high - 1.0f, 0.0f)) / (high - low);
    }
    const float o = d * mean;
    if (o == 0.0f || c == 0.0f) return o;
    const float slope = -(end[1] - start[1]) / sample.falloff;
    float waves = 0.0f;
    for (const FogWave& w : sample.waves) {
        const float phase = (w.kx * start[0] + w.kz * start[2]) + w.phase;
        const float frequency = w.kx * (end[0] - start[0]) + w.kz * (end[2] - start[2]);
        waves += fog_band_mean(a, slope, phase, frequency);
    }
    // With contrast 0.4 in full fog the base is 0.8 d, and two waves at their crests add 0.2 d
    // while two troughs take it away. The clamp holds the result to that span, 0.6 d to d, because
    // the band integral is approximate.
    const float density = o * (1.0f - c * 0.5f) + d * c * 0.25f * waves;
    return clampf(density, o * (1.0f - c), o);
}

std::optional<float> fog_path_length(const GroundFogSample& sample, const world::Position& a,
                                     const world::Position& b) noexcept {
    const auto rebased = rebase_ground_fog(sample, a.cell);
    if (!rebased) return std::nullopt;
    const world::Vec3d rel = b.relative_to(a.cell);
    const Point3f end{static_cast<float>(rel[0]), static_cast<float>(rel[1]), static_cast<float>(rel[2])};
    const auto length = static_cast<float>(length_between(a, b));
    return fog_mean_density(*rebased, a.offset, end) * length;
}

bool within_fog_range(const world::Position& a, const world::Position& b, float range,
                      const std::optional<GroundFogSample>& fog) noexcept {
    const auto distance = static_cast<float>(length_between(a, b));
    if (!std::isfinite(distance)) return false;
    float extra = 0.0f;
    if (fog) {
        auto path = fog_path_length(*fog, a, b);
        if (!path) {
            // Bands that cannot be placed here take only themselves away:
            // the layer still lengthens the path, unbanded.
            GroundFogSample layer = *fog;
            layer.contrast = 0.0f;
            // Zero contrast alone would not help: the rebase asks for a phase for each wave before
            // the contrast is looked at.
            layer.waves = {};
            path = fog_path_length(layer, a, b);
        }
        if (!path) return false;
        extra = *path;
    }
    return distance + extra < range;
}

}  // namespace tovek::sim
