// Builds the built-in pixel font table at build time: one 36-byte entry per
// code point (little-endian code point with bit 31 marking an 8-pixel-wide
// glyph, then 16 rows of 2 bytes, most significant bit leftmost), sorted by
// code point.
//
// Plane 0 comes from a Unifont .hex file; the supplementary planes from
// rasterising a Unifont OpenType file at 16 pixels (Unifont's outlines are
// whole pixels, so the bitmaps come out exact). Either source may be absent:
// the table then holds what was found, and always a '?' so that missing code
// points have something to draw.
//
// It also writes an 8 KiB bit set of the wide glyphs of plane 0, so that
// measuring text needs no search for the common characters.
//
// usage: build_font_table OUT.bin OUT_WIDE.bin OUT_STAMP.hpp HEX_FILE_OR_- OTF_FILE_OR_-

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#ifdef TOVEK_FONT_TOOL_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

constexpr std::uint32_t kNarrowBit = 0x80000000u;

struct Glyph {
    bool narrow = true;
    std::array<std::uint8_t, 32> rows{};
};

using Table = std::map<std::uint32_t, Glyph>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One "CODE:BITMAP" line; 32 digits are an 8 × 16 glyph, 64 a 16 × 16 one.
bool parse_hex_line(const std::string& line, std::uint32_t& cp, Glyph& glyph) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) return false;
    cp = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        const int d = hex_digit(line[i]);
        if (d < 0) return false;
        cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    std::string bits = line.substr(colon + 1);
    while (!bits.empty() && (bits.back() == '\r' || bits.back() == ' ')) bits.pop_back();
    if (bits.size() != 32 && bits.size() != 64) return false;
    const bool narrow = bits.size() == 32;
    const std::size_t bytes_per_row = narrow ? 1 : 2;
    glyph = Glyph{};
    glyph.narrow = narrow;
    for (std::size_t r = 0; r < 16; ++r) {
        for (std::size_t b = 0; b < bytes_per_row; ++b) {
            const std::size_t at = (r * bytes_per_row + b) * 2;
            const int hi = hex_digit(bits[at]);
            const int lo = hex_digit(bits[at + 1]);
            if (hi < 0 || lo < 0) return false;
            glyph.rows[r * 2 + b] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
    }
    return true;
}

std::size_t read_hex(const char* path, Table& table) {
    std::ifstream in(path);
    if (!in) return 0;
    std::size_t count = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::uint32_t cp = 0;
        Glyph glyph;
        if (!parse_hex_line(line, cp, glyph) || cp > 0xFFFF) continue;
        table[cp] = glyph;
        ++count;
    }
    return count;
}

#ifdef TOVEK_FONT_TOOL_FREETYPE
// Rasterises every code point above plane 0 that the face maps.
std::size_t read_outline_font(const char* path, Table& table) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    FT_Face face = nullptr;
    std::size_t count = 0;
    if (FT_New_Face(library, path, 0, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, 0, 16) == 0) {
            // Unifont's 16-pixel cell has its baseline two pixels above the
            // bottom row.
            const long ascent_px = 14;
            FT_UInt index = 0;
            for (FT_ULong cp = FT_Get_First_Char(face, &index); index != 0; cp = FT_Get_Next_Char(face, cp, &index)) {
                if (cp <= 0xFFFF || cp > 0x10FFFF) continue;
                if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
                const FT_GlyphSlot slot = face->glyph;
                const long advance = slot->advance.x / 64;
                Glyph glyph;
                glyph.narrow = advance <= 8;
                const FT_Bitmap& bm = slot->bitmap;
                for (unsigned int y = 0; y < bm.rows; ++y) {
                    const long row = ascent_px - slot->bitmap_top + static_cast<long>(y);
                    if (row < 0 || row >= 16) continue;
                    for (unsigned int x = 0; x < bm.width; ++x) {
                        const long col = slot->bitmap_left + static_cast<long>(x);
                        if (col < 0 || col >= (glyph.narrow ? 8 : 16)) continue;
                        const unsigned char* src = bm.buffer + static_cast<long>(y) * bm.pitch;
                        if ((src[x / 8] >> (7 - x % 8)) & 1) {
                            glyph.rows[static_cast<std::size_t>(row) * 2 + static_cast<std::size_t>(col / 8)] |=
                                static_cast<std::uint8_t>(0x80 >> (col % 8));
                        }
                    }
                }
                table[static_cast<std::uint32_t>(cp)] = glyph;
                ++count;
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return count;
}
#endif

// A plain question mark, used only when no font file supplied one.
Glyph fallback_question_mark() {
    static constexpr std::array<std::uint8_t, 16> kRows = {0x00, 0x00, 0x00, 0x00, 0x3C, 0x42, 0x42, 0x02,
                                                           0x04, 0x08, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00};
    Glyph g;
    for (std::size_t r = 0; r < 16; ++r) g.rows[r * 2] = kRows[r];
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: build_font_table OUT.bin OUT_WIDE.bin OUT_STAMP.hpp HEX_FILE|- OTF_FILE|-\n";
        return 2;
    }
    const char* out_table = argv[1];
    const char* out_wide = argv[2];
    const char* out_stamp = argv[3];
    const char* hex_file = argv[4];
    const char* otf_file = argv[5];
    Table table;
    std::size_t from_hex = 0;
    std::size_t from_outline = 0;
    if (std::string(hex_file) != "-") from_hex = read_hex(hex_file, table);
#ifdef TOVEK_FONT_TOOL_FREETYPE
    if (std::string(otf_file) != "-") from_outline = read_outline_font(otf_file, table);
#endif
    if (!table.count('?')) table['?'] = fallback_question_mark();

    std::ofstream out(out_table, std::ios::binary | std::ios::trunc);
    std::array<std::uint8_t, 0x10000 / 8> wide{};
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a, so a changed table recompiles its embedding
    for (const auto& [cp, glyph] : table) {
        std::array<std::uint8_t, 36> entry{};
        const std::uint32_t word = cp | (glyph.narrow ? kNarrowBit : 0u);
        for (int i = 0; i < 4; ++i) entry[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
        std::copy(glyph.rows.begin(), glyph.rows.end(), entry.begin() + 4);
        for (const std::uint8_t b : entry) hash = (hash ^ b) * 1099511628211ull;
        out.write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
        if (cp <= 0xFFFF && !glyph.narrow) wide[cp / 8] = static_cast<std::uint8_t>(wide[cp / 8] | (1u << (cp % 8)));
    }
    for (const std::uint8_t b : wide) hash = (hash ^ b) * 1099511628211ull;
    std::ofstream wide_out(out_wide, std::ios::binary | std::ios::trunc);
    wide_out.write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
    if (!wide_out) {
        std::cerr << "build_font_table: cannot write " << out_wide << "\n";
        return 1;
    }
    if (!out) {
        std::cerr << "build_font_table: cannot write " << out_table << "\n";
        return 1;
    }
    std::ofstream stamp(out_stamp, std::ios::trunc);
    stamp << "#pragma once\n// Generated by build_font_table.\n"
          << "#define TOVEK_FONT_TABLE_FILE \"" << out_table << "\"\n"
          << "#define TOVEK_FONT_WIDE_FILE \"" << out_wide << "\"\n"
          << "#define TOVEK_FONT_TABLE_ENTRIES " << table.size() << "u\n"
          << "#define TOVEK_FONT_TABLE_HASH 0x" << std::hex << hash << std::dec << "ull\n";
    if (!stamp) {
        std::cerr << "build_font_table: cannot write " << out_stamp << "\n";
        return 1;
    }
    std::cout << "pixel font: " << table.size() << " entries (" << from_hex << " from " << hex_file << ", "
              << from_outline << " from " << otf_file << ")\n";
    return 0;
}
