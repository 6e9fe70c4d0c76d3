#pragma once
// The cloud shadow mask: one coverage byte per texel over a window of cells
// around the eye (0 clear sky, 255 full cover), filled with one soft disc
// per deck cloud and per storm cell. Coverage accumulates like
// 1 − (1 − a)(1 − b), so overlapping clouds darken more.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.hpp"

namespace tovek::render {

struct CloudShadows {
    std::vector<std::uint8_t> bytes;  // row-major, width × height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double texel_x = 0.0;  // cells per texel
    double texel_z = 0.0;
};

// The disc being stamped, in cells from the window's minimum corner.
struct ShadowDisc {
    double centre_x = 0.0;
    double centre_z = 0.0;
    float radius_x = 0.0f;
    float radius_z = 0.0f;
    float strength = 0.0f;
    std::uint32_t first_column = 0;
    std::uint32_t first_row = 0;
    std::uint32_t column_end = 0;
    std::uint32_t row_end = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
};

// The coverage byte a disc adds to a texel of stored coverage b.
std::uint8_t shadow_texel(const CloudShadows& mask, const ShadowDisc& disc, std::uint32_t column, std::uint32_t row,
                          std::uint8_t b) noexcept;

// Stamps up to `budget` texels of the disc's current row, sixteen at a time
// where the row allows; returns the texels stamped. Equal, byte for byte, to
// stamping each texel with `shadow_texel`.
std::uint64_t stamp_disc(CloudShadows& mask, ShadowDisc& disc, std::uint64_t budget) noexcept;

// The disc's texel rectangle, clamped to the mask; none when empty.
std::optional<ShadowDisc> place_disc(const CloudShadows& mask, double centre_x, double centre_z, float radius_x,
                                     float radius_z, float strength) noexcept;

struct ShadowFit {
    double extent_x = 0.0;  // window extent in cells
    double extent_z = 0.0;
    double texel_size = 0.0;  // cells per texel before the fit
    std::uint32_t max_dimension = 0;
    std::uint64_t texel_budget = 0;
    float scale = 1.0f;  // resolution scale
};

// Sizes the mask for a window: at most half the texel budget (at least one
// texel) and the device's dimension on each side. With keep-larger a mask
// that is already large enough keeps its size.
core::Result<bool> fit_window(CloudShadows& mask, const ShadowFit& fit, bool keep_larger);
std::optional<CloudShadows> try_cloud_shadow_field(const ShadowFit& fit);

}  // namespace tovek::render
