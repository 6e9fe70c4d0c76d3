/*
 * Checks how interface text is measured, fitted, aligned and drawn, and how its glyphs get cells
 * in the atlas. Measuring and fitting need only a font table, while drawing goes through an
 * InterfaceGeometry, where glyph_for gives a new code point the next cell and queues one upload
 * for it. Cell numbers therefore depend on the order of first use and on whether begin_frame has
 * already put '?' in cell 0. The small test font keeps widths and bitmaps fixed; the last test
 * alone reads the built-in table.
 */
#include "draw2d/interface_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "draw2d/test_font.hpp"

namespace tovek::draw2d {
namespace {

// The ledger offers far more memory than these tests use, so they never meet a refused
// reservation. It is declared before g because g is constructed from it.
struct Fixture {
    world::LoadingLedger ledger{[]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t b = std::uint64_t{1} << 32;
        return os::MemoryStatus{b, b, b};
    }};
    InterfaceGeometry g{ledger, testing::test_font()};
};

const Rgba kWhite = {1, 1, 1, 1};

TEST(InterfaceText, MeasuresNarrowWideAndAbsentCodePoints) {
    const PixelFontTable font = testing::test_font();
    struct Case {
        const char* text;
        float s;
        float width;
    };
    const Case cases[] = {
        {"", 1, 0},
        {"Hi", 1, 16},
        {"Hi", 3, 48},
        {"\u4E00", 2, 32},
        {"\U0001F600", 1, 8},       // absent: measured as '?'
        {"H\u4E00\U0001F600", 1, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(measure_interface_text(c.text, c.s, font), c.width) << c.text;
}

TEST(InterfaceText, FitKeepsTheLongestPrefixNoWiderThanTheMaximum) {
    const PixelFontTable font = testing::test_font();
    const std::string text = "Hi\u4E00H";  // 8 + 8 + 16 + 8 = 40 at scale 1
    EXPECT_EQ(fit_interface_text(text, 7.9f, 1, font), "");
    EXPECT_EQ(fit_interface_text(text, 8, 1, font), "H");
    EXPECT_EQ(fit_interface_text(text, 31.9f, 1, font), "Hi");  // never cuts inside U+4E00
    EXPECT_EQ(fit_interface_text(text, 32, 1, font), "Hi\u4E00");
    // At scale 2 the whole text is exactly 80 wide and a width equal to the maximum still fits. At
    // 79 the last 'H' goes, leaving 64.
    EXPECT_EQ(fit_interface_text(text, 80, 2, font), text);
    EXPECT_EQ(fit_interface_text(text, 79, 2, font), "Hi\u4E00");
}

TEST(InterfaceText, AbsentCodePointGetsACellOfItsOwnShowingTheFallback) {
    Fixture f;
    f.g.begin_frame();
    ASSERT_EQ(f.g.glyph_cache.size(), 1u);
    EXPECT_EQ(f.g.glyph_cache.at('?'), (GlyphSlot{0, 8}));
    // The test font lacks this code point, yet it is given cell 1 and not the cell of '?'. The
    // copy costs a cell but lets the cache answer for it next time.
    const GlyphSlot emoji = glyph_for(f.g, U'\U0001F600');
    EXPECT_EQ(emoji, (GlyphSlot{1, 8}));
    const GlyphSlot wide = glyph_for(f.g, U'\u4E00');
    EXPECT_EQ(wide, (GlyphSlot{2, 16}));
    ASSERT_EQ(f.g.glyph_uploads.size(), 3u);
    EXPECT_EQ(f.g.glyph_uploads[1].coverage, f.g.glyph_uploads[0].coverage);
    // Cell 1 lies one 16-pixel step to the right in the first row, and the rows start at y = 256.
    EXPECT_EQ(f.g.glyph_uploads[1].x, 16u);
    EXPECT_EQ(f.g.glyph_uploads[1].y, 256u);
    // Cached: no second upload.
    EXPECT_EQ(glyph_for(f.g, U'\u4E00'), wide);
    EXPECT_EQ(f.g.glyph_uploads.size(), 3u);
}

TEST(InterfaceText, UploadHoldsTheGlyphBitsMostSignificantLeftmost) {
    Fixture f;
    // Without a begin_frame call '?' has not been cached, so 'H' takes cell 0 and upload 0.
    const GlyphSlot h = glyph_for(f.g, U'H');
    ASSERT_EQ(h.cell, 0u);
    const GlyphUpload& up = f.g.glyph_uploads.at(0);
    std::string picture;
    for (int r = 0; r < 16; ++r) {
        // A coverage other than 0 or 255 turns into '?', which the expected picture never
        // contains, so partial coverage fails the comparison.
        for (int k = 0; k < 16; ++k) picture += up.coverage[r * 16 + k] == 255 ? '#' : (up.coverage[r * 16 + k] == 0 ? '.' : '?');
        picture += '\n';
    }
    std::string expected;
    // The font's 'H' uses rows 2 to 13. Its posts are 0x42, or 01000010, and its bar in row 7 is
    // 0x7E, or 01111110. A narrow glyph leaves the right 8 columns of its cell empty.
    for (int r = 0; r < 16; ++r) {
        if (r < 2 || r >= 14) expected += "................\n";
        else if (r == 7) expected += ".######.........\n";
        else expected += ".#....#.........\n";
    }
    EXPECT_EQ(picture, expected);
}

TEST(InterfaceText, CellsAreLaidOutSixtyFourToARowBelowTheTitleImage) {
    Fixture f;
    // None of these code points is in the test font, but each still takes a cell of its own, which
    // fills all 2,048.
    for (std::uint32_t cp = 0x10000; f.g.glyph_cache.size() < 2048; ++cp) glyph_for(f.g, static_cast<char32_t>(cp));
    ASSERT_EQ(f.g.glyph_uploads.size(), 2048u);
    // Cell 65 is column 1 of row 1: x = 16 and y = 256 + 16 = 272. Cell 2047 is column 63 of row
    // 31: x = 63·16 = 1008 and y = 256 + 31·16 = 752, so it ends at the atlas height of 768.
    EXPECT_EQ(f.g.glyph_uploads[65].x, 16u);
    EXPECT_EQ(f.g.glyph_uploads[65].y, 272u);
    EXPECT_EQ(f.g.glyph_uploads[2047].x, 1008u);
    EXPECT_EQ(f.g.glyph_uploads[2047].y, 752u);
}

TEST(InterfaceText, GlyphQuadFollowsItsShadowAtPlusScale) {
    Fixture f;
    f.g.begin_frame();
    const Rgba color = {0.2f, 0.4f, 0.6f, 0.5f};
    draw_interface_text(f.g, 10, 20, 2, "H\u4E00", color);
    // Each character costs 12 vertices, 6 for the shadow and then 6 for the glyph. The shadow must
    // come first so that the glyph covers it.
    ASSERT_EQ(f.g.vertices.size(), 24u);
    const HudVertex& shadow = f.g.vertices[0];
    const HudVertex& glyph = f.g.vertices[6];
    EXPECT_EQ(shadow.position, (Point{12, 22}));
    // The shadow's alpha is scaled by that of the text, so faded text has an equally faded shadow.
    EXPECT_EQ(shadow.color, (Rgba{0, 0, 0, 0.8f * 0.5f}));
    EXPECT_EQ(glyph.position, (Point{10, 20}));
    EXPECT_EQ(glyph.color, color);
    EXPECT_EQ(f.g.vertices[8].position, (Point{26, 52}));  // bottom right: 8·2 wide, 16·2 high
    // 'H' took cell 1 ('?' is 0): its uv shows only its own 8 columns.
    EXPECT_EQ(glyph.uv, (std::array<float, 2>{16.0f / 1024, 256.0f / 768}));
    EXPECT_EQ(f.g.vertices[8].uv, (std::array<float, 2>{24.0f / 1024, 272.0f / 768}));
    // The wide glyph starts where 'H' ends.
    EXPECT_EQ(f.g.vertices[18].position, (Point{26, 20}));
    EXPECT_EQ(f.g.vertices[20].position, (Point{58, 52}));
}

TEST(InterfaceText, DrawingStopsAfterFiveHundredTwelveCodePoints) {
    Fixture f;
    draw_interface_text(f.g, 0, 0, 1, std::string(600, 'i'), kWhite);
    // 512 characters at 12 vertices each; the other 88 are dropped without an error.
    EXPECT_EQ(f.g.vertices.size(), 6144u);
    // The limit is on drawing only.
    EXPECT_EQ(measure_interface_text(std::string(600, 'i'), 1, f.g.font()), 4800);
}

TEST(InterfaceText, AlignedTextIsDrawnAtTheAnchorLessTheFractionOfItsWidth) {
    Fixture f;
    const float x = draw_interface_text_aligned(f.g, {100, 5, 1000}, 2, "Hi", kWhite, 0.5f);
    EXPECT_EQ(x, 84);  // width 32
    EXPECT_EQ(f.g.vertices.at(6).position, (Point{84, 5}));
    // At scale 1 the width is 16, so right alignment gives 100 - 16 = 84, the same x as the
    // centred text above.
    const float right = draw_interface_text_aligned(f.g, {100, 5, 1000}, 1, "Hi", kWhite, 1.0f);
    EXPECT_EQ(right, 84);
    // Fitted to the box before aligning: only "H" fits in 10 pixels.
    f.g.vertices.clear();
    // "Hi" is 16 wide and the box only 10, so it is cut to "H" and starts at 100 - 8 = 92.
    // Aligning before fitting would have given 84.
    EXPECT_EQ(draw_interface_text_aligned(f.g, {100, 5, 10}, 1, "Hi", kWhite, 1.0f), 92);
    EXPECT_EQ(f.g.vertices.size(), 12u);
}

TEST(InterfaceText, LiteralsAndBuffersAreCutBeforeAPartialCharacter) {
    // 511 ASCII bytes, then a two-byte character straddling byte 512.
    const std::string literal = std::string(511, 'i') + "\u00E9";
    ASSERT_EQ(literal.size(), 513u);
    EXPECT_EQ(cut_at_boundary(literal, 512), std::string(511, 'i'));
    Fixture f;
    // The box is wide enough for everything, and 512 characters would pass the drawing limit. A
    // count of 511 therefore shows that the cut at 512 bytes was applied.
    draw_interface_text_aligned(f.g, {0, 0, 1e6f}, 1, literal, kWhite, 0);
    EXPECT_EQ(f.g.vertices.size(), 511u * 12);

    InterfaceTextBuffer buffer;
    buffer.write_str(std::string(510, 'i'));
    buffer.write_str("\u4E00");  // 3 bytes do not fit in 2
    EXPECT_EQ(buffer.view().size(), 510u);
    buffer.write_str("\u00E9\u00E9");  // one fits whole
    EXPECT_EQ(buffer.view(), std::string(510, 'i') + "\u00E9");
    // The buffer is full at 512 bytes, so further text is dropped and what it holds stays as it
    // was.
    buffer.write_str("x");
    EXPECT_EQ(buffer.view().size(), 512u);

    // A character goes in whole or not at all, in every encoded length.
    struct Case {
        std::size_t room;
        char32_t c;
        std::string_view written;
    } cases[] = {
        {1, U'x', "x"},          {1, U'\u00E9', ""},         {2, U'\u00E9', "\u00E9"},
        {2, U'\u4E00', ""},      {3, U'\u4E00', "\u4E00"},   {3, U'\U0001F600', ""},
        {4, U'\U0001F600', "\U0001F600"},
        // No Unicode scalar: nothing, so the buffer stays valid UTF-8.
        {4, char32_t{0xD800}, ""}, {4, char32_t{0x110000}, ""},
    };
    for (const Case& c : cases) {
        InterfaceTextBuffer b;
        // Leaves exactly c.room bytes free, so the text after this filler is what write_char
        // managed to add.
        b.write_str(std::string(512 - c.room, 'i'));
        b.write_char(c.c);
        EXPECT_EQ(b.view().substr(512 - c.room), c.written) << std::uint32_t{c.c} << " in " << c.room;
    }
}

TEST(InterfaceText, FullCacheResetsAtTheNextFrameWithTheFallbackInCellZero) {
    Fixture f;
    f.g.begin_frame();
    for (std::uint32_t cp = 0x20000; f.g.glyph_cache.size() < 1536; ++cp) glyph_for(f.g, static_cast<char32_t>(cp));
    f.g.begin_frame();  // 1,536 entries: kept
    EXPECT_EQ(f.g.glyph_cache.size(), 1536u);
    // This is entry 1,537, but nothing is emptied in the middle of a frame: cells already used by
    // its vertices must keep their glyphs until begin_frame.
    glyph_for(f.g, U'H');
    f.g.begin_frame();  // 1,537: reset
    ASSERT_EQ(f.g.glyph_cache.size(), 1u);
    EXPECT_EQ(f.g.glyph_cache.at('?').cell, 0u);
    ASSERT_EQ(f.g.glyph_uploads.size(), 1u);
    // Cell numbers start over after the reset, so 'H' gets the cell right after '?'.
    EXPECT_EQ(glyph_for(f.g, U'H').cell, 1u);
}

TEST(InterfaceText, FullAtlasDrawsNewCodePointsAsTheFallback) {
    Fixture f;
    f.g.begin_frame();
    for (std::uint32_t cp = 0x20000; f.g.glyph_cache.size() < 2048; ++cp) glyph_for(f.g, static_cast<char32_t>(cp));
    // With no cell left, the slot of '?' is returned and nothing is added to the cache. Measuring
    // reads the font and not the cache, so the width below is still 16.
    EXPECT_EQ(glyph_for(f.g, U'\u4E00'), (GlyphSlot{0, 8}));
    EXPECT_EQ(f.g.glyph_cache.size(), 2048u);
    EXPECT_EQ(measure_interface_text("\u4E00", 1, f.g.font()), 16);
}

TEST(PixelFont, BuiltInTableIsSortedAndHoldsTheFallback) {
    const PixelFontTable font = builtin_pixel_font();
    ASSERT_FALSE(font.entries.empty());
    const PixelFontEntry* q = font.find(U'?');
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(entry_is_narrow(*q));
    for (std::size_t i = 1; i < font.entries.size(); ++i) {
        // The strict comparison rules out duplicates as well as a wrong order.
        ASSERT_LT(entry_code_point(font.entries[i - 1]), entry_code_point(font.entries[i])) << i;
    }
    // The checks above hold for a table of any size; those below need the full font.
    if (font.entries.size() < 50000) GTEST_SKIP() << "built without the Unifont packages";
    EXPECT_EQ(measure_interface_text("Hi", 1), 16);
    EXPECT_EQ(measure_interface_text("\u4E00", 1), 16);
    // The plane-0 shortcut agrees with the entries.
    for (const PixelFontEntry& e : font.entries) {
        // A table made from the entries alone has no shortcut, so it has to search. The break is
        // sound because the entries are sorted.
        const PixelFontTable searched{font.entries};
        if (entry_code_point(e) > 0xFFFF) break;
        ASSERT_EQ(font.advance(entry_code_point(e)), searched.advance(entry_code_point(e))) << entry_code_point(e);
    }
    // 0xE000 + 0x1FFF is 0xFFFF, the last code point of plane 0, where an index that is off by one
    // would show.
    EXPECT_EQ(font.advance(0xE000 + 0x1FFF), PixelFontTable{font.entries}.advance(0xE000 + 0x1FFF));
}

}  // namespace
}  // namespace tovek::draw2d
