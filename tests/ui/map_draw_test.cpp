#include "ui/map_draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "draw2d/interface_text.hpp"
#include "geometry_fixture.hpp"
#include "geometry_trace.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "ui/map_diagnostics.hpp"
#include "ui/map_marks.hpp"
#include "ui/sip_hash.hpp"

namespace tovek::ui {
namespace {

using testing::GeometryFixture;

TEST(MapMarks, OutlineRingsLieAtTheirDepths) {
    // W = 1 (s = 2): band 0.5; W = 2: band capped at 0.65.
    const auto one = map_outline_depths(1);
    EXPECT_FLOAT_EQ(one[0], 0.5f);
    EXPECT_FLOAT_EQ(one[1], 0.75f);
    EXPECT_FLOAT_EQ(one[2], 1.25f);
    const auto two = map_outline_depths(2);
    EXPECT_FLOAT_EQ(two[0], 0.65f);
    EXPECT_FLOAT_EQ(two[1], 1.675f);
    EXPECT_FLOAT_EQ(two[2], 2.325f);

    // A square of half-side 10 around (50, 50) with r = 10: the innermost
    // contour, the fill's corners, lies 1.25 inside every edge.
    GeometryFixture f;
    const std::array<draw2d::Point, 4> sq = {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}};
    draw_map_marker_quad(f.g, sq, {50, 50}, 10, 1, {0, 0, 0, 1}, {1, 0, 0, 1});
    // 3 rings × 2 triangles × 4 edges, then the fan's 2 triangles.
    ASSERT_EQ(f.v().size(), (3 * 2 * 4 + 2) * 3u);
    const std::size_t fill = 3 * 2 * 4 * 3;
    EXPECT_EQ(f.v()[fill].position, (std::array<float, 2>{41.25f, 41.25f}));
    EXPECT_EQ(f.v()[fill + 1].position, (std::array<float, 2>{58.75f, 41.25f}));
    EXPECT_EQ(f.v()[fill].color, (draw2d::Rgba{1, 0, 0, 1}));
    // The first ring starts on the corners at alpha 0 and ends 0.5 inside.
    EXPECT_EQ(f.v()[0].position, (std::array<float, 2>{40, 40}));
    EXPECT_EQ(f.v()[0].color[3], 0.0f);
    EXPECT_EQ(f.v()[2].position, (std::array<float, 2>{59.5f, 40.5f}));
    EXPECT_EQ(f.v()[2].color, (draw2d::Rgba{0, 0, 0, 1}));
}

TEST(MapMarks, SymbolsCostAndPointWhereTheyShould) {
    {
        // An octagon: 6n outline triangles and n − 2 fill triangles.
        GeometryFixture f;
        draw_map_symbol(f.g, {100, 100}, 2, MapSymbol::report(), {1, 1, 1, 1}, false);
        EXPECT_EQ(f.v().size(), (6 * 8 + 6) * 3u);
    }
    {
        // Facing east at yaw π/2: the tip is R to the right of the centre.
        GeometryFixture f;
        draw_map_symbol(f.g, {100, 100}, 2, MapSymbol::player(std::numbers::pi_v<float> / 2), {1, 1, 1, 1}, false);
        ASSERT_EQ(f.v().size(), (6 * 3 + 1) * 3u);
        EXPECT_NEAR(f.v()[0].position[0], 108.0f, 1e-4f);
        EXPECT_NEAR(f.v()[0].position[1], 100.0f, 1e-4f);
        // North at yaw 0: the tip is above.
        GeometryFixture g;
        draw_map_symbol(g.g, {100, 100}, 2, MapSymbol::player(0), {1, 1, 1, 1}, false);
        EXPECT_NEAR(g.v()[0].position[0], 100.0f, 1e-4f);
        EXPECT_NEAR(g.v()[0].position[1], 92.0f, 1e-4f);
    }
    {
        // A transparent colour gives a transparent outline; emphasis uses black.
        GeometryFixture f;
        draw_map_symbol(f.g, {10, 10}, 1, MapSymbol::signal(defs::SignalGlyph::Shield), {1, 1, 1, 0}, false);
        for (const auto& v : f.v()) EXPECT_EQ(v.color[3], 0.0f);
        GeometryFixture e;
        draw_map_symbol(e.g, {10, 10}, 1, MapSymbol::signal(defs::SignalGlyph::Chevron), {1, 1, 1, 0.5f}, true);
        ASSERT_EQ(e.v().size(), 8 * 3u);
        EXPECT_EQ(e.v()[0].color, (draw2d::Rgba{0, 0, 0, 0.5f}));
        EXPECT_EQ(e.v()[0].position, (std::array<float, 2>{6, 14}));
        // The fill chevron is R − W (4 − 1) in size.
        EXPECT_EQ(e.v()[12].position, (std::array<float, 2>{7, 13}));
    }
    {
        // The alert's exclamation mark: a bar and a dot after the triangle.
        GeometryFixture f;
        draw_map_symbol(f.g, {10, 10}, 2, MapSymbol::signal(defs::SignalGlyph::Alert), {1, 1, 1, 1}, false);
        ASSERT_EQ(f.v().size(), (6 * 3 + 1) * 3u + 12);
        const auto bar = testing::quad_at(f.v(), (6 * 3 + 1) * 3);
        EXPECT_FLOAT_EQ(bar.x, 9.2f);
        EXPECT_FLOAT_EQ(bar.y, 8);
        EXPECT_FLOAT_EQ(bar.h, 4);
        const auto dot = testing::quad_at(f.v(), (6 * 3 + 1) * 3 + 6);
        EXPECT_FLOAT_EQ(dot.y, 14);
        EXPECT_FLOAT_EQ(dot.w, 1.6f);
    }
}

MapContact contact_seen_at(std::uint64_t tick, bool current) {
    MapContact c;
    c.last_seen = tick;
    c.current = current;
    return c;
}

TEST(MapContacts, HoldThenFadeAfterTheyWereLastSeen) {
    struct Case {
        double now;
        std::optional<float> opacity;
    };
    // Hold 60, fade 120, seen at 1000 (reference 1006).
    const Case cases[] = {{1000, 1.0f}, {1066, 1.0f}, {1126, 0.5f}, {1185, 1.0f / 120}, {1186, std::nullopt}};
    for (const Case& c : cases) {
        const auto shade = contact_shade(contact_seen_at(1000, false), c.now, 60, 120);
        ASSERT_EQ(shade.has_value(), c.opacity.has_value()) << c.now;
        if (shade) {
            EXPECT_NEAR(shade->opacity, *c.opacity, 1e-6f) << c.now;
            EXPECT_FALSE(shade->current);
        }
    }
    // Current until six ticks after it was seen.
    EXPECT_TRUE(contact_shade(contact_seen_at(1000, true), 1006, 60, 120)->current);
    EXPECT_FALSE(contact_shade(contact_seen_at(1000, true), 1006.5, 60, 120)->current);
    // Without a fade it vanishes when its hold ends.
    EXPECT_TRUE(contact_shade(contact_seen_at(1000, false), 1065.9, 60, 0).has_value());
    EXPECT_FALSE(contact_shade(contact_seen_at(1000, false), 1066, 60, 0).has_value());
    // An expiry replaces the last-seen time.
    auto expiring = contact_seen_at(1000, false);
    expiring.expires = 2000;
    EXPECT_EQ(contact_shade(expiring, 1999, 0, 10)->opacity, 1.0f);
    EXPECT_NEAR(contact_shade(expiring, 2005, 0, 10)->opacity, 0.5f, 1e-6f);
    // Removed unless a newer update followed the removal (wrapping).
    auto removed = contact_seen_at(1000, true);
    removed.removal_sequence = 5;
    removed.latest_sequence = 5;
    EXPECT_FALSE(contact_shade(removed, 1000, 60, 120).has_value());
    removed.latest_sequence = 6;
    EXPECT_TRUE(contact_shade(removed, 1000, 60, 120).has_value());
    removed.removal_sequence = 0xFFFF'FFFF;
    removed.latest_sequence = 1;
    EXPECT_TRUE(contact_shade(removed, 1000, 60, 120).has_value());
}

TooltipCandidate candidate(std::uint64_t id) {
    return {TooltipCandidate::Kind::Contact, MapContactKind::Player, id, 0, true};
}

TEST(MapTooltip, KeepsTheFourNearestAndCountsTheRest) {
    TooltipCandidates c;
    // Reach is 7·s: 49·s² is in, a fraction more is out.
    c.offer(candidate(1), 49 * 4, 2);
    c.offer(candidate(2), 49 * 4 + 0.01f, 2);
    EXPECT_EQ(c.count, 1u);
    c.offer(candidate(3), 10, 2);
    c.offer(candidate(4), 10, 2);  // a tie: the earlier offer stays first
    c.offer(candidate(5), 1, 2);
    c.offer(candidate(6), 50, 2);
    c.offer(candidate(7), 100, 2);
    EXPECT_EQ(c.count, 6u);
    std::vector<std::uint64_t> ids;
    for (const auto& slot : c.slots) ids.push_back(slot->first.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{5, 3, 4, 6}));
}

TEST(MapTooltip, BoxFlipsAwayFromTheWindowEdges) {
    const float widest = draw2d::measure_interface_text("ABCD", 1);  // 32 px at s = 1, so W = 48
    ASSERT_EQ(widest, 32.0f);
    // Room to the right and below: offset (12, 16).
    EXPECT_EQ(tooltip_box(widest, 1, 1, {100, 100}, 640, 360), (Rect{112, 116, 48, 32}));
    // Near the right edge: to the left of the pointer.
    EXPECT_EQ(tooltip_box(widest, 1, 1, {600, 100}, 640, 360), (Rect{600 - 12 - 48, 116, 48, 32}));
    // Near the bottom: above the pointer.
    EXPECT_EQ(tooltip_box(widest, 1, 1, {100, 340}, 640, 360), (Rect{112, 340 - 12 - 32, 48, 32}));
    // Near the top-left corner it stays 8·s inside.
    EXPECT_EQ(tooltip_box(widest, 1, 1, {-30, -30}, 640, 360), (Rect{8, 8, 48, 32}));
}

// At s = 2 every margin doubles: offsets (24, 32) right and below, (24, 24)
// when flipped, 16 inside the window, 16 of padding and rows of 44 + 20.
TEST(MapTooltip, BoxMarginsFollowTheScale) {
    const float widest = draw2d::measure_interface_text("ABCD", 2);  // 64 px at s = 2, so W = 96
    ASSERT_EQ(widest, 64.0f);
    struct Case {
        const char* where;
        std::array<float, 2> pointer;
        float width, height;
        Rect box;
    };
    const Case cases[] = {
        {"room to the right and below", {100, 100}, 1280, 720, {124, 132, 96, 108}},
        {"the right edge just met", {1144, 100}, 1280, 720, {1168, 132, 96, 108}},
        {"the right edge passed", {1145, 100}, 1280, 720, {1025, 132, 96, 108}},
        {"the bottom edge just met", {100, 564}, 1280, 720, {124, 596, 96, 108}},
        {"the bottom edge passed", {100, 565}, 1280, 720, {124, 433, 96, 108}},
        {"the top-left corner", {-30, -30}, 1280, 720, {16, 16, 96, 108}},
        {"a window narrower than the text", {10, 100}, 100, 720, {16, 132, 68, 108}},
        {"flipped above the window's top", {100, 100}, 1280, 200, {124, 16, 96, 108}},
        {"flipped and held inside the right edge", {1300, 100}, 1280, 720, {1168, 132, 96, 108}},
        {"flipped and held inside the bottom edge", {100, 750}, 1280, 720, {124, 596, 96, 108}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(tooltip_box(widest, 2, 2, c.pointer, c.width, c.height), c.box);
    }
}

world::WorldBounds world_512() { return {{0, 0, 0}, {512, 64, 256}}; }

// A full map at 1280 × 720, s = 2, with the pointer at `pointer` (world
// cells map to 2.25 pixels, the panel starting at (64, 72)).
MapScene full_scene(std::array<float, 2> pointer) {
    MapScene scene;
    scene.width = 1280;
    scene.height = 720;
    scene.s = 2;
    scene.full = true;
    scene.playing = true;
    scene.bounds = world_512();
    scene.hover = true;
    scene.pointer = pointer;
    return scene;
}

world::Position at_screen(float x, float y) {
    // The inverse of the unzoomed full map above, on whole or half cells.
    const double mx = (x - 64) / 2.25, mz = 256 - (y - 72) / 2.25;
    const auto cx = static_cast<std::int64_t>(std::floor(mx)), cz = static_cast<std::int64_t>(std::floor(mz));
    return {{cx, 10, cz}, {static_cast<float>(mx - cx), 0, static_cast<float>(mz - cz)}};
}

TEST(MapDraw, SixMarksNearThePointerShowFourLinesAndTheCountOfTheRest) {
    MapScene scene = full_scene({640, 360});
    std::vector<MapContact> contacts;
    std::vector<MapPlayer> players;
    for (int i = 0; i < 6; ++i) {
        MapContact c;
        c.kind = MapContactKind::Player;
        c.id = 100 + i;
        c.team = 1;
        c.display = true;
        c.current = true;
        c.last_seen = 1000;
        c.position = at_screen(640 + 2.25f * i, 360);
        contacts.push_back(c);
        players.push_back({static_cast<std::uint64_t>(100 + i), "P" + std::to_string(i), true});
    }
    contacts[5].current = false;
    contacts[5].last_seen = 990;
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"RED", {255, 0, 0}}};
    scene.teams = teams;
    scene.contacts = contacts;
    scene.players = players;
    scene.hold_ticks = 60;
    scene.fade_ticks = 60;
    scene.tick = 1000;
    scene.viewer = MapViewer{at_screen(200, 200), 0, true, 7, 0};
    GeometryFixture f;
    const MapDrawResult r = draw_map(f.g, scene);
    ASSERT_TRUE(r.tooltip.has_value());
    EXPECT_EQ(r.counts.enemies, 6u);
    EXPECT_EQ(r.counts.fading, 1u);
    EXPECT_EQ(r.tooltip->lines, (std::vector<std::string>{"P0 · RED", "P1 · RED", "P2 · RED", "P3 · RED"}));
    EXPECT_EQ(r.tooltip->extra, 2u);
    const auto diag = map_tooltip_lines(r);
    ASSERT_EQ(diag.size(), 5u);
    EXPECT_EQ(diag[0], "map_tooltip_contact kind=Player id=100 team=1 current=true");
    EXPECT_EQ(diag[4].substr(0, 46), "map_tooltip visible=true count=4 extra=2 rect=");
    EXPECT_NE(diag[4].find(R"( text=["P0 · RED", "P1 · RED", "P2 · RED", "P3 · RED"])"), std::string::npos);
    // The "+2 MORE" row is drawn after the lines, below them.
    ::tovek::testing::HudAtlas atlas;
    atlas.upload(f.g);
    const auto image = ::tovek::testing::render_hud(f.v(), atlas, 1280, 720, {0.3f, 0.5f, 0.3f});
    std::printf("picture: %s\n", ::tovek::testing::write_png(image, "MapTooltip").string().c_str());

    // Dragging hides the tooltip.
    scene.view.dragging = true;
    GeometryFixture g;
    EXPECT_FALSE(draw_map(g.g, scene).tooltip.has_value());
}

TEST(MapDraw, AContactNoLongerSeenWithoutRosterOrTeamReadsAsLastSeenPlayer) {
    MapScene scene = full_scene({640, 360});
    MapContact c;
    c.kind = MapContactKind::Player;
    c.id = 42;
    c.team = 9;
    c.display = true;
    c.last_seen = 1000;
    c.position = at_screen(640, 360);
    const std::vector<MapContact> contacts = {c};
    scene.contacts = contacts;
    scene.hold_ticks = 100;
    scene.tick = 1010;
    scene.viewer = MapViewer{at_screen(100, 100), 0, true, 7, 0};
    GeometryFixture f;
    const auto r = draw_map(f.g, scene);
    ASSERT_TRUE(r.tooltip.has_value());
    EXPECT_EQ(r.tooltip->lines, (std::vector<std::string>{"LAST SEEN · PLAYER · "}));
    EXPECT_EQ(r.tooltip->extra, 0u);
    // The viewed player names itself.
    scene.pointer = {100, 100};
    GeometryFixture g;
    EXPECT_EQ(draw_map(g.g, scene).tooltip->lines, (std::vector<std::string>{"YOU · "}));
}

// Each kind of mark names itself in the tooltip in its own words.
TEST(MapTooltip, EachKindOfMarkReadsAsItsLine) {
    MapScene scene = full_scene({0, 0});
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"", {255, 0, 0}}};
    const std::vector<MapPlayer> players = {{7, "Ann", true}, {8, "Bob", true}};
    std::vector<MapControlPoint> points(3);
    points[0].label = "Mill";
    points[0].owner = 0;
    points[1].label = "Ford";
    points[1].contested = true;
    points[2].label = "Keep";
    points[2].owner = 1;  // a team without a label
    const std::vector<defs::SignalDef> defs = {{"go", "ATTACK HERE", defs::SignalGlyph::Chevron, {}}};
    const std::vector<MapSignal> signals = {{8, {}, 0, 0, 0, 0}, {99, {}, 0, 0, 0, 0}};
    scene.teams = teams;
    scene.players = players;
    scene.control_points = points;
    scene.contested_text = "CONTESTED";
    scene.signals = signals;
    scene.signal_defs = defs;
    scene.anchor_label = "RALLY";
    scene.marker_label = "FLAG";
    using K = TooltipCandidate::Kind;
    struct Case {
        TooltipCandidate candidate;
        bool own_body;
        std::string line;
    };
    const Case cases[] = {
        {{K::Report, MapContactKind::Player, 0, 0, false}, true, "SENSOR CONTACT"},
        {{K::ControlPoint, MapContactKind::Player, 0, 0, false}, true, "Mill · BLUE"},
        {{K::ControlPoint, MapContactKind::Player, 1, 0, false}, true, "Ford · CONTESTED"},
        {{K::ControlPoint, MapContactKind::Player, 2, 0, false}, true, "Keep"},
        {{K::Signal, MapContactKind::Player, 0, 0, false}, true, "ATTACK HERE · Bob"},
        {{K::Signal, MapContactKind::Player, 1, 0, false}, true, "ATTACK HERE · PLAYER"},
        {{K::Contact, MapContactKind::Anchor, 50, 0, true}, true, "RALLY · BLUE"},
        {{K::Contact, MapContactKind::Marker, 51, 1, false}, true, "LAST SEEN · FLAG · "},
        {{K::Contact, MapContactKind::Player, 8, 0, true}, true, "Bob · BLUE"},
        {{K::Contact, MapContactKind::Player, 7, 0, true}, true, "YOU · BLUE"},
        // The same id while a player is followed: the spectated player.
        {{K::Contact, MapContactKind::Player, 7, 0, true}, false, "PLAYER · Ann · BLUE"},
    };
    for (const Case& c : cases) {
        scene.viewer = MapViewer{{}, 0, c.own_body, 7, 0};
        TooltipCandidates candidates;
        candidates.offer(c.candidate, 0, 1);
        EXPECT_EQ(tooltip_lines(scene, candidates), std::vector<std::string>{c.line}) << c.line;
    }
    // Not playing, the own body's id is a name like any other.
    scene.playing = false;
    scene.viewer = MapViewer{{}, 0, true, 7, 0};
    TooltipCandidates own;
    own.offer({K::Contact, MapContactKind::Player, 7, 0, true}, 0, 1);
    EXPECT_EQ(tooltip_lines(scene, own), std::vector<std::string>{"PLAYER · Ann · BLUE"});
}

// The records of the drawn marks and of the full map's interface, in their
// fixed forms.
TEST(MapDiagnostics, RecordsOfTheDrawnMarksAndTheFullMap) {
    MapScene scene = full_scene({0, 0});
    scene.hover = false;
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"RED", {255, 0, 0}}};
    scene.teams = teams;
    scene.viewer = MapViewer{at_screen(300, 300), 0, true, 7, 0};
    MapContact c;
    c.kind = MapContactKind::Anchor;
    c.id = 12;
    c.team = 1;
    c.yaw = 0.5f;
    c.last_seen = 1000;
    c.position = {{100, 10, 100}, {0.5f, 0, 0}};
    const std::vector<MapContact> contacts = {c};
    scene.contacts = contacts;
    scene.hold_ticks = 0;
    scene.fade_ticks = 12;
    scene.tick = 1009;  // 3 ticks into a fade of 12: opacity 0.75
    const std::vector<MapSensorReport> reports = {{{{200, 10, 50}, {0, 0, 0}}, 1000, 1100}};
    scene.reports = reports;
    scene.report_clock = ReportClock{1000, 1000};
    const std::vector<defs::SignalDef> defs = {{"a", "A", defs::SignalGlyph::Alert, {}},
                                               {"b", "B", defs::SignalGlyph::Shield, {}}};
    const std::vector<MapSignal> signals = {{7, {{300, 10, 60}, {0, 0, 0}}, 990, 1500, 1, 0},
                                            {8, {{300, 10, 60}, {0, 0, 0}}, 990, 1500, 1, 1}};  // the other side's
    scene.signals = signals;
    scene.signal_defs = defs;
    scene.signals_allowed = true;
    GeometryFixture f;
    const auto r = draw_map(f.g, scene);
    const auto contact_line = [&](std::string_view opacity) {
        return std::vector<std::string>{"map_contact kind=Anchor id=12 team=1 position=" + world::to_string(c.position) +
                                        " yaw=0.5000 opacity=" + std::string(opacity) + " current=false"};
    };
    EXPECT_EQ(map_contact_lines(scene, r), contact_line("0.750"));
    // The frame's fraction counts, held within the tick: 4 ticks into the
    // fade, as drawn.
    scene.tick_fraction = 1.5f;
    EXPECT_EQ(map_contact_lines(scene, draw_map(f.g, scene)), contact_line("0.667"));
    scene.tick_fraction = 0;
    EXPECT_EQ(map_report_lines(scene, r),
              std::vector<std::string>{"map_sensor_report position=" + world::to_string(reports[0].position) +
                                       " observed=1000 expires=1100"});
    EXPECT_EQ(map_signal_lines(scene, r),
              std::vector<std::string>{"map_signal kind=1 issuer=7 team=0 position=" +
                                       world::to_string(signals[0].position) + " issued=990 expires=1500"});
    scene.view.zoom = 1.25f;
    scene.view.centre = {0.4f, 0.6f};
    EXPECT_EQ(map_ui_stats_line(scene, r, true, {"Home", "Wheel up", "Wheel down", "Mouse 3", "Unbound"}),
              "map_ui_stats centered=true zoom=1.2500 center=0.40000,0.60000 dragging=false captured=true "
              "panel=16.0,24.0,1248.0,672.0 legend_entries=0 view_label=YOU title=false reset=Home zoom_in=Wheel up "
              "zoom_out=Wheel down pan=Mouse 3 close=Unbound");
    scene.viewer->own_body = false;
    EXPECT_NE(map_ui_stats_line(scene, r, false, {}).find(" view_label=PLAYER "), std::string::npos);
    scene.viewer.reset();
    EXPECT_NE(map_ui_stats_line(scene, r, false, {}).find(" view_label=NONE "), std::string::npos);
    EXPECT_EQ(map_tooltip_lines(r), std::vector<std::string>{"map_tooltip visible=false count=0"});
}

// Names from the server reach standard error inert: quotation marks,
// backslashes, control characters (C0 and C1), bidirectional overrides and
// isolates, and bytes that are not UTF-8 are escaped; other text is kept.
TEST(MapDiagnostics, TooltipTextFromTheServerIsInertOnStandardError) {
    struct Case {
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        {"Ann \"x\" \\", "Ann \\\"x\\\" \\\\"},
        {"a\nb\x1b[2J", "a\\x0ab\\x1b[2J"},
        {"\xe2\x80\xae" "cba", "\\u{202e}cba"},  // right-to-left override
        {"\xe2\x81\xa6" "x", "\\u{2066}x"},      // left-to-right isolate
        {"\xc2\x9b" "31m", "\\u{9b}31m"},         // C1 control sequence introducer
        {"bad\xff", "bad\\xff"},
        {"Żółw · 名前", "Żółw · 名前"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_diagnostic_text(c.text), c.printed) << c.printed;

    MapScene scene = full_scene({640, 360});
    const std::vector<MapPlayer> players = {{7, "\xe2\x80\xae" "evil", true}};
    scene.players = players;
    scene.viewer = MapViewer{at_screen(640, 360), 0, false, 7, 0};
    GeometryFixture f;
    const auto r = draw_map(f.g, scene);
    ASSERT_TRUE(r.tooltip.has_value());
    const auto lines = map_tooltip_lines(r);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(R"( text=["PLAYER · \u{202e}evil · "])")) << lines.back();
}

TEST(MapDraw, ControlPointsOnThePanelEdgeArePulledInsideAndLinksGreyBetweenTeams) {
    MapScene scene = full_scene({0, 0});
    scene.hover = false;
    scene.viewer = MapViewer{at_screen(300, 300), 0, true, 7, 0};
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"RED", {255, 0, 0}}};
    scene.teams = teams;
    scene.control_points_shown = true;
    scene.neutral_color = {0, 255, 0};
    std::vector<MapControlPoint> points(3);
    points[0].position = {{512, 0, 128}, {0, 0, 0}};  // exactly on the right edge (x = 1216)
    points[0].owner = 0;
    points[0].links = {1};
    points[1].position = {{256, 0, 128}, {0, 0, 0}};
    points[1].owner = 1;
    points[2].position = {{512, 0, 128}, {0.5f, 0, 0}};  // about a pixel beyond it
    scene.control_points = points;
    GeometryFixture f;
    (void)draw_map(f.g, scene);
    // The link comes first after the panel: two triangles, grey at 0.45.
    std::size_t link = 0;
    while (link < f.v().size() && f.v()[link].color[3] != 0.45f) ++link;
    ASSERT_LT(link + 6, f.v().size());
    EXPECT_EQ(f.v()[link].color, (draw2d::Rgba{0.7f, 0.75f, 0.78f, 0.45f}));
    // The link is clipped at the panel inset by s (x ≤ 1214).
    float max_x = 0;
    for (std::size_t i = link; i < link + 6; ++i) max_x = std::max(max_x, f.v()[i].position[0]);
    EXPECT_NEAR(max_x, 1214.0f, 1e-3f);
    // A quad s wide centred on the segment, which runs along y = 360.
    // From (1214, 360) towards (640, 360): corners a ± n and b ± n, n = (0, -1).
    const std::array<std::array<float, 2>, 6> quad = {{{1214, 359}, {640, 359}, {640, 361},
                                                       {1214, 359}, {640, 361}, {1214, 361}}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(f.v()[link + i].position[0], quad[i][0], 1e-3f) << i;
        EXPECT_NEAR(f.v()[link + i].position[1], quad[i][1], 1e-3f) << i;
    }
    // The numbers: "2" 6·s right of and 8·s above its point at (640, 360);
    // "1" held inside the panel's right edge at 1216.
    const draw2d::Rgba number_colour{0.95f, 0.96f, 0.95f, 1};
    std::array<float, 4> numbers{1e9f, 1e9f, 0, 0};  // least x, least y, most x, most y
    for (const auto& v : f.v()) {
        if (v.color != number_colour) continue;
        numbers = {std::min(numbers[0], v.position[0]), std::min(numbers[1], v.position[1]),
                   std::max(numbers[2], v.position[0]), std::max(numbers[3], v.position[1])};
    }
    EXPECT_EQ(numbers, (std::array<float, 4>{652, 344, 1216, 376}));
    // The edge point's diamond is centred 4·s inside the edge; the point
    // beyond is not drawn (two diamonds of 3·2·4 + 2 triangles).
    // The fill's right corner: centre 1208, then 4·s less the fill depth
    // 1.25 measured across the diamond's edge (× √2 along the axis).
    float rightmost = 0;
    std::size_t neutral = 0;
    for (std::size_t i = link + 6; i < f.v().size(); ++i) {
        if (f.v()[i].color == draw2d::Rgba{0, 0, 1, 1}) rightmost = std::max(rightmost, f.v()[i].position[0]);
        neutral += f.v()[i].color == draw2d::Rgba{0, 1, 0, 1};  // the unowned third point's fill
    }
    EXPECT_NEAR(rightmost, 1208 + 8 - 1.25f * std::numbers::sqrt2_v<float>, 1e-3f);
    EXPECT_EQ(neutral, 0u);
    // Moved back onto the edge, the third point is drawn.
    points[2].position = {{512, 0, 100}, {0, 0, 0}};
    GeometryFixture third;
    (void)draw_map(third.g, scene);
    neutral = 0;
    for (const auto& v : third.v()) neutral += v.color == draw2d::Rgba{0, 1, 0, 1};
    EXPECT_GT(neutral, 0u);
    MapScene same = scene;
    points[1].owner = 0;
    GeometryFixture g;
    (void)draw_map(g.g, same);
    bool blue_link = false;
    for (const auto& v : g.v()) blue_link |= v.color == draw2d::Rgba{0, 0, 1, 0.45f};
    EXPECT_TRUE(blue_link);
}

// An anchor is a square 4·s from its centre each way; its fill lies the
// fill depth 1.25 (outline s/2 at s = 2) inside it: 4·s − 1.25 = 6.75.
TEST(MapDraw, AnAnchorIsASquareOfItsScale) {
    MapScene scene = full_scene({0, 0});
    scene.hover = false;
    scene.viewer = MapViewer{at_screen(300, 300), 0, true, 7, 0};
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"RED", {255, 0, 0}}};  // the viewer blue
    scene.teams = teams;
    MapContact c;
    c.kind = MapContactKind::Anchor;
    c.id = 12;
    c.team = 1;
    c.current = true;
    c.position = at_screen(424, 216);
    const std::vector<MapContact> contacts = {c};
    scene.contacts = contacts;
    GeometryFixture f;
    (void)draw_map(f.g, scene);
    std::vector<std::array<float, 2>> fill;
    for (const auto& v : f.v())
        if (v.color == draw2d::Rgba{1, 0, 0, 1}) fill.push_back({v.position[0], v.position[1]});
    ASSERT_FALSE(fill.empty());
    for (const float dx : {-6.75f, 6.75f})
        for (const float dy : {-6.75f, 6.75f}) {
            const std::array<float, 2> corner{424 + dx, 216 + dy};
            EXPECT_TRUE(std::any_of(fill.begin(), fill.end(), [&](const std::array<float, 2>& p) {
                return std::abs(p[0] - corner[0]) < 1e-3f && std::abs(p[1] - corner[1]) < 1e-3f;
            })) << corner[0] << ", " << corner[1];
        }
    for (const auto& p : fill) {
        EXPECT_LE(std::abs(p[0] - 424), 6.75f + 1e-3f);
        EXPECT_LE(std::abs(p[1] - 216), 6.75f + 1e-3f);
    }
}

TEST(MapDraw, GridSkipsThePanelEdgesAndTheViewedPlayerIsDrawnLast) {
    MapScene scene = full_scene({0, 0});
    scene.viewer = MapViewer{at_screen(640, 360), 1, true, 7, 0.5f};
    const std::vector<MapTeam> teams = {{"BLUE", {0, 0, 255}}, {"RED", {255, 0, 0}}};
    scene.teams = teams;
    GeometryFixture f;
    const auto r = draw_map(f.g, scene);
    ASSERT_TRUE(r.drawn);
    // 512 × 256: step 64, 8 × 4 sectors; on the unzoomed map the first
    // boundary of each axis lies on the panel's edge: 7 + 3 lines.
    std::size_t lines = 0;
    for (std::size_t i = 0; i + 5 < f.v().size(); i += 6)
        if (f.v()[i].color == draw2d::Rgba{0.03f, 0.04f, 0.05f, 0.55f}) ++lines;
    EXPECT_EQ(lines, 10u);
    // The viewed player's symbol: emphasised (black outline) and last.
    const auto& last = f.v().back();
    EXPECT_EQ(last.color, (draw2d::Rgba{1, 0, 0, 1}));
    EXPECT_EQ(f.v()[f.v().size() - 19 * 3].color[3], 0.0f);  // the outline's outer contour
    EXPECT_EQ(f.v()[f.v().size() - 19 * 3 + 2].color, (draw2d::Rgba{0, 0, 0, 1}));
}

// A 300 × 180-cell world on the full map at 1280 × 720, s = 2: step 64, so
// columns A–E and rows 1–3, each named twice around the panel, centred on
// its span; zoomed in, a column shows its letter only while 16·s of it is
// visible.
TEST(MapDraw, SectorLettersAndNumbersNameEachVisibleSpanTwice) {
    MapScene scene = full_scene({0, 0});
    scene.hover = false;
    scene.bounds = {{0, 0, 0}, {300, 64, 180}};
    // The panel: 592 / 180 pixels per cell, 986.67 × 592 at (146.67, 64).
    const double k = 592.0 / 180.0;
    const double left = 64.0 + (1152.0 - 300.0 * k) / 2.0, top = 64.0, width = 300.0 * k, height = 592.0;
    GeometryFixture f;
    ASSERT_TRUE(draw_map(f.g, scene).drawn);
    std::map<std::string, std::vector<std::array<float, 2>>> labels;
    for (const TraceItem& t : testing::texts(f.g))
        if (t.color == draw2d::Rgba{0.7f, 0.75f, 0.78f, 1.0f}) labels[t.text].push_back({t.rect[0], t.rect[1]});
    std::vector<std::string> names;
    for (const auto& [name, at] : labels) {
        names.push_back(name);
        EXPECT_EQ(at.size(), 2u) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3", "A", "B", "C", "D", "E"}));
    // Column E spans cells 256 to 300; row 3 runs from z 52 down to 0.
    const float e_x = static_cast<float>(left + (256.0 + 300.0) / 2.0 * k - 8.0);
    ASSERT_EQ(labels["E"].size(), 2u);
    EXPECT_NEAR(labels["E"][0][0], e_x, 1e-3f);
    EXPECT_NEAR(labels["E"][0][1], static_cast<float>(top - 40.0), 1e-3f);
    EXPECT_NEAR(labels["E"][1][1], static_cast<float>(top + height + 8.0), 1e-3f);
    const float row3_y = static_cast<float>(top + (128.0 + 180.0) / 2.0 * k - 16.0);
    ASSERT_EQ(labels["3"].size(), 2u);
    EXPECT_NEAR(labels["3"][0][1], row3_y, 1e-3f);
    EXPECT_NEAR(labels["3"][0][0], static_cast<float>(left - 32.0), 1e-3f);
    EXPECT_NEAR(labels["3"][1][0], static_cast<float>(left + width + 16.0), 1e-3f);

    // At zoom 8 around the map's west edge only columns A and B show; B
    // (from cell 64) shows 75 − 64 = 11 cells, 289 pixels of it: its letter
    // is centred on what shows. Pushed east so that B shows under 16·s, it
    // has no letter.
    const auto letters_at = [&](float centre_x) {
        MapScene zoomed = scene;
        zoomed.view.zoom = 8;
        zoomed.view.centre = {centre_x, 0.5f};
        GeometryFixture z;
        (void)draw_map(z.g, zoomed);
        std::map<std::string, float> xs;
        for (const TraceItem& t : testing::texts(z.g))
            if (t.color == draw2d::Rgba{0.7f, 0.75f, 0.78f, 1.0f} && t.text >= "A") xs[t.text] = t.rect[0];
        return xs;
    };
    const auto west = letters_at(0.0625f);  // shows cells 0 to 37.5
    EXPECT_EQ(west.size(), 1u);
    EXPECT_TRUE(west.contains("A"));
    const auto across = letters_at(0.1875f);  // shows cells 37.5 to 75
    ASSERT_TRUE(across.contains("B"));
    const double zoomed_k = k * 8.0;
    EXPECT_NEAR(across.at("B"), static_cast<float>(left + ((64.0 - 37.5) + (75.0 - 37.5)) / 2.0 * zoomed_k - 8.0), 1e-2f);
    EXPECT_TRUE(across.contains("A"));
    // Showing cells 27.5 to 65, one cell (26 pixels) of B shows: no letter;
    // showing cells 29 to 66.5, 2.5 cells (66 pixels) do.
    EXPECT_FALSE(letters_at(46.25f / 300.0f).contains("B"));
    EXPECT_TRUE(letters_at(47.75f / 300.0f).contains("B"));
}

TEST(MapStats, DigestOfTheOverviewAndTheViewerFields) {
    // Golden digests (SipHash-1-3, keys 0) of the length-prefixed pixels.
    EXPECT_EQ(overview_digest({}), 0xbd60acb658c79e45ull);
    const std::vector<std::uint8_t> px = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    EXPECT_EQ(overview_digest(px), 0xada547f348aa563dull);

    MapScene scene = full_scene({0, 0});
    GeometryFixture f;
    const auto r = draw_map(f.g, scene);
    const std::string line = map_stats_line(scene, r, {3, 4, px, f.v().size(), 0});
    EXPECT_NE(line.find("map_stats full=true sector=none grid=8x4 sector_size=64 position=none "
                        "view=0.0,-256.0,512.0,256.0 teammates=0"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" local=false anchors=0 objectives=0 rect=64,72,1152,576 pending=3 work=4 pixels=4 "
                        "hash=ada547f348aa563d vertices="),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(" clipped=0 subject=0 team=-1 view_marker=false")) << line;
}

TEST(MapDraw, TerrainImageUsesTheOverviewAndNothingDrawsWithoutAWorld) {
    MapScene scene = full_scene({0, 0});
    scene.overview = [](const MapWindow& w) {
        return OverviewQuad{w.rect, {0, 0, 0.5f, 0.25f}};
    };
    GeometryFixture f;
    (void)draw_map(f.g, scene);
    std::size_t overview = 0;
    for (const auto& v : f.v()) overview += v.image == draw2d::kImageOverview;
    EXPECT_EQ(overview, 6u);
    scene.bounds = {{0, 0, 0}, {0, 64, 256}};
    GeometryFixture g;
    EXPECT_FALSE(draw_map(g.g, scene).drawn);
    EXPECT_TRUE(g.v().empty());
}

}  // namespace
}  // namespace tovek::ui
