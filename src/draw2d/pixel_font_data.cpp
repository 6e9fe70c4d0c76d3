// Embeds the font table that the build made from the packaged Unifont files.
// The generated header names the files and carries their hash, so a changed
// table recompiles this file.

#include <bit>

#include "draw2d/pixel_font.hpp"
#include "draw2d/pixel_font_stamp.hpp"

static_assert(std::endian::native == std::endian::little, "the font table stores little-endian code points");

extern "C" {
extern const unsigned char tovek_pixel_font_table[];
extern const unsigned char tovek_pixel_font_wide[];
}

__asm__(".pushsection .rodata\n"
        ".balign 4\n"
        ".globl tovek_pixel_font_table\n"
        ".hidden tovek_pixel_font_table\n"
        "tovek_pixel_font_table:\n"
        ".incbin \"" TOVEK_FONT_TABLE_FILE "\"\n"
        ".balign 4\n"
        ".globl tovek_pixel_font_wide\n"
        ".hidden tovek_pixel_font_wide\n"
        "tovek_pixel_font_wide:\n"
        ".incbin \"" TOVEK_FONT_WIDE_FILE "\"\n"
        ".popsection\n");

namespace tovek::draw2d {

PixelFontTable builtin_pixel_font() noexcept {
    // The table's build hash is part of this file's preprocessed text.
    static_assert(TOVEK_FONT_TABLE_HASH != 0);
    return PixelFontTable{
        std::span<const PixelFontEntry>(reinterpret_cast<const PixelFontEntry*>(tovek_pixel_font_table),
                                        TOVEK_FONT_TABLE_ENTRIES),
        tovek_pixel_font_wide};
}

}  // namespace tovek::draw2d
