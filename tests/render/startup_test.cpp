// Renderer start-up on llvmpipe and on the fake backend: the ready renderer,
// its standard-error lines, the initial atlas, every pipeline, the shrink
// after running out of memory and the failure texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/renderer.hpp"
#include "render/title_artwork.hpp"
#include "startup_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::BackendKind;
using testing::Started;

// Runs whole renderer start-ups through testing::start and inspects what comes back: a ready
// renderer, or an error text, together with the printed lines. Cases differ in backend, window
// size, memory budget and the TestHooks that set limits or inject errors by resource label. The
// lines are copied when start_renderer returns, so they hold what was printed up to that moment,
// including a device release during a failed start. The helper here finds a piece of text in any
// of those lines.
bool has_line_with(const std::vector<std::string>& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(RendererStartup, StartsOnLlvmpipeWithEveryPipelineAndTheInitialAtlas) {
    Started s = testing::start(BackendKind::Gl, 64, 48);
    ASSERT_TRUE(s.renderer) << s.error;
    Renderer& r = *s.renderer;
    ASSERT_FALSE(s.lines.empty());
    // The adapter line has to come first. Only its beginning and end are compared, which leaves
    // the driver's own details in the middle free to vary.
    EXPECT_EQ(s.lines[0].rfind("renderer: llvmpipe", 0), 0u) << s.lines[0];
    EXPECT_TRUE(s.lines[0].ends_with("(OpenGL)")) << s.lines[0];
    // Allocation failures are printed with this word, so its absence means that start-up met none,
    // not even one it recovered from.
    EXPECT_FALSE(has_line_with(s.lines, "allocation")) << s.lines.back();
    EXPECT_EQ(r.device_guard.record()->phase(), gpu::GraphicsPhase::Running);
    EXPECT_TRUE(gpu::is_srgb(r.surface_config.format));
    EXPECT_EQ(r.targets.current_size(), (Size2{64, 48}));
    EXPECT_FALSE(r.targets.current_scaled());
    // Targets at the full window size need no enlarging, so the upscale pass must be absent. The
    // small-budget test checks the opposite.
    EXPECT_FALSE(r.upscale.has_value());

    const RendererState& st = r.state;
    // The list holds pointers, so the pipelines are looked at in place. A pipeline added to
    // RendererState is covered only once it is listed here.
    for (const gpu::RenderPipeline* p :
         {&st.instanced_models, &st.colored_models, &st.compact_terrain, &st.wet_terrain, &st.lightning,
          &st.selection_outline, &st.sky, &st.clouds, &st.local_clouds.depth, &st.local_clouds.surface, &st.celestial,
          &st.water_surfaces, &st.water_nearest, &st.water_composite, &st.water_interior, &st.storm_volumes, &st.hud}) {
        EXPECT_TRUE(p->is_valid()) << p->label();
    }

    auto atlas = r.device.read_texture(r.ui_atlas);
    ASSERT_TRUE(atlas) << atlas.error().text();
    ASSERT_EQ(atlas->size(), 786432u);
    // The first byte is the one expected to be set outside the title artwork, so the count below
    // starts at index 1.
    EXPECT_EQ((*atlas)[0], 255);
    std::size_t outside = 0, artwork = 0;
    for (std::size_t i = 1; i < atlas->size(); ++i) {
        // The title artwork occupies bytes 81920 up to, but not including, 208896. Anything set
        // elsewhere means that the initial upload spilled over or left something uncleared.
        const bool in_title = i >= 81920 && i < 81920 + 126976;
        if ((*atlas)[i] != 0) (in_title ? artwork : outside) += 1;
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(artwork, 5000u);
    std::vector<std::uint8_t> rgba;
    // Spreads each one-byte atlas value over red, green and blue with full alpha, so the artwork
    // can be written as an ordinary picture to look at. No check depends on the picture.
    for (std::uint32_t i = 0; i < kAtlasWidth * kTitleRows; ++i) {
        const std::uint8_t v = (*atlas)[81920 + i];
        rgba.insert(rgba.end(), {v, v, v, 255});
    }
    std::cout << "title: " << gpu::testing::write_png("render_title_artwork", kAtlasWidth, kTitleRows, rgba).string()
              << "\n";
}

TEST(RendererStartup, CameraBlockOffsetsOfTheLinkedProgramMatchTheStruct) {
    Started s = testing::start(BackendKind::Gl, 16, 16);
    ASSERT_TRUE(s.renderer) << s.error;
    // Offsets come from the linked program, so a member added, removed or reordered on one side
    // alone shows up here instead of as wrong values on screen.
    const auto offsets = s.renderer->device.uniform_block_offsets(s.renderer->state.clouds, "Camera");
    // The matrix takes 64 bytes and most later members 16 each. The array fog_waves is listed by
    // its first element and spans 224 to 256, which is two elements of 16 bytes. The order of the
    // pairs counts too, since whole vectors are compared.
    const std::vector<std::pair<std::string, std::uint32_t>> want = {
        {"Camera.view_projection", 0},   {"Camera.eye", 64},           {"Camera.screen", 80},
        {"Camera.fog", 96},              {"Camera.sky", 112},          {"Camera.forward", 128},
        {"Camera.right", 144},           {"Camera.up", 160},           {"Camera.weather", 176},
        {"Camera.wind", 192},            {"Camera.ground_fog", 208},   {"Camera.fog_waves[0]", 224},
        {"Camera.wetness", 256},         {"Camera.cloud_shadow", 272}, {"Camera.cloud_origin", 288},
        {"Camera.cloud_frame", 304},     {"Camera.cloud_drift", 320},  {"Camera.water_tint", 336},
        {"Camera.water_time", 352},      {"Camera.water_phase", 368},  {"Camera.light.direction", 384},
        {"Camera.light.solar", 400},     {"Camera.light.lunar", 416},  {"Camera.cloud_glow_origin", 432},
        {"Camera.cloud_glow_radius", 448}};
    EXPECT_EQ(offsets, want);
    const auto water = s.renderer->device.uniform_block_offsets(s.renderer->state.water_interior, "WaterOpticsView");
    const std::vector<std::pair<std::string, std::uint32_t>> want_water = {
        {"WaterOpticsView.inverse", 0}, {"WaterOpticsView.anchor_delta", 64}, {"WaterOpticsView.counts", 80}};
    EXPECT_EQ(water, want_water);
}

TEST(RendererStartup, AMemoryBudgetBelowFullTargetsStartsSmallerAfterOneOutOfMemoryLine) {
    // 1024 × 1024: the surface takes 4 MiB before the targets, full targets
    // 8 MiB, half of them 4 MiB, the atlas and the overview 1.75 MiB after.
    // 11 MiB fits everything but full targets.
    Started s = testing::start(BackendKind::Gl, 1024, 1024, 11u << 20);
    // Full targets would need 4 + 8 = 12 MiB and fail. Half of them come to 4 + 4 + 1.75 = 9.75
    // MiB, which fits, so running out of memory must lead to a smaller start and not to an error.
    ASSERT_TRUE(s.renderer) << s.error;
    std::size_t memory_lines = 0;
    for (const auto& l : s.lines) {
        if (l.rfind("out-of-memory allocation scene targets: ", 0) == 0) ++memory_lines;
        // The retry must not use anything left invalid by the failed attempt, which would show as
        // a validation line.
        EXPECT_EQ(l.find("validation"), std::string::npos) << l;
    }
    EXPECT_EQ(memory_lines, 1u);
    EXPECT_TRUE(s.renderer->targets.current_scaled());
    EXPECT_LT(s.renderer->targets.current_size().texels(), 1024u * 1024u);
    // Smaller targets have to be enlarged to the surface, so the upscale pass exists exactly when
    // the targets are scaled, here and in the first test.
    EXPECT_TRUE(s.renderer->upscale.has_value());
    EXPECT_TRUE(s.renderer->upscale->pipeline().is_valid());
}

TEST(RendererStartup, FakeBackendRecordGoesFromStartUpToRunningWithPendingScopes) {
    // Scopes that stay pending for several polls make start-up wait for their results. It may
    // reach the running phase only after they resolve, and the single line shows that the wait
    // itself printed nothing.
    Started s = testing::start(BackendKind::Fake, 40, 30, 256u << 20, [](gpu::TestHooks& h) { h.scope_pending_polls = 3; });
    ASSERT_TRUE(s.renderer) << s.error;
    EXPECT_EQ(s.renderer->device_guard.record()->phase(), gpu::GraphicsPhase::Running);
    EXPECT_EQ(s.lines.size(), 1u);
}

// The renderer starts wherever the driver meets what it requests: at
// OpenGL 4.5's per-stage minimums (no image in the vertex stage, 16
// locations handed on), one short of what the interior water pass hands on
// from its vertex stage, and just enough for it, on both backends; on
// llvmpipe the layer counts the locations of the linked programs.
TEST(RendererStartup, StartsAtAndAroundTheMinimumStageLimits) {
    struct Case {
        const char* what;
        gpu::StageLimits limits;
    };
    const Case cases[] = {
        {"the minimums", gpu::StageLimits{}},
        {"one location short", gpu::StageLimits{2, 8, 28}},
        {"just enough", gpu::StageLimits{2, 8, 29}},
    };
    for (const auto backend : {BackendKind::Fake, BackendKind::Gl}) {
        for (const Case& c : cases) {
            const std::string what = std::string(gpu::backend_name(backend)) + ", " + c.what;
            // The hook captures the loop's case by reference, which is fine because start calls it
            // before returning.
            Started s = testing::start(backend, 32, 24, 256u << 20, [&](gpu::TestHooks& h) { h.stage_limits = c.limits; });
            ASSERT_TRUE(s.renderer) << what << ": " << s.error;
            // Confirms that the injected limits reached the device. Otherwise the three cases
            // would all test the same machine.
            EXPECT_EQ(s.renderer->device.stage_limits(), c.limits) << what;
            const RendererState& st = s.renderer->state;
            // The water pipelines have to be valid on both sides of the 28 to 29 boundary, so too
            // few locations must not cost the renderer its interior water.
            for (const gpu::RenderPipeline* p : {&st.water_nearest, &st.water_composite, &st.water_interior})
                EXPECT_TRUE(p->is_valid()) << what << ": " << p->label();
            // One line is the adapter's own, so a pipeline that failed and was then replaced would
            // show as an extra one.
            EXPECT_EQ(s.lines.size(), 1u) << what << ": " << s.lines.back();
        }
    }
}

TEST(RendererStartup, ZeroSizedWindowConfiguresOneByOne) {
    Started s = testing::start(BackendKind::Fake, 0, 0);
    ASSERT_TRUE(s.renderer) << s.error;
    // A window may report zero size, but a surface and its textures need at least one texel a
    // side. Surface, targets and fault record must all agree on the raised size.
    EXPECT_EQ(s.renderer->surface_config.width, 1u);
    EXPECT_EQ(s.renderer->surface_config.height, 1u);
    EXPECT_EQ(s.renderer->targets.current_size(), (Size2{1, 1}));
    EXPECT_EQ(s.renderer->device_guard.record()->viewport(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
}

// A window wider than the device's largest texture starts at that width:
// the surface, the scene targets and the fault record all take the clamped
// size, while the record was created from the window's own.
TEST(RendererStartup, AWindowBeyondTheLargestTextureStartsClamped) {
    // Only the side over the limit changes: 3000 becomes 2048 while the height stays 40, so the
    // window's proportions are not kept.
    Started s = testing::start(BackendKind::Fake, 3000, 40, 256u << 20, [](gpu::TestHooks& h) {
        gpu::Limits limits;
        limits.max_texture_dimension_2d = 2048;
        h.adapter_limits = limits;
    });
    ASSERT_TRUE(s.renderer) << s.error;
    EXPECT_EQ(s.renderer->surface_config.width, 2048u);
    EXPECT_EQ(s.renderer->surface_config.height, 40u);
    EXPECT_EQ(s.renderer->targets.current_size(), (Size2{2048, 40}));
    EXPECT_EQ(s.renderer->device_guard.record()->viewport(), (std::pair<std::uint32_t, std::uint32_t>{2048, 40}));
}

// A start-up that fails once the device exists gives the device back as a
// release, never as a loss: the record reaches its shutdown phase before the
// device goes, so no fault is recorded for it.
TEST(RendererStartup, AFailedStartReleasesTheDeviceWithoutRecordingALoss) {
    struct Case {
        const char* name;
        std::function<void(gpu::TestHooks&)> hooks;
        const char* text;
    };
    // Each case stops at a different stage after the device exists: choosing the surface format,
    // making the targets, and building the renderer state. Every one of those exits has to give
    // the device back in the same way.
    const Case cases[] = {
        {"no sRGB", [](gpu::TestHooks& h) { h.surface_formats = std::vector{gpu::TextureFormat::Rgba8Unorm}; },
         kNoSrgbFormatText},
        {"targets invalid", [](gpu::TestHooks& h) { h.errors_by_label["depth"] = {gpu::ErrorFilter::Internal}; },
         "Graphics target preparation failed."},
        {"state invalid",
         [](gpu::TestHooks& h) { h.errors_by_label["sky gradient"] = {gpu::ErrorFilter::Validation}; }, kStartFailedText},
    };
    for (const Case& c : cases) {
        Started s = testing::start(BackendKind::Fake, 32, 32, 256u << 20, c.hooks);
        ASSERT_FALSE(s.renderer) << c.name;
        EXPECT_EQ(s.error, c.text) << c.name;
        // The line is found only if the release happened before start_renderer returned, since the
        // lines are copied right after it.
        EXPECT_TRUE(has_line_with(s.lines, "graphics device released: reason=Destroyed")) << c.name;
        EXPECT_FALSE(has_line_with(s.lines, "graphics device lost")) << c.name;
    }

    // A refused device: the layer's own text, reported once, and nothing to
    // release.
    Started refused = testing::start(BackendKind::Fake, 32, 32, 256u << 20,
                                     [](gpu::TestHooks& h) { h.request_device_failure = "no device for this surface"; });
    ASSERT_FALSE(refused.renderer);
    EXPECT_EQ(refused.error, "no device for this surface");
    EXPECT_TRUE(has_line_with(refused.lines, "graphics device request failed: no device for this surface"));
    EXPECT_FALSE(has_line_with(refused.lines, "graphics device released"));
}

// Pairs each injected failure with the exact text the player would read. The text depends on both
// the kind of error and the resource: running out of memory gives kStartMemoryText for the HUD
// pipeline and the surface texture but has its own text for the cloud shadow mask, while a
// validation error in the state gives kStartFailedText.
TEST(RendererStartup, FailureTexts) {
    struct Case {
        const char* name;
        std::function<void(gpu::TestHooks&)> hooks;
        const char* text;
    };
    const Case cases[] = {
        {"no sRGB", [](gpu::TestHooks& h) { h.surface_formats = std::vector{gpu::TextureFormat::Rgba8Unorm}; },
         kNoSrgbFormatText},
        {"device lost in warm-up", [](gpu::TestHooks& h) { h.lose_device_at_label = "initial shader color"; },
         "Graphics device lost. Restart the game."},
        {"state out of memory",
         [](gpu::TestHooks& h) { h.errors_by_label["HUD pipeline"] = {gpu::ErrorFilter::OutOfMemory}; }, kStartMemoryText},
        {"state invalid",
         [](gpu::TestHooks& h) { h.errors_by_label["sky gradient"] = {gpu::ErrorFilter::Validation}; }, kStartFailedText},
        {"cloud shadow",
         [](gpu::TestHooks& h) { h.errors_by_label["empty cloud shadow mask"] = {gpu::ErrorFilter::OutOfMemory}; },
         kCloudShadowMemoryText},
        {"targets invalid", [](gpu::TestHooks& h) { h.errors_by_label["depth"] = {gpu::ErrorFilter::Internal}; },
         "Graphics target preparation failed."},
        {"surface", [](gpu::TestHooks& h) { h.errors_by_label["surface texture"] = {gpu::ErrorFilter::OutOfMemory}; },
         kStartMemoryText},
    };
    for (const Case& c : cases) {
        Started s = testing::start(BackendKind::Fake, 32, 32, 256u << 20, c.hooks);
        // EXPECT rather than ASSERT, so one wrong case does not keep the remaining ones from
        // running. The case name in each message tells which one failed.
        EXPECT_FALSE(s.renderer) << c.name;
        EXPECT_EQ(s.error, c.text) << c.name;
        if (s.record) {
            EXPECT_NE(s.record->phase(), gpu::GraphicsPhase::Running) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovek::render
