/*
 * Takes the renderer from a graphics instance to one that has already drawn: surface, adapter and
 * device, then the surface configuration, scene targets, shared textures and buffers, pipelines,
 * and last a few off-screen draws. Later steps use what earlier ones made, so the order matters.
 * Resource creation runs between pushed and popped allocation scopes whose outcome is awaited by
 * polling, and the first failure ends the start with an error text. Teardown unlinks the frame
 * state from the chunk renderer before either goes.
 */
#include <algorithm>
#include <filesystem>
#include <thread>

#include "mesh/chunk_mesh.hpp"
#include "mesh/compact_terrain.hpp"
#include "render/camera_uniform.hpp"
#include "render/frame_state.hpp"
#include "render/lighting.hpp"
#include "render/renderer.hpp"
#include "render/shader_compiler.hpp"
#include "render/title_artwork.hpp"
#include "render/vertex_layouts.hpp"
#include "render/water/water_frame.hpp"

namespace tovek::render {

namespace {

core::Error failure(std::string_view text) { return core::other_error(std::string(text)); }

// Waits for a checked step by polling; the GPU layer answers from its poll.
AllocationOutcome await_check(gpu::Device& device, BoxedAllocation allocation, const ReportSink& sink) {
    // Blocks the calling thread with no time limit; the poll below is what lets a pending check
    // move on.
    for (;;) {
        const AllocationOutcome outcome = poll_allocation_check(*allocation, sink);
        if (outcome != AllocationOutcome::Pending) return outcome;
        (void)device.poll(false);
        std::this_thread::yield();
    }
}

// One step inside the three scopes under a label, awaited: the outcome's
// text, or nothing on success.
template <class Body>
core::Status<> checked_step(gpu::Device& device, const char* label, const ReportSink& sink, const char* memory_text,
                            const char* failed_text, Body&& body) {
    // The body returns nothing that is looked at: whatever goes wrong in it is caught by the
    // scopes, so they are pushed before it and popped after it. It runs once, here, which is why
    // callers may capture locals by reference.
    push_allocation_scopes(device);
    body();
    switch (await_check(device, pop_allocation_scopes(device, label), sink)) {
        case AllocationOutcome::Success: return core::ok_unit;
        case AllocationOutcome::OutOfMemory: return core::fail(failure(memory_text));
        default: return core::fail(failure(failed_text));
    }
}

// The order of the list decides: from {linear, sRGB A, sRGB B} the result is sRGB A. An empty
// list, or one without sRGB, gives nothing, which start_renderer turns into an error.
std::optional<gpu::TextureFormat> first_srgb_format(const std::vector<gpu::TextureFormat>& formats) {
    for (gpu::TextureFormat f : formats) {
        if (gpu::is_srgb(f)) return f;
    }
    return std::nullopt;
}

template <class T>
std::span<const std::uint8_t> bytes_of(const T& value) {
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)};
}

gpu::TextureDescriptor texture(std::string label, std::uint32_t width, std::uint32_t height, gpu::TextureFormat format,
                               gpu::TextureUsage usage) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {width, height, 1};
    d.format = format;
    d.usage = usage;
    return d;
}

// The scene targets at the viewport size; after running out of memory the
// allowance halves until a set fits.
core::Status<> allocate_targets(Renderer& r) {
    // Ready leaves the loop, lack of memory shrinks the allowance and tries again at once, and
    // anything else polls the device and waits. An error from prepare or from the shrink ends the
    // start.
    for (;;) {
        auto report = r.targets.prepare(r.device, *r.clock);
        if (!report) return core::fail(report.error());
        if (report->ready) return core::ok_unit;
        if (report->out_of_memory) {
            if (auto shrunk = r.targets.shrink_after_failure(); !shrunk) return core::fail(shrunk.error());
            continue;
        }
        (void)r.device.poll(false);
        std::this_thread::yield();
    }
}

// Three draws off screen, so the driver compiles the variants the first
// frames use now rather than during them.
core::Status<> warm_up(Renderer& r, const ReportSink& sink) {
    // Filled by the first step and used by the second, so it lives outside both.
    struct Warm {
        gpu::TextureView color, depth;
        gpu::Buffer model_vertices, model_transform, terrain_vertices, terrain_origin;
    } w;
    auto status = checked_step(r.device, "initial shader draws", sink, kStartMemoryText, kStartFailedText, [&] {
        // The colour target takes the surface's format because the renderer state was created for
        // it; a render pass rejects a pipeline whose target format differs.
        w.color = r.device
                      .create_texture(texture("initial shader color", 4, 4, r.surface_config.format,
                                              gpu::TextureUsage::RenderAttachment))
                      .create_view();
        w.depth = r.device
                      .create_texture(texture("initial shader depth", 4, 4, gpu::TextureFormat::Depth32Float,
                                              gpu::TextureUsage::RenderAttachment))
                      .create_view();
        const std::array<mesh::MeshVertex, 3> model{{{{-0.5f, -0.5f, 0.5f}, {255, 255, 255, 255}},
                                                     {{0.0f, 0.5f, 0.5f}, {255, 255, 255, 255}},
                                                     {{0.5f, -0.5f, 0.5f}, {255, 255, 255, 255}}}};
        const TintedModelInstance transform{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1, 1}};
        const std::array<mesh::CompactTerrainVertex, 3> terrain{{{{0, 0, 1, 0}, {255, 255, 255, 255}},
                                                                 {{0, 1, 1, 0}, {255, 255, 255, 255}},
                                                                 {{1, 0, 1, 0}, {255, 255, 255, 255}}}};
        // Added to the terrain corners, this gives a triangle like the model's: (1, 0, 1) becomes
        // (0.5, -0.5, 0.5), inside clip space under the identity camera set below.
        const ChunkOrigin origin{{-0.5f, -0.5f, -0.5f, 0.0f}};
        w.model_vertices = r.device.create_buffer_init("initial model vertices", bytes_of(model), gpu::BufferUsage::Vertex);
        w.model_transform =
            r.device.create_buffer_init("initial model transform", bytes_of(transform), gpu::BufferUsage::Vertex);
        w.terrain_vertices =
            r.device.create_buffer_init("initial terrain vertices", bytes_of(terrain), gpu::BufferUsage::Vertex);
        w.terrain_origin = r.device.create_buffer_init("initial terrain origin", bytes_of(origin), gpu::BufferUsage::Vertex);
    });
    if (!status) return status;
    return checked_step(r.device, "initial shader submission", sink, kStartMemoryText, kStartFailedText, [&] {
        CameraUniform camera;
        camera.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        camera.screen = {4, 4, 0, 0};
        camera.fog = {0, 256, 0, 0};
        camera.light = compute_lighting(SkyLightInput{});
        // A queue write lands before the commands of the next submit, so all three draws see this
        // camera. It goes to the renderer's real camera buffer, where the values stay until the
        // next write.
        r.queue.write_buffer(r.camera, 0, camera.bytes());
        auto encoder = r.device.create_command_encoder("initial shader draw");
        const std::array<std::pair<const gpu::RenderPipeline*, bool>, 3> draws{
            {{&r.state.instanced_models, true}, {&r.state.colored_models, true}, {&r.state.compact_terrain, false}}};
        for (const auto& [pipeline, model] : draws) {
            gpu::RenderPassDescriptor pass;
            pass.label = "initial shader draw";
            pass.color_attachments.push_back({w.color, gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{w.depth};
            auto rp = encoder.begin_render_pass(pass);
            rp.set_pipeline(*pipeline);
            rp.set_bind_group(0, r.state.camera_group);
            rp.set_vertex_buffer(0, model ? w.model_vertices : w.terrain_vertices);
            rp.set_vertex_buffer(1, model ? w.model_transform : w.terrain_origin);
            rp.draw({0, 3}, {0, 1});
            rp.end();
        }
        // The submit stays inside the scopes so that an error raised by the draws reaches this
        // step's outcome.
        r.queue.submit(encoder.finish());
    });
}

}  // namespace

// May be called again: the handle is emptied at the end, so a second call returns at once. The
// record is told of the shutdown before the device is destroyed, so a loss reported by the
// destruction finds it already marked.
void DeviceGuard::release() {
    if (!device_) return;
    if (record_) record_->mark_shutdown();
    device_.destroy();
    device_ = {};
}

// Members are initialised in the order the class declares them, not in this list's, so report has
// to be declared after targets and cloud_shadow_field: if it moved the sink first, they would be
// given a moved-from one.
Renderer::Renderer(gpu::TextureFormat surface_format, Size2 viewport_size, ReportSink sink)
    : viewport(viewport_size),
      targets(surface_format, viewport_size, viewport_size, sink),
      cloud_shadow_field("cloud shadow mask", gpu::TextureFormat::R8Unorm, 1, sink),
      report(std::move(sink)) {}

Renderer::~Renderer() {
    // The frame's caches are the chunk code's dynamic resources.
    if (chunks) chunks->set_dynamic_resources(nullptr);
    // The frame state was built on the chunk renderer's dynamic_tally, so it goes while that still
    // exists.
    frame.reset();
    chunks.reset();
}

// Returns a renderer ready to draw, or the first error met. options.clock must be set and must
// outlive the renderer, which keeps the pointer; print_line is called without a test. Until the
// guard is moved into the renderer, the local one holds the device on an early return.
core::Result<std::unique_ptr<Renderer>> start_renderer(gpu::Instance instance, const SurfaceFactory& create_surface,
                                                       const StartupOptions& options) {
    const ReportSink& sink = options.print_line;
    // This client's backends never include Direct3D 12: the compiler look-up
    // answers that nothing is needed.
    auto compiler = locate_shader_compiler(false, false, std::filesystem::path("/proc/self/exe"),
                                           [](const std::filesystem::path&) { return false; });
    if (!compiler) return core::fail(compiler.error());
    if (*compiler) sink(shader_compiler_line(**compiler));

    auto surface = create_surface(instance);
    if (!surface) return core::fail(surface.error());
    auto adapter = instance.request_adapter(&*surface);
    if (!adapter) return core::fail(adapter.error());
    const gpu::AdapterInfo info = adapter->info();
    sink("renderer: " + info.name + " (" + gpu::backend_name(info.backend) + ")");

    auto [window_width, window_height] = surface->drawable_size();
    // Made before the device so that a refused device request can be reported to it. It starts
    // with the raw window size and gets the clamped one below.
    auto record = gpu::GraphicsFaultRecord::create(info, window_width, window_height, options.fault_environment);
    auto device = adapter->request_device({"Tovek", gpu::Limits::downlevel(adapter->limits())});
    if (!device) {
        gpu::report_device_request_failure(*record, device.error());
        return core::fail(device.error());
    }
    gpu::install_fault_callbacks(device->device, record);
    DeviceGuard guard(record, device->device);

    // The device limit caps each side: where it is 8192, a 10000 by 1200 window gives a viewport
    // of 8192 by 1200. The surface configuration and the scene targets are both sized from the
    // result.
    const std::uint32_t largest = device->device.limits().max_texture_dimension_2d;
    // A window minimised at start has a zero side: everything sized from it
    // takes at least one texel.
    const Size2 viewport{std::max(std::min(window_width, largest), 1u), std::max(std::min(window_height, largest), 1u)};
    record->set_viewport(viewport.width, viewport.height);

    auto config = surface->default_config(*adapter, viewport.width, viewport.height);
    if (!config) return core::fail(failure(kNoCompatibleSurfaceText));
    const auto format = first_srgb_format(surface->capabilities(*adapter).formats);
    if (!format) return core::fail(failure(kNoSrgbFormatText));
    config->format = *format;
    config->present_mode = gpu::PresentMode::AutoVsync;
    config->desired_maximum_frame_latency = 2;
    switch (await_check(device->device, configure_surface_checked(*surface, device->device, *config), sink)) {
        case AllocationOutcome::Success: break;
        case AllocationOutcome::OutOfMemory: return core::fail(failure(kStartMemoryText));
        default: return core::fail(failure(kStartFailedText));
    }
    const auto texel_bytes = gpu::block_copy_size(*format);
    if (!texel_bytes) return core::fail(failure(kUnsupportedFormatText));

    // On the heap, so its address stays the same when the pointer is returned: the chunk renderer
    // is given the address of targets and the water callback keeps owner.
    auto r = std::make_unique<Renderer>(*format, viewport, sink);
    r->instance = std::move(instance);
    r->surface = std::move(*surface);
    r->adapter = *adapter;
    r->adapter_info = info;
    r->device = device->device;
    r->queue = device->queue;
    r->device_guard = std::move(guard);
    r->surface_config = *config;
    r->surface_texel_bytes = *texel_bytes;
    r->clock = options.clock;
    r->chunks = std::make_unique<ChunkRenderer>(r->device, r->queue, *options.clock, sink);
    // One seconds clock for the water motions the chunks start and the
    // camera's water time that plays them.
    r->created = r->chunks->start_instant();
    r->chunks->set_scene_targets(&r->targets);
    Renderer* owner = r.get();
    r->water_optics = std::make_unique<WaterOptics>(
        r->device, r->queue, *options.clock,
        [owner](WaterOpticsTables&, bool with_tables) { bind_water_groups(*owner, with_tables); });
    r->chunks->set_water_optics(*r->water_optics);
    r->frame = std::make_unique<FrameState>(r->chunks->dynamic_tally);
    r->chunks->set_dynamic_resources(r->frame.get());

    // Comes before the renderer state, which takes the depth views of these targets.
    if (auto s = allocate_targets(*r); !s) return core::fail(s.error());

    // One texel to fill the cloud shadow input of the renderer state. Its usage allows sampling
    // but no copies into it, so no upload can change it. The descriptor is passed twice, for the
    // texture and for its view, and the two have to match.
    auto status = checked_step(r->device, "empty cloud shadow", sink, kCloudShadowMemoryText, kCloudShadowFailedText, [&] {
        r->empty_cloud_shadow = owned_texture_with_view(
            r->device.create_texture(texture("empty cloud shadow mask", 1, 1, gpu::TextureFormat::R8Unorm,
                                             gpu::TextureUsage::TextureBinding)),
            texture("empty cloud shadow mask", 1, 1, gpu::TextureFormat::R8Unorm, gpu::TextureUsage::TextureBinding));
        gpu::SamplerDescriptor sampler;
        sampler.label = "cloud shadow filtering";
        sampler.mag_filter = gpu::FilterMode::Linear;
        sampler.min_filter = gpu::FilterMode::Linear;
        r->cloud_shadow_sampler = r->device.create_sampler(sampler);
    });
    if (!status) return core::fail(status.error());

    status = checked_step(r->device, "application storage", sink, kStartMemoryText, kStartFailedText, [&] {
        r->camera = r->device.create_buffer({"camera", sizeof(CameraUniform), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
        const auto sampled = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
        r->ui_atlas = r->device.create_texture(
            texture("application UI atlas", kAtlasWidth, kAtlasHeight, gpu::TextureFormat::R8Unorm, sampled));
        r->overview = r->device.create_texture(
            texture("live terrain overview", 512, 512, gpu::TextureFormat::Rgba8Unorm, sampled));
    });
    if (!status) return core::fail(status.error());

    status = checked_step(r->device, "renderer state", sink, kStartMemoryText, kStartFailedText, [&] {
        if (r->targets.current_scaled()) r->upscale.emplace(r->device, *format, r->targets.scaled_scene_view());
        RendererStateInputs inputs;
        inputs.scene_format = *format;
        inputs.camera = r->camera;
        inputs.cloud_shadow_view = r->empty_cloud_shadow.view;
        inputs.cloud_shadow_sampler = r->cloud_shadow_sampler;
        inputs.ui_atlas = r->ui_atlas;
        inputs.overview = r->overview;
        inputs.depth_view = r->targets.depth_view();
        inputs.nearest_water_depth_view = r->targets.nearest_water_depth_view();
        r->state = create_renderer_state(r->device, inputs);
        // No water optics tables yet: a view with zero counts.
        const std::array<std::uint8_t, 96> empty_view{};
        r->queue.write_buffer(r->state.water_optics_camera, 0, empty_view);
    });
    if (!status) return core::fail(status.error());

    status = checked_step(r->device, "application atlas upload", sink, kStartMemoryText, kStartFailedText, [&] {
        // One byte a texel, so a row is kAtlasWidth bytes and the image must hold kAtlasWidth
        // times kAtlasHeight of them.
        const auto image = initial_atlas_image();
        r->queue.write_texture({r->ui_atlas, 0, {0, 0, 0}}, image, {0, kAtlasWidth, kAtlasHeight},
                               {kAtlasWidth, kAtlasHeight, 1});
    });
    if (!status) return core::fail(status.error());

    if (auto s = warm_up(*r, sink); !s) return core::fail(s.error());

    // Errors can also arrive outside the awaited steps, through frame_error or the fault record.
    // Both are read before the record is marked running, so a start that has already broken is not
    // handed out.
    if (r->frame_error) return core::fail(failure(*r->frame_error));
    if (const auto fault = record->fault(); fault != gpu::GraphicsFaultKind::None)
        return core::fail(failure(gpu::graphics_fault_text(fault)));
    record->mark_running();
    return r;
}

}  // namespace tovek::render
