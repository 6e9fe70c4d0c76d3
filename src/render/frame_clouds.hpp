#pragma once
// The frame's two cloud tasks, each under its own time budget: the deck's
// rows written from a weather snapshot and uploaded once complete, and the
// shadow mask rasterised over several frames and uploaded once done. The
// published results stay in use while the next ones are built. Failures
// are kept as the renderer's frame error; a want of memory is admitted at
// once.

#include <cstdint>

#include "render/cloud_task.hpp"
#include "render/frame_camera.hpp"
#include "sim/duration.hpp"
#include "world/position.hpp"

namespace tovek::sim {
struct WeatherSample;
}

namespace tovek::render {

class Renderer;
class WeatherVisuals;
struct FrameRequest;

// What a cloud task reads of the frame: the placed eye, the view it is
// drawn with and the weather at the frame's tick fraction.
struct CloudView {
    world::Position eye;
    float fov_degrees = 75.0f;
    float view_distance = 0.0f;  // held to the nearest coverage gap
    const WeatherVisuals* visuals = nullptr;
    const sim::WeatherSample* sample = nullptr;
};

// One task within `budget` (nothing under memory pressure, without a
// surface, weather or budget). The deck's rows key the renderer's
// application models.
void update_clouds(Renderer& renderer, const CloudView& view, CloudTask task, sim::Duration budget);

// The camera block's cloud values for this frame.
void place_cloud_values(const Renderer& renderer, const FrameRequest& request, const FrameFlags& flags,
                        CameraInputs& camera);

// Forgets the shadow; returns the bytes given back.
std::uint64_t release_cloud_shadow(Renderer& renderer);

}  // namespace tovek::render
