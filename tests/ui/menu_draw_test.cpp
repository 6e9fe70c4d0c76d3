#include "ui/menu_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry_fixture.hpp"
#include "geometry_trace.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "support/ui/fake_ports.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/menu_entries.hpp"

namespace tovek::ui {
namespace {

using testing::find_text;
using testing::GeometryFixture;
using testing::TraceItem;
using testing::UiFixture;
using menu_colours::kDim;
using menu_colours::kText;

std::vector<TraceItem> quads(const std::vector<TraceItem>& items) {
    std::vector<TraceItem> out;
    for (const auto& item : items)
        if (item.kind == TraceItem::Kind::Quad) out.push_back(item);
    return out;
}

TEST(MenuDrawing, SettingsPanelAt1280x720) {
    UiFixture f;
    GeometryFixture g;
    AppContext app = f.app();
    set_screen(app, Screen::Settings);
    f.state.menu_selection = 4;  // FPS cap
    f.state.hint_text = "Saved.";
    draw_menu(app, g.g);
    const auto items = testing::trace(g.g);
    const auto fills = quads(items);
    ASSERT_GE(fills.size(), 4u);
    // Backdrop, the 7-row panel (7 × 30 + 94 = 304 units at s = 2), the
    // keyed row and its bar.
    EXPECT_EQ(fills[0].rect, (std::array<float, 4>{0, 0, 1280, 720}));
    EXPECT_EQ(fills[1].rect, (std::array<float, 4>{64, 56, 1152, 608}));
    EXPECT_EQ(fills[2].rect, (std::array<float, 4>{72, 136 + (4 * 30 - 2) * 2, 1136, 56}));
    EXPECT_EQ(fills[3].rect, (std::array<float, 4>{72, 136 + (4 * 30 - 2) * 2, 4, 56}));
    const TraceItem* title = find_text(items, "SETTINGS");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect[0], 80);
    EXPECT_EQ(title->rect[1], 56 + 24);
    // Labels at X + 4s and 4.5s below the row's top; values at X + 0.53 W.
    const TraceItem* fps = find_text(items, "FPS cap");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->rect[0], 88);
    EXPECT_EQ(fps->rect[1], 136 + (4 * 30 - 2) * 2 + 9);
    const TraceItem* value = find_text(items, "Auto (display)");
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->rect[0], 80 + 0.53f * 1120);
    EXPECT_EQ(value->color, menu_colours::kAccent);  // the keyed row's value
    EXPECT_EQ(find_text(items, "Player name")->color, menu_colours::kDim);
    EXPECT_EQ(find_text(items, "75\u00b0")->color, menu_colours::kText);
    // The scroll indicator 42s and the status line 20s above the bottom.
    const TraceItem* indicator = find_text(items, "1\u20137 / 17");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->rect[1], 664 - 84);
    EXPECT_EQ(find_text(items, "Saved.")->rect[1], 664 - 40);
    // Rows past the seventh are not drawn until scrolled to.
    EXPECT_EQ(find_text(items, "Camera bob"), nullptr);

    ::tovek::testing::HudAtlas atlas;
    atlas.upload(g.g);
    const auto image = ::tovek::testing::render_hud(g.v(), atlas, 1280, 720, {0.35f, 0.45f, 0.55f});
    // Outside the panel the backdrop keeps 0.35 of the view in linear
    // light (0.55 in sRGB → 85.6 / 255); inside, the panel is nearly black.
    EXPECT_NEAR(image.srgb(30, 30)[2], 86, 1);
    EXPECT_NEAR(image.srgb(30, 30)[0], 53, 1);
    EXPECT_LT(image.srgb(1100, 500)[0], 20);
    std::printf("picture: %s\n", ::tovek::testing::write_png(image, "SettingsPanel").string().c_str());
}

TEST(MenuDrawing, SelectionClampsAndATextScreenShowsItsField) {
    UiFixture f;
    GeometryFixture g;
    AppContext app = f.app();
    set_screen(app, Screen::Settings);
    f.state.menu_selection = 40;
    f.state.menu_scroll = 40;
    draw_menu(app, g.g);
    EXPECT_EQ(f.state.menu_selection, 16u);
    EXPECT_EQ(f.state.menu_scroll, 10u);  // 17 rows, 7 visible
    EXPECT_NE(find_text(testing::trace(g.g), "11\u201317 / 17"), nullptr);

    GeometryFixture name;
    set_screen(app, Screen::Name);
    f.state.edit.set_text("Tovek");
    f.state.hint_text = "Enter a name (up to 32 UTF-8 bytes).";
    draw_menu(app, name.g);
    const auto items = testing::trace(name.g);
    // The text panel is 158 units high whatever the rows: top (720 - 316) / 2.
    EXPECT_EQ(quads(items)[1].rect, (std::array<float, 4>{64, 202, 1152, 316}));
    EXPECT_NE(find_text(items, "PLAYER NAME"), nullptr);
    const TraceItem* field = find_text(items, "Tovek");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->rect[0], 80);
    EXPECT_EQ(field->rect[1], 202 + 80);
    EXPECT_EQ(find_text(items, "Enter a name (up to 32 UTF-8 bytes).")->rect[1], 202 + 256);
}

TEST(MenuDrawing, MessageFeedShowsTheNewestUnexpiredLinesUpwards) {
    UiFixture f;
    GeometryFixture g;
    AppContext app = f.app();
    const Rgba white{1, 1, 1, 1};
    f.state.messages.push_message(f.clock.now_monotonic(), "old", white, ChannelKey{});
    f.clock.advance(std::chrono::seconds(11));
    for (int i = 0; i < 6; ++i)
        f.state.messages.push_message(f.clock.now_monotonic(), "m" + std::to_string(i), white, ChannelKey{});
    f.clock.advance(std::chrono::seconds(2));  // "old" expired a second ago
    const float top = draw_message_feed(app, g.g, 2.0f, 600.0f, 500.0f, 9);
    // Five lines at most, the newest lowest, 17·s apart.
    EXPECT_EQ(top, 600.0f - 5 * 34.0f);
    const auto items = testing::texts(g.g);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, "m5");
    EXPECT_EQ(items[0].rect[1], 566.0f);
    EXPECT_EQ(items[4].text, "m1");
    EXPECT_EQ(items[4].rect[0], 16.0f);
    // Fewer rows offered, fewer lines; none left after every line expired.
    GeometryFixture two;
    EXPECT_EQ(draw_message_feed(app, two.g, 2.0f, 600.0f, 500.0f, 2), 600.0f - 68.0f);
    f.clock.advance(std::chrono::seconds(20));
    GeometryFixture none;
    EXPECT_EQ(draw_message_feed(app, none.g, 2.0f, 600.0f, 500.0f, 5), 600.0f);
}

// sRGB and linear light, as the HUD pipeline blends.
float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
int srgb_byte(float l) {
    const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(c * 255.0f));
}
// A colour of alpha a over the background, as an 8-bit sRGB channel.
int over(float colour, float a, float background) {
    return srgb_byte(a * linear(colour) + (1.0f - a) * linear(background));
}

// The chat screen at 1280 x 720 (s = 2): 9 rows (bottom 720 - 74s = 572,
// floor((572 - 63s) / 17s) = 13 rows, 4 of them for the feeds) over 12
// lines, the newest message a link that wraps onto a second line, the
// pointer on its second half.
TEST(MenuDrawing, ChatScreenPicture) {
    UiFixture f;
    GeometryFixture g;
    AppContext app = f.app();
    f.session.phase = SessionState::Playing;
    set_screen(app, Screen::Chat);
    const Rgba body{0.93f, 0.94f, 0.93f, 1.0f};
    for (int i = 0; i < 10; ++i)
        f.state.messages.push_message(f.clock.now_monotonic(), "line " + std::to_string(i), body, ChannelKey{});
    const std::string link = "https://example.org/" + std::string(80, 'a');
    FeedMessage& linked = f.state.messages.push_message(f.clock.now_monotonic(), "see " + link, body, ChannelKey{});
    const TextSpan span{4, 4 + link.size()};
    linked.links = {span};
    f.state.edit.set_text("hello");
    layout_chat_screen(app);
    const ChatLog& chat = f.state.chat;
    ASSERT_EQ(chat.rows, 9u);
    ASSERT_EQ(chat.lines.size(), 12u);
    // Nine rows of 34 pixels above the bottom, from x = 8s, w - 16s wide.
    EXPECT_EQ(chat.lines_rect, (Rect{16, 572 - 9 * 34, 1248, 9 * 34}));
    f.state.pointer_inside = true;
    f.state.pointer = {20, 572 - 34 + 5};
    draw_chat_screen(app, g.g, false);
    const auto items = testing::trace(g.g);
    EXPECT_NE(find_text(items, "hello"), nullptr);

    // Each line once: the newest nine, "line 3" the oldest shown.
    const auto count_text = [&](std::string_view text) {
        return std::count_if(items.begin(), items.end(), [&](const TraceItem& t) {
            return t.kind == TraceItem::Kind::Text && t.text == text;
        });
    };
    EXPECT_EQ(count_text("line 3"), 1);
    EXPECT_EQ(count_text("line 9"), 1);
    EXPECT_EQ(count_text("line 2"), 0);

    // The link over two lines: two regions, both naming the whole link,
    // each half drawn again in the link colour with its underline.
    std::vector<ChatRegion> links;
    for (const ChatRegion& r : chat.regions)
        if (r.kind == kRegionLink) links.push_back(r);
    ASSERT_EQ(links.size(), 2u);
    for (const ChatRegion& r : links) {
        EXPECT_EQ(r.payload, (RegionPayload{linked.id, span.start, span.end}));
        EXPECT_EQ(r.rect[3], 34.0f);
    }
    EXPECT_EQ(links[0].rect[1], 572 - 34);  // the second half, on the bottom line
    EXPECT_EQ(links[0].rect[0], 16);
    EXPECT_EQ(links[1].rect[1], 572 - 68);
    EXPECT_GT(links[1].rect[0], 16);  // after "see "
    std::string halves;
    for (const TraceItem& t : items)
        if (t.kind == TraceItem::Kind::Text && t.color == kLinkColour) halves = t.text + halves;
    EXPECT_EQ(halves, link);
    const auto quads_of = [&](Rgba colour) {
        std::vector<std::array<float, 4>> out;
        for (const TraceItem& t : items)
            if (t.kind == TraceItem::Kind::Quad && t.color == colour) out.push_back(t.rect);
        return out;
    };
    const auto underlines = quads_of(kLinkColour);
    ASSERT_EQ(underlines.size(), 2u);
    EXPECT_EQ(underlines[0], (std::array<float, 4>{16, 572 - 34 + 30, links[0].rect[2], 2}));
    EXPECT_EQ(underlines[1], (std::array<float, 4>{links[1].rect[0], 572 - 68 + 30, links[1].rect[2], 2}));

    // The scroll bar: one track down the right edge of the lines, the thumb
    // (9 of 12 lines: 229.5 pixels) at its bottom while at the newest.
    const auto track = quads_of({0.25f, 0.28f, 0.3f, 0.8f});
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0], (std::array<float, 4>{1260, 266, 4, 306}));
    const auto thumb = quads_of(kDimText);
    ASSERT_EQ(thumb.size(), 1u);
    EXPECT_EQ(thumb[0], (std::array<float, 4>{1260, 266 + 306 - 229.5f, 4, 229.5f}));

    // The tooltip names the link under the pointer: a box 47s above the
    // lines, the text 6s in and 3s down, cut to the box.
    const float tip_y = 266 - 94;
    const auto boxes = quads_of(kPanelColour);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][0], 16);
    EXPECT_EQ(boxes[0][1], tip_y);
    EXPECT_EQ(boxes[0][3], 44);
    EXPECT_FLOAT_EQ(boxes[0][2], std::min(draw2d::measure_interface_text(link, 2.0f) + 24.0f, 1248.0f));
    const auto tip = std::find_if(items.begin(), items.end(), [&](const TraceItem& t) {
        return t.kind == TraceItem::Kind::Text && t.color == kAccent && t.rect[1] == tip_y + 6;
    });
    ASSERT_NE(tip, items.end());
    EXPECT_EQ(tip->rect[0], 28);
    EXPECT_EQ(tip->text, draw2d::fit_interface_text(link, boxes[0][2] - 24.0f, 2.0f));
    EXPECT_GT(tip->text.size(), 20u);

    ::tovek::testing::HudAtlas atlas;
    atlas.upload(g.g);
    const std::array<float, 3> background{0.35f, 0.45f, 0.55f};
    const auto image = ::tovek::testing::render_hud(g.v(), atlas, 1280, 720, background);
    // The track blends once at 0.8; drawn twice it would stand at 0.96.
    const auto track_pixel = image.srgb(1261, 280);
    EXPECT_NEAR(track_pixel[0], over(0.25f, 0.8f, background[0]), 1);
    EXPECT_NEAR(track_pixel[1], over(0.28f, 0.8f, background[1]), 1);
    EXPECT_NEAR(track_pixel[2], over(0.3f, 0.8f, background[2]), 1);
    // The tooltip's box left of its text, and the underline of the link's
    // second half in the link colour.
    const auto box_pixel = image.srgb(20, static_cast<std::uint32_t>(tip_y) + 20);
    EXPECT_NEAR(box_pixel[2], over(0.026f, 0.94f, background[2]), 1);
    const auto underline_pixel = image.srgb(20, 572 - 34 + 31);
    EXPECT_NEAR(underline_pixel[0], srgb_byte(linear(0.55f)), 1);
    EXPECT_NEAR(underline_pixel[2], srgb_byte(linear(0.96f)), 1);
    std::printf("picture: %s\n", ::tovek::testing::write_png(image, "ChatScreen").string().c_str());
}

// During a paused replay the step and the jumps are listed; the selected
// row of one that cannot act now (a step already pending, nothing 10
// seconds back) stays dim, and lights once it can.
TEST(MenuDrawing, ReplayEntriesThatCannotActStayDimWhenSelected) {
    UiFixture f;
    AppContext app = f.app();
    f.session.phase = SessionState::Playing;
    f.front_end.replay.playback = true;
    f.front_end.replay.paused = true;
    f.front_end.replay.navigation_ready = true;
    set_screen(app, Screen::Menu);
    const auto colour_of = [&](std::string_view caption) {
        const std::vector<MenuEntry> entries = listed_menu_entries(app);
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](MenuEntry e) { return menu_entry_caption(e, app) == caption; });
        EXPECT_NE(at, entries.end()) << caption;
        f.state.menu_selection = static_cast<std::uint64_t>(at - entries.begin());
        f.state.selection_shown = true;
        GeometryFixture g;
        draw_menu(app, g.g);
        const auto traced = testing::trace(g.g);
        const TraceItem* item = find_text(traced, caption);
        EXPECT_NE(item, nullptr) << caption;
        return item ? item->color : draw2d::Rgba{};
    };
    f.front_end.replay.step_pending = true;
    EXPECT_EQ(colour_of("Step forward"), kDim);
    EXPECT_EQ(colour_of("Forward 10 seconds"), kDim);
    EXPECT_EQ(colour_of("Back 10 seconds"), kDim);
    EXPECT_EQ(colour_of("Restart playback"), kText);
    f.front_end.replay.step_pending = false;
    EXPECT_EQ(colour_of("Step forward"), kText);
    EXPECT_EQ(colour_of("Forward 10 seconds"), kText);
    EXPECT_EQ(colour_of("Back 10 seconds"), kDim);  // nothing 10 seconds back yet
    f.front_end.replay.back_target = true;
    EXPECT_EQ(colour_of("Back 10 seconds"), kText);
}

// The client-mods rows: label from X + 4s fitted to 0.55 W when there is a
// value, the value from X + 0.57 W in text whether keyed or not, and a row
// that does nothing when chosen stays dim even when the keyboard is on it.
TEST(MenuDrawing, ClientModRowsKeepTheirColumnsAndInertRowsStayDim) {
    UiFixture f;
    AppContext app = f.app();
    f.front_end.mods_rows = {{"Use on next join", "Required by server", false},
                             {"Remove", "", true},
                             {"Arena tweaks with a label far too long to fit in its column at all, "
                              "running on and on past the value",
                              "Approved", true}};
    set_screen(app, Screen::ClientMods);
    const auto draw_keyed = [&](std::uint64_t row) {
        f.state.menu_selection = row;
        f.state.selection_shown = true;
        GeometryFixture g;
        draw_menu(app, g.g);
        return testing::trace(g.g);
    };
    constexpr float X = 80, W = 1120, s = 2;
    auto items = draw_keyed(0);
    const TraceItem* inert = find_text(items, "Use on next join");
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert->color, kDim);
    EXPECT_EQ(inert->rect[0], X + 4 * s);
    const TraceItem* detail = find_text(items, "Required by server");
    ASSERT_NE(detail, nullptr);
    EXPECT_FLOAT_EQ(detail->rect[0], X + 0.57f * W);
    EXPECT_EQ(detail->color, kText);
    EXPECT_EQ(find_text(items, "Remove")->color, kDim);  // not highlighted

    items = draw_keyed(1);
    EXPECT_EQ(find_text(items, "Remove")->color, kText);
    EXPECT_EQ(find_text(items, "Use on next join")->color, kDim);

    items = draw_keyed(2);
    EXPECT_EQ(find_text(items, "Approved")->color, kText);
    const auto long_label = std::find_if(items.begin(), items.end(), [](const TraceItem& t) {
        return t.kind == TraceItem::Kind::Text && t.text.rfind("Arena tweaks", 0) == 0;
    });
    ASSERT_NE(long_label, items.end());
    EXPECT_EQ(long_label->color, kText);
    EXPECT_LE(long_label->rect[0] + long_label->rect[2], X + 4 * s + 0.55f * W + 0.5f);
    EXPECT_GT(long_label->rect[0] + long_label->rect[2], X + 4 * s + 0.55f * W - 20 * s);
}

// The Replays panel lists only the rows its state allows, in their fixed
// order, with the captions that name the state: armed or not, the pause
// and the speed of a playback. A paused replay lists its speed row second.
TEST(MenuDrawing, ReplaysPanelListsTheRowsItsStateAllows) {
    const std::vector<std::string_view> every_caption = {
        "Record next join", "Cancel next-join recording", "Stop recording", "Save recording\u2026",
        "Open replay\u2026", "Pause playback", "Resume playback", "Playback speed: 0.5x", "Playback speed: 1x",
        "Playback speed: 2x", "Step forward", "Back 10 seconds", "Forward 10 seconds", "Restart playback",
        "Stop playback", "Back"};
    struct Case {
        const char* name;
        ReplayState replay;
        std::vector<std::string_view> rows;
    };
    ReplayState armed;
    armed.record_next_join = true;
    ReplayState recording;
    recording.recording = true;
    recording.held_recording = true;
    ReplayState held;
    held.held_recording = true;
    ReplayState paused;
    paused.playback = true;
    paused.paused = true;
    paused.speed_index = 0;
    ReplayState running = paused;
    running.paused = false;
    running.speed_index = 2;
    ReplayState unstarted = running;
    unstarted.speed_index.reset();
    ReplayState ended = running;
    ended.at_end = true;
    ended.held_recording = true;  // a kept recording can be saved during playback
    ReplayState seeking = paused;
    seeking.seek_pending = true;
    const Case cases[] = {
        {"idle", ReplayState{}, {"Record next join", "Open replay\u2026", "Back"}},
        {"armed", armed, {"Cancel next-join recording", "Open replay\u2026", "Back"}},
        {"recording", recording, {"Stop recording", "Back"}},
        {"held", held, {"Record next join", "Save recording\u2026", "Open replay\u2026", "Back"}},
        {"paused",
         paused,
         {"Resume playback", "Playback speed: 0.5x", "Step forward", "Back 10 seconds", "Forward 10 seconds",
          "Restart playback", "Stop playback", "Back"}},
        {"running",
         running,
         {"Pause playback", "Playback speed: 2x", "Back 10 seconds", "Forward 10 seconds", "Restart playback",
          "Stop playback", "Back"}},
        {"clock not started",
         unstarted,
         {"Pause playback", "Playback speed: 1x", "Back 10 seconds", "Forward 10 seconds", "Restart playback",
          "Stop playback", "Back"}},
        {"complete", ended, {"Save recording\u2026", "Back 10 seconds", "Restart playback", "Stop playback", "Back"}},
        {"seeking", seeking, {"Back 10 seconds", "Stop playback", "Back"}},
    };
    for (const Case& c : cases) {
        UiFixture f(1280, 1080);  // tall enough for every row without scrolling
        AppContext app = f.app();
        f.session.phase = c.replay.playback ? SessionState::Playing : SessionState::Idle;
        f.front_end.replay = c.replay;
        set_screen(app, Screen::Replays);
        GeometryFixture g;
        draw_menu(app, g.g);
        std::vector<std::string_view> drawn;
        for (const TraceItem& item : testing::texts(g.g)) {
            const auto known = std::find(every_caption.begin(), every_caption.end(), item.text);
            if (known != every_caption.end()) drawn.push_back(*known);
        }
        EXPECT_EQ(drawn, c.rows) << c.name;
    }
}

}  // namespace
}  // namespace tovek::ui
