/*
 * Checks the help overlay by recording what it draws as lines of text and comparing them with
 * exact strings. Each drawing test builds a fixed layout and a view, passes both to
 * draw_help_overlay with a recording painter and a scroll variable, then looks at the recorded
 * calls by position or as a whole. Draw order is therefore part of what is tested: a quad added or
 * moved shifts the later indices. The scroll is passed by reference, and one test relies on the
 * draw writing it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/help_overlay.hpp"
#include "ui/interface_state.hpp"

namespace tovek::client {
namespace {

using namespace help_colours;

// Every call as one line of text, in order.
class TracePainter final : public InterfacePainter {
public:
    void quad(const Rect& r, const Rgba& c) override { calls.push_back("quad " + rect(r) + " " + colour(c)); }
    void text(float x, float y, float s, std::string_view t, const Rgba& c) override {
        calls.push_back("text " + num(x) + "," + num(y) + " s" + num(s) + " " + colour(c) + " " + std::string(t));
    }
    void text_aligned(const std::array<float, 3>& a, float s, std::string_view t, const Rgba& c, float f) override {
        // The separate "aligned" prefix lets the overflow test tell the footer from ordinary text
        // by searching for that word.
        calls.push_back("aligned " + num(a[0]) + "," + num(a[1]) + " w" + num(a[2]) + " a" + num(f) + " s" + num(s) +
                        " " + colour(c) + " " + std::string(t));
    }
    std::vector<std::string> calls;

private:
    static std::string num(float v) {
        // std::to_string writes six decimals, so the zero stripping stops at the point at the
        // latest: 100.000000 becomes "100." and then "100", keeping the zeros of the whole number.
        std::string s = std::to_string(v);
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    }
    static std::string rect(const Rect& r) { return num(r[0]) + "," + num(r[1]) + "," + num(r[2]) + "," + num(r[3]); }
    static std::string colour(const Rgba& c) {
        // Colours are matched exactly and in this order, so one that differs from every listed
        // constant is traced as "other" and fails the string comparison.
        if (c == kDimming) return "dim";
        if (c == kPanel) return "panel";
        if (c == kTitle) return "title";
        if (c == kBody) return "body";
        if (c == kSecondary) return "secondary";
        if (c == kButtonFill) return "fill";
        return "other";
    }
};

// Row i is the pair "Ki", "Di", so a traced label tells which row was drawn. The geometry and the
// capacity of 7 stay the same whatever n is; a test overflows the panel by asking for 8 rows.
HelpPanelLayout layout_with_rows(std::size_t n) {
    HelpPanelLayout l;
    for (std::size_t i = 0; i < n; ++i) l.rows.emplace_back("K" + std::to_string(i), "D" + std::to_string(i));
    l.panel = {48.0f, 100.0f, 1184.0f, 520.0f};
    l.close_button = {1008.0f, 540.0f, 192.0f, 56.0f};
    l.capacity = 7;
    l.key_column = 426.0f;
    return l;
}

TEST(HelpOverlay, InterfaceScaleFollowsTheWindow) {
    EXPECT_EQ(ui::interface_scale(1280, 720), 2.0f);
    EXPECT_EQ(ui::interface_scale(639, 359), 1.0f);
    // Extending the ratio of the first case would give 6 here; the expected scale is 4.
    EXPECT_EQ(ui::interface_scale(3840, 2160), 4.0f);
}

TEST(HelpOverlay, FirstRunHintStartsWithTheButtonFocused) {
    TracePainter p;
    HelpOverlayView view;
    view.scale = 2.0f;
    view.hint_lines = std::vector<std::string>{"Press F1 for controls on the current screen,", "or open Help in the menu."};
    view.close_focused = true;
    std::uint64_t scroll = 0;
    draw_help_overlay(p, {1280.0f, 720.0f}, layout_with_rows(0), view, scroll);
    // Label "GOT IT" is 6 narrow glyphs, 96 px at scale 2: x = 1008 + (192 - 96) / 2;
    // y = 540 + (56 - 26) / 2 - 6.
    EXPECT_EQ(p.calls, (std::vector<std::string>{
                           "quad 0,0,1280,720 dim",
                           "quad 48,100,1184,520 panel",
                           "text 80,132 s2 title CONTROLS",
                           "text 80,196 s2 body Press F1 for controls on the current screen,",
                           "text 80,236 s2 body or open Help in the menu.",
                           "text 80,308 s2 secondary Change this key in Settings > Controls.",
                           "quad 1008,540,192,56 fill",
                           "quad 1008,540,4,56 title",
                           "text 1056,549 s2 body GOT IT",
                       }));
    EXPECT_EQ(help_hint_text("F1"), "Press F1 for controls on the current screen, or open Help in the menu.");
}

TEST(HelpOverlay, ContextHelpShowsAFooterOnlyWhenRowsOverflow) {
    HelpOverlayView view;
    view.scale = 2.0f;
    view.context_title = "PLAY";
    {
        TracePainter p;
        std::uint64_t scroll = 0;
        // Two quads and the title take indices 0 to 2, seven key and description pairs take 3 to
        // 16, then come the footer and the button label: 19 calls. Descriptions start at 80 + 426
        // = 506.
        draw_help_overlay(p, {1280.0f, 720.0f}, layout_with_rows(8), view, scroll);
        EXPECT_EQ(p.calls[2], "text 80,132 s2 title CONTROLS \u2022 PLAY");
        EXPECT_EQ(p.calls[3], "text 80,196 s2 title K0");
        EXPECT_EQ(p.calls[4], "text 506,196 s2 body D0");
        EXPECT_EQ(p.calls[16], "text 506,460 s2 body D6");  // seven rows, 44 px apart
        EXPECT_EQ(p.calls[17], "aligned 80,549 w896 a0 s2 secondary 1\u20137 / 8 \u2022 Wheel / PgUp / PgDn");
        EXPECT_EQ(p.calls[18], "text 1064,549 s2 secondary CLOSE");
        EXPECT_EQ(p.calls.size(), 19u);
    }
    {
        TracePainter p;
        std::uint64_t scroll = 0;
        draw_help_overlay(p, {1280.0f, 720.0f}, layout_with_rows(7), view, scroll);
        for (const auto& c : p.calls) EXPECT_EQ(c.find("aligned"), std::string::npos) << c;
    }
    EXPECT_EQ(help_footer(0, 8, 7), "1\u20137 / 8 \u2022 Wheel / PgUp / PgDn");
    EXPECT_EQ(help_footer(0, 7, 7), std::nullopt);
    // The scroll counts from zero and the shown range from one: scroll 3 with capacity 7 gives
    // rows 3 + 1 = 4 to 3 + 7 = 10.
    EXPECT_EQ(help_footer(3, 12, 7), "4\u201310 / 12 \u2022 Wheel / PgUp / PgDn");
}

TEST(HelpOverlay, AScrollPastTheEndIsPulledBackInTheSameFrame) {
    TracePainter p;
    HelpOverlayView view;
    view.context_title = "CHAT";
    // Eight rows with room for seven allow a scroll of at most 8 - 7 = 1, so 5 becomes 1 before
    // the rows are drawn and K1 comes first.
    std::uint64_t scroll = 5;
    draw_help_overlay(p, {1280.0f, 720.0f}, layout_with_rows(8), view, scroll);
    EXPECT_EQ(scroll, 1u);
    EXPECT_EQ(p.calls[3], "text 64,148 s1 title K1");
    EXPECT_EQ(help_ui_stats_line(layout_with_rows(8), view, scroll),
              "help_ui_stats title=CHAT introduction=false scroll=1 rows=8 capacity=7 panel=[48.0, 100.0, 1184.0, 520.0]");
}

TEST(HelpOverlay, HoverIsInsideTheButtonWithItsFarEdgesOutside) {
    const auto lit = [](std::array<float, 2> pointer, bool inside_window) {
        TracePainter p;
        HelpOverlayView view;
        view.pointer = pointer;
        view.pointer_inside = inside_window;
        std::uint64_t scroll = 0;
        draw_help_overlay(p, {1280.0f, 720.0f}, layout_with_rows(1), view, scroll);
        // The button label is the last call, and its colour shows the hover: body when lit,
        // secondary otherwise.
        return p.calls.back().find("body CLOSE") != std::string::npos;
    };
    EXPECT_TRUE(lit({1008.0f, 540.0f}, true));
    // The button spans x 1008 to 1200 and y 540 to 596. The near corner counts as inside, while x
    // = 1008 + 192 and y = 540 + 56 do not.
    EXPECT_FALSE(lit({1200.0f, 560.0f}, true));
    EXPECT_FALSE(lit({1100.0f, 596.0f}, true));
    // This point lies within the button, so only the pointer_inside flag keeps it unlit.
    EXPECT_FALSE(lit({1100.0f, 560.0f}, false));
}

}  // namespace
}  // namespace tovek::client
