// The renderer's HUD pass on llvmpipe draws the interface's vertices as the
// CPU rendering of the same vertices does (the pipeline's rules: atlas
// coverage times the colour's alpha, sRGB colours blended in linear light):
// a HUD frame with the minimap at 1280 × 720 (s = 2) read back from the
// surface matches within 2/255 on at least 99.9 % of its pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "../render/startup_fixture.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/frame.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "ui/hud.hpp"
#include "ui/map_draw.hpp"

namespace tovek::client::hud_pass_test {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
const os::MonotonicTime kNow{std::chrono::seconds(1000)};

// Renders until a frame is presented and the interface's stream is drawn,
// then reads the surface back (RGBA, 8-bit sRGB).
std::vector<std::uint8_t> draw_and_read(render::Renderer& r, draw2d::InterfaceGeometry& interface) {
    bool presented = false;
    for (int i = 0; i < 12; ++i) {
        auto result = render::render_frame(r, render::FrameRequest{}, nullptr, interface);
        EXPECT_TRUE(result) << result.error().text();
        if (!result) return {};
        // Frames after the first presented one: the vertex stream is ready.
        if (*result && presented && i >= 4) break;
        presented = presented || *result;
    }
    EXPECT_TRUE(presented);
    EXPECT_TRUE(r.device.poll(true));
    auto image = r.device.read_texture(r.surface.core()->texture);
    EXPECT_TRUE(image);
    return image ? *image : std::vector<std::uint8_t>{};
}

TEST(HudPassGl, TheHudPassMatchesTheCpuRenderingOfTheSameVertices) {
    auto started = render::testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
    ASSERT_TRUE(started.renderer) << started.error;
    render::Renderer& r = *started.renderer;

    // The background: a frame without a scene or an interface.
    draw2d::InterfaceGeometry empty;
    const std::vector<std::uint8_t> background = draw_and_read(r, empty);
    ASSERT_EQ(background.size(), std::size_t(kWidth) * kHeight * 4);

    // A HUD: the own body with a rifle, health, ammunition, text elements,
    // combat lines, the diagnostics line and the minimap with contacts.
    defs::WeaponDef rifle;
    rifle.label = "RIFLE";
    rifle.magazine = 30;
    rifle.reserve = 90;
    const std::vector<defs::WeaponDef> weapons = {rifle};
    defs::Ui ui;
    ui.elements.push_back({defs::hud::Loadout{"HEALTH", "AMMO", "BLOCKS", "SHELLS"}});
    ui.elements.push_back({defs::hud::Text{"Hold the bridge"}});
    ui::MessageRing combat;
    for (int i = 0; i < 3; ++i)
        combat.push(8, "Player" + std::to_string(i) + " eliminated Opponent" + std::to_string(i), {1, 0.8f, 0.4f, 1},
                    kNow + std::chrono::seconds(5));
    const std::vector<std::uint8_t> rounds = {24};
    const std::vector<std::uint16_t> reserve = {90};
    const std::vector<ui::MapTeam> teams = {{"BLUE", {60, 120, 255}}, {"RED", {255, 70, 60}}};
    std::vector<ui::MapContact> contacts;
    for (int i = 0; i < 12; ++i) {
        ui::MapContact c;
        c.id = 100 + i;
        c.team = static_cast<std::uint8_t>(i % 2);
        c.display = true;
        c.current = true;
        c.last_seen = 1000;
        c.position = {{190 + i * 3, 10, 90 + (i * 7) % 20}, {0.5f, 0, 0.5f}};
        contacts.push_back(c);
    }
    ui::MapScene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.s = 2;
    scene.playing = true;
    scene.bounds = {{0, 0, 0}, {512, 64, 256}};
    scene.viewer = ui::MapViewer{{{200, 10, 100}, {0.5f, 0, 0.5f}}, 0, true, 7, 0.6f};
    scene.teams = teams;
    scene.contacts = contacts;
    scene.tick = 1000;
    scene.hold_ticks = 60;
    scene.fade_ticks = 120;

    draw2d::InterfaceGeometry g;
    g.begin_frame();
    ui::HudInputs in;
    in.width = kWidth;
    in.height = kHeight;
    in.now = kNow;
    in.playing = true;
    in.view = ui::HudViewKind::OwnBody;
    in.own.health = 64;
    in.own.max_health = 100;
    in.own.life = 1;
    in.own.rounds = rounds;
    in.own.reserve = reserve;
    in.viewed.present = true;
    in.viewed.alive = true;
    in.weapons = weapons;
    in.ui = &ui;
    in.cursor_captured = true;
    in.diagnostics_overlay = true;
    in.fps = 60;
    in.app_tick = 1200;
    in.world_revision = 7;
    in.combat_feed = &combat;
    in.minimap_shown = true;
    in.layout_feed = [](bool, float) { return ui::HudFeedLayout{4, 2, 0, 800, 600}; };
    in.draw_map = [&](bool) { (void)ui::draw_map(g, scene); };
    (void)ui::draw_hud(g, in);
    ASSERT_FALSE(g.error);
    ASSERT_GT(g.vertices.size(), 1000u);

    // The CPU takes its atlas from a copy of the uploads (the frame drains them).
    ::tovek::testing::HudAtlas atlas;
    draw2d::InterfaceGeometry uploads;
    uploads.glyph_uploads = g.glyph_uploads;
    atlas.upload(uploads);
    const std::vector<std::uint8_t> gpu = draw_and_read(r, g);
    ASSERT_EQ(gpu.size(), background.size());
    const auto cpu = ::tovek::testing::render_hud(g.vertices, atlas, kWidth, kHeight, background);

    std::uint64_t matching = 0;
    std::uint64_t changed = 0;
    int worst = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
            const auto want = cpu.srgb(x, y);
            int diff = 0;
            for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(int(gpu[i + c]) - int(want[c])));
            for (int c = 0; c < 3; ++c) changed += gpu[i + c] != background[i + c] ? 1 : 0;
            matching += diff <= 2 ? 1 : 0;
            worst = std::max(worst, diff);
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(TOVEK_TEST_OUTPUT) / "client", ec);
    std::cout << "frame: " << gpu::testing::write_png("client/HudPassGl", kWidth, kHeight, gpu).string() << "\n";
    std::cout << "picture: " << ::tovek::testing::write_png(cpu, "HudPassCpu").string() << "\n";
    const double share = double(matching) / double(std::uint64_t(kWidth) * kHeight);
    std::cout << "matching share " << share << ", largest difference " << worst << "/255\n";
    // The HUD was drawn at all, and drawn alike.
    EXPECT_GT(changed, 10'000u);
    EXPECT_GE(share, 0.999);
}

}  // namespace
}  // namespace tovek::client::hud_pass_test
