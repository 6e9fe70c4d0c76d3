// The renderer on llvmpipe: start-up (every pipeline and the warm-up
// draws), and a full-screen immersed-camera water pass at 640 × 360 against
// the sky pass in the same run. LP_NUM_THREADS is fixed at 2 unless set.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <cstring>

#include "render/camera_uniform.hpp"
#include "render/shader_mirror.hpp"
#include "render_fixtures.hpp"
#include "water_atlas_fixture.hpp"

namespace tovek::render::startup_bench {
namespace {

// Times two things through one start function: building a whole renderer, and drawing one
// full-screen pass with a renderer already built. The pass benchmarks share two scenes, sloped and
// flat, whose constructors upload the atlas, the camera and the bind group, so the timed loop only
// records, submits and waits. A scene whose renderer failed to start keeps a null r, which has to
// be checked before pass is called. The thread setting is made during static initialisation, ahead
// of the first renderer.
const bool threads_fixed = bench::fix_llvmpipe_threads();

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;

core::Result<std::unique_ptr<Renderer>> start() {
    return bench::start_quiet_renderer(kWidth, kHeight, std::uint64_t(512) << 20);
}

void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        // The renderer is local to the loop body, so its destruction at the end of each round is
        // timed together with its start.
        auto r = start();
        if (!r) state.SkipWithError(r.error().text().c_str());
        (void)(*r)->device.poll(true);
    }
    state.SetLabel(threads_fixed ? "LP_NUM_THREADS fixed" : "");
}
// The count is fixed at three because every iteration is a complete start; otherwise the library
// would repeat it until its minimum time was filled.
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// One started renderer with a pond atlas and the camera inside the water.
struct Scene {
    // Null when the start failed, and then the other members are unset too. Declared first, it is
    // destroyed last, after the textures and the bind group made from its device.
    std::unique_ptr<Renderer> r;
    gpu::Texture color, depth, opaque, nearest;
    gpu::BindGroup water_group;

    explicit Scene(bool flat) {
        auto started = start();
        if (!started) return;
        r = std::move(*started);
        auto target = [&](const char* label, gpu::TextureFormat format, gpu::TextureUsage usage, std::uint32_t w,
                          std::uint32_t h) { return bench::make_target(r->device, label, format, usage, w, h); };
        const auto attach = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
        color = target("colour", gpu::TextureFormat::Rgba8UnormSrgb, attach, kWidth, kHeight);
        depth = target("depth", gpu::TextureFormat::Depth32Float, attach, kWidth, kHeight);
        // The water group reads this texture and the nearest depth while the pass has depth
        // attached, so the three must be separate textures.
        opaque = target("opaque depth", gpu::TextureFormat::Depth32Float, attach, kWidth, kHeight);
        nearest = target("nearest depth", gpu::TextureFormat::Depth32Float, attach, kWidth, kHeight);

        // Four chunks of pond, sloped per column or flat (whole chunks are
        // then crossed in one step); the camera looks across them.
        std::vector<testing::AtlasChunk> chunks;
        for (int cx : {0, 16})
            for (int cz : {0, 16}) {
                testing::AtlasChunk c;
                c.x = cx;
                c.z = cz;
                c.flat = flat;
                // One entry for each of the chunk's 16 × 16 columns. The last value cycles through
                // 0.0 to 0.6 when sloped, so column 8 gets 0.1 and column 9 gets 0.2; flat chunks
                // have 0 throughout.
                for (std::size_t i = 0; i < 256; ++i)
                    c.columns[i] = {testing::AtlasLayer{0, 4, 30, 120, 200, 12,
                                                        {0, 0.5f, 0.25f, flat ? 0.0f : float(i % 7) * 0.1f}}};
                chunks.push_back(c);
            }
        const auto atlas = testing::build_atlas(chunks);
        auto upload = [&](const char* label, const mirror::WordAtlas& a) {
            auto t = target(label, gpu::TextureFormat::Rgba32Uint,
                            gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst, a.width, a.height);
            // An Rgba32Uint texel is four 32-bit words, hence the 16 bytes in both the total size
            // and the row pitch: a row of 256 texels takes 4096 bytes.
            r->queue.write_texture({t, 0, {0, 0, 0}},
                                   {reinterpret_cast<const std::uint8_t*>(a.texels.data()), a.texels.size() * 16},
                                   {0, a.width * 16, a.height}, {a.width, a.height, 1});
            return t;
        };
        const glm::vec3 eye(2.5f, 2.0f, 30.5f);
        const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.6f, -0.2f, -1.0f), glm::vec3(0, 1, 0));
        // The cast makes the aspect ratio 1.78; dividing the two integers would give 1. The
        // projection stands on the left because glm matrices act on column vectors.
        const glm::mat4 vp = bench::reversed_projection(70.0f, float(kWidth) / kHeight, 0.1f, 200.0f) * view;
        CameraUniform camera;
        std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
        camera.eye = {eye.x, eye.y, eye.z, 1};
        camera.forward = {0.5f, -0.2f, -0.8f, 0};
        camera.right = {1, 0, 0, 0};
        camera.up = {0, 1, 0, 0};
        camera.fog = {0.6f, 0.7f, 0.8f, 48.0f};
        camera.sky = {0.2f, 0.4f, 0.8f, 1};
        camera.weather = {1, 0, 0, 0};
        camera.light.direction = {0, 1, 0, 0.38f};
        camera.light.solar = {1, 1, 1, 0};
        camera.water_tint = {1, 1, 1, 1};
        r->queue.write_buffer(r->camera, 0, camera.bytes());
        // The 96 bytes uploaded below are 64 for the inverse matrix, 16 for the vector and 16 for
        // the atlas counts. A field added to this block needs that literal changed as well.
        mirror::WaterOpticsBlock block{glm::inverse(vp), glm::vec4(0.0f), atlas.counts()};
        auto view_buffer = r->device.create_buffer_init(
            "water optics camera", {reinterpret_cast<const std::uint8_t*>(&block), 96}, gpu::BufferUsage::Uniform);
        // The binding numbers have to agree with water_optics_layout. The atlas textures and the
        // view buffer have no member of their own, so after the constructor this group is what
        // still refers to them.
        water_group = r->device.create_bind_group({"water optical group",
                                                   r->state.water_optics_layout,
                                                   {gpu::BindGroupEntry::of(3, opaque.create_view()),
                                                    gpu::BindGroupEntry::of(4, nearest.create_view()),
                                                    gpu::BindGroupEntry::of(5, upload("columns", atlas.columns).create_view()),
                                                    gpu::BindGroupEntry::of(6, upload("layers", atlas.layers).create_view()),
                                                    gpu::BindGroupEntry::of(7, view_buffer)}});
        auto enc = r->device.create_command_encoder("clear");
        for (auto* t : {&opaque, &nearest}) {
            gpu::RenderPassDescriptor clear;
            clear.label = "clear depth";
            clear.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{t->create_view()};
            // A pass with no draws is enough to clear the attachment, so the water shader reads
            // depths with no geometry in them.
            enc.begin_render_pass(clear).end();
        }
        r->queue.submit(enc.finish());
        (void)r->device.poll(true);
    }

    void pass(bool water) {
        auto enc = r->device.create_command_encoder("pass");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = water ? "water camera-ray optics" : "sky and clouds";
            pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 0, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            // The pass object must be gone before finish is called on the encoder; the enclosing
            // block ends its lifetime here without an explicit end.
            auto rp = enc.begin_render_pass(pass);
            rp.set_pipeline(water ? r->state.water_interior : r->state.sky);
            rp.set_bind_group(0, r->state.camera_group);
            // The sky pipeline is drawn with the camera group alone; the water pipeline also takes
            // its optics group at index 1.
            if (water) rp.set_bind_group(1, water_group);
            // Three vertices and no vertex buffer: a single triangle covers the screen.
            rp.draw({0, 3}, {0, 1});
        }
        r->queue.submit(enc.finish());
        (void)r->device.poll(true);
    }
};

Scene& scene(bool flat) {
    // Both scenes are built on the first call, whichever is asked for, so even the sky benchmark
    // pays for two renderers. That happens before its timed loop and lasts until the process
    // exits.
    static Scene sloped(false);
    static Scene level(true);
    return flat ? level : sloped;
}

void full_screen_pass(benchmark::State& state, bool water, bool flat = false) {
    Scene& s = scene(flat);
    if (!s.r) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    s.pass(water);  // warm
    // The rasteriser's threads do the shading: the process's CPU time per
    // pass counts them, and varies less with the machine's load than the
    // wall time.
    const std::clock_t before = std::clock();
    for (auto _ : state) s.pass(water);
    // Clock ticks become milliseconds here and kAvgIterations divides them by the iteration count:
    // 3,000 ms over 100 passes is reported as 30. The warm pass ran before the first reading and
    // is not included.
    const double cpu_ms = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}

void BM_SkyPass(benchmark::State& state) { full_screen_pass(state, false); }
// Argument 0: sloped columns, every cell walked; 1: flat chunks.
void BM_WaterInsidePass(benchmark::State& state) { full_screen_pass(state, true, state.range(0) == 1); }
// The rasteriser's threads do the work while the timing thread waits, so
// the iterations are sized by wall time: by the waiting thread's CPU time a
// run would take minutes.
BENCHMARK(BM_SkyPass)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_WaterInsidePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
}  // namespace tovek::render::startup_bench
