/*
 * Adapts the render library to the application's Renderer interface. SceneRenderer passes calls on
 * to the render::Renderer it owns or to that renderer's chunks, and itself keeps the world last
 * reset to and the time last offered to meshing. create_presentation_surface starts a renderer on
 * a window and wraps it, while scene_renderer_over wraps one that already exists. A world reaches
 * the chunks through reset_world and later edits through apply_world_changes; render_frame turns
 * the application's inputs into a request with frame_request_of before drawing.
 */
#include "client/frame/scene_renderer.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "client/instant.hpp"
#include "client/presentation/view_angles.hpp"
#include "platform/window/sdl_event_loop.hpp"
#include "render/chunk_renderer.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame_clouds.hpp"
#include "render/frame.hpp"
#include "render/frame_state.hpp"
#include "render/frame_weather.hpp"
#include "render/pipelines.hpp"
#include "render/renderer.hpp"
#include "render/renderer_statistics.hpp"

namespace tovek::client {
namespace {

// Owns the renderer and shares the window. The world is kept as a plain pointer, so the one given
// to reset_world must stay alive at least until another replaces it or the camera group is
// rebuilt.
class SceneRenderer final : public Renderer {
public:
    SceneRenderer(std::shared_ptr<window::Window> window, std::unique_ptr<render::Renderer> renderer)
        : window_(std::move(window)), renderer_(std::move(renderer)) {}

    std::optional<std::string> frame_error() const override { return renderer_->frame_error; }
    std::uint8_t fault_kind() const override {
        return static_cast<std::uint8_t>(renderer_->device_guard.record()->fault());
    }
    void resize(std::uint32_t width, std::uint32_t height) override { render::resize_surface(*renderer_, width, height); }
    bool present_mode_vsync() const override {
        // Any mode other than AutoVsync reads as off.
        return renderer_->surface_config.present_mode == gpu::PresentMode::AutoVsync;
    }
    void set_present_mode_vsync(bool vsync) override { render::set_present_mode(*renderer_, vsync); }
    std::uint64_t largest_buffer() const override { return renderer_->device.limits().max_buffer_size; }
    void rebuild_camera_group() override {
        render::rebuild_camera_group(*renderer_);
        // With the world forgotten, plan_chunk_budget answers false until reset_world is called
        // again.
        world_ = nullptr;
    }
    void replace_application_atlas(std::vector<render::ModelExtent> description,
                                   std::vector<mesh::ChunkMesh> pixels) override {
        render::replace_application_atlas(*renderer_, std::move(description), std::move(pixels));
    }
    // Water optics, then meshing, around the eye the last frame stored,
    // while the world is the one last reset to.
    std::optional<std::string> prepare_idle(const world::World& world, std::uint64_t generation,
                                            sim::Duration offered) override {
        return renderer_->chunks->prepare_idle(world, generation, offered);
    }
    // The renderer keeps the scale, so every later resize (the window's, or
    // its own after a lost or outdated surface) draws at it too.
    void set_render_scale(float scale, SurfaceSize, SurfaceSize) override {
        render::set_render_scale(*renderer_, scale);
    }
    // The same generation again keeps the chunks; another one starts over,
    // even when the session built the new world in the old one's place.
    void reset_world(const world::World& world, std::uint64_t generation) override {
        // Stored even when the generation is unchanged, so a reset after a rebuilt camera group
        // lets plan_chunk_budget ask the chunks again.
        world_ = &world;
        renderer_->chunks->reset_world(world, generation);
    }
    void apply_world_changes(const world::World& world, std::span<const world::Cell3> cells,
                             std::span<const std::pair<std::int64_t, std::int64_t>> water_columns) override {
        render::ChunkRenderer& chunks = *renderer_->chunks;
        // Residency is updated cell by cell, whereas the water columns are gathered into the array
        // form the chunks take and handed over in one call, made even when there are none.
        for (const world::Cell3& cell : cells) chunks.update_chunk_residency(world, cell);
        std::vector<std::array<std::int64_t, 2>> columns;
        columns.reserve(water_columns.size());
        for (const auto& [x, z] : water_columns) columns.push_back({x, z});
        chunks.invalidate_changed_columns(world, std::move(columns));
    }
    std::optional<std::string> prepare_chunks(const FrameView& view, sim::Duration share, bool not_prepared) override {
        // Without a world nothing runs, and meshing_offer_ keeps the value of an earlier frame.
        if (!view.world) return std::nullopt;
        render::ChunkRenderer& chunks = *renderer_->chunks;
        chunks.set_chunk_shading(view.shading, view.shading_tick);
        // Water is meshed only over pages its optics tables cover: those
        // first, then the meshing in what is left of the share. Until the
        // view is first prepared, tables that already cover the view are not
        // rebuilt, so the whole share goes to meshing what is still missing.
        const Instant start = renderer_->clock->now_monotonic();
        // An error ends the preparation here: no chunk is meshed, not even the guaranteed one, and
        // meshing_offer_ stays as it was.
        if (auto error = chunks.prepare_water_optics(*view.world, view.eye, view.view_distance, share, not_prepared))
            return error;
        const sim::Duration spent = span_between(start, renderer_->clock->now_monotonic());
        // A share of 4 ms of which the optics used 1.5 ms leaves 2.5 ms; optics that overran the
        // share leave zero. The value is kept for meshing_offer().
        meshing_offer_ = sim::saturating_sub(share, spent);
        // However late the frame, it meshes at least one chunk: otherwise a
        // machine slower than the frame's budget never sees the world.
        chunks.mesh_chunks(*view.world, view.eye, kNearChunkRadius, view.view_distance, meshing_offer_,
                           render::MeshingFloor::OneStep);
        // Then the shelter of the water surfaces from the weather's wind.
        const sim::Duration meshed = span_between(start, renderer_->clock->now_monotonic());
        // Timed from the same start, so optics and meshing both count against the share: with 3.2
        // ms of 4 ms spent, 0.8 ms is left. A view without weather uses a default sample.
        chunks.refresh_water_probes(*view.world, view.weather ? *view.weather : sim::WeatherSample{},
                                    sim::saturating_sub(share, meshed));
        // Read last, so that a failure recorded by the meshing or the probes in this call reaches
        // the caller too.
        return chunks.graphics_failure;
    }
    void update_wetness(const FrameView& view, sim::Duration share) override {
        // Wetness needs the ground, the current weather and its settings; with any of them absent
        // it is left as it is.
        if (!view.world || !view.weather || !view.weather_settings) return;
        renderer_->chunks->update_wetness(*view.world, *view.weather_settings, *view.weather, share);
    }
    void update_clouds(const FrameView& view, const render::WeatherVisuals& visuals, const sim::WeatherSample& weather,
                       render::CloudTask task, sim::Duration share) override {
        // Holds pointers to the two arguments, so it is built anew for each call and must not be
        // kept.
        const render::CloudView clouds{view.eye, view.fov_degrees, view.view_distance, &visuals, &weather};
        render::update_clouds(*renderer_, clouds, task, share);
    }
    sim::Duration update_local_storms(const render::WeatherVisuals& visuals, sim::Duration share) override {
        return render::plan_local_storms(*renderer_, visuals, renderer_->atlas.pixels, share);
    }
    sim::Duration meshing_offer() const override { return meshing_offer_; }
    bool plan_chunk_budget(float far_limit, float near) override {
        // The null test comes first because the world is dereferenced for the chunks' answer.
        return world_ != nullptr && renderer_->chunks->view_ready(*world_, far_limit, near);
    }
    core::Result<float> coverage_distance(const world::World& world, const world::Position& eye, float radius,
                                          float cap) override {
        return renderer_->chunks->coverage_distance(world, eye, radius, cap);
    }
    render::ChunkReadiness chunk_readiness(const world::World& world, float radius) const override {
        return renderer_->chunks->chunk_readiness(world, radius);
    }
    render::RendererStatistics statistics() const override { return render::statistics(*renderer_); }
    void upload_overview(const OverviewRect& r, std::span<const std::uint8_t> pixels, std::uint32_t width) override {
        // An empty rectangle or one reaching past the overview texture is dropped silently. The
        // zero test also keeps the height - 1 below from wrapping.
        if (r.width == 0 || r.height == 0 || r.x + r.width > kOverviewTexels || r.y + r.height > kOverviewTexels) return;
        const std::uint64_t stride = std::uint64_t{width} * 4;
        // The pixels are a whole image, width texels to a row and 4 bytes to a texel, with the
        // rectangle at the same place as in the texture. For a width of 100 and a 4 by 3 rectangle
        // at (10, 2), the stride is 400, the first byte 840 and the length 2 * 400 + 16 = 816.
        const std::uint64_t first = (std::uint64_t{r.y} * width + r.x) * 4;
        // The last row counts only its own texels, so a rectangle touching the end of the image
        // does not ask for bytes beyond it.
        const std::uint64_t length = (r.height - 1) * stride + std::uint64_t{r.width} * 4;
        if (first + length > pixels.size()) return;
        // The subspan already begins at the rectangle's first texel, hence the data offset of 0,
        // while rows still advance by the stride of the full image.
        renderer_->queue.write_texture({renderer_->overview, 0, {r.x, r.y, 0}}, pixels.subspan(first, length),
                                       {0, static_cast<std::uint32_t>(stride), r.height}, {r.width, r.height, 1});
    }
    core::Result<RenderedFrame> render_frame(const FrameInputs& inputs, draw2d::InterfaceGeometry& interface) override {
        render::FrameRequest request = frame_request_of(inputs);
        // Set before the call so that it applies to this frame.
        renderer_->frame->trace_frames = inputs.trace_frames;
        auto presented = render::render_frame(*renderer_, std::move(request), inputs.models, interface);
        if (!presented) return core::fail(presented.error());
        const render::FrameState& f = *renderer_->frame;
        // The frame state is read only after a successful render. Water transport time is added to
        // the preparation time as work, while the wait is returned separately so that the caller
        // can tell the two apart.
        sim::Duration work = sim::saturating_add(render::preparation_time(*renderer_), f.water_transport_time);
        return RenderedFrame{*presented, f.frame_wait, work};
    }

private:
    std::shared_ptr<window::Window> window_;  // outlives the surface made on it
    std::unique_ptr<render::Renderer> renderer_;
    const world::World* world_ = nullptr;  // the one last reset to
    sim::Duration meshing_offer_;
};

}  // namespace

// Copies the view, effects and budgets into the renderer's form; the choices made on the way are
// the overview's fixed direction, the hidden camera and the shared budget.
render::FrameRequest frame_request_of(const FrameInputs& inputs) {
    const FrameView& view = inputs.view;
    render::FrameRequest request;
    request.eye = view.eye;
    // The overview looks in one fixed direction, so yaw and pitch are ignored for it; the roll is
    // still passed on.
    request.forward = view.overview ? kOverviewForward : forward_vector(view.yaw, view.pitch);
    request.roll = view.roll;
    request.fov_degrees = view.fov_degrees;
    request.near = view.near;
    request.draw_distance = view.view_distance;
    request.distance_limit = view.far_limit;
    // A hidden camera withholds the world from drawing, but presentation below tests the view's
    // own world and so stays true.
    request.world = view.camera_visible ? view.world : nullptr;
    request.overview = view.overview;
    request.overview_far = view.overview_far;
    request.presentation = view.world != nullptr;
    request.environment = inputs.environment;
    // The same remaining budget is offered to the weather further down: each is given the full
    // figure, not a part of it.
    request.chunk_allowance = inputs.remaining_budget;
    request.weather_deadline = inputs.render_deadline;
    request.selection.cells = inputs.outlined_cells;
    request.selection.preview = inputs.outlines_preview;
    request.selection.valid = inputs.preview_valid;
    // Weather work is optional work: it takes from what is left of the frame.
    request.weather_offered = inputs.remaining_budget;
    const FrameEffects& e = inputs.effects;
    request.weather = e.weather;
    request.weather_visuals = e.weather_visuals;
    request.weather_sample = e.weather_sample;
    request.tick_fraction = e.tick_fraction;
    request.particles = inputs.particles;
    request.smoke = e.smoke;
    request.weapons = e.weapons;
    request.water_flows = e.water_flows;
    request.tick = e.tick;
    return request;
}

std::optional<std::array<float, 3>> terrain_shading_of(const defs::Weather* weather) {
    // Wetness settings alone are not enough: without rain there is nothing to soak the ground, so
    // the result is empty, as it is for no weather at all.
    if (!weather || !weather->wetness || !weather->rain) return std::nullopt;
    const defs::Wetness& w = *weather->wetness;
    return std::array<float, 3>{w.darkening, w.soak_seconds, w.dry_seconds};
}

render::FrameEnvironment frame_environment_of(const defs::Environment& environment) {
    render::FrameEnvironment e;
    e.sky = environment.sky;
    e.horizon = environment.horizon;
    e.light = environment.light;
    e.fog_start = environment.fog_start;
    e.fog_end = environment.fog_end;
    return e;
}

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(const std::shared_ptr<window::Window>& window,
                                                                    const std::function<void(gpu::Instance&)>& prepare) {
    // The window pointer must not be null, since it is dereferenced before any check; only a
    // missing SDL handle is reported as an error.
    SDL_Window* handle = window::sdl_window_handle(*window);
    if (handle == nullptr) return core::fail(core::other_error("The window has no graphics surface."));
    auto instance = gpu::Instance::from_environment();
    if (!instance) return core::fail(instance.error());
    // Must run before the next step, which moves the instance away.
    if (prepare) prepare(*instance);
    auto renderer = render::start_renderer(std::move(*instance),
                                           [handle](gpu::Instance& i) { return i.create_surface(handle); });
    if (!renderer) return core::fail(renderer.error());
    // The wrapper takes its own share of the window, so the caller may let go of its pointer
    // afterwards.
    return scene_renderer_over(window, std::move(*renderer));
}

std::unique_ptr<Renderer> scene_renderer_over(std::shared_ptr<window::Window> window,
                                              std::unique_ptr<render::Renderer> renderer) {
    return std::make_unique<SceneRenderer>(std::move(window), std::move(renderer));
}

}  // namespace tovek::client
