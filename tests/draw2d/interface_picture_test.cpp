// Interface text drawn to a picture by the HUD pipeline's rules: the glyph
// ink lands where the font's bits say, over its drop shadow.

#include <gtest/gtest.h>

#include <iostream>

#include "draw2d/interface_text.hpp"
#include "support/hud_raster/hud_raster.hpp"

namespace tovek::draw2d::interface_picture_test {
namespace {

// Renders one line of text in memory and compares the cell of 'H' with its font entry pixel by
// pixel. The other two characters are drawn but not compared.
TEST(InterfacePicture, LetterInkMatchesTheFontBits) {
    world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t b = std::uint64_t{1} << 32;
        return os::MemoryStatus{b, b, b};
    });
    InterfaceGeometry g(ledger);
    g.begin_frame();
    const float s = 2;
    const float x0 = 8, y0 = 6;
    // The panel has to stay this dark: pixels without ink are told apart by a red value under 20.
    push_solid_quad(g, {0, 0, 112, 48}, {0.02f, 0.024f, 0.026f, 1});
    draw_interface_text(g, x0, y0, s, "H\u4E00?", {1, 1, 1, 1});
    ASSERT_FALSE(g.error);
    tovek::testing::HudAtlas atlas;
    atlas.upload(g);
    const tovek::testing::HudImage image = tovek::testing::render_hud(g.vertices, atlas, 112, 48, {0.3f, 0.3f, 0.3f});
    const auto path = tovek::testing::write_png(image, "LetterInkMatchesTheFontBits");
    std::cout << "picture: " << path.string() << "\n";

    const PixelFontEntry* h = g.font().find(U'H');
    ASSERT_NE(h, nullptr);
    int ink = 0;
    // At scale 2 each font bit covers a 2 by 2 block. Column 3, row 5 starts at x = 8 + 3·2 = 14
    // and y = 6 + 5·2 = 16.
    for (unsigned r = 0; r < 16; ++r) {
        for (unsigned k = 0; k < 8; ++k) {
            for (unsigned dy = 0; dy < 2; ++dy) {
                for (unsigned dx = 0; dx < 2; ++dx) {
                    const auto px = static_cast<std::uint32_t>(x0 + k * s + dx);
                    const auto py = static_cast<std::uint32_t>(y0 + r * s + dy);
                    const auto rgb = image.srgb(px, py);
                    if (entry_ink(*h, k, r)) {
                        ++ink;
                        EXPECT_EQ(rgb, (std::array<std::uint8_t, 3>{255, 255, 255})) << k << "," << r;
                    } else {
                        EXPECT_LT(rgb[0], 20) << k << "," << r;  // panel or shadow
                    }
                }
            }
        }
    }
    // Keeps a blank glyph from passing. Four pixels are counted per bit, so at least 11 set bits
    // are needed.
    EXPECT_GT(ink, 40);
}

}  // namespace
}  // namespace tovek::draw2d::interface_picture_test
