#pragma once
// A small font table for tests, so that expected widths and bitmaps do not
// depend on the packaged font: '?', 'H', 'i', ' ', 'e' narrow and U+4E00 wide.

#include <algorithm>
#include <vector>

#include "draw2d/pixel_font.hpp"

namespace tovek::draw2d::testing {

inline PixelFontEntry make_entry(char32_t cp, bool narrow, std::uint8_t seed) {
    PixelFontEntry e{};
    e.code_point = static_cast<std::uint32_t>(cp) | (narrow ? kNarrowGlyphBit : 0u);
    for (std::size_t r = 0; r < 16; ++r) {
        e.rows[r * 2] = static_cast<std::uint8_t>(seed + r * 17);
        e.rows[r * 2 + 1] = narrow ? 0 : static_cast<std::uint8_t>(~(seed + r));
    }
    return e;
}

// 'H' as a real letter: two posts and a bar.
inline PixelFontEntry letter_h() {
    PixelFontEntry e{};
    e.code_point = U'H' | kNarrowGlyphBit;
    for (std::size_t r = 2; r < 14; ++r) e.rows[r * 2] = r == 7 ? 0x7E : 0x42;
    return e;
}

inline const std::vector<PixelFontEntry>& test_font_entries() {
    static const std::vector<PixelFontEntry> entries = [] {
        std::vector<PixelFontEntry> v = {make_entry(U' ', true, 0), make_entry(U'?', true, 0x3C), letter_h(),
                                         make_entry(U'e', true, 0x11), make_entry(U'i', true, 0x18),
                                         make_entry(U'\u4E00', false, 0x81)};
        std::sort(v.begin(), v.end(),
                  [](const PixelFontEntry& a, const PixelFontEntry& b) { return entry_code_point(a) < entry_code_point(b); });
        return v;
    }();
    return entries;
}

inline PixelFontTable test_font() { return PixelFontTable{test_font_entries()}; }

}  // namespace tovek::draw2d::testing
