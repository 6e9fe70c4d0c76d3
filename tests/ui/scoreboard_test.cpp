#include "ui/scoreboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "geometry_fixture.hpp"
#include "geometry_trace.hpp"

namespace tovek::ui::scoreboard_test {
namespace {

using Kind = ScoreboardRow::Kind;
using testing::GeometryFixture;

ScoreboardPlayer on_team(std::uint64_t id, std::uint8_t team, std::uint16_t kills = 0, std::uint16_t deaths = 0) {
    ScoreboardPlayer p;
    p.name = "P" + std::to_string(id);
    p.id = id;
    p.membership = kOnTeam;
    p.team = team;
    p.kills = kills;
    p.deaths = deaths;
    p.ready = true;
    return p;
}

ScoreboardPlayer spectator(std::uint64_t id) {
    ScoreboardPlayer p;
    p.id = id;
    p.membership = kSpectator;
    return p;
}

TEST(Scoreboard, RowsPerPageFitTheWindowWithAFloorOfThree) {
    EXPECT_EQ(scoreboard_rows_per_page(360, 1), 13u);  // floor(260 / 20)
    EXPECT_EQ(scoreboard_rows_per_page(720, 2), 13u);
    EXPECT_EQ(scoreboard_rows_per_page(1080, 3), 13u);
    EXPECT_EQ(scoreboard_rows_per_page(200, 1), 5u);
    EXPECT_EQ(scoreboard_rows_per_page(150, 1), 3u);  // 2 → 3
    EXPECT_EQ(scoreboard_rows_per_page(50, 1), 3u);   // negative → 0 → 3
}

TEST(Scoreboard, TeamsKeepTheirHeadersWithTheirRowsAcrossPages) {
    // Five rows a page: team 0 takes four; team 1 (needing three free rows)
    // starts the next page, and its fourth member continues on a third page
    // under repeated headers.
    const std::vector<ScoreboardPlayer> players = {on_team(1, 0), on_team(2, 0), on_team(3, 1), on_team(4, 1),
                                                   on_team(5, 1), on_team(6, 1)};
    const auto p = paginate_scoreboard(players, 2, 5);
    const std::vector<ScoreboardRow> rows = {
        {Kind::GroupHeader, 0}, {Kind::ColumnHeader, 0}, {Kind::Player, 0}, {Kind::Player, 1},
        {Kind::GroupHeader, 1}, {Kind::ColumnHeader, 1}, {Kind::Player, 2}, {Kind::Player, 3}, {Kind::Player, 4},
        {Kind::GroupHeader, 1}, {Kind::ColumnHeader, 1}, {Kind::Player, 5},
    };
    EXPECT_EQ(p.rows, rows);
    EXPECT_EQ(p.starts, (std::vector<std::size_t>{0, 4, 9}));

    // Three rows a page: an empty team needs one free row, spectators two.
    const std::vector<ScoreboardPlayer> more = {on_team(1, 0), spectator(9), spectator(8)};
    const auto q = paginate_scoreboard(more, 2, 3);
    const std::vector<ScoreboardRow> rows_q = {
        {Kind::GroupHeader, 0}, {Kind::ColumnHeader, 0}, {Kind::Player, 0},
        {Kind::GroupHeader, 1}, {Kind::GroupHeader, 2},  {Kind::Player, 2},
        {Kind::GroupHeader, 2}, {Kind::Player, 1},
    };
    EXPECT_EQ(q.rows, rows_q);
    EXPECT_EQ(q.starts, (std::vector<std::size_t>{0, 3, 6}));
}

TEST(Scoreboard, TeamsSortByKillsThenDeathsThenIdSpectatorsById) {
    const std::vector<ScoreboardPlayer> players = {on_team(5, 0, 3, 2), on_team(4, 0, 3, 1), on_team(2, 0, 1, 0),
                                                   on_team(3, 0, 3, 1), spectator(30),         spectator(20)};
    const auto p = paginate_scoreboard(players, 1, 13);
    std::vector<std::uint64_t> order;
    for (const auto& r : p.rows)
        if (r.kind == Kind::Player) order.push_back(players[r.value].id);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 4, 5, 2, 20, 30}));
}

// However the list interleaves them, each group gathers its own players,
// in list order before the sort; a team beyond the list and a membership
// of no known kind belong to no group; headers count their group.
TEST(Scoreboard, EachGroupGathersItsPlayersWhereverTheListHasThem) {
    ScoreboardPlayer unassigned;
    unassigned.id = 7;
    unassigned.membership = kNoTeamChosen;
    ScoreboardPlayer other = unassigned;
    other.id = 8;
    other.membership = 3;
    const std::vector<ScoreboardPlayer> players = {on_team(1, 1), unassigned, on_team(2, 5), spectator(9),
                                                   on_team(3, 0), on_team(4, 1), other};
    const auto p = paginate_scoreboard(players, 2, 50);
    const std::vector<ScoreboardRow> rows = {
        {Kind::GroupHeader, 0}, {Kind::ColumnHeader, 0}, {Kind::Player, 4}, {Kind::GroupHeader, 1},
        {Kind::ColumnHeader, 1}, {Kind::Player, 0},      {Kind::Player, 5}, {Kind::GroupHeader, 2},
        {Kind::Player, 3},      {Kind::GroupHeader, 3},  {Kind::Player, 1},
    };
    EXPECT_EQ(p.rows, rows);

    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}, {"b", "BETA", {0, 0, 255}}};
    ScoreboardInputs in;
    in.width = 1280;
    in.height = 720;
    in.teams = teams;
    in.players = players;
    GeometryFixture f;
    layout_scoreboard(f.g, in, 0);
    const auto drawn = testing::trace(f.g);
    for (const char* label : {"ALPHA (1)", "BETA (2)", "SPECTATORS (1)", "UNASSIGNED (1)"})
        EXPECT_NE(testing::find_text(drawn, label), nullptr) << label;
}

TEST(Scoreboard, PanelHeightPageClampAndStatuses) {
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}};
    {
        // One empty team: one row, still a panel two rows high.
        GeometryFixture f;
        ScoreboardInputs in;
        in.width = 640;
        in.height = 360;
        in.teams = teams;
        const auto r = layout_scoreboard(f.g, in, 0);
        EXPECT_EQ(r.rows_shown, 1u);
        EXPECT_EQ(r.panel, (Rect{8, (360 - 124) / 2.0f, 624, 124}));
        // Backdrop over the whole window, then the panel.
        EXPECT_EQ(testing::quad_at(f.v(), 0).w, 640);
        EXPECT_EQ(testing::quad_at(f.v(), 6).color, (draw2d::Rgba{0.02f, 0.024f, 0.026f, 0.94f}));
    }
    // Eleven players on a team at 640 × 150 (three rows a page): headers
    // take two rows of every page, so eleven pages; a page beyond the last
    // shows the last; a full multi-page panel is R rows high.
    std::vector<ScoreboardPlayer> players;
    for (std::uint64_t i = 1; i <= 11; ++i) players.push_back(on_team(i, 0, static_cast<std::uint16_t>(20 - i)));
    players[0].ready = false;
    const ScoreboardLife lives[] = {
        {2, 100, true, false, true},   // updated 6 ticks before: ALIVE
        {3, 99, true, false, true},    // 7 ticks before: UNKNOWN
        {4, 10, false, true, true},    // retained: DEAD
        {5, 100, true, false, false},  // not present: UNKNOWN
    };
    ScoreboardInputs in;
    in.width = 640;
    in.height = 150;
    in.teams = teams;
    in.players = players;
    in.lives = lives;
    in.tick_position = 106;
    in.own_id = 6;
    in.own_alive = false;
    GeometryFixture f;
    const auto last = layout_scoreboard(f.g, in, 99);
    EXPECT_EQ(last.pages, 11u);
    EXPECT_EQ(last.page, 10u);
    EXPECT_FLOAT_EQ(last.panel[3], 3 * 20 + 84);
    EXPECT_EQ(last.not_ready, 1u);
    std::vector<std::pair<std::uint64_t, std::string_view>> seen;
    for (std::uint64_t page = 0; page < 6; ++page) {
        GeometryFixture g;
        const auto r = layout_scoreboard(g.g, in, page);
        seen.insert(seen.end(), r.statuses.begin(), r.statuses.end());
    }
    const std::vector<std::pair<std::uint64_t, std::string_view>> expected = {
        {1, "NOT READY"}, {2, "ALIVE"}, {3, "UNKNOWN"}, {4, "DEAD"}, {5, "UNKNOWN"}, {6, "DEAD"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(scoreboard_stats_line(last, 1, 11, 1234, 0),
              "scoreboard_stats page=11 pages=11 teams=1 players=11 pending=1 rows=3 capacity=3 vertices=1234 clipped=0");
}

// A player may have several lives listed: the first one present and fresh
// (or retained) in list order tells the row, wherever it lies in the list.
TEST(Scoreboard, TheFirstTellingLifeInListOrderGivesTheStatus) {
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}};
    std::vector<ScoreboardPlayer> players;
    for (std::uint64_t id : {40u, 10u, 30u, 20u}) players.push_back(on_team(id, 0));
    const ScoreboardLife lives[] = {
        {30, 50, true, false, true},    // stale: passed over
        {10, 100, false, false, false}, // not present: passed over
        {20, 100, false, false, true},  // DEAD, before the ALIVE below
        {10, 101, true, false, true},   // ALIVE
        {30, 10, false, true, true},    // retained: DEAD
        {20, 102, true, false, true},
        {10, 102, false, false, true},
        {99, 102, true, false, true},   // nobody's row
    };
    ScoreboardInputs in;
    in.width = 640;
    in.height = 360;
    in.teams = teams;
    in.players = players;
    in.lives = lives;
    in.tick_position = 104;
    GeometryFixture f;
    const auto r = layout_scoreboard(f.g, in, 0);
    std::vector<std::pair<std::uint64_t, std::string_view>> seen(r.statuses.begin(), r.statuses.end());
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::uint64_t, std::string_view>> expected = {
        {10, "ALIVE"}, {20, "DEAD"}, {30, "DEAD"}, {40, "UNKNOWN"}};
    EXPECT_EQ(seen, expected);
}

// At 1280 × 720 (s = 2) the panel is 1248 wide from x 16: content from 40
// to 1240; ping at 1240 − 112, kills and deaths at 1240 − 400 and − 256,
// the status 208 left of the kills, names 16 in. One team with one player
// shows three rows: a panel 3 × 40 + 168 high from y 216, the player's row
// the third from 216 + 108, its text half a unit below the row's top.
TEST(Scoreboard, ColumnsAndRowsScaleWithTheInterface) {
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}};
    std::vector<ScoreboardPlayer> players = {on_team(7, 0, 3, 4)};
    players[0].ping = 20;
    defs::Ui ui;
    ui.scoreboard = defs::ScoreboardUi{"K", "D", false};
    ScoreboardInputs in;
    in.width = 1280;
    in.height = 720;
    in.s = 2;
    in.teams = teams;
    in.players = players;
    in.ui = &ui;
    in.own_id = 7;
    in.own_alive = true;
    GeometryFixture f;
    const auto r = layout_scoreboard(f.g, in, 0);
    EXPECT_EQ(r.panel, (Rect{16, 216, 1248, 288}));
    const auto items = testing::trace(f.g);
    const float row = 216 + 108 + 2 * 40 + 1;
    struct Cell {
        const char* text;
        float x;
    };
    for (const Cell c : {Cell{"P7", 56}, Cell{"ALIVE", 632}, Cell{"3", 840}, Cell{"4", 984}, Cell{"20", 1128}}) {
        const testing::TraceItem* item = testing::find_text(items, c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_FLOAT_EQ(item->rect[0], c.x) << c.text;
        EXPECT_FLOAT_EQ(item->rect[1], row) << c.text;
    }
    // The dim backdrop over the whole window comes first.
    EXPECT_EQ(testing::quad_at(f.v(), 0).color, (draw2d::Rgba{0.0f, 0.0f, 0.0f, 0.65f}));
    EXPECT_EQ(testing::quad_at(f.v(), 0).w, 1280);
    // The own row's background spans the content width, 40 high.
    const auto own = std::find_if(items.begin(), items.end(), [&](const testing::TraceItem& i) {
        return i.kind == testing::TraceItem::Kind::Quad && i.rect[1] == row - 1 && i.rect[0] == 40;
    });
    ASSERT_NE(own, items.end());
    EXPECT_EQ(own->rect[2], 1200);
    EXPECT_EQ(own->rect[3], 40);
}

// A spectator's own row lies on the own-row background; the group header
// carries a stripe 2 units wide at its left edge.
TEST(Scoreboard, TheOwnSpectatorRowAndTheHeaderStripe) {
    std::vector<ScoreboardPlayer> players = {spectator(9)};
    ScoreboardInputs in;
    in.width = 1280;
    in.height = 720;
    in.s = 2;
    in.players = players;
    in.own_id = 9;
    GeometryFixture f;
    (void)layout_scoreboard(f.g, in, 0);
    const auto items = testing::trace(f.g);
    const auto quad_with = [&](const draw2d::Rgba& colour) {
        return std::find_if(items.begin(), items.end(), [&](const testing::TraceItem& i) {
            return i.kind == testing::TraceItem::Kind::Quad && i.color == colour;
        });
    };
    const auto own = quad_with({0.117f, 0.126f, 0.1332f, 1.0f});
    ASSERT_NE(own, items.end());
    EXPECT_EQ(own->rect[0], 40);
    EXPECT_EQ(own->rect[2], 1200);
    const auto stripe = quad_with({0.65f, 0.7f, 0.74f, 1.0f});
    ASSERT_NE(stripe, items.end());
    EXPECT_EQ(stripe->rect[0], 40);
    EXPECT_EQ(stripe->rect[2], 4);
    EXPECT_EQ(stripe->rect[3], 40);
}

// A team's header and own-row backgrounds darken its text colour, whose
// channels are raised to at least 0.4 (as the grey groups darken their grey),
// so a pure red team's backgrounds keep some green and blue.
TEST(Scoreboard, TeamBackgroundsDarkenTheTeamTextColour) {
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}};
    const std::vector<ScoreboardPlayer> players = {on_team(7, 0)};
    ScoreboardInputs in;
    in.width = 1280;
    in.height = 720;
    in.s = 2;
    in.teams = teams;
    in.players = players;
    in.own_id = 7;
    GeometryFixture f;
    const auto r = layout_scoreboard(f.g, in, 0);
    const auto items = testing::trace(f.g);
    // Rows start 54 units below the panel top, 20 units apart: header, column header, player.
    const auto fill_at = [&](float top) -> const testing::TraceItem* {
        for (const auto& i : items)
            if (i.kind == testing::TraceItem::Kind::Quad && i.rect[1] == top && i.rect[2] == 1200) return &i;
        return nullptr;
    };
    struct Case {
        const char* row;
        float top;
        float k;
    };
    for (const Case c : {Case{"group header", r.panel[1] + 108, 0.12f}, Case{"own row", r.panel[1] + 188, 0.18f}}) {
        const testing::TraceItem* fill = fill_at(c.top);
        ASSERT_NE(fill, nullptr) << c.row;
        EXPECT_NEAR(fill->color[0], 1.0f * c.k, 1e-6) << c.row;
        EXPECT_NEAR(fill->color[1], 0.4f * c.k, 1e-6) << c.row;
        EXPECT_NEAR(fill->color[2], 0.4f * c.k, 1e-6) << c.row;
        EXPECT_EQ(fill->color[3], 1.0f) << c.row;
    }
    // The name of the own row is in the team text colour.
    const testing::TraceItem* name = testing::find_text(items, "P7");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->color, (draw2d::Rgba{1.0f, 0.4f, 0.4f, 1.0f}));
}

}  // namespace
}  // namespace tovek::ui::scoreboard_test
