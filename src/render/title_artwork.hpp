#pragma once
// The application UI atlas as the renderer starts it: zero everywhere but
// the solid texel (0, 0), which flat-coloured interface triangles sample,
// and the title artwork in rows 80 to 203. Rows 256 to 767 hold the glyph
// cells the interface writes later.

#include <cstdint>
#include <vector>

namespace tovek::render {

inline constexpr std::uint32_t kAtlasWidth = 1024;
inline constexpr std::uint32_t kAtlasHeight = 768;
inline constexpr std::uint32_t kTitleFirstRow = 80;
inline constexpr std::uint32_t kTitleRows = 124;

// 1024 × 768 coverage bytes, rows top to bottom.
std::vector<std::uint8_t> initial_atlas_image();

}  // namespace tovek::render
