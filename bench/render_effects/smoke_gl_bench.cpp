// The smoke composite on llvmpipe at 640 × 360 with four fields that fill
// the screen, against a pass that marches the same fields for their optical
// depth alone (the same module with one more entry point, defined here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/camera_uniform.hpp"
#include "render/shader_sources.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "render_fixtures.hpp"

namespace tovek::render {
namespace {

// Draws the same uploaded smoke fields through two pipelines, the renderer's own composite and a
// depth-only variant, so that the gap between them is the price of shading. One shared scene does
// all the set-up in its constructor: camera, cleared depth, field upload and the extra pipeline.
// The timed loop then only records a pass, submits it and waits. Both variants read the same
// camera group and smoke group, and the scene is usable only if the renderer started and all four
// fields were accepted.
const bool threads_fixed = bench::fix_llvmpipe_threads();

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;

// Optical depth only: the integral without shading, per field in view.
constexpr const char* kDepthOnlyEntry = R"glsl(
#ifdef ENTRY_smoke_depth_fragment
layout(location = 0) out vec4 out_color;
void main() {
    uvec4 screen = smoke_screen();
    vec2 pixel = gl_FragCoord.xy;
    vec2 uv = pixel / vec2(float(screen.x), float(screen.y));
    vec4 q = smoke_inverse() * vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, smoke_world_depth(pixel), 1.0);
    vec3 eye = vec3(camera.eye);
    vec3 delta = q.xyz / q.w - eye;
    float distance = length(delta);
    float total = 0.0;
    if (distance >= 0.00001) {
        for (uint i = 0u; i < screen.z; i++) {
            vec4 low = smoke_meta(4u * i);
            total += smoke_depth(eye, delta / distance, distance, low, smoke_words(4u * i + 1u));
        }
    }
    out_color = vec4(0.0, 0.0, 0.0, 1.0 - exp(-total));
}
#endif
)glsl";

struct Scene {
    // Declared before everything made from its device, so it is destroyed after the smoke
    // renderer, the textures and the pipeline.
    std::unique_ptr<Renderer> r;
    std::unique_ptr<SmokeRenderer> smoke;
    gpu::Texture colour;
    gpu::Texture depth;
    gpu::RenderPipeline depth_only;
    std::vector<sim::SmokeField> fields;
    std::vector<defs::WeaponDef> weapons;

    Scene() {
        (void)threads_fixed;
        auto started = bench::start_quiet_renderer(kWidth, kHeight, std::uint64_t(512) << 20);
        // Returning here leaves smoke null as well, which is why smoke_pass tests r before it
        // touches smoke.
        if (!started) return;
        r = std::move(*started);
        // The colour format given here, that of the scene colour texture and that of the
        // depth-only pipeline's target must stay the same, since both variants draw into that one
        // texture.
        smoke = std::make_unique<SmokeRenderer>(r->device, gpu::TextureFormat::Rgba8Unorm, r->state.camera_layout,
                                                os::system_clock(), [](std::string_view) {});
        auto target = [&](const char* label, gpu::TextureFormat format) {
            return bench::make_target(r->device, label, format,
                                      gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding, kWidth,
                                      kHeight);
        };
        colour = target("scene colour", gpu::TextureFormat::Rgba8Unorm);
        depth = target("scene depth", gpu::TextureFormat::Depth32Float);

        // Four 16-cell fields side by side, 8 to 24 cells ahead.
        for (int i = 0; i < 4; ++i) {
            sim::SmokeField f;
            // The corners step by 16 in x, so the four fields together span -32 to 32 without a
            // gap. With 32 samples along a 16-cell side, each sample is half a cell wide.
            f.corner = {-32 + 16 * i, -12, -24};
            f.dims = {32, 32, 32};
            f.density.resize(32 * 32 * 32);
            // The bytes stay between 0 and 39 and differ from one sample to the next: field 0
            // begins 0, 37, 34 and field 1 begins 11, 8, 5.
            for (std::size_t k = 0; k < f.density.size(); ++k) f.density[k] = std::uint8_t((k * 37 + i * 11) % 40);
            f.id = std::uint32_t(i + 1);
            // An index into weapons, which holds a single entry; that entry needs its smoke
            // definition filled in below before the fields are uploaded.
            f.weapon = 0;
            fields.push_back(std::move(f));
        }
        weapons.resize(1);
        weapons[0].smoke = defs::SmokeDef{};
        weapons[0].smoke->lifetime_seconds = 60.0f;
        weapons[0].smoke->fade_seconds = 5.0f;
        weapons[0].smoke->extinction = 0.3f;
        weapons[0].smoke->color = {200, 200, 200};

        const glm::vec3 eye(0.5f);
        const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0, 1, 0));
        const glm::mat4 vp = bench::reversed_projection(70.0f, float(kWidth) / kHeight, 0.1f, 200.0f) * view;
        CameraUniform camera;
        // The 64 bytes are the sixteen floats of the matrix. The same vp goes into the frame
        // camera further down, so the upload and the shaders work from one view.
        std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
        camera.eye = {eye.x, eye.y, eye.z, 1};
        camera.screen = {float(kWidth), float(kHeight), 100.0f, 0};
        camera.fog = {0.6f, 0.7f, 0.8f, 150.0f};
        camera.sky = {0.2f, 0.4f, 0.8f, 1};
        camera.weather = {1, 0, 0, 0};
        camera.light.direction = {0.36f, 0.8f, 0.48f, 0.9f};
        camera.light.solar = {1, 1, 1, 0};
        camera.water_tint = {1, 1, 1, 1};
        r->queue.write_buffer(r->camera, 0, camera.bytes());

        auto enc = r->device.create_command_encoder("clear");
        {
            gpu::RenderPassDescriptor d;
            d.label = "clear depth";
            d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            // Beginning and ending a pass without draws clears the depth that the smoke shader
            // reads to find where each ray stops. The depth-only pass does not attach this
            // texture, so one clear serves every iteration.
            enc.begin_render_pass(d).end();
        }
        r->queue.submit(enc.finish());

        SmokeFrameCamera frame;
        frame.view_projection = vp;
        frame.width = kWidth;
        frame.height = kHeight;
        RetirementTally tally;
        // Uploading is repeated until the renderer reports fields, with a poll between attempts
        // and a limit of 20 so that set-up cannot hang. An error ends the loop early; the field
        // count checked in smoke_pass then turns it into a skipped benchmark.
        for (int i = 0; i < 20 && smoke->field_count() == 0; ++i) {
            auto report = smoke->upload_fields(r->device, r->queue, frame, fields, weapons, depth.create_view(), tally);
            if (!report) break;
            (void)r->device.poll(true);
        }

        // Appending the entry point to the module's source lets it call the module's own helpers,
        // such as smoke_depth, so both variants share that code.
        auto module = r->device.create_shader_module({"smoke depth only", std::string(kSmokeModuleSource) + kDepthOnlyEntry});
        gpu::RenderPipelineDescriptor d;
        d.label = "smoke depth only";
        // The order sets the group indices: camera at 0 and smoke at 1, as the pass below binds
        // them.
        d.layout = r->device.create_pipeline_layout({"smoke depth layout", {r->state.camera_layout, smoke_layout()}});
        d.vertex = {module, "smoke_vertex", {}};
        // The shader writes black with alpha 1 - exp(-total), so blending darkens what is behind.
        // A total of 0 leaves the pixel alone; a total of 1 gives alpha 0.63 and keeps 37% of it.
        d.fragment = gpu::FragmentState{module, "smoke_depth_fragment",
                                        {gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, gpu::BlendState::alpha_blending(),
                                                               gpu::ColorWrite::All}}};
        depth_only = r->device.create_render_pipeline(d);
    }

    const gpu::BindGroupLayout& smoke_layout() const { return smoke->layout(); }

    void pass(bool shaded) {
        auto enc = r->device.create_command_encoder("smoke");
        if (shaded) {
            // The composite records its own pass into the encoder, so the timing covers whatever
            // draw does there, while the other branch spells out its single pass.
            smoke->draw(enc, colour.create_view(), r->state.camera_group);
        } else {
            gpu::RenderPassDescriptor d;
            d.label = "smoke depth only";
            // Load keeps the existing colour, which the blend needs as its destination.
            d.color_attachments.push_back({colour.create_view(), gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
            auto p = enc.begin_render_pass(d);
            p.set_pipeline(depth_only);
            p.set_bind_group(0, r->state.camera_group);
            p.set_bind_group(1, smoke->group());
            p.draw({0, 3}, {0, 1});
            // The pass must end before finish is called on the encoder.
            p.end();
        }
        r->queue.submit(enc.finish());
        (void)r->device.poll(true);
    }
};

Scene& scene() {
    // Built on first use and shared by both benchmarks. The call comes before the timed loop, so
    // neither figure includes set-up or upload.
    static Scene s;
    return s;
}

void smoke_pass(benchmark::State& state, bool shaded) {
    Scene& s = scene();
    // A count other than four means some fields are absent, and the timings would then describe a
    // lighter scene.
    if (!s.r || s.smoke->field_count() != 4) {
        state.SkipWithError("the smoke scene did not start");
        return;
    }
    s.pass(shaded);  // warm
    for (auto _ : state) s.pass(shaded);
}

void BM_SmokeCompositeShaded(benchmark::State& state) { smoke_pass(state, true); }
void BM_SmokeDepthOnly(benchmark::State& state) { smoke_pass(state, false); }
BENCHMARK(BM_SmokeCompositeShaded)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SmokeDepthOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tovek::render
