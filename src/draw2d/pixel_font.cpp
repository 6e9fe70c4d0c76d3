/*
 * Looks glyphs up by code point in a sorted table and tells how many pixels wide each is.
 */
#include "draw2d/pixel_font.hpp"

#include <algorithm>

namespace tovek::draw2d {

const PixelFontEntry* PixelFontTable::find(char32_t cp) const noexcept {
    const auto key = static_cast<std::uint32_t>(cp);
    // Entries compare without their narrow bit, which would otherwise sort narrow glyphs after
    // wide ones.
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const PixelFontEntry& e, std::uint32_t k) { return entry_code_point(e) < k; });
    if (it == entries.end() || entry_code_point(*it) != key) return nullptr;
    return &*it;
}

const PixelFontEntry& PixelFontTable::find_or_fallback(char32_t cp) const noexcept {
    if (const PixelFontEntry* e = find(cp)) return *e;
    return *find(kFallbackCodePoint);
}

std::uint32_t PixelFontTable::advance(char32_t cp) const noexcept {
    if (plane0_wide_bits != nullptr && cp <= 0xFFFF) {
        // Bits count from the least significant: U+0041 (65) is bit 1 of byte 8.
        return ((plane0_wide_bits[cp / 8] >> (cp % 8)) & 1) != 0 ? 16 : 8;
    }
    const PixelFontEntry* e = find(cp);
    return e != nullptr && !entry_is_narrow(*e) ? 16 : 8;
}

}  // namespace tovek::draw2d
