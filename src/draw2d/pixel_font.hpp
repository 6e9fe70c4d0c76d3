#pragma once
// The built-in 16-pixel bitmap font: entries sorted by code point, each a
// little-endian code point (bit 31 set for an 8-pixel narrow glyph) and 16
// rows of two bytes, most significant bit leftmost. Searched in place.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovek::draw2d {

struct PixelFontEntry {
    std::uint32_t code_point;  // bit 31: narrow
    std::array<std::uint8_t, 32> rows;
};
static_assert(sizeof(PixelFontEntry) == 36);

inline constexpr std::uint32_t kNarrowGlyphBit = 0x80000000u;
inline constexpr char32_t kFallbackCodePoint = U'?';

// Tests build small tables; the program uses the built-in one.
struct PixelFontTable {
    std::span<const PixelFontEntry> entries;
    // Optional: one bit per plane-0 code point, set for a wide glyph (8 KiB),
    // so that measuring the common characters needs no search. Must agree
    // with the entries.
    const std::uint8_t* plane0_wide_bits = nullptr;

    // The entry of cp, by binary search; none when the table lacks it.
    const PixelFontEntry* find(char32_t cp) const noexcept;
    // The entry of cp, or of '?' when the table lacks it (every table built
    // here holds '?').
    const PixelFontEntry& find_or_fallback(char32_t cp) const noexcept;
    // Pixels at scale 1: 16 for a wide entry, 8 for a narrow or absent one.
    std::uint32_t advance(char32_t cp) const noexcept;
};

inline bool entry_is_narrow(const PixelFontEntry& e) noexcept { return (e.code_point & kNarrowGlyphBit) != 0; }
inline std::uint32_t entry_code_point(const PixelFontEntry& e) noexcept { return e.code_point & ~kNarrowGlyphBit; }
// Whether pixel (column, row) of the glyph has ink.
inline bool entry_ink(const PixelFontEntry& e, unsigned column, unsigned row) noexcept {
    return ((e.rows[row * 2 + column / 8] >> (7 - column % 8)) & 1) != 0;
}

// The table built into the program from the packaged Unifont files.
PixelFontTable builtin_pixel_font() noexcept;

}  // namespace tovek::draw2d
