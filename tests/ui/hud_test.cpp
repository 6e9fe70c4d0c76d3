/*
 * Draws the HUD from hand-set inputs and checks the texts, positions and colours read back through
 * trace. Most tests take a HudFixture, change its inputs, call its draw, which begins a new frame
 * and runs draw_hud, and look a line up by its exact text, so wording, spacing and rounding are
 * tested along with the place. Many expected coordinates are written as sums of the window size,
 * the margin 8 and the line step 17, to show where they come from. Helpers such as
 * control_point_at, capture_bar_color and held_in_loadout are called directly.
 */
#include "ui/hud.hpp"

#include <gtest/gtest.h>

#include "geometry_fixture.hpp"
#include "geometry_trace.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "ui/map_draw.hpp"

namespace tovek::ui {
namespace {

using testing::find_text;
using testing::GeometryFixture;
using testing::trace;
using testing::TraceItem;
using namespace hud_colors;

// A match at 640 × 360 (s = 1: m 8, L 17, the bottom line at y0 = 336)
// viewed from the own body holding a rifle.
struct HudFixture {
    GeometryFixture f;
    std::vector<defs::WeaponDef> weapons;
    defs::Ui ui;
    // One entry per tool index; the third has no weapon yet and serves the tool that some tests
    // push at index 2.
    std::vector<std::uint8_t> rounds = {0, 0, 0};
    std::vector<std::uint16_t> reserve = {90, 0, 0};
    HudInputs in;

    // The held tool is not set here, and the tests rely on that meaning index 0, the rifle; index
    // 1 is the builder.
    HudFixture() {
        defs::WeaponDef rifle;
        rifle.label = "RIFLE";
        rifle.mechanism = defs::WeaponMechanism::Hitscan;
        rifle.magazine = 30;
        rifle.reserve = 90;
        defs::WeaponDef builder;
        builder.label = "BUILD";
        builder.mechanism = defs::WeaponMechanism::Build;
        builder.colorize = true;
        weapons = {rifle, builder};
        ui.elements.push_back({defs::hud::Loadout{"HP", "AMMO", "BLOCKS", "SHELLS"}});
        in.width = 640;
        in.height = 360;
        in.playing = true;
        in.view = HudViewKind::OwnBody;
        in.own.health = 100;
        in.own.max_health = 100;
        in.own.life = 1;
        in.own.blocks = 40;
        in.viewed.present = true;
        in.viewed.alive = true;
    }
    std::vector<TraceItem> draw() {
        // Assigned at every draw instead of once, so weapons pushed and rounds changed since the
        // last draw reach the HUD. Values a test puts into these four inputs directly are
        // overwritten here.
        in.weapons = weapons;
        in.ui = &ui;
        in.own.rounds = rounds;
        in.own.reserve = reserve;
        // Without a new frame the trace would still hold the items of the draw before.
        f.g.begin_frame();
        draw_hud(f.g, in);
        return trace(f.g);
    }
};

// The red limit is inclusive: 30 of 100 is red, 31 is white. The fill is 72 × health / max, so
// 21.6 for 30 of 100. With a maximum of 0 there is no share to show, so the text is red and the
// bar is missing.
TEST(Hud, HealthTurnsRedAtThirtyPercentAndWithoutAMaximum) {
    struct Case {
        std::uint8_t health, max;
        Rgba color;
        std::optional<float> fill;
    };
    const Case cases[] = {{30, 100, kRed, 72 * 0.3f}, {31, 100, kWhite, 72 * 0.31f}, {5, 0, kRed, std::nullopt}};
    for (const Case& c : cases) {
        HudFixture h;
        h.in.own.health = c.health;
        h.in.own.max_health = c.max;
        const auto items = h.draw();
        const TraceItem* line = find_text(items, "HP " + std::to_string(c.health));
        ASSERT_NE(line, nullptr) << int(c.health);
        EXPECT_EQ(line->color, c.color);
        EXPECT_EQ(line->rect[0], 8);
        EXPECT_EQ(line->rect[1], 336);
        const TraceItem* back = nullptr;
        const TraceItem* fill = nullptr;
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            // The fill is expected right behind its background in draw order; the loop stops one
            // short so that i + 1 stays in range.
            if (items[i].kind == TraceItem::Kind::Quad && items[i].color == kBarBack && items[i].rect[1] == 336 + 17) {
                back = &items[i];
                fill = &items[i + 1];
            }
        }
        if (!c.fill) {
            EXPECT_EQ(back, nullptr);
            continue;
        }
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->rect, (std::array<float, 4>{8, 353, 72, 2}));
        // The bar stays green even where the text is red.
        EXPECT_EQ(fill->color, kGreen);
        EXPECT_FLOAT_EQ(fill->rect[2], *c.fill);
    }
}

TEST(Hud, EmptyMagazineShowsAmmunitionInAmberUnderTheLabel) {
    HudFixture h;
    const auto items = h.draw();
    const TraceItem* ammo = find_text(items, "AMMO 0 / 90");
    ASSERT_NE(ammo, nullptr);
    EXPECT_EQ(ammo->color, kAmber);
    EXPECT_EQ(ammo->rect[1], 336);
    EXPECT_EQ(ammo->rect[0] + ammo->rect[2], 632);  // right-aligned at w − m
    const TraceItem* label = find_text(items, "RIFLE");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, kWhite);
    EXPECT_EQ(label->rect[1], 336 - 17);
    // Rounds left turn it white; no reserve limit reads "--".
    h.rounds[0] = 12;
    // The limit comes from the weapon's definition: the own reserve is still 90 here and the line
    // reads "--" all the same.
    h.weapons[0].reserve.reset();
    const auto more = h.draw();
    ASSERT_NE(find_text(more, "AMMO 12 / --"), nullptr);
    EXPECT_EQ(find_text(more, "AMMO 12 / --")->color, kWhite);
    // Reloading replaces the label.
    h.in.own.reload_ticks = 90;
    ASSERT_NE(find_text(h.draw(), "RELOADING 1.5"), nullptr);
}

// The fuel line sits one line above the health line, white while the pack
// fires and grey while idle; the air line sits above it (50 units up) while
// a pack is worn and 33 up without one, amber from a fifth of the air down.
TEST(Hud, FuelAndAirLinesStackAboveTheHealthLine) {
    // jetpack holds whether the pack fires, and no value means that none is worn, even though the
    // pack stays in the weapon list and in jetpack_item.
    struct Case {
        std::optional<bool> jetpack;
        float air;
        float air_y;
        Rgba air_color;
    };
    // The values 0.2 and 0.21 sit on either side of the amber limit. 360 − 8 − 33 = 319 is the
    // fuel line's own row: with no fuel line the air line moves down into it, otherwise it stays
    // at 302.
    const Case cases[] = {
        {true, 0.5f, 360 - 8 - 50, kGrey},
        {false, 0.2f, 360 - 8 - 50, kAmber},
        {std::nullopt, 0.21f, 360 - 8 - 33, kGrey},
        {std::nullopt, 0.0f, 360 - 8 - 33, kAmber},
    };
    for (const Case& c : cases) {
        HudFixture h;
        h.ui.elements.push_back({defs::hud::Air{"AIR"}});
        defs::WeaponDef pack;
        pack.label = "PACK";
        pack.jetpack = defs::JetpackDef{};
        pack.jetpack->fuel_ticks = 200;
        h.weapons.push_back(pack);
        h.in.own.jetpack_item = 2;
        h.in.own.fuel = 50;
        h.in.own.jetpack_active = c.jetpack;
        h.in.own.air = c.air;
        const auto items = h.draw();
        const TraceItem* fuel = find_text(items, "FUEL 25%");
        if (c.jetpack) {
            ASSERT_NE(fuel, nullptr);
            EXPECT_EQ(fuel->color, *c.jetpack ? kWhite : kGrey);
            EXPECT_EQ(fuel->rect[0], 8);
            EXPECT_EQ(fuel->rect[1], 336 - 17);
        } else {
            EXPECT_EQ(fuel, nullptr);
        }
        // Rounds to the nearest percent: 0.21f lies slightly under 0.21, and a plain cut could
        // give 20.
        const std::string air_text = "AIR " + std::to_string(static_cast<int>(c.air * 100 + 0.5f)) + "%";
        const TraceItem* air = find_text(items, air_text);
        ASSERT_NE(air, nullptr) << air_text;
        EXPECT_EQ(air->color, c.air_color) << air_text;
        EXPECT_EQ(air->rect[0], 8);
        EXPECT_EQ(air->rect[1], c.air_y) << air_text;
    }
    // Full air shows no line.
    HudFixture full;
    full.ui.elements.push_back({defs::hud::Air{"AIR"}});
    EXPECT_EQ(find_text(full.draw(), "AIR 100%"), nullptr);
}

// The label sits one line up only over a second line: a melee tool with no
// magazine shows its label alone, on the bottom line; a building tool keeps
// it raised over its block count.
TEST(Hud, TheHeldToolsLabelRisesOnlyOverASecondLine) {
    HudFixture h;
    defs::WeaponDef spade;
    spade.label = "SPADE";
    spade.mechanism = defs::WeaponMechanism::Melee;
    h.weapons.push_back(spade);
    // The spade was pushed behind the rifle and the builder, hence index 2.
    h.in.own.held = 2;
    const auto first = h.draw();
    const TraceItem* label = find_text(first, "SPADE");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rect[1], 336);
    h.in.own.held = 1;
    const auto items = h.draw();
    ASSERT_NE(find_text(items, "BUILD"), nullptr);
    EXPECT_EQ(find_text(items, "BUILD")->rect[1], 336 - 17);
    ASSERT_NE(find_text(items, "BLOCKS 40"), nullptr);
    EXPECT_EQ(find_text(items, "BLOCKS 40")->rect[1], 336);
}

// A finished round: the result centred 30 units above the middle, the
// next round's countdown centred 11 above it; the measured text width puts
// each line's start.
TEST(Hud, ARoundResultAndTheNextRoundAreCentred) {
    HudFixture h;
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}};
    h.in.teams = teams;
    h.ui.phase = defs::PhaseUi{"WINS THE ROUND", "WINS THE MATCH", "NEXT ROUND IN"};
    HudObjective objective;
    objective.round_finished = true;
    // 150 ticks at 60 a second are 2.5 s, shown with one decimal, unlike the phase timer's whole
    // seconds.
    objective.next_round_ticks = 150;
    h.in.objective = objective;
    const auto items = h.draw();
    const TraceItem* result = find_text(items, "ALPHA WINS THE ROUND");
    const TraceItem* next = find_text(items, "NEXT ROUND IN 2.5");
    ASSERT_NE(result, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FLOAT_EQ(result->rect[0] + result->rect[2] / 2, 320);
    EXPECT_FLOAT_EQ(result->rect[1], 180 - 30);
    EXPECT_FLOAT_EQ(next->rect[0] + next->rect[2] / 2, 320);
    EXPECT_FLOAT_EQ(next->rect[1], 180 - 11);
}

// A treatment in progress shows its share done to its last tick.
TEST(Hud, UseProgressShowsUntilTheLastTick) {
    HudFixture h;
    defs::WeaponDef kit;
    kit.label = "KIT";
    kit.mechanism = defs::WeaponMechanism::Utility;
    kit.treatment = defs::TreatmentDef{};
    h.weapons.push_back(kit);
    h.in.own.held = 2;
    // The share done is total minus remaining: (4 − 1) / 4 = 75%. With 0 remaining nothing is in
    // progress, and the bare label returns instead of 100%.
    h.in.own.use_total = 4;
    h.in.own.use_remaining = 1;
    EXPECT_NE(find_text(h.draw(), "KIT 75%"), nullptr);
    h.in.own.use_remaining = 0;
    const auto idle = h.draw();
    EXPECT_EQ(find_text(idle, "KIT 75%"), nullptr);
    EXPECT_NE(find_text(idle, "KIT"), nullptr);
}

TEST(Hud, BuildToolShowsThePreviewsCost) {
    HudFixture h;
    h.in.own.held = 1;
    ASSERT_NE(find_text(h.draw(), "BLOCKS 40"), nullptr);
    // 40 blocks would pay for 12, yet the line turns salmon: the preview's flag sets the colour,
    // not the count.
    h.in.preview = HudPlacementPreview{12, false};
    const auto items = h.draw();
    const TraceItem* cost = find_text(items, "BLOCKS 40 · COST 12");
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->color, kSalmon);
    h.in.preview = HudPlacementPreview{12, true};
    EXPECT_EQ(find_text(h.draw(), "BLOCKS 40 · COST 12")->color, kWhite);
}

TEST(Hud, PhaseTimerRoundsSecondsUp) {
    HudFixture h;
    const std::vector<std::string> labels = {"WARMUP", "BATTLE"};
    h.in.phase_labels = labels;
    HudObjective obj;
    obj.deadline_active = true;
    // 61 ticks are just over one second and show as 2, so a started second counts in full.
    obj.remaining_ticks = 61;
    obj.phase = 1;
    h.in.objective = obj;
    const auto items = h.draw();
    const TraceItem* timer = find_text(items, "BATTLE · 00:02");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->rect[1], 8);
    EXPECT_FLOAT_EQ(timer->rect[0], (640 - timer->rect[2]) / 2);
    // 3725 s are 62 min 5 s; minutes run past 59 and no hours are split off.
    h.in.objective->remaining_ticks = 3725 * 60;
    EXPECT_NE(find_text(h.draw(), "BATTLE · 62:05"), nullptr);
    // An overlay hides it.
    h.in.help_open = true;
    EXPECT_EQ(find_text(h.draw(), "BATTLE · 62:05"), nullptr);
}

TEST(Hud, ScoreboardKeyReplacesTheHudOnlyOnMatchScreens) {
    HudFixture h;
    int boards = 0;
    // The callback only counts and draws nothing, so an empty trace means that draw_hud added
    // nothing of its own.
    h.in.draw_scoreboard = [&] { ++boards; };
    h.in.scoreboard_held = true;
    EXPECT_TRUE(h.draw().empty());
    EXPECT_EQ(boards, 1);
    // With the chat open the key is ignored and the count stays at 1; the weapon screen lets it
    // through again.
    h.in.screen = Screen::Chat;
    h.draw();
    EXPECT_EQ(boards, 1);
    h.in.screen = Screen::Weapon;
    h.draw();
    EXPECT_EQ(boards, 2);
    // The full map replaces everything else too.
    h.in.scoreboard_held = false;
    int maps = 0;
    // The full map adds 10 and the minimap 1, so 11 at the end means one call of each kind.
    h.in.draw_map = [&](bool full) { maps += full ? 10 : 1; };
    h.in.full_map_shown = true;
    EXPECT_TRUE(h.draw().empty());
    h.in.full_map_shown = false;
    h.in.minimap_shown = true;
    h.draw();
    EXPECT_EQ(maps, 11);
}

TEST(Hud, DiagnosticsLineAndReconnectBox) {
    HudFixture h;
    h.in.diagnostics_overlay = true;
    h.in.fps = 60;
    h.in.app_tick = 1200;
    h.in.world_revision = 7;
    const auto items = h.draw();
    const TraceItem* line = find_text(items, "FPS 60  tick 1200  revision 7");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->rect[0], 8);
    EXPECT_EQ(line->rect[1], 360 - 110);
    EXPECT_EQ(line->color, kGrey);

    GeometryFixture f;
    // The box is centred, 520 + 240 / 2 = 640, and its text starts 16 pixels in.
    draw_reconnect_overlay(f.g, 1280, 720, 2);
    const auto box = trace(f.g);
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[0].rect, (std::array<float, 4>{520, 144, 240, 56}));
    EXPECT_EQ(box[1].text, "RECONNECTING…");
    EXPECT_EQ(box[1].rect[0], 536);
    EXPECT_EQ(box[1].rect[1], 144 + 15 - 6);
}

TEST(Hud, UpperModLinesThatWouldReachTheCentreAreLeftOut) {
    HudFixture h;
    std::vector<HudPanelLine> lines;
    // The upper lines stay or go as one group: when five do not fit, none is drawn, while the
    // lower line is placed by its own rule.
    for (int i = 0; i < 5; ++i) lines.push_back({"UP" + std::to_string(i), true, {255, 255, 255}});
    lines.push_back({"LOW", false, {0, 255, 0}});
    h.in.panel_lines = lines;
    // 84 + 5·17 = 169 > 180 − 40.
    auto items = h.draw();
    EXPECT_EQ(find_text(items, "UP0"), nullptr);
    // The lower slot: min(360 − 94, 360 − (17 + 8)) = 266 ≥ 180 + 55.
    ASSERT_NE(find_text(items, "LOW"), nullptr);
    EXPECT_EQ(find_text(items, "LOW")->rect[1], 266);
    // Four upper lines fit (84 + 68 = 152 > 140 still): none; three do (135).
    lines.erase(lines.begin(), lines.begin() + 2);
    h.in.panel_lines = lines;
    items = h.draw();
    ASSERT_NE(find_text(items, "UP2"), nullptr);
    EXPECT_EQ(find_text(items, "UP4")->rect[1], 84 + 2 * 17);
    EXPECT_EQ(find_text(items, "UP2")->rect[0], (640 - 256) / 2);
}

TEST(Hud, BottomLeftLinesWhileSpectatingOrUnassigned) {
    HudFixture h;
    h.in.view = HudViewKind::Spectating;
    h.in.viewed.present = false;
    auto items = h.draw();
    ASSERT_NE(find_text(items, "SPECTATING • WAITING FOR PLAYERS"), nullptr);
    EXPECT_EQ(find_text(items, "SPECTATING • WAITING FOR PLAYERS")->rect[1], 336);
    const std::vector<HudPlayer> players = {{9, "Alice"}};
    h.in.players = players;
    // Resets the viewed player, and since alive is not set again, the name found in the list by id
    // 9 is reported as dead.
    h.in.viewed = {};
    h.in.viewed.present = true;
    h.in.viewed.id = 9;
    EXPECT_NE(find_text(h.draw(), "SPECTATING Alice • DEAD"), nullptr);
    // Not playing outranks the spectating view, which is still set; the chat screen then hides
    // that line as well.
    h.in.playing = false;
    items = h.draw();
    EXPECT_NE(find_text(items, "UNASSIGNED"), nullptr);
    h.in.screen = Screen::Chat;
    EXPECT_EQ(find_text(h.draw(), "UNASSIGNED"), nullptr);
}

// The text items whose top edge is at y.
std::vector<const TraceItem*> texts_at(const std::vector<TraceItem>& items, float y) {
    // The tops are compared exactly, so y must be a value the layout reaches without rounding. The
    // pointers refer to items, which must outlive them.
    std::vector<const TraceItem*> out;
    for (const TraceItem& item : items)
        if (item.kind == TraceItem::Kind::Text && item.rect[1] == y) out.push_back(&item);
    return out;
}

// The aimed player's name sits centred 16 below the middle (y = 196), in
// the colour of the viewer's team (not the aimed player's), fitted to
// min(0.6 w, 320 s) = 320; nothing without a team the viewer is on, without
// the player in the list, or while not playing.
TEST(Hud, TheAimedPlayersNameIsCentredInTheViewersTeamColour) {
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}, {"b", "BRAVO", {0, 0, 255}}};
    const std::vector<HudPlayer> players = {{9, "Alice"}, {12, std::string(60, 'W')}};
    const Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    using Stage = void (*)(HudInputs&);
    // stage runs after the common setup, so it can undo a part of it; being a plain function
    // pointer, it takes only lambdas that capture nothing.
    struct Row {
        const char* what;
        Stage stage;
        std::optional<Rgba> drawn;
    };
    const Row rows[] = {
        {"own body on team 1", [](HudInputs&) {}, blue},
        {"spectating a player on team 0",
         [](HudInputs& in) {
             in.view = HudViewKind::Spectating;
             // The own team is still 1 in this row, so red can come only from the viewed player's
             // team.
             in.viewed.team = 0;
         },
         red},
        {"spectating without a sample", [](HudInputs& in) {
             in.view = HudViewKind::Spectating;
             in.viewed.present = false;
         },
         std::nullopt},
        {"own body not spawned", [](HudInputs& in) { in.own.life = 0; }, std::nullopt},
        {"own team beyond the teams", [](HudInputs& in) { in.own.team = 2; }, std::nullopt},
        {"aimed player not in the list", [](HudInputs& in) { in.aimed_player = 77; }, std::nullopt},
        {"no aimed player", [](HudInputs& in) { in.aimed_player.reset(); }, std::nullopt},
        {"not playing", [](HudInputs& in) { in.playing = false; }, std::nullopt},
    };
    for (const Row& row : rows) {
        HudFixture h;
        h.in.teams = teams;
        h.in.players = players;
        h.in.own.team = 1;
        h.in.aimed_player = 9;
        row.stage(h.in);
        const auto items = h.draw();
        const TraceItem* name = find_text(items, "Alice");
        if (!row.drawn) {
            EXPECT_EQ(name, nullptr) << row.what;
            // Also catches a cut or altered name, which find_text would miss.
            EXPECT_TRUE(texts_at(items, 196).empty()) << row.what;
            continue;
        }
        ASSERT_NE(name, nullptr) << row.what;
        EXPECT_EQ(name->color, *row.drawn) << row.what;
        EXPECT_FLOAT_EQ(name->rect[0] + name->rect[2] / 2, 320) << row.what;
        EXPECT_EQ(name->rect[1], 196) << row.what;
    }

    // A long name is cut to 320 and still centred.
    HudFixture h;
    h.in.teams = teams;
    h.in.players = players;
    h.in.own.team = 1;
    h.in.aimed_player = 12;
    const auto items = h.draw();
    EXPECT_EQ(find_text(items, players[1].name), nullptr);
    const auto lines = texts_at(items, 196);
    ASSERT_EQ(lines.size(), 1u);
    // The limit is min(0.6 × 640, 320) = 320. The lower bound of 300 shows that the name is cut
    // close to the limit and not far short of it.
    EXPECT_LE(lines[0]->rect[2], 320);
    EXPECT_GT(lines[0]->rect[2], 300);
    EXPECT_EQ(lines[0]->color, blue);
    EXPECT_FLOAT_EQ(lines[0]->rect[0] + lines[0]->rect[2] / 2, 320);
}

// The centre notice: amber, 34 below the middle (y = 214), centred by the
// width of the whole notice, so one wider than the window starts at the
// margin even though its fitted text is narrower; only over the own living
// body while playing and before its expiry.
TEST(Hud, TheCentreNoticeShowsOverTheOwnLivingBodyUntilItExpires) {
    const os::MonotonicTime now{std::chrono::seconds(50)};
    using Stage = void (*)(HudInputs&);
    struct Row {
        const char* what;
        Stage stage;
        bool drawn;
    };
    const Row rows[] = {
        {"before the expiry", [](HudInputs&) {}, true},
        {"at the expiry", [](HudInputs& in) { in.now = in.notice_until; }, false},
        {"dead", [](HudInputs& in) { in.own.health = 0; }, false},
        {"spectating", [](HudInputs& in) { in.view = HudViewKind::Spectating; }, false},
        {"not playing", [](HudInputs& in) { in.playing = false; }, false},
    };
    for (const Row& row : rows) {
        HudFixture h;
        h.in.now = now;
        h.in.notice = "THIS BLOCK IS PROTECTED";
        // One millisecond left is enough to show the notice; a time equal to notice_until is not,
        // so the end is exclusive.
        h.in.notice_until = now + std::chrono::milliseconds(1);
        row.stage(h.in);
        const auto items = h.draw();
        const TraceItem* notice = find_text(items, "THIS BLOCK IS PROTECTED");
        if (!row.drawn) {
            EXPECT_EQ(notice, nullptr) << row.what;
            EXPECT_TRUE(texts_at(items, 214).empty()) << row.what;
            continue;
        }
        ASSERT_NE(notice, nullptr) << row.what;
        EXPECT_EQ(notice->color, kAmber) << row.what;
        EXPECT_FLOAT_EQ(notice->rect[0] + notice->rect[2] / 2, 320) << row.what;
        EXPECT_EQ(notice->rect[1], 214) << row.what;
    }

    // 644 wide (s stays 1), so that the 628 the text may take is not a
    // whole number of glyphs.
    HudFixture h;
    h.in.width = 644;
    h.in.now = now;
    std::string wide;
    // 120 characters, too many for the 644 − 2 × 8 = 628 units between the margins.
    for (int i = 0; i < 12; ++i) wide += "KEEP OFF. ";
    h.in.notice = wide;
    h.in.notice_until = now + std::chrono::seconds(2);
    const auto items = h.draw();
    EXPECT_EQ(find_text(items, wide), nullptr);
    const auto lines = texts_at(items, 214);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->color, kAmber);
    EXPECT_EQ(lines[0]->rect[0], 8);
    EXPECT_LE(lines[0]->rect[2], 644 - 16);
    // Centred by its own width the fitted text would start further in.
    EXPECT_GT(322 - lines[0]->rect[2] / 2, 8);
}

std::vector<defs::ControlPointDef> point_defs(std::size_t n) {
    std::vector<defs::ControlPointDef> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        d[i].id = "cp" + std::to_string(i);
        d[i].label = "POINT " + std::to_string(i);
        d[i].radius = 5;
        d[i].height = 3;
    }
    return d;
}

TEST(Hud, ControlPointAtPrefersTheNearerThenTheEarlier) {
    const auto defs = point_defs(3);
    const world::Position body{{100, 10, 100}, {0.5f, 0, 0.5f}};
    std::vector<HudControlPoint> points(3);
    points[0].position = {{103, 10, 100}, {0.5f, 0, 0.5f}};  // 3 away
    points[1].position = {{101, 10, 100}, {0.5f, 0, 0.5f}};  // 1 away
    points[2].position = {{100, 10, 99}, {0.5f, 0, 0.5f}};   // 1 away, later
    // Nearness comes before order: point 0 is first in the list but 3 away, and of the two at
    // distance 1 the lower index wins.
    EXPECT_EQ(control_point_at(points, defs, body), 1u);
    points[1].position = {{104, 10, 104}, {0.5f, 0, 0.5f}};  // outside the radius (√32 > 5)
    EXPECT_EQ(control_point_at(points, defs, body), 2u);
    points[2].position = {{100, 14, 100}, {0.5f, 0, 0.5f}};  // 4 above: outside the height
    EXPECT_EQ(control_point_at(points, defs, body), 0u);
    // Equal distances keep the first.
    points[1].position = {{97, 10, 100}, {0.5f, 0, 0.5f}};
    EXPECT_EQ(control_point_at(points, defs, body), 0u);
}

TEST(Hud, ContestedPointWithoutClaimantShowsAnAmberBar) {
    HudFixture h;
    const auto defs = point_defs(1);
    std::vector<HudControlPoint> points(1);
    // Standing on the point itself puts the viewer inside its radius and height.
    points[0].position = h.in.viewed.body;
    points[0].contested = true;
    // Integer division gives 32767 of 65535, so a bar of 100 units is filled to 49.999, which the
    // tolerance below allows for.
    points[0].progress = 65535 / 2;
    h.ui.control_points = defs::ControlPointUi{};
    h.ui.control_points->contested = "CONTESTED";
    HudObjective obj;
    obj.points = points;
    h.in.objective = obj;
    h.in.point_defs = defs;
    const auto items = h.draw();
    const TraceItem* line = find_text(items, "POINT 0 · CONTESTED");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->rect[1], 180 + 42);
    const TraceItem* bar = nullptr;
    for (const auto& item : items)
        if (item.kind == TraceItem::Kind::Quad && item.rect[1] == 180 + 62 && item.color == kAmber) bar = &item;
    ASSERT_NE(bar, nullptr);
    // 320 − 50: the fill starts where a full bar of 100 centred in the window would, and grows to
    // the right.
    EXPECT_EQ(bar->rect[0], 270);
    EXPECT_NEAR(bar->rect[2], 50, 0.01);
    // A claimant's team colour; the diagnostics line escapes the id.
    std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {0, 128, 255}}};
    EXPECT_EQ(capture_bar_color(0, teams), (Rgba{0, 128 / 255.0f, 1, 1}));
    EXPECT_EQ(capture_bar_color(std::nullopt, teams), kAmber);
    // Index 3 is beyond the single team and falls back to amber, as a missing claimant does.
    EXPECT_EQ(capture_bar_color(3, teams), kAmber);
    auto odd = defs;
    // A quote and a newline in the id must come out escaped, so that the diagnostics stay on one
    // line and the id cannot be mistaken for further fields.
    odd[0].id = "a\"b\n";
    h.in.point_defs = odd;
    h.in.objective->points = points;
    h.in.weapons = h.weapons;
    // draw_hud is called by hand because h.draw() drops its return value, which holds the line
    // checked below; the new frame and the inputs that draw sets must therefore be repeated here.
    h.f.g.begin_frame();
    h.in.ui = &h.ui;
    h.in.own.rounds = h.rounds;
    h.in.own.reserve = h.reserve;
    EXPECT_EQ(draw_hud(h.f.g, h.in).control_point_line,
              "control_point_hud id=a\\\"b\\x0a owner=None claimant=None progress=32767 contested=true");
}

TEST(Hud, PaletteGridSitsAboveTheBottomRightWithItsLabel) {
    HudFixture h;
    h.in.own.held = 1;
    defs::Palette palette;
    palette.label = "PAINT";
    palette.columns = 4;
    // Ten colours in 4 columns make ceil(10 / 4) = 3 rows of 10 units each.
    for (std::uint8_t i = 0; i < 10; ++i) palette.colors.push_back({i, 0, 0});
    h.in.palette = &palette;
    // The current colour is given by value, not by index: entry 5 is the only one equal to it.
    h.in.block_colour = {5, 0, 0};
    const auto items = h.draw();
    // Three rows: top-left (640 − 8 − 40, 360 − 51 − 30) = (592, 279).
    const TraceItem* label = find_text(items, "PAINT");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rect[0], 592);
    EXPECT_EQ(label->rect[1], 279 - 17);
    std::vector<std::array<float, 4>> swatches, marks;
    for (const auto& item : items) {
        if (item.kind != TraceItem::Kind::Quad) continue;
        // Swatches are told by their width of 9, which leaves a gap of 1 in the 10-unit grid; the
        // mark is 11 wide, one unit beyond its swatch on each side.
        if (item.rect[2] == 9) swatches.push_back(item.rect);
        if (item.rect[2] == 11 && item.color == kWhite) marks.push_back(item.rect);
    }
    ASSERT_EQ(swatches.size(), 10u);
    EXPECT_EQ(swatches[9], (std::array<float, 4>{592 + 10, 279 + 20, 9, 9}));
    // Colour 5 (column 1, row 1) is the current one.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (std::array<float, 4>{592 + 10 - 1, 279 + 10 - 1, 11, 11}));
}

TEST(Hud, LoadoutMembershipOfTheHeldWeapon) {
    std::vector<defs::ResolvedLoadout> loadouts(1);
    // The third number is the weapon index. The fourth marks 3 and 4 as primaries, of which a
    // choice takes one, while 5 comes along without being chosen.
    loadouts[0].items = {{0, 0, 3, 1, 0}, {0, 0, 4, 1, 0}, {0, 0, 5, 0, 0}};
    // Without loadouts there is nothing to restrict, so even weapon 9 passes.
    EXPECT_TRUE(held_in_loadout({}, std::nullopt, 9));
    // Once loadouts exist, a missing choice makes even a listed weapon fail.
    EXPECT_FALSE(held_in_loadout(loadouts, std::nullopt, 3));
    EXPECT_TRUE(held_in_loadout(loadouts, HudLoadoutChoice{0, 3}, 3));
    EXPECT_TRUE(held_in_loadout(loadouts, HudLoadoutChoice{0, 3}, 5));
    EXPECT_FALSE(held_in_loadout(loadouts, HudLoadoutChoice{0, 3}, 4));  // the other primary
    EXPECT_FALSE(held_in_loadout(loadouts, HudLoadoutChoice{0, 5}, 5));  // not a primary choice
    // Index 1 is past the only loadout and must give false.
    EXPECT_FALSE(held_in_loadout(loadouts, HudLoadoutChoice{1, 3}, 3));
}

}  // namespace
}  // namespace tovek::ui

namespace tovek::ui {
namespace {

TEST(Hud, FrameWithMinimapPicture) {
    HudFixture h;
    h.in.width = 1280;
    h.in.height = 720;
    h.in.own.health = 64;
    h.rounds[0] = 17;
    h.in.cursor_captured = true;
    defs::ReticleDef cross;
    cross.size = 6;
    cross.thickness = 1.5f;
    cross.gap = 3;
    cross.outline = 0.5f;
    cross.color = {255, 255, 255, 230};
    h.weapons[0].view.reticle = cross;
    h.in.diagnostics_overlay = true;
    h.in.fps = 60;
    MapScene scene;
    scene.width = 1280;
    scene.height = 720;
    // The map scene carries its own width, height and scale, which must be kept in step with the
    // HUD's inputs: 1280 × 720 is twice 640 × 360, so 2.
    scene.s = 2;
    scene.playing = true;
    scene.bounds = {{0, 0, 0}, {512, 64, 256}};
    scene.viewer = MapViewer{{{200, 10, 100}, {0.5f, 0, 0.5f}}, 0, true, 7, 0.6f};
    const std::vector<MapTeam> teams = {{"BLUE", {60, 120, 255}}};
    scene.teams = teams;
    h.in.minimap_shown = true;
    // Runs inside h.draw() and adds to the same geometry, so the map's quads land in the traced
    // frame.
    h.in.draw_map = [&](bool) { (void)draw_map(h.f.g, scene); };
    const auto items = h.draw();
    EXPECT_NE(find_text(items, "AMMO 17 / 90"), nullptr);
    // The minimap's border and panel in the top-right corner.
    EXPECT_EQ(items[0].rect, (std::array<float, 4>{1008 - 2, 16 - 2, 256 + 4, 256 + 4}));
    EXPECT_EQ(items[1].rect, (std::array<float, 4>{1008, 16, 256, 256}));
    ::tovek::testing::HudAtlas atlas;
    // Uploaded after the draw, when the geometry holds the glyphs this frame uses.
    atlas.upload(h.f.g);
    const auto image = ::tovek::testing::render_hud(h.f.v(), atlas, 1280, 720, {0.35f, 0.45f, 0.55f});
    // The reticle's right arm: white-ish 2·3 + 1 px right of the centre.
    EXPECT_GT(image.srgb(640 + 8, 360)[0], 200);
    std::printf("picture: %s\n", ::tovek::testing::write_png(image, "HudWithMinimap").string().c_str());
}

}  // namespace
}  // namespace tovek::ui
