/*
 * Evaluates a smooth pattern from two crossing cosine waves over the map plus a margin. The
 * position and the cloud offset are each reduced to a phase in cycles before they are combined, so
 * large coordinates do not eat up the precision of the cosine. The offset phase is built from the
 * high, middle and low parts of a 128-bit number.
 */
#include "sim/wave_regional.hpp"

#include <algorithm>
#include <cmath>

#include "sim/weather_hash.hpp"

namespace tovek::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double frac1(double x) noexcept {
    double f = std::fmod(x, 1.0);
    if (f < 0.0) f += 1.0;
    return f;
}

// frac(k * 2^32 * hi + k * mid) of one axis of an offset, through the exact
// wave phase of the cell (hi, mid).
std::optional<double> axis_phase(core::i128 v, double k) noexcept {
    // With v in 2^-32 cells, hi counts blocks of 2^32 cells and mid the whole cells within a
    // block. The shift rounds down, so a negative v has a negative hi while mid stays
    // non-negative.
    const auto hi = static_cast<std::int64_t>(v >> 64);
    const auto low = static_cast<std::uint64_t>(v);
    const auto mid = static_cast<std::int64_t>(low >> 32);
    const world::Position cell{{hi, mid, 0}, {0.0f, 0.0f, 0.0f}};
    return cell.wave_phase({0, 0, 0}, {k * 0x1p32, k, 0.0});
}

}  // namespace

std::optional<double> offset_wave_phase(const std::array<core::i128, 2>& offset, double kx, double kz) noexcept {
    if (!std::isfinite(kx) || !std::isfinite(kz)) return std::nullopt;
    const auto px = axis_phase(offset[0], kx);
    const auto pz = axis_phase(offset[1], kz);
    if (!px || !pz) return std::nullopt;
    // The low 32 bits are the fraction of a cell that axis_phase leaves out.
    const double lo_x = static_cast<double>(static_cast<std::uint64_t>(offset[0]) & 0xFFFFFFFFu);
    const double lo_z = static_cast<double>(static_cast<std::uint64_t>(offset[1]) & 0xFFFFFFFFu);
    double p = std::fmod(((*px + *pz) + kx * lo_x * 0x1p-32) + kz * lo_z * 0x1p-32, 1.0);
    if (p < 0.0) p += 1.0;
    // A tiny negative remainder such as -1e-20 rounds to 1.0 when 1 is added, which would leave
    // [0, 1).
    if (p == 1.0) p = 0.0;
    return p;
}

std::optional<float> regional_wave(const RegionalField& field, const world::Position& position,
                                   const world::WorldBounds& bounds, const std::array<core::i128, 2>& cloud_offset) noexcept {
    const double span = static_cast<double>(field.span);
    // The unsigned difference holds the width even where a signed subtraction would overflow.
    const double ex = static_cast<double>(static_cast<std::uint64_t>(bounds.max[0]) - static_cast<std::uint64_t>(bounds.min[0])) + span;
    const double ez = static_cast<double>(static_cast<std::uint64_t>(bounds.max[2]) - static_cast<std::uint64_t>(bounds.min[2])) + span;
    const double wavelength = static_cast<double>(field.params.wavelength);
    const double nx = std::round(ex / wavelength);
    const double nz = std::round(ez / wavelength);
    // A whole number of cycles per widened extent makes the wave tile: extent 1000 and wavelength
    // 300 give 3 cycles, 0.003 per cell. At least one cycle is kept for wavelengths longer than
    // the map.
    const double k1x = std::max(nx, 1.0) / ex, k1z = 1.0 / ez;
    const double k2x = -1.0 / ex, k2z = std::max(nz, 1.0) / ez;
    const auto p1 = position.wave_phase(bounds.min, {k1x, 0.0, k1z});
    const auto p2 = position.wave_phase(bounds.min, {k2x, 0.0, k2z});
    const auto d1 = offset_wave_phase(cloud_offset, k1x, k1z);
    const auto d2 = offset_wave_phase(cloud_offset, k2x, k2z);
    if (!p1 || !p2 || !d1 || !d2) return std::nullopt;
    const double h1 = static_cast<double>(hash_unit(field.seed ^ 0x935ACD15u));
    const double h2 = static_cast<double>(hash_unit(field.seed ^ 0x1C7145EFu));
    // Subtracting the offset's phase moves the crests along with the clouds.
    const auto a = static_cast<float>(kTwoPi * frac1((h1 + *p1) - *d1));
    const auto b = static_cast<float>(kTwoPi * frac1((h2 + *p2) - *d2));
    const float v = clamp01((std::cos(a) + std::cos(b)) * 0.25f + 0.5f);
    return (3.0f - 2.0f * v) * (v * v);
}

}  // namespace tovek::sim
