#pragma once
// The renderer as the shell calls it: start-up on the window, the pending
// failure text and the shared graphics fault kind, resizing, the present
// mode, the per-session resets, idle-time preparation and the frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <span>
#include <utility>
#include <vector>

#include "client/instant.hpp"
#include "client/presentation/map_overview.hpp"
#include "client/service_factories.hpp"
#include "core/result.hpp"
#include "defs/weather.hpp"
#include "draw2d/interface_geometry.hpp"
#include "mesh/chunk_mesh.hpp"
#include "render/application_atlas.hpp"
#include "render/cloud_task.hpp"
#include "render/frame_request.hpp"
#include "render/renderer_stats.hpp"
#include "platform/window/window.hpp"
#include "sim/duration.hpp"
#include "world/world.hpp"

namespace tovek::render {
class FrameModels;
}

namespace tovek::client {

struct SurfaceSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

// The camera and world of one frame as the frame hands them over.
struct FrameView {
    const world::World* world = nullptr;  // the installed world while playing
    world::Position eye;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float fov_degrees = 75.0f;
    float near = 0.05f;
    float probe_radius = 0.053f;
    float view_distance = 128.0f;
    float far_limit = 128.0f;
    bool camera_visible = false;
    // The overview looks straight down on the map region whatever the yaw
    // and pitch; its far distance is what the fog follows.
    bool overview = false;
    float overview_far = 0.0f;
    // The weather the wetness and the water surfaces' probes feel (sampled
    // at the tick's start; none without weather) and the tick that paces
    // their refreshes.
    const sim::WeatherSample* weather = nullptr;
    std::uint32_t shading_tick = 0;
    // The session's weather set-up while it has one, and the terrain
    // shading it asks for (terrain_shading_of): none keeps terrain dry.
    const defs::Weather* weather_settings = nullptr;
    std::optional<std::array<float, 3>> shading;
};

// The weather at the render time with the session's weather visuals, and
// the smoke fields with the weapons that made them.
struct FrameEffects {
    std::optional<render::FrameWeather> weather;
    const render::WeatherVisuals* weather_visuals = nullptr;
    const sim::WeatherSample* weather_sample = nullptr;
    const std::vector<sim::SmokeField>* smoke = nullptr;
    std::span<const defs::WeaponDef> weapons;
    // The replicated water flows and the state tick they belong to.
    std::span<const protocol::WaterFlow> water_flows;
    std::uint32_t tick = 0;
    float tick_fraction = 0.0f;
};

// Everything the frame hands to the renderer for drawing.
struct FrameInputs {
    FrameView view;
    sim::Duration remaining_budget;  // what is left of the frame's work time
    Instant render_deadline{};
    Instant frame_start{};
    // The presentation's models of this frame; none draws no models.
    render::FrameModels* models = nullptr;
    // The particles drawn with those models, at the effects' tick fraction.
    const render::ParticleEffects* particles = nullptr;
    // The cells outlined: the placement preview's cells still to place, or
    // else the aimed block.
    std::vector<world::Cell3> outlined_cells;
    bool outlines_preview = false;  // the cells are a placement preview
    bool preview_valid = false;     // and the placement would be accepted
    // The session's sky and haze while its presentation is shown; without
    // one the sky is not drawn.
    std::optional<render::FrameEnvironment> environment;
    // The weather and smoke the frame draws, and the tick fraction they are
    // drawn at; the parts stay owned by the application.
    FrameEffects effects;
    // The renderer prints its own trace lines too (--trace-frames).
    bool trace_frames = false;
};

// What a drawn frame reports back to the frame's time model.
struct RenderedFrame {
    bool presented = false;
    sim::Duration surface_wait;    // blocked in acquisition and presentation
    sim::Duration budgeted_work;   // the renderer's own budgeted work this frame
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // A failure text left by an operation that failed, if any.
    virtual std::optional<std::string> frame_error() const = 0;
    // The fault the graphics-error callbacks recorded: 0 none, 1 device
    // lost, 2 out of memory, other values any other failure.
    virtual std::uint8_t fault_kind() const = 0;
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // Automatic with vertical sync (true) or without.
    virtual bool present_mode_vsync() const = 0;
    virtual void set_present_mode_vsync(bool vsync) = 0;
    virtual void rebuild_camera_group() = 0;
    // The device's largest buffer in bytes.
    virtual std::uint64_t largest_buffer() const = 0;
    // The application's models changed (content installed, a session view
    // dropped): the renderer keeps the new boxes and geometry (one entry per
    // model in both) and drops what it cached of the old ones.
    virtual void replace_application_atlas(std::vector<render::ModelExtent> /*description*/,
                                           std::vector<mesh::ChunkMesh> /*pixels*/) {}
    // Idle-time preparation of the world of `generation` (the session's
    // count of installed worlds, never 0 for an installed one).
    virtual std::optional<std::string> prepare_idle(const world::World& world, std::uint64_t generation,
                                                    sim::Duration offered) = 0;
    // The scale the scene is drawn at and the sizes it follows from.
    virtual void set_render_scale(float scale, SurfaceSize window, SurfaceSize scaled) = 0;
    // A new world instance starts the renderer's picture of the world over;
    // `generation` identifies it (the session's count of installed worlds,
    // which restarts with each session: leaving one forgets the world).
    virtual void reset_world(const world::World& world, std::uint64_t generation) = 0;
    // Cells and water columns the session changed since the last frame.
    virtual void apply_world_changes(const world::World& world, std::span<const world::Cell3> cells,
                                     std::span<const std::pair<std::int64_t, std::int64_t>> water_columns) = 0;
    // Water optics, then chunk meshing, within `share`; a failure text ends
    // the frame. `unprepared` while the view is not prepared yet.
    virtual std::optional<std::string> prepare_chunks(const FrameView& view, sim::Duration share, bool unprepared) = 0;
    // Advances the wetness of the terrain faces the weather's rain reaches,
    // within `share`; nothing without weather or shading.
    virtual void update_wetness(const FrameView&, sim::Duration /*share*/) {}
    // One cloud task (the deck's rows or the shadow mask) within `share`,
    // for the placed eye of `view` and the weather at the frame's tick
    // fraction; the result is drawn once complete.
    virtual void update_clouds(const FrameView&, const render::WeatherVisuals&, const sim::WeatherSample&,
                               render::CloudTask, sim::Duration /*share*/) {}
    // The split of `share` among the local storm clouds, the tornadoes and
    // the rain that the next frame draws, from what the weather visuals
    // want; answers the time it reserved, to be charged to the frame's
    // remaining budget.
    virtual sim::Duration update_local_storms(const render::WeatherVisuals&, sim::Duration /*share*/) { return {}; }
    // What the last prepare_chunks left the meshing after water optics.
    virtual sim::Duration meshing_offer() const { return {}; }
    // How far around the eye the world is drawn as it is, at most `cap`
    // (`radius` is the draw distance): the reach of the aim search. A
    // failure text ends the frame.
    virtual core::Result<float> coverage_distance(const world::World&, const world::Position&, float /*radius*/,
                                                  float cap) {
        return cap;
    }
    // Whether every chunk the view needs within `far_limit` is ready.
    virtual bool plan_chunk_budget(float far_limit, float near) = 0;
    // Why the world within `radius` of the eye is not complete yet.
    virtual render::ChunkReadiness chunk_readiness(const world::World&, float /*radius*/) const { return {}; }
    // Every figure of the renderer's diagnostics lines; zeros from a
    // renderer that keeps none.
    virtual render::RendererStatistics statistics() const { return {}; }
    // Writes a rectangle of the terrain overview's pixels (RGBA, rows of
    // `width` pixels) into the overview texture at the same place.
    virtual void upload_overview(const OverviewRect&, std::span<const std::uint8_t> /*pixels*/, std::uint32_t /*width*/) {}
    // One frame; the error text, or what was drawn. The interface's vertices
    // and glyph uploads are taken from `interface`.
    virtual core::Result<RenderedFrame> render_frame(const FrameInputs& inputs,
                                                     draw2d::InterfaceGeometry& interface) = 0;
};

}  // namespace tovek::client
