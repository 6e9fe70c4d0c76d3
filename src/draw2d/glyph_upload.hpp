#pragma once
// One glyph cell's contents for the atlas: 16 rows of 16 coverage bytes,
// written by the renderer at the cell's top-left texel before it draws.

#include <array>
#include <cstdint>

namespace tovek::draw2d {

struct GlyphUpload {
    std::array<std::uint8_t, 256> coverage;  // 255 ink, 0 elsewhere
    std::uint32_t x;                         // atlas column of the cell's top-left texel
    std::uint32_t y;                         // atlas row of the cell's top-left texel
};

}  // namespace tovek::draw2d
