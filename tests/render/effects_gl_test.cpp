// The render effects drawing on llvmpipe: water optics tables built from a
// world and uploaded into real atlases, walked by the immersed-camera water
// pass; and a smoke field composited over a scene with a known depth. Each
// is compared with the CPU mirror of the same shader text over the same
// texels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gpu/png_writer.hpp"
#include "render/camera_uniform.hpp"
#include "render/shader_mirror.hpp"
#include "support/render/smoke_mirror.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "render/water/water_optics.hpp"
#include "startup_fixture.hpp"
#include "support/render/camera_block.hpp"

namespace tovek::render::effects_gl_test {
namespace {

gpu::TextureDescriptor target(std::string label, std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                              gpu::TextureUsage usage = gpu::TextureUsage::RenderAttachment |
                                                        gpu::TextureUsage::TextureBinding) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage;
    return d;
}

// Reversed depth: near 1, far 0.
glm::mat4 reversed_perspective(float fov_degrees, float aspect, float near, float far) {
    // This matrix acts on clip coordinates: it replaces z by w − z, so a depth d after the divide
    // becomes 1 − d. It therefore has to stand on the left of the projection.
    glm::mat4 reverse(1.0f);
    reverse[2][2] = -1.0f;
    reverse[3][2] = 1.0f;
    return reverse * glm::perspectiveRH_ZO(glm::radians(fov_degrees), aspect, near, far);
}

// The renderer is started once for the suite and shared by its tests, as are its queue, camera
// buffer and pipelines; each test therefore writes its own camera block before drawing. r()
// dereferences without a check, so a test first asserts that started_->renderer is set, which also
// reports why the start failed.
class EffectsGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = new testing::Started(testing::start(gpu::BackendKind::Gl, 32, 32)); }
    static void TearDownTestSuite() {
        delete started_;
        started_ = nullptr;
    }
    Renderer& r() { return *started_->renderer; }
    static testing::Started* started_;
};
testing::Started* EffectsGl::started_ = nullptr;

// Lays the texels out row by row in an atlas of the admitted texture's size and leaves zeros after
// the last one. The width must be the real texture's, or the mirror would find a linear index at
// another (x, y) than the shader does. The size must hold all texels, since the copy does not
// check.
mirror::WordAtlas padded(const std::vector<OpticsTexel>& texels, Size2 size) {
    mirror::WordAtlas a;
    a.width = size.width;
    a.height = size.height;
    a.texels.assign(std::size_t(size.width) * size.height, mirror::uvec4(0u));
    for (std::size_t i = 0; i < texels.size(); ++i)
        a.texels[i] = mirror::uvec4(texels[i][0], texels[i][1], texels[i][2], texels[i][3]);
    return a;
}

// Builds the tables on the CPU, uploads them, draws the water pass once and then evaluates the
// mirror at each pixel centre over the same texels, camera and view block. A difference beyond the
// tolerance then points at the shader, the upload or the bindings rather than at the input.
TEST_F(EffectsGl, BuiltWaterTablesDriveTheImmersedWaterPass) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 64;
    // One chunk from (−16, −32, 16): a pool over columns 2…13 from row 4 to
    // 10.5 with a solid overhang at row 8 over columns 8…13.
    auto made = world::World::create(world::WorldBounds{{-16, -32, 16}, {0, 32, 32}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    for (std::uint64_t x = 2; x <= 13; ++x)
        for (std::uint64_t z = 2; z <= 13; ++z) {
            // Regions use column coordinates counted from the world's corner. The bottom is in
            // whole rows and the top in 1/256 rows: 10 · 256 + 128 = 2688 is row 10.5.
            world::WaterRegion region;
            region.x0 = x;
            region.z0 = z;
            region.x1 = x + 1;
            region.z1 = z + 1;
            region.bottom = 4;
            region.top = 10 * 256 + 128;
            region.style.color = {30, 120, 200};
            region.style.opacity = 60;
            ASSERT_TRUE(w.replace_water_column(x, z, std::span(&region, 1)));
        }
    // Unlike the water columns, voxels are set by world cell, hence the added corner: row 8 is y =
    // −24. The overhang spans the pool's full depth in z but only half of it in x.
    for (std::int64_t x = 8; x <= 13; ++x)
        for (std::int64_t z = 2; z <= 13; ++z)
            ASSERT_TRUE(w.set_voxel({-16 + x, -32 + 8, 16 + z}, 0x404040u | world::kSolidBit));

    // The eye in the pool at column (5, 9), row 6, looking towards the
    // overhang (+x) and a little down.
    const world::Position eye{{-16 + 5, -32 + 6, 16 + 9}, {0.5f, 0.4f, 0.5f}};
    WaterOpticsTables tables;
    WaterOptics& optics = *r().water_optics;
    const std::vector<ColumnPageKey> chunk{{-16, 16}};
    ASSERT_TRUE(optics.add_band(tables, w, chunk, {-32, 32}, eye));
    auto built = optics.build_tables(tables, w, sim::Duration::from_seconds(5.0));
    ASSERT_TRUE(built && *built);
    // Copied by value before the upload loop, so that the texels and the anchor remain at hand for
    // the mirror whatever the uploads do to the tables.
    const WaterOpticsResult awaiting = *water_optics_state(tables).awaiting;
    RetirementTally tally;
    bool uploaded = false;
    // One call need not finish the upload, so the device is polled between attempts. The limit of
    // 20 turns an upload that never completes into a failure instead of a hang.
    for (int i = 0; i < 20 && !uploaded; ++i) {
        auto up = optics.upload(tables, tally);
        ASSERT_TRUE(up) << up.error().message();
        uploaded = up->uploaded;
        ASSERT_TRUE(r().device.poll(true));
    }
    ASSERT_TRUE(uploaded);
    const WaterOpticsAtlasPair& bound = tables.atlases[0];

    mirror::ShaderMirror m;
    // Both atlases are padded to the size the textures really have, which can be larger than the
    // data needs.
    m.columns = padded(awaiting.columns, *bound.columns.admitted_size());
    m.layers = padded(awaiting.intervals, *bound.intervals.admitted_size());
    // The camera is placed by the eye's offset within its cell alone; the whole cells enter
    // through the anchor delta below. This keeps the floats small wherever the eye is in the
    // world.
    const glm::vec3 in_cell(eye.offset[0], eye.offset[1], eye.offset[2]);
    const glm::mat4 view = glm::lookAt(in_cell, in_cell + glm::vec3(1.0f, -0.25f, 0.3f), glm::vec3(0, 1, 0));
    const glm::mat4 vp = reversed_perspective(70.0f, 1.0f, 0.1f, 100.0f) * view;
    CameraUniform camera;
    std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
    camera.eye = {in_cell.x, in_cell.y, in_cell.z, 1};
    camera.fog = {0, 0, 0, 14.0f};
    camera.weather = {1, 0, 0, 0};
    camera.light.direction = {0, 1, 0, 0.38f};
    camera.light.solar = {1, 1, 1, 0};
    camera.water_tint = {1, 1, 1, 1};
    // The mirror and the GPU buffer are both filled from this one camera, so every field has to be
    // set before this point.
    m.camera = mirror::camera_block(camera);
    m.target_size = glm::vec2(side, side);
    r().queue.write_buffer(r().camera, 0, camera.bytes());

    WaterOpticsPass pass;
    const auto delta = anchor_delta(awaiting.request.anchor, eye.cell);
    // The delta is the anchor less the eye's cell. The eye is in column (5, 9) at row 6 of the
    // chunk, so (−5, −6, −9) puts the anchor at the chunk's corner.
    EXPECT_EQ(delta, (std::array<float, 3>{-5.0f, -6.0f, -9.0f}));
    // The pass binds real atlases only after its groups were rebuilt with them.
    // The pool's layers lie from row 4 up to its level 10.5 (reference row
    // 10, corners at most one above): a row to spare each way.
    const WaterHeights heights = water_optics_state(tables).committed_heights;
    EXPECT_EQ(heights, (WaterHeights{3, 12}));
    // Taken before rebuild_groups: the first two counts are still 0 although the tables have been
    // uploaded, while the height range is already passed through.
    EXPECT_EQ(pass.view(glm::inverse(vp), delta, 1, heights).counts, (std::array<std::uint32_t, 4>{0, 0, 3, 12}));
    auto opaque = r().device.create_texture(target("opaque depth", side, side, gpu::TextureFormat::Depth32Float));
    auto nearest = r().device.create_texture(target("nearest depth", side, side, gpu::TextureFormat::Depth32Float));
    auto scratch = r().device.create_texture(target("pass depth", side, side, gpu::TextureFormat::Depth32Float));
    auto color = r().device.create_texture(target("water colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
    RendererState& state = r().state;
    const auto views = tables.admitted_atlas_views();
    ASSERT_TRUE(views);
    pass.rebuild_groups(r().device, state, opaque.create_view(), nearest.create_view(), views->columns,
                        views->intervals, tables.version);
    ASSERT_TRUE(pass.real_atlases());
    // The same arguments as before the rebuild; only the first two counts go from 0 to 1.
    const WaterOpticsView written = pass.view(glm::inverse(vp), delta, 1, heights);
    EXPECT_EQ(written.counts, (std::array<std::uint32_t, 4>{1, 1, 3, 12}));
    pass.write_view(r().queue, state.water_optics_camera, glm::inverse(vp), delta, 1, heights);
    // The mirror takes its block from a view made with the same arguments as write_view, so both
    // walk the rays with the same inverse matrix, delta and counts.
    std::memcpy(&m.water_optics_view, written.bytes().data(), 96);

    auto enc = r().device.create_command_encoder("water inside");
    // Nothing is drawn into these two depth textures, but the water pass has them bound, so empty
    // passes give them defined contents first. The water pass gets a third texture as its own
    // depth attachment, because these two are already in its bind groups.
    for (auto* depth : {&opaque, &nearest}) {
        gpu::RenderPassDescriptor clear;
        clear.label = "clear depth";
        clear.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->create_view()};
        enc.begin_render_pass(clear).end();
    }
    {
        gpu::RenderPassDescriptor d;
        d.label = "water camera-ray optics";
        d.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 0, 0}, gpu::StoreOp::Store});
        d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{scratch.create_view()};
        auto rp = enc.begin_render_pass(d);
        rp.set_pipeline(state.water_interior);
        rp.set_bind_group(0, state.camera_group);
        rp.set_bind_group(1, state.water_optical_group);
        // No vertex buffer is set, so the shader has to make the three positions itself. They must
        // cover the whole target, since alpha is compared at every pixel.
        rp.draw({0, 3}, {0, 1});
    }
    r().queue.submit(enc.finish());
    ASSERT_TRUE(r().device.poll(true));
    auto image = r().device.read_texture(color);
    ASSERT_TRUE(image);
    std::cout << "water tables inside: "
              << gpu::testing::write_png("render_water_tables_inside", side, side, *image).string() << "\n";

    // The colour target is sRGB, so the stored bytes are encoded while the mirror's colours are
    // linear: 0.5 is expected as about 187.5, not 127.5. Alpha is stored without encoding and is
    // compared directly below.
    auto encode = [](double linear) {
        linear = std::clamp(linear, 0.0, 1.0);
        return 255.0 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
    };
    double worst = 0;
    int drawn = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Sampled at the pixel's centre, where the rasteriser evaluates the fragment.
            const glm::vec4 want = m.water_inside_color(glm::vec2(x + 0.5f, y + 0.5f), 0.0f);
            const auto* p = &(*image)[(std::size_t(y) * side + x) * 4];
            if (want.w > 0.0f) ++drawn;
            for (int c = 0; c < 3; ++c) {
                // The target was cleared to zeros, so blending leaves colour times alpha. The
                // colour is clamped before the product and the encoding comes last, because an
                // sRGB target blends in linear space.
                const double expected = encode(double(std::clamp(want[c], 0.0f, 1.0f)) * want.w);
                worst = std::max(worst, std::abs(p[c] - expected));
                EXPECT_NEAR(p[c], expected, 2.0) << x << "," << y << " channel " << c;
            }
            EXPECT_NEAR(p[3], want.w * 255.0f, 2.0f) << x << "," << y;
        }
    }
    EXPECT_EQ(drawn, int(side * side)) << "an immersed eye sees water in every pixel";
    std::cout << "largest byte difference " << worst << "\n";
    // Rays towards the overhang meet a shallower pool there (the water under
    // the overhang ends at row 8): not every pixel carries the same colour.
    EXPECT_NE(std::vector<std::uint8_t>(image->begin(), image->begin() + 4),
              std::vector<std::uint8_t>(image->end() - 4, image->end()));
    // The atlases are given up through the tally while the suite's device is still alive.
    tables.clear(tally);
}

// Composites one smoke field over a flat scene and redoes each pixel on the CPU. Inside the
// scissor the result may differ by a small rounding allowance; outside it the background has to be
// untouched.
TEST_F(EffectsGl, SmokeCompositeMatchesTheMirrorInsideItsScissor) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 32;
    os::ManualClock clock(os::MonotonicTime{std::chrono::seconds(3)});
    // Collects what the renderer logs; any line is turned into a failure after the upload.
    std::vector<std::string> lines;
    SmokeRenderer smoke(r().device, gpu::TextureFormat::Rgba8Unorm, r().state.camera_layout, clock,
                        [&](std::string_view l) { lines.emplace_back(l); });

    // An 8 × 8 × 8 field (4 cells a side) to the left of the view, partly
    // behind the scene surface, a plane 8.5 cells away.
    sim::SmokeField field;
    // Half a cell per sample makes the field span x −5…−1, y −2…2 and z −10…−6. The scene plane at
    // z = −8 cuts it in the middle, so rays must stop inside the smoke.
    field.corner = {-5, -2, -10};
    field.dims = {8, 8, 8};
    field.density.resize(512);
    // A fixed seed gives the same densities on every run, and the noise makes a wrongly ordered or
    // shifted read visible.
    std::mt19937 rng(5);
    for (auto& b : field.density) b = std::uint8_t(rng() % 256);
    field.id = 77;
    field.age_ticks = 90;
    field.weapon = 0;
    std::vector<defs::WeaponDef> weapons(1);
    // The smoke definition has to exist before its members are set through the arrow below.
    weapons[0].smoke = defs::SmokeDef{};
    weapons[0].smoke->lifetime_seconds = 30.0f;
    weapons[0].smoke->fade_seconds = 5.0f;
    weapons[0].smoke->extinction = 0.8f;
    weapons[0].smoke->color = {190, 200, 210};

    const glm::vec3 in_cell(0.5f, 0.5f, 0.5f);
    const glm::mat4 view = glm::lookAt(in_cell, in_cell + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0, 1, 0));
    const glm::mat4 vp = reversed_perspective(70.0f, 1.0f, 0.1f, 100.0f) * view;
    // The camera looks straight along −z, so every point with z = −8 has the same depth and one
    // point is enough. At 8.5 cells the reversed depth is 0.1 · 91.5 / (8.5 · 99.9), about 0.0108.
    const glm::vec4 surface = vp * glm::vec4(0.5f, 0.5f, -8.0f, 1.0f);
    const float depth_value = surface.z / surface.w;
    CameraUniform camera;
    std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
    camera.eye = {in_cell.x, in_cell.y, in_cell.z, 1};
    camera.screen = {float(side), float(side), 6.0f, 0};
    camera.fog = {0.6f, 0.7f, 0.8f, 30.0f};
    camera.sky = {0.2f, 0.4f, 0.9f, 1.0f};
    camera.weather = {1, 0, 0, 0};
    // The direction has unit length: 0.36² + 0.8² + 0.48² = 1.
    camera.light.direction = {0.36f, 0.8f, 0.48f, 0.9f};
    camera.light.solar = {1.0f, 0.9f, 0.8f, 0};
    camera.light.lunar = {0.2f, 0.2f, 0.3f, 0.0f};
    camera.water_tint = {1, 1, 1, 1};
    r().queue.write_buffer(r().camera, 0, camera.bytes());

    auto depth = r().device.create_texture(target("scene depth", side, side, gpu::TextureFormat::Depth32Float));
    // The format must match the one the smoke renderer was made with. It has no sRGB encoding, so
    // bytes are compared with linear values below.
    auto colour = r().device.create_texture(target("scene colour", side, side, gpu::TextureFormat::Rgba8Unorm));
    const gpu::Color background{0.25, 0.5, 0.75, 1.0};
    auto prepare = r().device.create_command_encoder("scene");
    {
        gpu::RenderPassDescriptor d;
        d.label = "scene";
        d.color_attachments.push_back({colour.create_view(), gpu::LoadOp::Clear, background, gpu::StoreOp::Store});
        // Clearing the depth to the plane's value stands in for drawing it: every pixel then has a
        // surface 8.5 cells ahead.
        d.depth_stencil_attachment =
            gpu::RenderPassDepthStencilAttachment{depth.create_view(), gpu::LoadOp::Clear, depth_value};
        prepare.begin_render_pass(d).end();
    }
    r().queue.submit(prepare.finish());

    SmokeFrameCamera frame;
    frame.view_projection = vp;
    frame.width = side;
    frame.height = side;
    RetirementTally tally;
    core::Result<SmokeReport> report = SmokeReport{};
    // Early calls may report nothing drawn while resources are pending. The loop stops at the
    // first call that draws, so the report, scissor and metadata used below belong to that call.
    for (int i = 0; i < 20; ++i) {
        report = smoke.upload_fields(r().device, r().queue, frame, std::span(&field, 1), weapons, depth.create_view(),
                                     tally);
        ASSERT_TRUE(report) << report.error().message();
        if (report->drawn > 0) break;
        ASSERT_TRUE(r().device.poll(true));
    }
    ASSERT_EQ(report->drawn, 1u);
    for (const auto& l : lines) ADD_FAILURE() << l;
    // The scissor is left, top, right, bottom, with the last two exclusive. The field's near face
    // is 6.5 away, where the view reaches about 4.55 to the left but the field 5.5, so the left
    // edge is cut to 0. Its right side projects to about column 12.7 at the far face.
    const auto scissor = smoke.scissor();
    EXPECT_EQ(scissor[0], 0u);
    EXPECT_LT(scissor[2], side) << "the field covers the left part of the view only";

    auto enc = r().device.create_command_encoder("smoke");
    smoke.draw(enc, colour.create_view(), r().state.camera_group);
    r().queue.submit(enc.finish());
    ASSERT_TRUE(r().device.poll(true));
    auto image = r().device.read_texture(colour);
    ASSERT_TRUE(image);
    std::cout << "smoke composite: " << gpu::testing::write_png("render_smoke_composite", side, side, *image).string()
              << "\n";

    mirror::SmokeMirror m;
    m.camera = mirror::camera_block(camera);
    m.metadata.width = std::uint32_t(smoke.metadata().size());
    m.metadata.height = 1;
    m.metadata.texels.clear();
    for (const auto& t : smoke.metadata()) m.metadata.texels.push_back(mirror::uvec4(t[0], t[1], t[2], t[3]));
    // The densities as the shader is to read them: four bytes a word, byte k
    // in bits 8k..8k+7, from the field's first word on.
    const std::uint32_t base = smoke.metadata()[1][3];
    // The byte count is rounded up to whole words: 512 densities take 128. The words before the
    // base stay zero, so that indices agree with the shader's.
    m.cells.assign(base + (field.density.size() + 3) / 4, 0u);
    // For example, byte 5 goes into word base + 1 at bits 8 to 15.
    for (std::size_t k = 0; k < field.density.size(); ++k)
        m.cells[base + k / 4] |= std::uint32_t{field.density[k]} << (8 * (k % 4));
    m.inverse = glm::inverse(vp);
    m.screen = mirror::uvec4(side, side, report->drawn, 0u);
    // The scene is one plane, so the depth lookup gives the cleared value for any position.
    m.world_depth = [&](mirror::vec2) { return depth_value; };

    const std::array<double, 4> bg{0.25, 0.5, 0.75, 1.0};
    double worst = 0;
    int smoky = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const auto* p = &(*image)[(std::size_t(y) * side + x) * 4];
            const bool inside = x >= scissor[0] && x < scissor[2] && y >= scissor[1] && y < scissor[3];
            const glm::vec4 src = inside ? m.smoke_pixel(glm::vec2(x + 0.5f, y + 0.5f)) : glm::vec4(0.0f);
            if (src.w > 0.0f) ++smoky;
            for (int c = 0; c < 4; ++c) {
                const double a = src.w;
                // Source-over blending. The background's alpha is 1, so the expected alpha is a +
                // (1 − a) = 1 whatever the smoke's density.
                const double blended = c < 3 ? src[c] * a + bg[c] * (1 - a) : a + bg[3] * (1 - a);
                const double expected = std::clamp(blended, 0.0, 1.0) * 255.0;
                // No tolerance here: a pixel outside the scissor must still hold the cleared
                // bytes, such as 64 for 0.25.
                if (!inside) {
                    EXPECT_EQ(p[c], std::uint8_t(std::lround(bg[c] * 255.0))) << "outside the scissor " << x << "," << y;
                    continue;
                }
                worst = std::max(worst, std::abs(p[c] - expected));
                // The target rounds to bytes; llvmpipe's exp and pow add a little.
                EXPECT_NEAR(p[c], expected, 1.5) << x << "," << y << " channel " << c;
            }
        }
    }
    // Without this the comparison would also pass if neither side produced any smoke.
    EXPECT_GT(smoky, 20);
    std::cout << "largest byte difference " << worst << "\n";
}

}  // namespace
}  // namespace tovek::render::effects_gl_test
