// The whole frame on llvmpipe at 1280 x 720 over a generated 512 x 64 x 512
// world of hills with a lake (2,048 chunks):
//   (a) cold start: meshing and uploading every chunk;
//   (b) a 120-frame orbit through render_frame, against a bare loop in the
//       same run that draws the same chunk buffers with the same pipelines
//       and passes (the same frustum test, no frame logic);
//   (c) 16 random edits a frame: meshing time against the rest of the frame.
// Run with LP_NUM_THREADS set (2 when unset).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "mesh/compact_terrain.hpp"
#include "render/camera_view.hpp"
#include "render/frame.hpp"
#include "render/frame_camera.hpp"
#include "render/frame_state.hpp"
#include "render/frame_streams.hpp"
#include "render_fixtures.hpp"

namespace tovek::render::frame_bench {
namespace {

constexpr std::int64_t kSide = 512;
constexpr std::int64_t kHeight = 64;

// The waves add at most 9 and 4 to 26, so heights stay between 13 and 39, well under kHeight. At x
// = 0, z = 0 both sines are zero and the height is 26. Values are positive, so the cast rounds
// down.
std::int64_t ground(std::int64_t x, std::int64_t z) {
    const double h = 26.0 + 9.0 * std::sin(double(x) * 0.031) * std::cos(double(z) * 0.027) +
                     4.0 * std::sin(double(x + 2 * z) * 0.071);
    return std::int64_t(h);
}

// A disc of radius 50 around x = 300, z = 200. The comparison is strict: at z = 200, x = 349 is
// inside (2401 < 2500) and x = 350 is not.
bool in_lake(std::int64_t x, std::int64_t z) { return (x - 300) * (x - 300) + (z - 200) * (z - 200) < 50 * 50; }

world::World make_world() {
    world::World w = *world::World::create({{0, 0, 0}, {kSide, kHeight, kSide}});
    for (std::int64_t x = 0; x < kSide; ++x)
        for (std::int64_t z = 0; z < kSide; ++z) {
            // Lake columns get a flat bed that fills y = 0 to 13, and the water column added below
            // starts at the same 14. Changing one without the other would leave a gap or an
            // overlap.
            const std::int64_t top = in_lake(x, z) ? 14 : ground(x, z);
            // The mask keeps the offset in 0 to 15, so it alters only the lowest four bits of the
            // colour. At x = 10, z = 7 the sum 65 masks to 1, giving 0x3A7041.
            const auto colour = static_cast<std::uint32_t>(0x3A7040 + ((x * 3 + z * 5) & 0x0F));
            for (std::int64_t y = 0; y < top; ++y) w.set_voxel({x, y, z}, world::kSolidBit | colour);
            if (in_lake(x, z)) bench::add_water_column(w, x, z, 14, 20 * 256, {30, 80, 140}, 200);
        }
    return w;
}

// Counts CPU time of the calling thread only, so work on the rasteriser's own threads and time
// spent blocked are left out. Only the difference of two readings on the same thread has a
// meaning.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The world is declared before the renderer, so it is built first and destroyed last.
struct Rig {
    world::World world = make_world();
    std::unique_ptr<Renderer> renderer;
    double cold_ms = 0.0;
    std::uint64_t chunks = 0;

    Rig() {
        // The cast comes before the shift because 4 << 30 does not fit in a 32-bit int.
        auto r = bench::start_quiet_renderer(1280, 720, std::uint64_t(4) << 30);
        // No benchmark here can run without a renderer, so a failed start ends the process before
        // the result is dereferenced.
        if (!r) std::abort();
        renderer = std::move(*r);
    }
};

// One rig, built on first use, serves every benchmark in this file, and its state carries over
// between them. In registration order the cold start fills the chunk store that the orbits then
// draw, and the edits come last because they stay in the shared world.
Rig& rig() {
    static Rig r;
    return r;
}

const world::Position kCentre{{256, 40, 256}, {0.5f, 0.5f, 0.5f}};

// Turns a frame number into a view on a circle of radius 160 around the centre, 3 degrees a frame,
// so frame 120 repeats frame 0. Frame 30 puts the eye in cell (256, 52, 416), looking towards
// negative z and slightly down. The result depends on the arguments alone, which lets the full
// frame and the bare loop draw identical views.
FrameRequest orbit(const world::World& w, int frame) {
    const double a = double(frame) * (2.0 * 3.14159265358979 / 120.0);
    FrameRequest q;
    // Rounding puts the eye in whole cells between 96 and 416 on both axes, inside the world. At y
    // = 52 it is above all generated ground.
    q.eye = world::Position{{256 + std::int64_t(std::lround(160.0 * std::cos(a))), 52,
                             256 + std::int64_t(std::lround(160.0 * std::sin(a)))},
                            {0.5f, 0.5f, 0.5f}};
    glm::vec3 f(float(kCentre.cell[0] - q.eye.cell[0]), -14.0f, float(kCentre.cell[2] - q.eye.cell[2]));
    // The eye is about 160 cells from the centre, so the vector is never zero and can be
    // normalised.
    f = glm::normalize(f);
    q.forward = {f.x, f.y, f.z};
    q.fov_degrees = 70.0f;
    q.near = 0.05f;
    q.draw_distance = 480.0f;
    // The request holds only a pointer, so the world must outlive it.
    q.world = &w;
    q.presentation = true;
    q.environment = FrameEnvironment{{110, 160, 225}, {190, 205, 220}, 1.0f, 300.0f, 480.0f};
    q.chunk_allowance = sim::Duration::from_seconds(0.004);
    return q;
}

void BM_ColdStart(benchmark::State& state) {
    Rig& g = rig();
    ChunkRenderer& c = *g.renderer->chunks;
    for (auto _ : state) {
        // Forgetting and resetting empties the shared renderer's chunk state. Both are inside the
        // timed section and count towards the cold start.
        c.forget_world();
        c.reset_world(g.world, 1);
        int calls = 0;
        do {
            // Water is meshed only over pages its optics tables cover, and
            // they cover a page once built and uploaded, as each frame does.
            if (auto e = c.prepare_frame_water_optics(&g.world, kCentre, 1000.0f, true, sim::Duration::max()); !e)
                state.SkipWithError(e.error().text().c_str());
            c.mesh_chunks(g.world, kCentre, 1.0f, 1000.0f, sim::Duration::max());
            // Allocation checks answer through the device's polling, as
            // between frames.
            (void)c.poll_device(false);
        } while (++calls < 20000 && c.pending_chunks_in_range() > 0);
        (void)g.renderer->device.poll(true);
    }
    // Counted after the loop, since the store then holds the result of the last start. Each
    // has_value() adds 0 or 1.
    std::uint64_t with_terrain = 0;
    for (const ChunkRecord& r : c.store.records) with_terrain += r.terrain_buffers.has_value();
    state.counters["chunks"] = double(c.store.size());
    state.counters["chunks_with_terrain"] = double(with_terrain);
    // Not zero when the loop above stopped at its cap of 20000 calls and not because the work was
    // done. The counters after it show the renderer state that could explain such a stop.
    state.counters["pending"] = double(c.pending_chunks_in_range());
    state.counters["limited"] = c.upload_budget.limit ? 1.0 : 0.0;
    state.counters["upload_pending"] = c.pending_upload() ? 1.0 : 0.0;
    state.counters["refused"] = c.upload_refused;
    state.counters["suspended"] = c.frame_suspended;
    state.counters["commits"] = double(c.terrain_commits);
    if (c.graphics_failure) state.SkipWithError(c.graphics_failure->c_str());
}
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OrbitRenderFrame(benchmark::State& state) {
    Rig& g = rig();
    Renderer& r = *g.renderer;
    draw2d::InterfaceGeometry interface;
    double cpu = 0.0;
    std::uint64_t chunks = 0, triangles = 0, presented = 0;
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) {
            // The reading brackets render_frame and the building of its request; the device poll
            // after the 120 frames is outside it, though it does count in the wall time.
            const double c0 = thread_cpu_ms();
            auto result = render_frame(r, orbit(g.world, i), nullptr, interface);
            cpu += thread_cpu_ms() - c0;
            if (!result) state.SkipWithError(result.error().text().c_str());
            // SkipWithError records the failure but does not leave this loop, so the result may
            // hold an error here. value_or then counts the frame as not presented.
            presented += result.value_or(false);
            chunks += r.frame->drawn_chunks;
            triangles += r.frame->drawn_triangles;
        }
        (void)r.device.poll(true);
    }
    const double frames = double(state.iterations()) * 120.0;
    // An inverted rate is elapsed time divided by frames, and UseRealTime makes that wall time.
    // The value is in seconds: 240 frames in 4.8 seconds give 0.02.
    state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["renderer_cpu_ms"] = cpu / frames;
    // Divided by iterations, not frames, so a run in which every frame was presented shows 120.
    state.counters["presented"] = double(presented) / double(state.iterations());
    state.counters["drawn_chunks"] = double(chunks) / frames;
    state.counters["triangles"] = double(triangles) / frames;
}
BENCHMARK(BM_OrbitRenderFrame)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same frames drawn by hand, without the frame's logic (no budgets,
// residency, admission, weather or instance batches): the camera block, the
// chunk origins through the same frustum test, and the chunk buffers drawn
// with the frame's own pipelines and bind groups straight to the surface.
// `passes` adds the frame's other passes one at a time (1: the sky, 2: the
// water surfaces of the chunks in the nearest-water and optics passes, with
// the full-screen view from inside water); 3, everything the frame draws
// of this world, is the peer of the orbit.
constexpr unsigned kBareSky = 1u;
constexpr unsigned kBareWater = 2u;

// The caller owns the origin list, the slots and the buffer and passes them again for each frame.
// The buffer needs CopyDst and Vertex usage and room for 16 bytes per origin. Buffer writes are
// queued before the submit, so the draws see this frame's camera and origins.
void draw_bare_frame(Renderer& r, const FrameRequest& q, unsigned passes, std::vector<ChunkOrigin>& origins,
                     ChunkOriginSlots& slots, gpu::Buffer& origin_buffer) {
    ChunkRenderer& c = *r.chunks;
    CameraInputs in;
    in.covered_distance = q.draw_distance;
    in.flags = frame_flags(q, in.covered_distance);
    // Equal to the draw distance that orbit() sets, so the camera block describes a view whose
    // distance has already settled.
    in.smoothed_distance = in.fog_target = 480.0f;
    in.surface_width = 1280;
    in.surface_height = 720;
    const CameraUniform camera = build_camera_uniform(q, in);
    r.queue.write_buffer(r.camera, 0, camera.bytes());
    glm::mat4 vp;
    // Copies the 16 floats of the matrix that also goes to the GPU, so the chunk test and the
    // shaders work from the same projection.
    std::memcpy(&vp[0][0], camera.view_projection.data(), 64);
    build_chunk_origins(c.store, vp, q.eye, origins, slots);
    r.queue.write_buffer(origin_buffer, 0, {reinterpret_cast<const std::uint8_t*>(origins.data()), origins.size() * 16});
    gpu::SurfaceTexture frame = r.surface.get_current_texture();
    // Without a surface texture there is nothing to draw into, so the function returns before it
    // records or presents.
    if (frame.status != gpu::AcquireStatus::Acquired) return;
    const gpu::TextureView view = frame.texture.create_view();
    auto enc = r.device.create_command_encoder("bare frame");
    if (passes & kBareSky) {
        gpu::RenderPassDescriptor d;
        d.label = "bare sky";
        d.color_attachments.push_back({view, gpu::LoadOp::Clear, {0.4, 0.6, 0.9, 1}, gpu::StoreOp::Store});
        gpu::RenderPassDepthStencilAttachment depth{r.targets.depth_view()};
        depth.depth_load = gpu::LoadOp::Load;
        d.depth_stencil_attachment = depth;
        auto p = enc.begin_render_pass(d);
        p.set_bind_group(0, r.state.camera_group);
        p.set_pipeline(r.state.sky);
        // Three vertices with no vertex buffer bound: the pipeline has to produce their positions
        // itself.
        p.draw({0, 3}, {0, 1});
    }
    {
        gpu::RenderPassDescriptor d;
        d.label = "bare world";
        // With the sky already drawn, clearing here would erase it, so the colour is loaded.
        // Without the sky, this is the first pass and has to clear.
        d.color_attachments.push_back({view, (passes & kBareSky) ? gpu::LoadOp::Load : gpu::LoadOp::Clear,
                                       {0.4, 0.6, 0.9, 1}, gpu::StoreOp::Store});
        d.depth_stencil_attachment =
            gpu::RenderPassDepthStencilAttachment{r.targets.depth_view(), gpu::LoadOp::Clear, 0.0f};
        auto p = enc.begin_render_pass(d);
        p.set_pipeline(r.state.compact_terrain);
        p.set_bind_group(0, r.state.camera_group);
        for (std::size_t k = 0; k < c.store.records.size(); ++k) {
            // Slots run parallel to the store's records, and an empty one means the chunk is not
            // drawn. The loop relies on a filled terrain slot implying that the record has terrain
            // buffers, since it dereferences them without a test.
            if (!slots.terrain[k]) continue;
            const ChunkRecord& rec = c.store.records[k];
            p.set_vertex_buffer(0, rec.terrain_buffers->vertices.buffer);
            // The slot is a byte offset into the shared origin buffer, and the bound range of 16
            // bytes holds exactly one origin. The third origin, for example, starts at byte 32.
            p.set_vertex_buffer(1, origin_buffer, *slots.terrain[k], 16);
            p.set_index_buffer(rec.terrain_buffers->indices.buffer, gpu::IndexFormat::Uint32);
            p.draw_indexed({0, rec.terrain_buffers->index_count});
        }
    }
    if (passes & kBareWater) {
        // Both water passes call this, so they draw the same surfaces in the same order.
        const auto water_chunks = [&](gpu::RenderPass& p) {
            // Follows the store's own order instead of the record index; k still indexes both the
            // records and the slots.
            for (std::size_t k : c.store.order()) {
                if (!slots.water[k]) continue;
                const ChunkRecord& rec = c.store.records[k];
                // A water slot alone is not enough. The surface mesh and its attributes sit in
                // separate buffers, and both must exist before they can be bound.
                if (!rec.water_buffers || rec.water_buffers->water_index_count == 0 || !rec.water_attributes) continue;
                p.set_vertex_buffer(0, rec.water_buffers->vertices.buffer);
                p.set_vertex_buffer(1, rec.water_attributes->buffer.buffer);
                p.set_vertex_buffer(2, origin_buffer, *slots.water[k], 16);
                p.set_index_buffer(rec.water_buffers->indices.buffer, gpu::IndexFormat::Uint32);
                p.draw_indexed({0, rec.water_buffers->water_index_count});
            }
        };
        {
            gpu::RenderPassDescriptor d;
            d.label = "bare nearest water";
            // This pass has no colour attachment. It clears the nearest-water depth and fills it,
            // and the optics pass below depends on the result, so it has to be recorded first.
            d.depth_stencil_attachment =
                gpu::RenderPassDepthStencilAttachment{r.targets.nearest_water_depth_view(), gpu::LoadOp::Clear, 0.0f};
            auto p = enc.begin_render_pass(d);
            p.set_bind_group(0, r.state.camera_group);
            p.set_bind_group(1, r.state.water_depth_group);
            p.set_pipeline(r.state.water_nearest);
            water_chunks(p);
        }
        gpu::RenderPassDescriptor d;
        d.label = "bare water optics";
        // Loading keeps the world, and the sky if drawn, under the water.
        d.color_attachments.push_back({view, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
        gpu::RenderPassDepthStencilAttachment depth{r.targets.nearest_water_depth_view()};
        // The depth comes from the pass above and must stay unchanged. WebGPU lets a depth texture
        // be attached and sampled in the same pass only when the attachment is read-only.
        depth.depth_read_only = true;
        d.depth_stencil_attachment = depth;
        auto p = enc.begin_render_pass(d);
        p.set_bind_group(0, r.state.camera_group);
        p.set_bind_group(1, r.state.water_optical_group);
        p.set_pipeline(r.state.water_composite);
        water_chunks(p);
        // The view from inside water is drawn after the surfaces, again as three vertices without
        // a vertex buffer of its own.
        p.set_pipeline(r.state.water_interior);
        p.draw({0, 3}, {0, 1});
    }
    r.queue.submit(enc.finish());
    r.surface.present();
}

void BM_OrbitBareLoop(benchmark::State& state) {
    Rig& g = rig();
    Renderer& r = *g.renderer;
    // The benchmark argument is the set of pass bits; 0 leaves the terrain pass alone.
    const unsigned passes = unsigned(state.range(0));
    // The frame has uploaded the water surfaces' attributes before.
    draw2d::InterfaceGeometry interface;
    for (int i = 0; i < 3; ++i) (void)render_frame(r, orbit(g.world, 0), nullptr, interface);
    std::vector<ChunkOrigin> origins;
    ChunkOriginSlots slots;
    // Room for a terrain and a water origin per chunk plus one spare, which keeps the size above
    // zero for an empty store. With 2,048 chunks that is 16 * 4,097 = 65,552 bytes.
    gpu::Buffer origin_buffer = r.device.create_buffer({"bare origins", std::uint64_t(16) * (2 * r.chunks->store.size() + 1),
                                                        gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) draw_bare_frame(r, orbit(g.world, i), passes, origins, slots, origin_buffer);
        (void)r.device.poll(true);
    }
    const double frames = double(state.iterations()) * 120.0;
    state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OrbitBareLoop)->Arg(kBareSky | kBareWater)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Terrain alone, then with one extra pass each: subtracting the first result from either of the
// others gives the cost of that pass.
BENCHMARK(BM_OrbitBareLoop)->Arg(0)->Arg(kBareSky)->Arg(kBareWater)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sixteen cells toggled a frame near the orbit's eye, meshed before the
// frame: the meshing share against the rest of the frame.
void BM_EditsPerFrame(benchmark::State& state) {
    Rig& g = rig();
    Renderer& r = *g.renderer;
    ChunkRenderer& c = *r.chunks;
    draw2d::InterfaceGeometry interface;
    // A fixed seed makes every run pick the same cells.
    std::mt19937 random(7);
    double mesh_ms = 0.0, frame_ms = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            const FrameRequest q = orbit(g.world, i);
            for (int e = 0; e < 16; ++e) {
                // Braced initialisers are evaluated left to right, so the three random numbers go
                // to x, y and z in a fixed order. Cells lie from 48 below to 47 above the eye's x
                // and z, at heights 8 to 47.
                const world::Cell3 cell{q.eye.cell[0] - 48 + std::int64_t(random() % 96), 8 + std::int64_t(random() % 40),
                                        q.eye.cell[2] - 48 + std::int64_t(random() % 96)};
                if (cell[0] < 0 || cell[0] >= kSide || cell[2] < 0 || cell[2] >= kSide) continue;
                const auto v = g.world.voxel_at(cell);
                const bool solid = v && v->solid();
                // A toggle: a solid cell is emptied, any other becomes solid. A cell picked twice
                // returns to being empty or solid as before, but not to its old colour.
                g.world.set_voxel(cell, solid ? 0u : (world::kSolidBit | 0x2040A0u));
                // Called after the voxel has changed, so the renderer sees the new contents, and
                // before mesh_chunks, so the edit can be meshed in this frame.
                c.update_chunk_residency(g.world, cell);
            }
            // Taken after the edits, so changing voxels and updating residency count in neither
            // part.
            const auto t0 = std::chrono::steady_clock::now();
            c.mesh_chunks(g.world, q.eye, 1.0f, q.draw_distance, sim::Duration::from_seconds(0.004));
            const auto t1 = std::chrono::steady_clock::now();
            (void)render_frame(r, q, nullptr, interface);
            const auto t2 = std::chrono::steady_clock::now();
            mesh_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
            // Everything inside render_frame counts as the rest, including any chunk work it does
            // under the request's own allowance.
            frame_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
        (void)r.device.poll(true);
    }
    const double frames = double(state.iterations()) * 60.0;
    state.counters["mesh_ms"] = mesh_ms / frames;
    state.counters["rest_ms"] = frame_ms / frames;
    // The ratio of meshing to the rest, not to the whole: 2 ms against 8 ms gives 0.25. The test
    // avoids a division by zero.
    state.counters["mesh_share"] = frame_ms > 0.0 ? mesh_ms / frame_ms : 0.0;
}
BENCHMARK(BM_EditsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tovek::render::frame_bench
