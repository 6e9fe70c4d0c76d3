// What the front end draws: pictures of its screens rendered by the
// interface pipeline's rules (written under test-output/ui/), the colours
// at known places, and the texts that depend on the state.

#include <iostream>

#include "front_fixture.hpp"
#include "frontend/screens/front_draw.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "ui/geometry_trace.hpp"

namespace tovek::frontend::test {
namespace {

using K = KeyCode;

std::array<std::uint8_t, 3> srgb_bytes(const draw2d::Rgba& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

class FrontDraw : public FrontTest {
protected:
    testing::HudImage render(const std::string& name, const FrontDrawFacts& facts = {}) {
        geometry_.begin_frame();
        draw_front_end(geometry_, front(), facts);
        EXPECT_FALSE(geometry_.error);
        atlas_.upload(geometry_);
        const auto w = static_cast<std::uint32_t>(host_.size[0]), h = static_cast<std::uint32_t>(host_.size[1]);
        testing::HudImage image = testing::render_hud(geometry_.vertices, atlas_, w, h, {0, 0, 0});
        std::cout << "picture: " << testing::write_png(image, "frontend_" + name).string() << "\n";
        return image;
    }
    draw2d::InterfaceGeometry geometry_;
    testing::HudAtlas atlas_;
};

TEST_F(FrontDraw, TheServerListShowsItsRowsWithTheSelectionFocused) {
    start({{"10.0.0.1:27777", saved("Alpha", true, 30)}, {"10.0.0.2:27777", saved("Bravo", false, 20)}});
    front().show_screen(FrontScreen::Servers);
    const auto image = render("servers");
    const FrontLayout l = front().layout();
    // Backdrop outside the panel, the highlight behind the selected row and
    // the focus bar at its left edge.
    EXPECT_EQ(image.srgb(2, 2), srgb_bytes(palette::kBackdrop));
    const auto row = l.row_list;
    EXPECT_EQ(image.srgb(static_cast<std::uint32_t>(row[0] + row[2] - 3), static_cast<std::uint32_t>(row[1] + 1)),
              srgb_bytes(palette::kHighlight));
    EXPECT_EQ(image.srgb(static_cast<std::uint32_t>(row[0]), static_cast<std::uint32_t>(row[1] + 14)),
              srgb_bytes(palette::kAccent));
    // The favourite's star: the middle of its widest pixel row (row 3, all
    // eleven columns) at the row's left.
    const float star_x = std::round(row[0] + 8), star_y = std::round(row[1] + 8.5f);
    EXPECT_EQ(image.srgb(static_cast<std::uint32_t>(star_x + 5), static_cast<std::uint32_t>(star_y + 3)),
              srgb_bytes(palette::kAccent));
    // The second row is neither selected nor hovered: panel colour.
    EXPECT_NE(image.srgb(static_cast<std::uint32_t>(row[0] + row[2] - 3),
                         static_cast<std::uint32_t>(row[1] + l.row_pitch + 1)),
              srgb_bytes(palette::kHighlight));
}

TEST_F(FrontDraw, ScreensAtThreeScales) {
    start({{"10.0.0.1:27777", saved("Alpha", true, 30)}});
    for (const auto size : {std::array<float, 2>{640, 360}, std::array<float, 2>{1920, 1080}}) {
        host_.size = size;
        const std::string suffix = std::to_string(static_cast<int>(size[0]));
        front().show_screen(FrontScreen::Home);
        key(K::Home);
        key(K::ArrowDown);
        ASSERT_EQ(front().home_selection, 1u);
        const auto home = render("home_" + suffix, FrontDrawFacts{{}, false, "Player", {}});
        const FrontLayout l = front().layout();
        // The keyboard selection on "Direct join": highlight with the focus bar.
        const Rect& item = l.menu_items[1];
        EXPECT_EQ(home.srgb(static_cast<std::uint32_t>(item[0] + item[2] - 4), static_cast<std::uint32_t>(item[1] + 2)),
                  srgb_bytes(palette::kHighlight));
        EXPECT_EQ(home.srgb(static_cast<std::uint32_t>(item[0]), static_cast<std::uint32_t>(item[1] + 2)),
                  srgb_bytes(palette::kAccent));
        front().show_screen(FrontScreen::Direct);
        type("10.0.0.1");
        render("direct_" + suffix);
        front().enter_joining_screen();
        JoiningFacts joining;
        joining.disconnect_reason = "server identity changed: the server now proves another key";
        render("joining_failed_" + suffix, FrontDrawFacts{{}, false, "Player", joining});
    }
}

// "Update available" whose page cannot be opened says why on the Home
// screen: the refusal becomes the menus' notice, drawn whole under the
// player's name inside the panel.
TEST_F(FrontDraw, ARefusedDownloadPageIsTheHomeScreensNotice) {
    start();
    host_.update = true;
    host_.download_refusal = "Could not open browser: No such file or directory";
    key(K::End);
    key(K::Enter);
    EXPECT_EQ(host_.download_pages, 1);
    ASSERT_EQ(host_.notice, *host_.download_refusal);
    FrontDrawFacts facts;
    facts.player_name = "Player";
    render("home_notice", facts);
    const auto texts = ui::testing::texts(geometry_);
    const auto* name = ui::testing::find_text(texts, "Playing as Player");
    ASSERT_NE(name, nullptr);
    std::string below;
    for (const auto& t : texts)
        if (t.rect[1] > name->rect[1]) below += (below.empty() ? "" : " ") + t.text;
    EXPECT_EQ(below, host_.notice);
    const Rect panel = front().layout().panel;
    for (const auto& t : texts) EXPECT_LE(t.rect[1] + t.rect[3], panel[1] + panel[3]) << t.text;
}

// The field being edited is drawn as every edit field of the interface: the
// selection a full line high behind the text, the caret in accent only while
// its blink is lit, the preedit after the caret; the point under the caret is
// handed back for the input method's composition window.
TEST_F(FrontDraw, TheEditedFieldIsDrawnAsTheInterfacesEditLine) {
    start();
    front().show_screen(FrontScreen::Direct);
    ASSERT_EQ(front().focus.kind, FocusKind::Address);
    type("10.0.0.1");
    editor_.anchor = 0;
    editor_.caret = 2;
    editor_.preedit = "x";
    const Rect field = front().layout().address_field;
    ASSERT_EQ(front().layout().scale, 1.0f);
    const float x = field[0] + 8, y = field[1] + 4.5f;  // "10" is two narrow glyphs: 16 wide
    for (const bool lit : {true, false}) {
        FrontDrawFacts facts;
        facts.caret_lit = lit;
        geometry_.begin_frame();
        const auto caret = draw_front_end(geometry_, front(), facts);
        ASSERT_TRUE(caret.has_value());
        EXPECT_EQ(*caret, (std::array<float, 2>{x + 16, y + 16}));
        const auto items = ui::testing::trace(geometry_);
        const auto quad = [&](const std::array<float, 4>& rect) -> const ui::testing::TraceItem* {
            for (const auto& i : items)
                if (i.kind == ui::testing::TraceItem::Kind::Quad && i.rect == rect) return &i;
            return nullptr;
        };
        const auto* selection = quad({x, y, 16, 16});
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->color, (draw2d::Rgba{0.2f, 0.23f, 0.25f, 1.0f}));
        const auto* bar = quad({x + 16, y, 1, 16});
        EXPECT_EQ(bar != nullptr && bar->color == palette::kAccent, lit);
        const auto* preedit = ui::testing::find_text(items, "x");
        ASSERT_NE(preedit, nullptr);
        EXPECT_EQ(preedit->rect[0], x + 16);
        EXPECT_EQ(preedit->color, palette::kAccent);
    }
    // No field is edited on Home: nothing for the input method.
    front().show_screen(FrontScreen::Home);
    geometry_.begin_frame();
    EXPECT_FALSE(draw_front_end(geometry_, front(), {}).has_value());
}

TEST_F(FrontDraw, AMenuOverTheFrontEndLeavesOnlyTheBackdrop) {
    start();
    FrontDrawFacts facts;
    facts.menu_open = true;
    geometry_.begin_frame();
    draw_front_end(geometry_, front(), facts);
    EXPECT_EQ(geometry_.vertices.size(), 6u);
}

TEST_F(FrontDraw, JoiningTexts) {
    using net::SessionPhase;
    struct Case {
        JoiningFacts facts;
        bool awaiting;
        std::string title, progress;
    };
    auto facts = [](auto edit) {
        JoiningFacts f;
        edit(f);
        return f;
    };
    const std::vector<Case> cases = {
        {facts([](JoiningFacts& f) { f.replay_playback = true; f.seek_pending = true; }), true, "REWINDING REPLAY",
         "Rewinding\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.replay_playback = true; f.state = SessionPhase::Playing; }), true,
         "OPENING REPLAY", "Preparing replay view\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.replay_playback = true; }), false, "REPLAY FAILED", "Opening replay\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.link_stalled = true; f.route_pending = true; }), true, "JOINING SERVER",
         "Reconnecting\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.route_pending = true; f.lookup_pending = true; }), true, "JOINING SERVER",
         "Establishing connection\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.lookup_pending = true; }), true, "JOINING SERVER", "Looking up server\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Loading; f.content_loading = true; }), true,
         "JOINING SERVER", "Loading content\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Loading; }), true, "JOINING SERVER",
         "Preparing content\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Loading; f.content_resolved = true; }), true,
         "JOINING SERVER", "Loading map\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Loading; f.content_resolved = true; f.map_installed = true; }),
         true, "JOINING SERVER", "Synchronizing match\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Playing; }), true, "JOINING SERVER",
         "Preparing view\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.state = SessionPhase::Connecting; }), true, "JOINING SERVER",
         "Establishing secure connection\xE2\x80\xA6"},
        {facts([](JoiningFacts& f) { f.stats_playing = true; }), false, "DISCONNECTED", "Establishing secure connection\xE2\x80\xA6"},
        {facts([](JoiningFacts&) {}), false, "CONNECTION FAILED", "Establishing secure connection\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joining_title(c.facts, c.awaiting), c.title);
        EXPECT_EQ(joining_progress(c.facts), c.progress);
    }
}

TEST_F(FrontDraw, RowMiddleColumn) {
    start({{"10.0.0.1:27777", saved("Alpha", false, 30)}});
    front().show_screen(FrontScreen::Servers);
    render("servers_not_checked");
    // No outcome yet.
    const auto drawn = ui::testing::trace(geometry_);
    EXPECT_NE(ui::testing::find_text(drawn, "Not checked"), nullptr);
}

}  // namespace
}  // namespace tovek::frontend::test
