#include "ui/text_fields.hpp"
#include "ui/text_segments.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovek::ui {
namespace {

// The packaged font's widths for ASCII are all 8: these tests need only that.
TEST(TextFields, OffsetUnderThePointerRoundsToTheNearerClusterEdge) {
    // Clusters a, b, e + combining acute (3 bytes, two 8-pixel glyphs), c:
    // edges at 0, 8, 16, 32 and 40 pixels.
    const std::string text = "abe\u0301c";
    const std::pair<float, std::size_t> cases[] = {
        {-5, 0}, {3.9f, 0}, {4, 1}, {11.9f, 1}, {12, 2}, {23.9f, 2}, {24, 5}, {35.9f, 5}, {36, 6}, {100, 6},
    };
    for (const auto& [x, offset] : cases) EXPECT_EQ(text_offset_at(text, x, 1), offset) << x;
    EXPECT_EQ(text_offset_at(text, 23, 2), 1u);
}

// The literal rule, one cluster at a time, as an independent check.
std::size_t visible_start_by_dropping(const TextEditor& f, float width, float s) {
    const std::string_view text = f.text;
    std::size_t start = 0;
    while (start < f.caret && draw2d::measure_interface_text(text.substr(start, f.caret - start), s) > width - 16 * s) {
        start = next_grapheme_boundary(text, start);
    }
    return std::min(start, f.caret);
}

TEST(TextFields, VisibleStartKeepsTheCaretInView) {
    struct Case {
        std::string text;
        std::size_t caret;
        float width;
        float s;
    };
    const std::vector<Case> cases = {
        {"short", 5, 200, 1},
        {std::string(100, 'x'), 100, 200, 1},
        {std::string(100, 'x'), 40, 200, 1},
        {std::string(50, 'x') + "e\u0301e\u0301e\u0301" + std::string(20, 'y'), 79, 200, 1},
        {std::string(30, 'x') + "\u4E00\u4E00\u4E00", 39, 100, 2},
        {"abc", 3, 10, 1},  // nothing fits: the caret
        {"a\r\nb" + std::string(40, 'c'), 44, 100, 1},
    };
    for (const Case& c : cases) {
        TextEditor f;
        f.text = c.text;
        f.caret = f.anchor = c.caret;
        EXPECT_EQ(visible_text_start(f, c.width, c.s), visible_start_by_dropping(f, c.width, c.s)) << c.text;
    }
    TextEditor f;
    f.text = std::string(100, 'x');
    f.caret = 100;
    EXPECT_EQ(visible_text_start(f, 200, 1), 77u);  // 23 characters of 8 fit in 184
}

TEST(TextFields, ClickPlacesTheCaretInTheVisiblePart) {
    TextEditor f;
    f.text = std::string(100, 'x');
    f.caret = f.anchor = 100;
    place_caret_at(f, 19, 200, 1, false);  // left of the third character's middle
    EXPECT_EQ(f.caret, 77u + 2);
    EXPECT_EQ(f.anchor, f.caret);
    f.caret = f.anchor = 100;
    place_caret_at(f, 0, 200, 1, true);
    EXPECT_EQ(f.caret, 77u);
    EXPECT_EQ(f.anchor, 100u);
}

TEST(TextFields, WrappingBreaksAtALateSpaceOrAtTheWidth) {
    // Four letters, a space, sixteen letters; ten characters fit.
    const auto lines = wrap_text_spans("abcd efghijklmnopqrst", 80, 1, 8);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "abcd");
    EXPECT_EQ(lines[1], "efghijklmn");
    EXPECT_EQ(lines[2], "opqrst");
    // The space in the first third is ignored: cut at the width.
    const auto early = wrap_text_spans("ab cdefghijklmn", 80, 1, 8);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0], "ab cdefghi");
    EXPECT_EQ(wrap_text_spans("aaaaa bbbbb", 64, 1, 8), (std::vector<std::string_view>{"aaaaa", "bbbbb"}));
    EXPECT_EQ(wrap_text_spans("aaaaa bbbbb", 64, 1, 1).size(), 1u);
    EXPECT_TRUE(wrap_text_spans("\u4E00", 8, 1, 8).empty());  // a first glyph too wide gives no line
    EXPECT_EQ(wrap_text_spans("aaaaa \u00a0 bbbbb", 48, 1, 8), (std::vector<std::string_view>{"aaaaa", "bbbbb"}));
}

}  // namespace
}  // namespace tovek::ui
