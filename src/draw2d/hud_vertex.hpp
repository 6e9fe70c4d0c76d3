#pragma once
// The one vertex of every 2-D surface: window pixels from the top-left
// corner, atlas or overview coordinates, an sRGB-encoded colour and which
// image to sample. The renderer declares the same 36-byte layout to the GPU.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovek::draw2d {

struct HudVertex {
    std::array<float, 2> position;  // pixels, y downwards
    std::array<float, 2> uv;        // 0..1 in the selected image
    std::array<float, 4> color;     // RGBA, RGB sRGB-encoded
    std::uint32_t image;            // kImageAtlas or kImageOverview
};

inline constexpr std::uint32_t kImageAtlas = 0;
inline constexpr std::uint32_t kImageOverview = 1;

static_assert(sizeof(HudVertex) == 36);
static_assert(offsetof(HudVertex, position) == 0);
static_assert(offsetof(HudVertex, uv) == 8);
static_assert(offsetof(HudVertex, color) == 16);
static_assert(offsetof(HudVertex, image) == 32);

// The interface atlas: one 8-bit channel, a full-coverage texel at (0, 0)
// that solid fills sample, the title image rows and 2048 glyph cells.
inline constexpr std::uint32_t kAtlasWidth = 1024;
inline constexpr std::uint32_t kAtlasHeight = 768;
inline constexpr std::uint32_t kTitleImageTop = 80;
inline constexpr std::uint32_t kTitleImageRows = 124;
inline constexpr std::uint32_t kGlyphCellTop = 256;
inline constexpr std::uint32_t kGlyphCellSize = 16;
inline constexpr std::uint32_t kGlyphCellsPerRow = 64;
inline constexpr std::uint32_t kGlyphCellCount = 2048;

// The centre of the full-coverage texel, where a solid triangle samples, and
// that texel's uv rectangle (uL, vT, uR, vB), which a solid quad passes: both
// show the colour unchanged.
inline constexpr std::array<float, 2> kSolidUv = {0.5f / kAtlasWidth, 0.5f / kAtlasHeight};
inline constexpr std::array<float, 4> kSolidUvRect = {0.0f, 0.0f, 1.0f / kAtlasWidth, 1.0f / kAtlasHeight};

}  // namespace tovek::draw2d
