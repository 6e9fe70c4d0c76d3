#pragma once
// The frame's weather phases: a time window that ends early enough for the
// rest of the frame, rain and splashes, sun and moon, the tornado funnels
// and the lightning inside it, each under its share; the learned costs of
// the weather's required work and of the frame's tail; the trace line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "mesh/weather_order.hpp"
#include "platform/os/clock.hpp"
#include "render/chunk_renderer.hpp"
#include "render/frame_camera.hpp"
#include "render/lighting.hpp"
#include "render/model_buffers.hpp"
#include "render/storm_clouds.hpp"
#include "render/weather/tornado_geometry.hpp"
#include "render/weather_budget.hpp"
#include "world/position.hpp"

namespace tovek::sim {
struct WeatherSample;
}

namespace tovek::render {

class Renderer;
class WeatherVisuals;
struct FrameRequest;
struct FrameWeather;
using ViewFrustumPlanes = std::array<std::array<float, 4>, 6>;

inline constexpr const char* kTornadoModelsRangeText =
    "Visible tornado models exceed this device's buffer or draw range.";
inline constexpr const char* kTornadoGeometryRangeText =
    "Visible tornado geometry exceeds this device's buffer or draw range.";

// What one frame's weather window measured, for the trace line.
struct WeatherWindowRecord {
    os::MonotonicTime start{};
    os::MonotonicTime tail_start{};
    sim::Duration window{};
    sim::Duration optional{};
    sim::Duration required{};
    sim::Duration required_used{};
    sim::Duration tail{};
    std::uint64_t rain_visited = 0;
    std::uint64_t rain_visible = 0;
    double tornado_density = 0.0;
};

// Instants of the frame the trace line reports between.
enum class FrameMark : std::size_t { Start, AcquireStart, AcquireEnd, Encoded, Submitted, Presented, Count };

// The weather's state kept from frame to frame.
struct FrameWeatherState {
    WeatherPlan plan;
    RainBudget rain;
    DetailBudget detail;
    // The funnels the frame builds (list positions of the visuals'
    // tornadoes), kept for the next frame's plan.
    std::vector<std::uint32_t> funnels;
    // The tornadoes whose storm cells the frame builds, likewise.
    std::vector<std::uint32_t> storm_tornadoes;
    TornadoGeometry tornado;
    // The funnels' triangles far to near and their GPU copy, the "tornado
    // model" the world pass draws with the storm volume pipeline.
    mesh::WeatherOrder tornado_order;
    ModelBuffer tornado_model;
    mesh::ChunkMesh tornado_upload;  // the geometry while it is handed over
    // The storm clouds over the funnels, drawn in the world pass.
    StormClouds storms;
    // The plan was made for the coming frame (plan_local_storms) and not
    // yet used by its weather phases.
    bool planned = false;
    WeatherWindowRecord record;
    std::array<os::MonotonicTime, std::size_t(FrameMark::Count)> marks{};

    void mark(FrameMark m, os::MonotonicTime t) noexcept { marks[std::size_t(m)] = t; }
};

// The used times of the three weather systems.
struct WeatherUse {
    sim::Duration cloud{};
    sim::Duration tornado{};
    sim::Duration rain{};
    sim::Duration total() const noexcept;
};

struct WeatherPhaseReport {
    PrepareReport storms;
    PrepareReport tornado;
    PrepareReport rain;
    PrepareReport lightning;
    PrepareReport celestial;
};

// The tornado model's upload of the frame's funnel geometry: its triangles
// ordered far to near from `eye` (relative to the geometry's cell), then
// written as the "tornado model". Geometry that could not be built or
// ordered for want of memory (`built` false, or cleared here) is dropped
// with its order, uploads nothing and asks for memory admission.
core::Result<PrepareReport> upload_tornado_model(Renderer& r, bool& built, const std::array<float, 3>& eye);

// What the weather visuals ask of the frame: storm cells (of the `storms`
// given, else of every tornado), tornado geometry (of `models`, the
// application's models; of the `funnels` given, else of every tornado) and
// rain at a density fraction. The visuals, the models and the lists must
// outlive the answer.
WeatherDemand weather_demand(const WeatherVisuals& visuals, std::span<const mesh::ChunkMesh> models,
                             std::optional<std::span<const std::uint32_t>> funnels = std::nullopt,
                             std::optional<std::span<const std::uint32_t>> storms = std::nullopt);

// The split of `offered` among the local storm clouds, the tornadoes and
// the rain for the coming frame, made before it from the costs their phases
// learned; the frame's weather phases take their reservations and limits
// from it. Answers the time reserved, which the caller charges to its
// remaining budget.
sim::Duration plan_local_storms(Renderer& renderer, const WeatherVisuals& visuals,
                                std::span<const mesh::ChunkMesh> models, sim::Duration offered);

// The weather phases of a frame, run between the frame's lists and its
// models; the instance batches they fill are uploaded here.
// `earlier_uploads_want_memory`: an upload of the frame before the weather
// (the water tables, the water transport) asked for memory admission.
core::Result<WeatherPhaseReport> run_weather_phases(Renderer& r, const FrameRequest& request, const FrameFlags& flags,
                                                    const ViewFrustumPlanes& planes,
                                                    std::span<const mesh::ChunkMesh> models,
                                                    bool earlier_uploads_want_memory);

// The camera's lightning flash, cloud glow and haze height from the
// weather visuals, when the request has both weather and visuals.
void place_weather_light(FrameRequest& request);

// The frame's weather from the weather at the render time, as the camera
// reads it: sky and horizon, light, haze distances, the cloud layer's
// position, the wind at the eye, the ground fog measured from the eye's
// cell and the sun and moon light. `clock` is the lightning clock (the
// tick fraction the strike is drawn at).
FrameWeather frame_weather_of(const sim::WeatherSample& sample, const WeatherVisuals& visuals,
                              const world::Position& eye, float clock);

// The sun, moon and storm dimming of a weather sample, as lighting reads them.
SkyLightInput sky_light_of(const sim::WeatherSample& sample);

// After presentation: the frame's tail (less the time spent waiting on the
// surface) feeds its estimate; with frame tracing on, the trace line goes
// to standard error.
void finish_weather_frame(Renderer& r, sim::Duration weather_budget);

// The line written when the covered distance falls below what the fog had
// smoothed to, newline included.
std::string coverage_drop_line(float demand, float supported, bool world_visible, const world::Position& eye,
                               const ChunkReadiness& readiness);

// The trace line of a frame, newline included.
std::string renderer_trace_line(const FrameWeatherState& w, const WeatherUse& used, std::uint64_t triangles,
                                std::uint64_t rain_instances, sim::Duration weather_budget, sim::Duration tail_used);

}  // namespace tovek::render
