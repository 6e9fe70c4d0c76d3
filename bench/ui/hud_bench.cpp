// A whole HUD frame and a whole full-map frame at 1920 × 1080 (s = 3), each
// against the 1 ms share of a frame the interface may take, in the same run:
// the own body playing with a full combat feed, message lines, HUD elements,
// client-mod lines, the palette, a ring reticle, every damage indicator slot
// lit and the minimap with 200 contacts, 50 signals and 20 linked points.
// Once warm a frame should not allocate: the counter `allocations` is the
// number of heap allocations per frame after the first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "draw2d/interface_text.hpp"
#include "support/counting_allocator.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/hud.hpp"
#include "ui/map_draw.hpp"

// Every heap allocation of the program is counted (the counter is read
// around the timed frames only).

namespace {

using namespace tovek;

const os::MonotonicTime kNow{std::chrono::seconds(1000)};

// Owns everything a frame reads. hud holds the addresses of ui, palette, combat and indicators, so
// a Scene has to stay where it was built: in a copied or moved one those pointers would still lead
// to the old object.
struct Scene {
    std::vector<defs::WeaponDef> weapons;
    defs::Ui ui;
    defs::Palette palette;
    std::vector<std::uint8_t> rounds = {24, 0};
    std::vector<std::uint16_t> reserve = {90, 0};
    ui::MessageRing combat;
    std::vector<ui::HudPanelLine> panel_lines;
    ui::DamageIndicators indicators;
    std::vector<ui::MapTeam> teams = {{"BLUE", {60, 120, 255}}, {"RED", {255, 70, 60}}};
    std::vector<ui::MapContact> contacts;
    std::vector<ui::MapSignal> signals;
    std::vector<defs::SignalDef> signal_defs;
    std::vector<ui::MapControlPoint> points;
    std::vector<ui::MapPlayer> players;
    ui::MapScene map;
    ui::MapDrawResult drawn;  // kept between frames, as the client keeps it
    ui::HudInputs hud;

    // full_map changes three flags and nothing else: map.full, hud.minimap_shown and
    // hud.full_map_shown. Exactly one of the two maps is therefore shown, and both benchmarks run
    // over the same contents.
    explicit Scene(bool full_map) {
        defs::WeaponDef rifle;
        rifle.label = "RIFLE";
        rifle.magazine = 30;
        rifle.reserve = 90;
        rifle.colorize = true;
        defs::Ballistics b;
        b.spread = 0.01f;
        b.hip_spread = 0.03f;
        b.moving_spread = 0.05f;
        b.airborne_spread = 0.1f;
        b.aimed_spread = 0.5f;
        rifle.ballistics = b;
        defs::ReticleDef ring;
        ring.shape = defs::ReticleShape::Ring;
        ring.size = 8;
        ring.thickness = 1.5f;
        ring.outline = 0.5f;
        ring.color = {255, 255, 255, 230};
        ring.spread = true;
        rifle.view.reticle = ring;
        // Two weapons, to match the two entries each of rounds and reserve.
        weapons = {rifle, rifle};
        ui.elements.push_back({defs::hud::Loadout{"HEALTH", "AMMO", "BLOCKS", "SHELLS"}});
        ui.elements.push_back({defs::hud::Air{"AIR"}});
        ui.elements.push_back({defs::hud::Text{"Hold the bridge until the relief column arrives"}});
        ui.elements.push_back({defs::hud::Text{"Capture the north depot"}});
        palette.label = "COLOURS";
        palette.columns = 8;
        // 32 colours in 8 columns make 4 rows. The largest i * 8 is 248, so both channels stay
        // within a byte.
        for (int i = 0; i < 32; ++i)
            palette.colors.push_back({static_cast<std::uint8_t>(i * 8), static_cast<std::uint8_t>(255 - i * 8), 128});
        for (int i = 0; i < 8; ++i)
            combat.push(8, "Player" + std::to_string(i) + " eliminated Opponent" + std::to_string(i) + " with RIFLE",
                        {1, 1, 1, 1}, kNow + std::chrono::seconds(5));
        for (int i = 0; i < 3; ++i) panel_lines.push_back({"Objective line " + std::to_string(i), i < 2, {200, 220, 255}});
        // The subject is set before the hits, and its 7 is the id passed with each hit below; the
        // map viewer and hud.viewed carry the same 7.
        indicators.reset_subject(ui::DamageSubject{7, 1});
        // 16 values of k with the flag off and on give 32 distinct directions.
        for (std::uint8_t k = 0; k < 16; ++k) {
            indicators.record_hit(kNow, 7, {ui::DamageDirection{k, false}, 1, 3}, 0.1f);
            indicators.record_hit(kNow, 7, {ui::DamageDirection{k, true}, 1, 3}, 0.1f);
        }
        // One more hit without a direction, so that case is drawn as well.
        indicators.record_hit(kNow, 7, {std::nullopt, 1, 3}, 0.1f);

        // The map: 200 contacts, 50 signals, 20 linked points on a 512-cell world.
        for (int i = 0; i < 200; ++i) {
            // Every tenth contact is an anchor, which gives 20 anchors and 180 players.
            ui::MapContact c;
            c.kind = i % 10 == 0 ? ui::MapContactKind::Anchor : ui::MapContactKind::Player;
            c.id = 100 + i;
            c.team = static_cast<std::uint8_t>(i % 2);
            c.display = true;
            // Contacts whose index divides by three are not current, 67 of the 200. They were last
            // seen at tick 990 against a map tick of 1000, an age of 10 that is well below
            // hold_ticks.
            c.current = i % 3 != 0;
            c.last_seen = 990;
            // Spreads the contacts over cells 136 to 263 in x and 36 to 163 in z, around the
            // viewer at 200, 100. For i = 10 the cell is 200 + 70 - 64 = 206 and 100 + 2 - 64 =
            // 38. The pattern repeats after 128 contacts, so the last 72 lie exactly on earlier
            // ones.
            c.position = {{200 + (i * 7) % 128 - 64, 10, 100 + (i * 13) % 128 - 64}, {0.5f, 0, 0.5f}};
            contacts.push_back(c);
            players.push_back({c.id, "Player" + std::to_string(i), true});
        }
        // Signals refer to these by index: i % 3 below must stay within the three entries.
        signal_defs = {{"attack", "ATTACK", defs::SignalGlyph::Chevron}, {"defend", "DEFEND", defs::SignalGlyph::Shield},
                       {"alert", "DANGER", defs::SignalGlyph::Alert}};
        for (int i = 0; i < 50; ++i)
            signals.push_back({100, {{180 + i, 10, 80 + (i * 3) % 40}, {0.5f, 0, 0.5f}}, 0, 2000,
                               static_cast<std::uint16_t>(i % 3), 0});
        // A grid of five columns by four rows, 15 cells apart, from 170, 70 to 230, 115.
        for (int i = 0; i < 20; ++i) {
            ui::MapControlPoint p;
            p.position = {{170 + (i % 5) * 15, 10, 70 + (i / 5) * 15}, {0.5f, 0, 0.5f}};
            // Points 0, 3, 6 and so on keep no owner, which leaves 7 unowned and 13 split between
            // the two teams.
            if (i % 3 != 0) p.owner = static_cast<std::uint8_t>(i % 2);
            p.label = "P" + std::to_string(i);
            // Each point links to the next one, making a chain of 19 links; the last has none,
            // since index 20 would lie past the end.
            if (i + 1 < 20) p.links = {static_cast<std::uint32_t>(i + 1)};
            points.push_back(p);
        }
        // The inputs are filled in only after the vectors above are complete: neither a view nor a
        // copy taken earlier would include elements pushed later.
        map.width = 1920;
        map.height = 1080;
        map.s = 3;
        map.full = full_map;
        map.playing = true;
        map.viewer = ui::MapViewer{{{200, 10, 100}, {0.5f, 0, 0.5f}}, 0, true, 7, 0.3f};
        map.teams = teams;
        map.bounds = {{0, 0, 0}, {512, 64, 512}};
        // Answers with one quad over the whole window, so no overview image has to be built for
        // the benchmark.
        map.overview = [](const ui::MapWindow& w) { return ui::OverviewQuad{w.rect, {0, 0, 1, 1}}; };
        map.control_points_shown = true;
        map.control_points = points;
        map.contacts = contacts;
        map.hold_ticks = 60;
        map.fade_ticks = 120;
        map.signals_allowed = true;
        map.signals = signals;
        map.signal_defs = signal_defs;
        map.players = players;
        map.tick = 1000;
        map.minimap_level = 2;
        map.hover = true;
        // The middle of the 1920 × 1080 screen.
        map.pointer = {960, 540};

        hud.width = 1920;
        hud.height = 1080;
        hud.now = kNow;
        hud.playing = true;
        hud.view = ui::HudViewKind::OwnBody;
        hud.own.health = 80;
        hud.own.max_health = 100;
        hud.own.life = 1;
        hud.own.air = 0.5f;
        hud.own.rounds = rounds;
        hud.own.reserve = reserve;
        hud.viewed = {true, 7, true, 0, 0, true, false, false, 2, 1, 0.01f, {}};
        hud.weapons = weapons;
        hud.ui = &ui;
        hud.palette = &palette;
        hud.cursor_captured = true;
        hud.diagnostics_overlay = true;
        hud.combat_feed = &combat;
        hud.panel_lines = panel_lines;
        hud.indicators = &indicators;
        hud.minimap_shown = !full_map;
        hud.full_map_shown = full_map;
        // Ignores both arguments and returns a constant layout, so the feed keeps its place from
        // frame to frame.
        hud.layout_feed = [](bool, float) { return ui::HudFeedLayout{8, 4, 5, 1400, 900}; };
    }
};

// Draws one frame into g with the scene's message lines through the feed
// callback (five lines above the panel bottom).
void draw_frame(Scene& scene, draw2d::InterfaceGeometry& g) {
    g.begin_frame();
    // Both callbacks capture by reference and stay in scene.hud after the return, so they are set
    // anew for the g of each call. The flag passed in is ignored; scene.map.full already decides
    // which map is drawn.
    scene.hud.draw_map = [&](bool) { ui::draw_map(g, scene.map, scene.drawn); };
    scene.hud.draw_message_feed = [&](float bottom, float width, std::uint64_t rows) {
        float y = bottom;
        // Stacks the lines upwards and returns the top of the highest one. With a bottom of 900
        // and five rows, y goes 849, 798, 747, 696, 645 and 645 is returned; with no rows it is
        // the bottom itself.
        for (std::uint64_t i = 0; i < rows; ++i) {
            y -= 51;
            // The text is fitted to the width again for every row, so that work is part of the
            // measured frame.
            draw2d::draw_interface_text(g, 24, y, 3, draw2d::fit_interface_text("Someone: a line of chat", width, 3),
                                        {0.93f, 0.94f, 0.93f, 1});
        }
        return y;
    };
    ui::draw_hud(g, scene.hud);
}

void run(benchmark::State& state, bool full_map) {
    // Built before the counter is first read, so the allocations of the scene itself stay out of
    // the result.
    Scene scene(full_map);
    draw2d::InterfaceGeometry g;
    draw_frame(scene, g);  // warm: the vertex list's storage and the glyph cache
    draw_frame(scene, g);
    std::uint64_t frames = 0;
    const std::uint64_t before = tovek::test::heap_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        draw_frame(scene, g);
        benchmark::DoNotOptimize(g.vertices.data());
        ++frames;
    }
    // Read before anything is put in state.counters, as adding entries there can allocate too.
    const std::uint64_t allocated = tovek::test::heap_allocations.load(std::memory_order_relaxed) - before;
    state.counters["vertices"] = static_cast<double>(g.vertices.size());
    // An average over all timed frames: 3 allocations in 1,000 frames show as 0.003, so a rare one
    // is still visible. The test avoids dividing by zero when no frame ran.
    state.counters["allocations"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
}

void BM_HudFrame(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

void BM_FullMapFrame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_FullMapFrame)->Unit(benchmark::kMicrosecond);

// The budget the interface may take of a frame.
void BM_FrameBudget1ms(benchmark::State& state) {
    for (auto _ : state) {
        // Spins instead of sleeping: a sleep may overrun the deadline and uses almost no CPU time,
        // which would make the reported CPU time useless as a yardstick.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
}
BENCHMARK(BM_FrameBudget1ms)->Unit(benchmark::kMicrosecond);

}  // namespace
