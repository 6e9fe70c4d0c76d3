/*
 * Takes a frame from its refusals to its presentation and keeps the surface, scale and camera
 * bindings that a frame relies on. render_frame prepares targets, camera values and uploads first,
 * folds the upload reports into an admission decision, and acquires a surface image only once that
 * decision lets the frame go on. The passes then run in a fixed order, since the later ones load
 * the colour and depth left by the earlier ones. Shortage of GPU memory is carried between frames
 * by flags on the chunk renderer, so a frame that gives memory back ends without presenting and a
 * later call tries again.
 */
#include "render/frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/camera_view.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame_camera.hpp"
#include "render/frame_clouds.hpp"
#include "render/frame_state.hpp"
#include "render/frame_weather.hpp"
#include "render/particle_effects.hpp"
#include "render/renderer_statistics.hpp"
#include "render/surface_resize.hpp"
#include "render/smoke/smoke_fields.hpp"
#include "render/smoke/smoke_frame.hpp"
#include "render/water/water_frame.hpp"
#include "render/weather_budget.hpp"

namespace tovek::render {

namespace {

// Both sizes are zero while there is no surface to draw into; resize_surface writes them so when
// its plan is not ready.
bool configured(const Renderer& r) { return r.surface_config.width != 0 && r.surface_config.height != 0; }

core::Result<bool> failure(std::string_view text) { return core::fail(core::other_error(std::string(text))); }

// The upload reports of a frame folded into one admission decision.
struct Admission {
    // Starts true and can only fall, so one upload that is not ready is enough to hold the frame
    // back.
    bool ready = true;
    bool wants = false;
    bool made_room = false;
    std::uint64_t freed = 0;
    // Times are folded by maximum, not by sum: uploads of 2 ms and 5 ms leave 5 ms here.
    sim::Duration longest{};

    // Folds in an upload that the frame must wait for. A ready report with nothing freed, followed
    // by one that ran out of memory, is not ready and freed 4096 bytes, leaves ready false, wants
    // true, made_room true and freed at 4096.
    void add(const PrepareReport& p) {
        ready = ready && p.ready;
        wants = wants || p.out_of_memory;
        made_room = made_room || p.freed > 0;
        // Saturates because the sum is later tested against zero: a wrapped total could read as
        // nothing given back.
        freed = core::saturating_add(freed, p.freed);
        longest = std::max(longest, p.elapsed);
    }
    // An upload the decision does not wait for: only its time and the
    // bytes it gave back count.
    void count(const PrepareReport& p) {
        freed = core::saturating_add(freed, p.freed);
        longest = std::max(longest, p.elapsed);
    }
};

// A new target set: the upscale follows the scaled scene and the water
// groups the new depth targets.
void rebind_targets(Renderer& r) {
    // Callers come here only after the targets report a replacement; the views read below belong
    // to the current set.
    TOVEK_ASSERT(r.targets.has_current(), "admitted scene targets");
    if (r.targets.current_scaled()) {
        // An existing upscale is kept and pointed at the new view; it is built only when scaling
        // starts.
        if (r.upscale) {
            r.upscale->rebind(r.device, r.targets.scaled_scene_view());
        } else {
            r.upscale.emplace(r.device, r.surface_config.format, r.targets.scaled_scene_view());
        }
    } else {
        // render_frame draws the upscale whenever one exists, so one left over from a scaled set
        // would be drawn over an unscaled frame.
        r.upscale.reset();
    }
    bind_water_groups(r, true);
    if (r.smoke) r.smoke->rebuild_group(r.device, r.targets.depth_view());
}

// The group is given the shadow field as it stands at this moment, so a mask made or dropped later
// needs another call. New contents for the camera buffer do not.
void replace_camera_group(Renderer& r) {
    r.state.camera_group = create_camera_group(r.device, r.state.camera_layout, r.camera, r.cloud_shadow_field,
                                               r.empty_cloud_shadow.view, r.cloud_shadow_sampler);
}

// Step 6's admission: the targets could not be allocated.
core::Result<bool> admit_for_targets(Renderer& r) {
    ChunkRenderer& c = *r.chunks;
    c.admit_dynamic_memory();
    const std::uint64_t freed = c.shed_dynamic_resources();
    // With no bytes pending, none just freed and no retirement under way, waiting would bring no
    // memory back. Then a chunk is asked for first, and the targets shrink only when no chunk can
    // be evicted. If even 1 byte is pending, neither happens and the frame just waits.
    if (r.targets.pending_bytes() + freed == 0 && c.retiring_everywhere() == 0) {
        if (c.farthest_evictable_chunk(c.view)) {
            c.eviction_requested = true;
        } else if (auto shrunk = r.targets.shrink_after_failure(); !shrunk) {
            return core::fail(shrunk.error());
        }
    }
    // True means that no error occurred, not that the targets exist; the caller still tests their
    // readiness.
    return true;
}

// Ends a frame without presenting it. The result is false rather than an error, even when the poll
// fails, so the caller may simply try the next frame.
core::Result<bool> skip(Renderer& r, bool force) {
    if (auto s = r.chunks->poll_device(force); !s) {
        // A lost device shows through the fault record on the next frame.
    }
    return false;
}

void record_world_pass(Renderer& r, gpu::CommandEncoder& enc, const gpu::TextureView& colour, bool scene_visible) {
    FrameState& f = *r.frame;
    ChunkRenderer& c = *r.chunks;
    RendererState& s = r.state;
    gpu::RenderPassDescriptor d;
    d.label = "world";
    d.color_attachments.push_back({colour, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
    // Depth is reversed, so 0 is the far plane. Clearing again drops the depth the clouds wrote in
    // the sky pass, which would otherwise hide terrain behind them; the colour is loaded to keep
    // the sky.
    d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{r.targets.depth_view(), gpu::LoadOp::Clear, 0.0f};
    gpu::RenderPass p = enc.begin_render_pass(d);
    p.set_pipeline(s.compact_terrain);
    p.set_bind_group(0, s.camera_group);
    if (scene_visible) {
        const gpu::Buffer* origins = f.chunk_origins.buffer();
        // Mirrors the terrain pipeline now set, which starts as the compact one. The pipeline
        // changes only where neighbouring chunks differ: dry, wet, wet, dry costs two switches.
        bool wet_bound = false;
        for (std::size_t i = 0; i < c.store.records.size(); ++i) {
            const ChunkRecord& rec = c.store.records[i];
            // The slot list may be shorter than the records, so its length is tested before the
            // index is used. A chunk without a slot has no origin row and is not drawn.
            if (i >= f.origin_slots.terrain.size() || !f.origin_slots.terrain[i]) continue;
            if (!rec.terrain_buffers || rec.terrain_buffers->index_count == 0) continue;
            TOVEK_ASSERT(origins != nullptr && f.chunk_origins.ready(), "admitted chunk origins");
            const bool wet = rec.wet_buffer.has_value();
            if (wet != wet_bound) {
                p.set_pipeline(wet ? s.wet_terrain : s.compact_terrain);
                wet_bound = wet;
            }
            if (wet) p.set_vertex_buffer(2, rec.wet_buffer->buffer);
            // The chunks share one origin buffer. The slot is passed as the offset and the length
            // covers a single row, so the one instance drawn reads its own chunk's origin.
            p.set_vertex_buffer(1, *origins, *f.origin_slots.terrain[i], sizeof(ChunkOrigin));
            p.set_vertex_buffer(0, rec.terrain_buffers->vertices.buffer);
            p.set_index_buffer(rec.terrain_buffers->indices.buffer, gpu::IndexFormat::Uint32);
            p.draw_indexed({0, rec.terrain_buffers->index_count}, 0, {0, 1});
            f.drawn_chunks += 1;
            // Three indices make a triangle, so 3600 indices count as 1200.
            f.drawn_triangles += rec.terrain_buffers->index_count / 3;
        }
        p.set_pipeline(s.colored_models);
        f.models.draw(p);
        f.second_models.draw(p);
        f.particles.draw(p);
        p.set_pipeline(s.instanced_models);
        f.rain.draw(p);
        p.set_pipeline(s.lightning);
        f.lightning.draw(p);
    }
    // Needs no visibility test here: render_frame builds the transport for a visible scene and
    // clears it otherwise.
    p.set_pipeline(s.water_surfaces);
    f.water_transport.draw(p);
    // The selection's readiness does not enter the admission decision, so a frame can arrive here
    // with its buffer still missing. The outline is then left out for that frame.
    if (scene_visible && f.selection_vertices > 0 && f.selection.ready() && f.selection.buffer()) {
        p.set_pipeline(s.selection_outline);
        p.set_vertex_buffer(0, *f.selection.buffer());
        p.draw({0, f.selection_vertices}, {0, 1});
    }
    const ModelBuffer& funnels = f.weather.tornado_model;
    if (scene_visible && funnels.ready() && funnels.index_count() > 0 && funnels.vertex_buffer() &&
        funnels.index_buffer()) {
        p.set_pipeline(s.storm_volumes);
        p.set_vertex_buffer(0, *funnels.vertex_buffer());
        p.set_index_buffer(*funnels.index_buffer(), gpu::IndexFormat::Uint32);
        p.draw_indexed({0, funnels.index_count()}, 0, {0, 1});
    }
    if (scene_visible) {
        // The nearest storm cloud surface only: depth first, then colour
        // where the depth is equal.
        f.weather.storms.draw(p, s.local_clouds.depth);
        f.weather.storms.draw(p, s.local_clouds.surface);
    }
    p.end();
}

// Passes 3 and 4: the nearest water surface's depth, then the optical
// composite over the same chunks and the view from inside water.
void record_water_passes(Renderer& r, gpu::CommandEncoder& enc, const gpu::TextureView& colour, bool scene_visible) {
    FrameState& f = *r.frame;
    ChunkRenderer& c = *r.chunks;
    RendererState& s = r.state;
    const auto& order = c.store.order();
    // Shared by both passes so that they draw the same chunks, in the same order and from the same
    // buffers. Only the first call uploads, as both draws read the attributes it writes.
    auto chunk_loop = [&](gpu::RenderPass& p, bool upload) {
        // The return is inside the loop, not around the passes, so the nearest depth is still
        // cleared when the scene is hidden.
        if (!scene_visible) return;
        const gpu::Buffer* origins = f.chunk_origins.buffer();
        for (std::size_t i : order) {
            TOVEK_ASSERT(i < c.store.records.size(), "draw order index");
            ChunkRecord& rec = c.store.records[i];
            if (i >= f.origin_slots.water.size() || !f.origin_slots.water[i] || !origins) continue;
            if (!rec.water_buffers || rec.water_buffers->water_index_count == 0 || !rec.water_attributes) continue;
            // Sits after the skips above, so a chunk that is not drawn keeps its mark and is
            // written when it is next drawn.
            if (upload && rec.water_attributes->upload_marked) {
                // Written before the submission that draws them.
                const auto records = as_bytes(std::span<const WaterSurfaceAttributes>(rec.local_water.attributes));
                // The write is cut to the buffer's capacity in bytes: 5000 bytes of records for a
                // buffer of 4096 send the first 4096.
                r.queue.write_buffer(rec.water_attributes->buffer.buffer, 0,
                                     records.first(std::min<std::size_t>(records.size(),
                                                                         rec.water_attributes->buffer.capacity)));
                rec.water_attributes->upload_marked = false;
            }
            p.set_vertex_buffer(0, rec.water_buffers->vertices.buffer);
            p.set_vertex_buffer(1, rec.water_attributes->buffer.buffer);
            p.set_vertex_buffer(2, *origins, *f.origin_slots.water[i], sizeof(WaterChunkOrigin));
            p.set_index_buffer(rec.water_buffers->indices.buffer, gpu::IndexFormat::Uint32);
            p.draw_indexed({0, rec.water_buffers->water_index_count}, 0, {0, 1});
        }
    };
    {
        gpu::RenderPassDescriptor d;
        d.label = "nearest water interface";
        // Water has a depth target of its own here, so the world's depth is left as the world pass
        // wrote it.
        d.depth_stencil_attachment =
            gpu::RenderPassDepthStencilAttachment{r.targets.nearest_water_depth_view(), gpu::LoadOp::Clear, 0.0f};
        gpu::RenderPass p = enc.begin_render_pass(d);
        TOVEK_ASSERT(s.water_depth_group.is_valid(), "bound water depth");
        p.set_bind_group(0, s.camera_group);
        p.set_bind_group(1, s.water_depth_group);
        p.set_pipeline(s.water_nearest);
        chunk_loop(p, true);
        p.end();
    }
    {
        gpu::RenderPassDescriptor d;
        d.label = "water camera-ray optics";
        d.color_attachments.push_back({colour, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
        gpu::RenderPassDepthStencilAttachment depth{r.targets.nearest_water_depth_view()};
        // The pass tests against the depth written just before and must not change it, which is
        // also why the two passes cannot change places.
        depth.depth_read_only = true;
        d.depth_stencil_attachment = depth;
        gpu::RenderPass p = enc.begin_render_pass(d);
        TOVEK_ASSERT(s.water_optical_group.is_valid(), "bound water optics");
        p.set_bind_group(0, s.camera_group);
        p.set_bind_group(1, s.water_optical_group);
        p.set_pipeline(s.water_composite);
        chunk_loop(p, false);
        // Drawn after the chunk surfaces and once for the whole view, with three vertices and no
        // vertex buffer of its own.
        if (scene_visible) {
            p.set_pipeline(s.water_interior);
            p.draw({0, 3}, {0, 1});
        }
        p.end();
    }
}

// Each upload fills a cell of 16 by 16 texels with rows of 16 bytes, one byte a texel, so the
// coverage must hold 256 bytes. The list is emptied through the caller's reference to keep a glyph
// from being sent twice; a frame that ends before this call leaves it as it was.
void write_glyphs(Renderer& r, draw2d::InterfaceGeometry& interface) {
    for (const draw2d::GlyphUpload& g : interface.glyph_uploads)
        r.queue.write_texture({r.ui_atlas, 0, {g.x, g.y, 0}}, g.coverage, {0, 16, 16}, {16, 16, 1});
    interface.glyph_uploads.clear();
}

}  // namespace

// The first reason found wins: an error stored on the renderer, then a device fault, then an
// interface error, then the vertex count. An empty result lets the frame go on.
std::optional<std::string> frame_refusal(const std::optional<std::string>& frame_error, gpu::GraphicsFaultKind fault,
                                         const std::optional<std::string_view>& interface_error,
                                         std::uint64_t interface_vertices) {
    if (frame_error) return frame_error;
    if (fault != gpu::GraphicsFaultKind::None) return std::string(gpu::graphics_fault_text(fault));
    if (interface_error) return std::string(*interface_error);
    // A count equal to the limit is still accepted.
    if (interface_vertices > draw2d::kMaxInterfaceVertices) return std::string(draw2d::kDrawRangeError);
    return std::nullopt;
}

// Planes come in the order left, right, bottom, top, far, near, and a point is inside when its dot
// product with each is not negative. A point with clip x = 3 and w = 2 gives 2 - 3 = -1 for the
// right plane, so it is outside. The planes are not normalised: the sign can be used, but the
// value is not a distance.
FrustumPlanes frustum_planes(const glm::mat4& m) {
    // glm stores columns first, so m[column][row] has to be gathered across the four columns to
    // get a row.
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 r1 = row(0), r2 = row(1), r3 = row(2), r4 = row(3);
    // Depth is reversed: z/w = 0 is the far plane and 1 the near one.
    return {r4 + r1, r4 - r1, r4 + r2, r4 - r2, r3, r4 - r3};
}

void resize_surface(Renderer& r, std::uint32_t width, std::uint32_t height) {
    const SurfaceResize plan =
        plan_surface_resize(width, height, r.device.limits().max_texture_dimension_2d, r.render_scale);
    // The fault record receives the planned size before the readiness test, so it is told of a
    // surface that cannot be drawn to as well.
    r.device_guard.record()->set_viewport(plan.surface.width, plan.surface.height);
    // Zeros mark the surface as unusable and make render_frame stop before drawing. In that case
    // the viewport, the targets and the surface's own configuration stay as they were.
    r.surface_config.width = plan.surface_ready ? plan.surface.width : 0;
    r.surface_config.height = plan.surface_ready ? plan.surface.height : 0;
    if (!plan.surface_ready) return;
    r.viewport = plan.surface;
    // Without a separate scene size in the plan, the scene is drawn at the surface's size.
    r.targets.resize(plan.surface, plan.scene.value_or(plan.surface));
    r.surface.configure(r.device, r.surface_config);
}

void set_render_scale(Renderer& r, float scale) {
    if (scale == r.render_scale) return;
    // Stored before the surface test, so a scale chosen while there is no surface is used by the
    // next resize_surface.
    r.render_scale = scale;
    if (r.surface_config.width == 0 || r.surface_config.height == 0) return;
    const SurfaceResize plan = plan_surface_resize(r.surface_config.width, r.surface_config.height,
                                                   r.device.limits().max_texture_dimension_2d, scale);
    // Only the scene targets depend on the scale; the surface keeps its size and is not configured
    // again.
    r.targets.resize(plan.surface, plan.scene.value_or(plan.surface));
}

// Lets go of everything bound to the installed world. An identity of 0 means that none is
// installed, and then nothing is touched.
void rebuild_camera_group(Renderer& r) {
    ChunkRenderer& chunks = *r.chunks;
    if (chunks.installed_identity() == 0) return;
    chunks.drop_chunk_upload();
    // The dynamic buffers, the smoke state, the weather's lists and the
    // memory flags belong to the world being left.
    reset_dynamic_state(r);
    // So do the water optics tables: their atlases and the pages they cover.
    (void)chunks.water_optics.clear(chunks.dynamic_tally);
    // Targets released under memory pressure are made again before the next
    // scene is drawn, and making them rebinds the water groups; binding to
    // absent targets now would only bind empty views.
    if (r.targets.has_current()) bind_water_groups(r, true);
    (void)release_cloud_shadow(r);
    // Both requests for a rebuild are answered by the replacement below, so leaving them set would
    // build the same group again in the next frame. The replacement follows the release of the
    // shadow so that the new group is made without it.
    r.frame->cloud_shadow.camera_group_dirty = false;
    r.frame->camera_group_dirty = false;
    replace_camera_group(r);
    chunks.forget_world();
}

// Without smoke the default values are returned. Otherwise the GPU total is the density bytes plus
// one camera block.
SmokeStats smoke_stats(const Renderer& r) {
    SmokeStats s;
    if (!r.smoke) return s;
    s.drawn = r.smoke->field_count();
    s.density_bytes = r.smoke->density_bytes();
    s.gpu_bytes = s.density_bytes + sizeof(SmokeCameraBlock);
    return s;
}

void set_present_mode(Renderer& r, bool vsync) {
    // The mode is kept even without a usable surface; resize_surface passes the same configuration
    // on once there is one.
    r.surface_config.present_mode = vsync ? gpu::PresentMode::AutoVsync : gpu::PresentMode::AutoNoVsync;
    if (configured(r)) r.surface.configure(r.device, r.surface_config);
}

// Draws with a default request, no models and an empty interface. The local geometry is needed
// because the full form takes it by reference and empties its glyph list.
core::Result<bool> render_frame(Renderer& r) {
    draw2d::InterfaceGeometry none;
    return render_frame(r, FrameRequest{}, nullptr, none);
}

// True means presented, false means that this call drew nothing to the screen but may be repeated,
// and an error means refused or failed. The interface's vertices are uploaded early and counted
// again in the last pass, so they must not change during the call.
core::Result<bool> render_frame(Renderer& r, FrameRequest request, FrameModels* models,
                                draw2d::InterfaceGeometry& interface) {
    FrameState& f = *r.frame;
    ChunkRenderer& chunks = *r.chunks;
    const os::Clock& clock = *r.clock;
    // Scene, held, particle and weather rows key the application's models:
    // the renderer's own copy, drawn only with a presentation.
    const std::span<const mesh::ChunkMesh> atlas_models =
        models ? std::span<const mesh::ChunkMesh>(r.atlas.pixels) : std::span<const mesh::ChunkMesh>{};

    // Refusals.
    const os::MonotonicTime frame_start = clock.now_monotonic();
    f.weather.mark(FrameMark::Start, frame_start);
    // Reset before the first possible return, so a refused or skipped frame does not report the
    // waiting time of an earlier one.
    f.frame_wait = {};
    f.tornado_used = {};
    if (auto refused = frame_refusal(r.frame_error, r.device_guard.record()->fault(), interface.error,
                                     interface.vertices.size()))
        return failure(*refused);

    // The memory given back is still in use by the GPU.
    if (chunks.frame_suspended && (chunks.eviction_requested || chunks.retiring_everywhere() != 0))
        return skip(r, false);

    // Scene targets and the first form of admission.
    TOVEK_TRY(const TargetReport targets, r.targets.prepare(r.device, *r.clock));
    if (targets.replaced) rebind_targets(r);
    // Running out of memory and not being ready are separate answers: if the targets are still
    // ready after this admission, the frame goes on with them.
    if (targets.out_of_memory) {
        if (auto admitted = admit_for_targets(r); !admitted) return admitted;
    }
    if (!targets.ready) {
        // While this is set, the test near the top ends later frames early for as long as an
        // eviction is requested or memory is still retiring.
        chunks.frame_suspended = true;
        return skip(r, true);
    }

    // Coverage, flags, sky.
    const world::World* world = request.world;
    float covered = 0.0f;
    bool coverage_wants_memory = false;
    bool water_prepared = false;
    // Without a world the covered distance stays 0 and no water counts as prepared, and the flags,
    // sky and camera below are worked out from that.
    if (world) {
        auto optics = chunks.prepare_frame_water_optics(world, request.eye, request.draw_distance, true,
                                                        request.chunk_allowance);
        if (!optics) return core::fail(optics.error());
        coverage_wants_memory = optics->out_of_memory;
        // Read before the columns are collected below, so it speaks of the list as the optics
        // preparation left it. Moving it past that call would change what write_water_view is
        // told.
        water_prepared = !chunks.visible_water_columns.empty();
        // True is the failing answer here: the columns could not get their memory.
        if (chunks.collect_visible_water_columns(request.eye, request.draw_distance, true))
            return failure(kWaterColumnsMemoryText);
        covered = chunks.frame_coverage_distance(world, request.eye, request.draw_distance, request.distance_limit);
    }
    const FrameFlags flags = frame_flags(request, covered);
    const SkyColours sky = frame_sky(request, flags);

    // Nothing to draw into.
    if (!configured(r)) return false;

    // The camera.
    CameraInputs camera;
    camera.flags = flags;
    camera.covered_distance = covered;
    camera.surface_width = r.surface_config.width;
    camera.surface_height = r.surface_config.height;
    camera.wetness = chunks.terrain_wetness_level();
    camera.seconds_since_start = std::chrono::duration<double>(frame_start - r.created).count();
    // Keeps the time from going negative should the frame's start lie before the renderer's
    // creation time.
    if (camera.seconds_since_start < 0.0) camera.seconds_since_start = 0.0;

    // Glyphs for the interface atlas.
    write_glyphs(r, interface);

    // The deck's and the shadow's camera values (the frame's world
    // preparation built them); a shadow mask made or dropped rebuilds the
    // camera group.
    place_cloud_values(r, request, flags, camera);
    // The shadow's flag is folded into the general one, so both being raised still costs a single
    // rebuild.
    if (f.cloud_shadow.camera_group_dirty) {
        f.cloud_shadow.camera_group_dirty = false;
        f.camera_group_dirty = true;
    }
    if (f.camera_group_dirty) {
        f.camera_group_dirty = false;
        replace_camera_group(r);
    }

    // Distance smoothing, fog and the camera block.
    const float target = fog_target(request, flags, covered);
    // A drop is traced before the smoothing follows it, so that the frame
    // whose scene vanished (world_visible=false) is traced too.
    if (f.trace_frames && f.smoothing.last.has_value() && world && double(target) < f.smoothing.value)
        std::fputs(coverage_drop_line(request.draw_distance, target, flags.scene_visible, request.eye,
                                      chunks.chunk_readiness(*world, request.draw_distance))
                       .c_str(),
                   stderr);
    float smoothed = target;
    // A visible scene lets the distance rise gradually from its history. A hidden one drops the
    // history, so the next visible scene does not continue from an old distance.
    if (flags.scene_visible) {
        smoothed = smooth_rise(f.smoothing, frame_start, target);
    } else {
        f.smoothing.reset();
    }
    // Keeps the distance beyond the near plane so that the range between them is never empty: near
    // 0.1 with a smoothed distance of 0 gives 0.11.
    smoothed = std::fmax(smoothed, request.near + 0.01f);
    camera.fog_target = target;
    camera.smoothed_distance = smoothed;
    place_weather_light(request);
    const CameraUniform uniform = build_camera_uniform(request, camera);
    r.queue.write_buffer(r.camera, 0, uniform.bytes());
    // Copied back from the uniform itself, so culling, water, smoke and weather on the CPU use the
    // same matrix as the shaders.
    glm::mat4 view_projection;
    std::memcpy(&view_projection[0][0], uniform.view_projection.data(), sizeof(float) * 16);
    write_water_view(r, view_projection, request.eye.cell, water_prepared);

    // Smoke; a frame whose smoke waits for memory is not presented.
    const bool smoke_shown = !request.overview && flags.scene_visible;
    TOVEK_TRY(const SmokeStep smoke_step, prepare_frame_smoke(r, request, smoke_shown, view_projection));
    if (smoke_step == SmokeStep::Skip) return false;

    // The lists start empty; storage stays.
    for (TintedBatches* b : {&f.models, &f.second_models, &f.particles, &f.held_equipment, &f.celestial, &f.lightning})
        b->begin_frame();
    f.rain.begin_frame();
    // Taken before this frame can raise the pressure itself. The second admission uses it to tell
    // a frame that began under pressure from one that has only now started to give memory back.
    const bool pressure_at_transport = chunks.memory_pressure;
    f.water_transport_time = {};
    // Water transport.
    if (world && !flags.overview && flags.scene_visible && !chunks.memory_pressure && !request.water_flows.empty()) {
        const WaterTransportView view{view_projection, request.eye, request.draw_distance, request.tick,
                                      request.tick_fraction};
        f.water_transport.build(*world, request.water_flows, view, request.chunk_allowance,
                                r.device.limits().max_buffer_size, clock);
        f.water_transport_time = f.water_transport.pass_time;
    } else {
        // The upload below and the draw in the world pass run in either case, so the previous
        // frame's flows must be cleared here.
        f.water_transport.clear();
    }
    TOVEK_TRY(const PrepareReport transport_report,
              f.water_transport.upload(r.device, r.queue, chunks.dynamic_tally, clock, r.report));

    Admission combined;
    // The water tables do not come with an upload report, so their shortage is entered by hand as
    // both not ready and wanting memory.
    if (coverage_wants_memory) {
        combined.ready = false;
        combined.wants = true;
    }

    const std::span<const mesh::ChunkMesh> no_models;
    // Calls the given member on the models, or yields an empty table when there are none, which
    // spares the callers a null test.
    auto table = [&](std::span<const mesh::ChunkMesh> (FrameModels::*which)() const) {
        return models ? (models->*which)() : no_models;
    };

    // The weather phases.
    ViewFrustumPlanes view_planes{};
    for (std::size_t i = 0; i < 6; ++i) {
        const glm::vec4 p = frustum_planes(view_projection)[i];
        view_planes[i] = {p.x, p.y, p.z, p.w};
    }
    // The last argument tells the weather of the shortages already met in this frame, so the
    // transport upload has to come first.
    TOVEK_TRY(const WeatherPhaseReport weather_report,
              run_weather_phases(r, request, flags, view_planes, atlas_models,
                                 coverage_wants_memory || transport_report.out_of_memory));
    // These three hold the frame back when they are not ready, unlike the rain, the sun and moon
    // and the transport below.
    for (const PrepareReport* p : {&weather_report.storms, &weather_report.tornado, &weather_report.lightning})
        combined.add(*p);
    // Early admission: the water tables, the water transport, the rain or
    // the sun and moon want memory. The dynamic buffers go at once, so no
    // particles are made in this frame; their pending uploads do not hold
    // the frame back.
    for (const PrepareReport* p : {&transport_report, &weather_report.rain, &weather_report.celestial})
        combined.count(*p);
    const bool early_admission = coverage_wants_memory || transport_report.out_of_memory ||
                                 weather_report.rain.out_of_memory || weather_report.celestial.out_of_memory;
    if (early_admission) {
        // Raised before the particle test below, which reads it, and before the sky pass, which
        // leaves out the cloud deck under pressure.
        chunks.memory_pressure = true;
        // Added to the frame's total because a second shedding may find nothing left; the later
        // decision must still see that memory was given back.
        combined.freed = core::saturating_add(combined.freed, chunks.shed_dynamic_resources());
    }

    // Models and particles.
    const bool shows_things = !flags.overview && flags.scene_visible && request.presentation;
    if (shows_things && !chunks.memory_pressure && request.particles)
        request.particles->push_instances(request.eye, request.tick_fraction, f.particles);
    if (shows_things && models)
        models->build_model_instances({f.models, f.second_models, f.held_equipment}, r.atlas,
                                      frustum_planes(view_projection), request.eye);
    // A particle is one of its burst's models: the application's, as the
    // scene's and the held rows are (the presentation's own table holds only
    // the terrain debris's cube).
    TOVEK_TRY(const PrepareReport particle_report,
              f.particles.prepare(r.device, r.queue, atlas_models, chunks.dynamic_tally, clock, r.report));
    // This report and the held one are added in full and can stop the frame. The particles' report
    // counts later, by its time and its shortage alone.
    TOVEK_TRY(const PrepareReport second_report, f.second_models.prepare(r.device, r.queue,
                                                                         atlas_models,
                                                                         chunks.dynamic_tally, clock, r.report));
    combined.add(second_report);
    TOVEK_TRY(const PrepareReport held_report, f.held_equipment.prepare(r.device, r.queue,
                                                                        atlas_models,
                                                                        chunks.dynamic_tally, clock, r.report));
    combined.add(held_report);
    std::span<const mesh::ChunkMesh> model_table = table(&FrameModels::models);
    // The cube is built at first use and kept in the frame state, because the one-entry table made
    // from it is a span that owns nothing.
    if (model_table.empty() && f.models.any_rows()) {
        // Debris rows come without a presentation table: the shared cube.
        if (f.unit_cube.indices.empty()) f.unit_cube = build_unit_cube();
        model_table = std::span<const mesh::ChunkMesh>(&f.unit_cube, 1);
    }
    TOVEK_TRY(const PrepareReport model_report,
              f.models.prepare(r.device, r.queue, model_table, chunks.dynamic_tally, clock, r.report));
    combined.add(model_report);

    // Streams.
    build_selection_outline(request.selection, request.eye.cell, f.selection_rows);
    TOVEK_TRY(const PrepareReport selection_report,
              f.selection.prepare(r.device, r.queue, "selection vertices",
                                  as_bytes(std::span<const mesh::MeshVertex>(f.selection_rows)), chunks.dynamic_tally,
                                  clock, r.report));
    f.selection_vertices = static_cast<std::uint32_t>(f.selection_rows.size());
    if (flags.scene_visible) {
        build_chunk_origins(chunks.store, view_projection, request.eye, f.origin_rows, f.origin_slots);
    } else {
        // Slots from an earlier frame would point into rows that no longer match, so both the
        // lists and the copies in the chunk records are emptied.
        f.origin_rows.clear();
        f.origin_slots.terrain.clear();
        f.origin_slots.water.clear();
        for (ChunkRecord& record : chunks.store.records) {
            record.terrain_draw_slot.reset();
            record.water_draw_slot.reset();
        }
    }
    TOVEK_TRY(const PrepareReport origins_report,
              f.chunk_origins.prepare(r.device, r.queue, "chunk origins",
                                      as_bytes(std::span<const ChunkOrigin>(f.origin_rows)), chunks.dynamic_tally,
                                      clock, r.report));
    // The world pass asserts that the origins are ready, and this is what makes it hold: an
    // unready report keeps the frame from reaching the passes.
    combined.add(origins_report);
    TOVEK_TRY(const PrepareReport interface_report,
              f.interface_vertices.prepare(r.device, r.queue, "interface vertices",
                                           as_bytes(std::span<const draw2d::HudVertex>(interface.vertices)),
                                           chunks.dynamic_tally, clock, r.report));
    combined.add(interface_report);
    record_peak_gpu_bytes(r);
    // Particles and the selection lend only their times here. If they are merely late the frame
    // goes on without them, while their shortages are tested below.
    for (const PrepareReport* p : {&particle_report, &selection_report}) combined.longest = std::max(combined.longest, p->elapsed);
    // A frame without measurable upload time adds no sample, so zeros do not dilute the record.
    if (combined.longest != sim::Duration{}) f.upload_time.observe(combined.longest.as_seconds());

    // The second admission decision. A frame that goes on draws from the
    // chunk origins, interface vertices and batches it has just uploaded:
    // they are given back once its commands are submitted (or once it is
    // given up at the surface), never before its passes.
    bool release_after_submission = false;
    if (combined.wants || particle_report.out_of_memory || selection_report.out_of_memory || early_admission) {
        chunks.admission_events += 1;
        chunks.admit_dynamic_memory();
        // Every path in this block returns, so a frame that passes it has all its required uploads
        // ready.
        if (!combined.ready) {
            const std::uint64_t freed = chunks.shed_dynamic_resources();
            // Nothing asked for memory, so the uploads are merely unfinished and the next frame
            // can try again without evicting anything.
            if (!combined.wants) return skip(r, true);
            const std::uint64_t again = chunks.shed_dynamic_resources();
            chunks.frame_suspended = true;
            const bool released = freed + again + combined.freed > 0 || chunks.retiring_everywhere() > 0;
            // Tries again while there is still hope: memory was released or is retiring, the
            // pressure is new in this frame, or an upload made room. With all sums 0, nothing
            // retiring and the pressure already there at the start, it goes on to give up a chunk.
            if (released || !pressure_at_transport || combined.made_room) return skip(r, true);
            if (chunks.farthest_evictable_chunk(chunks.view)) {
                chunks.eviction_requested = true;
                return skip(r, true);
            }
            // The last resort once no chunk can be evicted. The targets are made again by a later
            // frame, and only when there are none to release does the shortage become an error.
            if (r.targets.release_current()) return skip(r, true);
            return failure(kSceneMemoryText);
        }
        // Reached when the required uploads succeeded but something else ran short: the frame is
        // drawn first and its buffers are given back afterwards.
        release_after_submission = true;
    } else if (!combined.ready) {
        return skip(r, true);
    }
    // Reaching this point means the uploads fit, so the requests left by earlier starved frames
    // are withdrawn.
    chunks.eviction_requested = false;
    chunks.frame_suspended = false;
    // Catches a rebuild asked for after the first test, while the frame was being prepared. It has
    // to happen before the passes bind the group.
    if (f.camera_group_dirty) {
        f.camera_group_dirty = false;
        replace_camera_group(r);
        r.queue.write_buffer(r.camera, 0, uniform.bytes());
    }

    // The surface.
    const os::MonotonicTime acquire_start = clock.now_monotonic();
    gpu::SurfaceTexture frame = r.surface.get_current_texture();
    const os::MonotonicTime acquire_end = clock.now_monotonic();
    f.weather.mark(FrameMark::AcquireStart, acquire_start);
    f.weather.mark(FrameMark::AcquireEnd, acquire_end);
    f.frame_wait = sim::saturating_add(f.frame_wait, between(acquire_start, acquire_end));
    // Runs once per frame that gets this far: at once when no image was acquired, or after the
    // submission when one was.
    const auto give_back = [&] {
        if (release_after_submission) (void)chunks.shed_dynamic_resources();
    };
    if (frame.status != gpu::AcquireStatus::Acquired) give_back();
    switch (frame.status) {
        case gpu::AcquireStatus::Acquired: break;
        case gpu::AcquireStatus::Timeout:
        case gpu::AcquireStatus::Occluded: return skip(r, true);
        case gpu::AcquireStatus::Outdated:
        case gpu::AcquireStatus::Lost:
            (void)skip(r, true);
            // The surface is configured again at its present size, after the poll, and drawing is
            // left to the next frame.
            resize_surface(r, r.surface_config.width, r.surface_config.height);
            return false;
        case gpu::AcquireStatus::Validation: return failure(kSurfaceValidationText);
    }

    // The passes.
    const gpu::TextureView surface_view = frame.texture.create_view();
    // The scene passes draw into the scaled view or straight into the surface. The HUD goes to the
    // surface in both cases and so keeps its full resolution.
    const bool scaled = r.targets.current_scaled();
    const gpu::TextureView& colour = scaled ? r.targets.scaled_scene_view() : surface_view;
    gpu::CommandEncoder enc = r.device.create_command_encoder("Tovek frame");
    f.drawn_chunks = 0;
    f.drawn_triangles = 0;
    {
        gpu::RenderPassDescriptor d;
        d.label = "sky and clouds";
        d.color_attachments.push_back(
            {colour, gpu::LoadOp::Clear, gpu::Color{sky.sky[0], sky.sky[1], sky.sky[2], 1.0}, gpu::StoreOp::Store});
        // Cleared to the far plane: the sky, sun, moon and deck are drawn
        // wherever this frame's geometry is absent, whatever the last frame
        // left in the depth; the clouds still hide each other.
        d.depth_stencil_attachment =
            gpu::RenderPassDepthStencilAttachment{r.targets.depth_view(), gpu::LoadOp::Clear, 0.0f};
        gpu::RenderPass p = enc.begin_render_pass(d);
        // The clears above happen regardless, so a hidden scene still starts from the sky colour
        // instead of old pixels.
        if (flags.scene_visible && request.environment) {
            p.set_bind_group(0, r.state.camera_group);
            p.set_pipeline(r.state.sky);
            p.draw({0, 3}, {0, 1});
            p.set_pipeline(r.state.celestial);
            f.celestial.draw(p);
            const CloudDeck& deck = f.deck;
            // The deck is drawn only while its published form covers the eye's cell; until a
            // fitting one is published, the sky stays without it.
            if (!flags.sky_off && !chunks.memory_pressure && deck.drawable() && deck.published() &&
                deck.published()->contains(request.eye.cell)) {
                p.set_pipeline(r.state.clouds);
                deck.draw(p);
            }
        }
        p.end();
    }
    record_world_pass(r, enc, colour, flags.scene_visible);
    record_water_passes(r, enc, colour, flags.scene_visible);
    draw_frame_smoke(r, enc, colour, smoke_shown, request);
    // Comes after the water and the smoke, so that neither is laid over what is held.
    if (flags.scene_visible && f.held_equipment.any_rows()) {
        gpu::RenderPassDescriptor d;
        d.label = "held equipment";
        d.color_attachments.push_back({colour, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
        gpu::RenderPassDepthStencilAttachment depth{r.targets.depth_view()};
        // The world's depth is loaded rather than cleared, so the pass starts from the scene
        // already drawn.
        depth.depth_load = gpu::LoadOp::Load;
        d.depth_stencil_attachment = depth;
        gpu::RenderPass p = enc.begin_render_pass(d);
        p.set_bind_group(0, r.state.camera_group);
        p.set_pipeline(r.state.colored_models);
        f.held_equipment.draw(p);
        p.end();
    }
    // rebind_targets keeps an upscale only for a scaled set. This must precede the HUD, which
    // loads the surface's colour and draws over it.
    if (r.upscale) r.upscale->draw(enc, surface_view);
    {
        gpu::RenderPassDescriptor d;
        d.label = "HUD";
        d.color_attachments.push_back({surface_view, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
        gpu::RenderPass p = enc.begin_render_pass(d);
        p.set_pipeline(r.state.hud);
        p.set_bind_group(0, r.state.camera_group);
        p.set_bind_group(1, r.state.font_group);
        // The count comes from the caller's vertices and the buffer from the upload made of them,
        // so the two agree only if the list has not changed in between.
        if (!interface.vertices.empty() && f.interface_vertices.ready() && f.interface_vertices.buffer()) {
            p.set_vertex_buffer(0, *f.interface_vertices.buffer());
            p.draw({0, static_cast<std::uint32_t>(interface.vertices.size())}, {0, 1});
        }
        p.end();
    }

    // Submission, retirement and presentation.
    f.weather.mark(FrameMark::Encoded, clock.now_monotonic());
    r.queue.submit(enc.finish());
    f.weather.mark(FrameMark::Submitted, clock.now_monotonic());
    r.device_guard.record()->note_frame_submitted();
    give_back();
    // Follows both the submission and give_back, so that what this frame retired is handed over
    // behind the commands that may still use it.
    r.targets.retiring().hand_over(r.queue);
    chunks.dynamic_tally.hand_over(r.queue);
    chunks.general_tally.hand_over(r.queue);
    const os::MonotonicTime present_start = clock.now_monotonic();
    r.surface.present();
    // Adds the time spent presenting to the time spent acquiring: 3 ms and 5 ms make a wait of 8
    // ms.
    f.frame_wait = sim::saturating_add(f.frame_wait, between(present_start, clock.now_monotonic()));
    f.weather.mark(FrameMark::Presented, clock.now_monotonic());
    (void)r.device.poll(false);
    finish_weather_frame(r, request.weather_offered);

    // A suboptimal surface is reconfigured at its size after presenting.
    if (frame.suboptimal) resize_surface(r, r.surface_config.width, r.surface_config.height);
    // The one place that returns true, reached after the image has been presented.
    return true;
}

}  // namespace tovek::render
