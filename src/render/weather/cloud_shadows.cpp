#include "render/weather/cloud_shadows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "core/numeric.hpp"
#include "core/reserve.hpp"

namespace tovek::render {

namespace {

// Coverage above 510 adds as much as 255 does: every byte then saturates.
constexpr double kCoverageCap = 510.0;

std::uint64_t ceil_count(double x) noexcept { return core::saturating_cast<std::uint64_t>(std::ceil(x)); }

// The texel index range of [lo, hi] cells along one axis, clamped to [0, end].
std::pair<std::uint32_t, std::uint32_t> texel_range(double lo, double hi, double texel, std::uint32_t end) noexcept {
    auto clamp_index = [&](double v) {
        const double c = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, double(end));
        return static_cast<std::uint32_t>(c);
    };
    return {clamp_index(std::floor(lo / texel)), clamp_index(std::ceil(hi / texel))};
}

// Sixteen texels at once with the compiler's vector types; every operation
// is the per-texel rule's own, in the same order, so the bytes agree.
using D16 = double __attribute__((vector_size(16 * sizeof(double))));
using I16 = std::int32_t __attribute__((vector_size(16 * sizeof(std::int32_t))));
using B16 = std::uint8_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline void stamp_sixteen(std::uint8_t* out, std::uint32_t first_column, const CloudShadows& mask, const ShadowDisc& disc,
                   double dz2) noexcept {
    D16 col;
    for (int i = 0; i < 16; ++i) col[i] = double(first_column + std::uint32_t(i));
    const D16 dx = ((col + 0.5) * mask.texel_x - disc.centre_x) / double(disc.radius_x);
    D16 u = 2.0 * ((1.0 - dx * dx) - dz2);
    u = u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
    D16 w = u * u * (3.0 - 2.0 * u) * double(disc.strength) * 255.0;
    w = w < kCoverageCap ? w : kCoverageCap;
    const D16 whole = __builtin_convertvector(__builtin_convertvector(w, I16), D16);
    const D16 v = whole + (w - whole >= 0.5 ? 1.0 : 0.0);
    B16 bytes;
    std::memcpy(&bytes, out, 16);
    // Bytes widen to 32-bit lanes before doubles, and narrow back the same
    // way: the direct conversions go lane by lane.
    const D16 b = __builtin_convertvector(__builtin_convertvector(bytes, I16), D16);
    const D16 added = __builtin_convertvector(__builtin_convertvector(((255.0 - b) * v + 127.0) / 255.0, I16), D16);
    D16 result = b + added;
    result = result < 255.0 ? result : 255.0;
    bytes = __builtin_convertvector(__builtin_convertvector(result, I16), B16);
    std::memcpy(out, &bytes, 16);
}

double row_offset_sq(const CloudShadows& mask, const ShadowDisc& disc) noexcept {
    const double dz = ((double(disc.row) + 0.5) * mask.texel_z - disc.centre_z) / double(disc.radius_z);
    return dz * dz;
}

// Finishes a row: the cursor returns to the first column, the next row begins.
void advance(ShadowDisc& disc, std::uint64_t done) noexcept {
    disc.column += static_cast<std::uint32_t>(done);
    if (disc.column >= disc.column_end) {
        disc.column = disc.first_column;
        disc.row += 1;
    }
}

}  // namespace

std::uint8_t shadow_texel(const CloudShadows& mask, const ShadowDisc& disc, std::uint32_t column, std::uint32_t row,
                          std::uint8_t b) noexcept {
    const double dx = ((double(column) + 0.5) * mask.texel_x - disc.centre_x) / double(disc.radius_x);
    const double dz = ((double(row) + 0.5) * mask.texel_z - disc.centre_z) / double(disc.radius_z);
    double u = 2.0 * (1.0 - dx * dx - dz * dz);
    if (std::isnan(u)) u = 0.0;
    u = std::clamp(u, 0.0, 1.0);
    const double w = u * u * (3.0 - 2.0 * u) * double(disc.strength) * 255.0;
    const std::int64_t v = std::max<std::int64_t>(0, core::saturating_cast<std::int64_t>(std::round(w)));
    const std::int64_t out = std::min<std::int64_t>(b + ((255 - b) * std::min<std::int64_t>(v, 1 << 20) + 127) / 255, 255);
    return static_cast<std::uint8_t>(out);
}

// Built twice: where the processor has 256-bit vectors the sixteen lanes
// take half the instructions. The operations stay the same (no fused
// multiply-add), so both copies give the rule's bytes.
[[gnu::target_clones("avx512f", "avx2", "default")]]
std::uint64_t stamp_disc(CloudShadows& mask, ShadowDisc& disc, std::uint64_t budget) noexcept {
    if (budget == 0 || disc.row >= disc.row_end) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(disc.column_end - disc.column, budget);
    std::uint8_t* row = mask.bytes.data() + std::size_t(disc.row) * mask.width;
    const double dz2 = row_offset_sq(mask, disc);
    const std::uint32_t first = disc.column;
    const std::uint32_t end = disc.column + static_cast<std::uint32_t>(n);

    // Columns by the rule exactly, sixteen at a time where they fit.
    auto exact = [&](std::uint32_t from, std::uint32_t to) {
        std::uint32_t c = from;
        for (; c + 16 <= to; c += 16) stamp_sixteen(row + c, c, mask, disc, dz2);
        for (; c < to; ++c) row[c] = shadow_texel(mask, disc, c, disc.row, row[c]);
    };
    const double tx = mask.texel_x, rx = double(disc.radius_x);
    if (!(tx > 0.0 && rx > 0.0 && std::isfinite(tx) && std::isfinite(rx) && std::isfinite(dz2))) {
        exact(first, end);
        advance(disc, n);
        return n;
    }
    // Well outside the ellipse the rule adds nothing; well inside its inner
    // half (d² ≤ 0.5) the coverage is the disc's full strength, the same for
    // every texel, so a table of the 256 blends serves. Two texels of margin
    // keep rounding on the exact side; the rest follows the rule.
    auto column_at = [&](double d) { return (disc.centre_x + rx * d) / tx - 0.5; };
    auto clamp_col = [&](double c) {
        return static_cast<std::uint32_t>(std::clamp(c, double(first), double(end)));
    };
    constexpr double kMargin = 2.0;
    const double outer = std::sqrt(std::max(0.0, 1.0 - dz2));
    const std::uint32_t out_lo = clamp_col(std::floor(column_at(-outer)) - kMargin);
    const std::uint32_t out_hi = clamp_col(std::ceil(column_at(outer)) + kMargin + 1.0);
    std::uint32_t in_lo = out_lo, in_hi = out_lo;
    if (dz2 < 0.5) {
        const double inner = std::sqrt(0.5 - dz2);
        in_lo = std::max(out_lo, clamp_col(std::ceil(column_at(-inner)) + kMargin));
        in_hi = std::min(out_hi, clamp_col(std::floor(column_at(inner)) - kMargin + 1.0));
        if (in_hi < in_lo) in_hi = in_lo;
    }
    exact(out_lo, in_lo);
    if (in_lo < in_hi) {
        const double w = double(disc.strength) * 255.0;
        const std::int64_t v = std::max<std::int64_t>(0, core::saturating_cast<std::int64_t>(std::round(w)));
        const std::int64_t capped = std::min<std::int64_t>(v, 1 << 20);
        std::array<std::uint8_t, 256> blend{};
        for (int b = 0; b < 256; ++b)
            blend[b] = static_cast<std::uint8_t>(std::min<std::int64_t>(b + ((255 - b) * capped + 127) / 255, 255));
        for (std::uint32_t c = in_lo; c < in_hi; ++c) row[c] = blend[row[c]];
    }
    exact(in_hi, out_hi);
    advance(disc, n);
    return n;
}

std::optional<ShadowDisc> place_disc(const CloudShadows& mask, double centre_x, double centre_z, float radius_x,
                                     float radius_z, float strength) noexcept {
    ShadowDisc d;
    d.centre_x = centre_x;
    d.centre_z = centre_z;
    d.radius_x = radius_x;
    d.radius_z = radius_z;
    d.strength = strength;
    std::tie(d.first_column, d.column_end) =
        texel_range(centre_x - radius_x, centre_x + radius_x, mask.texel_x, mask.width);
    std::tie(d.first_row, d.row_end) = texel_range(centre_z - radius_z, centre_z + radius_z, mask.texel_z, mask.height);
    if (d.first_column >= d.column_end || d.first_row >= d.row_end) return std::nullopt;
    d.column = d.first_column;
    d.row = d.first_row;
    return d;
}

core::Result<bool> fit_window(CloudShadows& mask, const ShadowFit& fit, bool keep_larger) {
    const std::uint64_t n = std::max<std::uint32_t>(fit.max_dimension, 1);
    const std::uint64_t limit = fit.texel_budget < 2 ? 1 : fit.texel_budget / 2;
    const double w = fit.extent_x, d = fit.extent_z;
    double t = fit.texel_size / 8.0;
    t = std::fmax(t, w / double(n));
    t = std::fmax(t, d / double(n));
    t = std::fmax(t, std::sqrt(w * d / double(limit)));
    const std::uint64_t c = std::clamp<std::uint64_t>(ceil_count(w / t), 1, n);
    const std::uint64_t r = std::clamp<std::uint64_t>(ceil_count(d / t), 1, n);
    std::uint64_t c2 = 0, r2 = 0;
    if (c < r) {
        c2 = std::min(limit, c);
        r2 = std::min(limit / c2, r);
    } else {
        r2 = std::min(limit, r);
        c2 = std::min(limit / r2, c);
    }
    auto scaled = [&](std::uint64_t k) {
        std::uint64_t s = ceil_count(double(k) * double(fit.scale));
        if (s == 0) s = 1;
        return std::min(s, k);
    };
    std::uint64_t columns = scaled(c2), rows = scaled(r2);
    if (keep_larger && mask.bytes.size() <= limit && mask.width >= columns && mask.height >= rows) {
        columns = mask.width;
        rows = mask.height;
    }
    const std::uint64_t total = columns * rows;
    if (!core::try_reserve(mask.bytes, total)) return core::fail(core::other_error("cloud shadow mask allocation failed"));
    mask.bytes.resize(total, 0);
    mask.width = static_cast<std::uint32_t>(columns);
    mask.height = static_cast<std::uint32_t>(rows);
    mask.texel_x = w / double(columns);
    mask.texel_z = d / double(rows);
    return true;
}

std::optional<CloudShadows> try_cloud_shadow_field(const ShadowFit& fit) {
    CloudShadows mask;
    if (!fit_window(mask, fit, false)) return std::nullopt;
    return mask;
}

}  // namespace tovek::render
