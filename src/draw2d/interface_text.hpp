#pragma once
// Interface text in the built-in pixel font: glyphs are cached in atlas
// cells on demand and drawn as quads with a drop shadow. Text is UTF-8, one
// code point at a time, with no shaping and no line breaking.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "draw2d/interface_geometry.hpp"

namespace tovek::draw2d {

inline constexpr std::size_t kMaxDrawnCodePoints = 512;
inline constexpr std::size_t kTextBufferBytes = 512;

// A fixed 512-byte formatting target. Writes never fail: what does not fit is
// cut at a character boundary, so the content is always whole characters.
class InterfaceTextBuffer {
public:
    void write_str(std::string_view text) noexcept;
    // A character's UTF-8 bytes, only when all of them fit; a value that is
    // no Unicode scalar (a surrogate, or above U+10FFFF) writes nothing.
    void write_char(char32_t c) noexcept;
    void clear() noexcept { size_ = 0; }
    std::string_view view() const noexcept { return {bytes_.data(), size_}; }

private:
    std::array<char, kTextBufferBytes> bytes_{};
    std::size_t size_ = 0;
};

// The cell and advance of cp, caching it (and queueing its upload) when new;
// '?' once the atlas is full. A code point the font lacks gets its own cell
// showing '?'.
GlyphSlot glyph_for(InterfaceGeometry& geometry, char32_t cp);

// Draws up to 512 code points from (x, y): per code point a shadow quad at
// (+s, +s) with 0.8 of the colour's alpha, then the glyph quad.
void draw_interface_text(InterfaceGeometry& geometry, float x, float y, float s, std::string_view text,
                         const Rgba& color);
// Draws the longest prefix that fits max_width.
void draw_interface_text_clipped(InterfaceGeometry& geometry, float x, float y, float s, std::string_view text,
                                 float max_width, const Rgba& color);
// Draws the text (cut to 512 bytes, then fitted to max_width) so that the
// fraction a of its width lies left of x: 0 starts at x, 0.5 centres on it,
// 1 ends at it. Returns the x it was drawn at.
float draw_interface_text_aligned(InterfaceGeometry& geometry, const std::array<float, 3>& anchor, float s,
                                  std::string_view text, const Rgba& color, float a);
float draw_interface_text_aligned(InterfaceGeometry& geometry, const std::array<float, 3>& anchor, float s,
                                  const InterfaceTextBuffer& text, const Rgba& color, float a);

// Width in pixels at scale s: 16 per wide glyph, 8 per narrow or absent one.
float measure_interface_text(std::string_view text, float s, const PixelFontTable& font = builtin_pixel_font());
// The longest prefix, ending at a character boundary, no wider than max_width.
std::string_view fit_interface_text(std::string_view text, float max_width, float s,
                                    const PixelFontTable& font = builtin_pixel_font());

// The first `limit` bytes of text, cut back to a character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit) noexcept;

}  // namespace tovek::draw2d
