#pragma once
// The values of the frame's camera block: the sky and horizon under the
// weather or the session's environment, the haze distances that follow the
// covered world, and every other member from the frame's state. Pure
// functions of their inputs, so each rule is testable without a GPU.

#include <optional>

#include "core/rise_limiter.hpp"
#include "render/camera_uniform.hpp"
#include "render/frame_request.hpp"

namespace tovek::render {

// What decides which sources the camera reads.
struct FrameFlags {
    bool scene_visible = false;
    bool weather_on = false;
    bool overview = false;
    bool sky_off = true;  // no scene, no weather, or the overview
};
FrameFlags frame_flags(const FrameRequest& request, float covered_distance);

struct SkyColours {
    Vec3 sky{};
    Vec3 horizon{};
    float light = 1.0f;
    float second = 0.0f;
};
// The sky colour is also the clear colour of the sky pass.
SkyColours frame_sky(const FrameRequest& request, const FrameFlags& flags);

// The distance the haze should end at before smoothing.
float fog_target(const FrameRequest& request, const FrameFlags& flags, float covered_distance);
// Where the haze starts, moved in while the smoothed distance is below the
// target.
float fog_start(const FrameRequest& request, const FrameFlags& flags, float covered_distance, float smoothed,
                float target);

// Lets a distance grow back smoothly after a drop: drops are followed at
// once, rises close half the gap every 0.25 s.
using core::RiseLimiter;
using core::smooth_rise;

// The frame's state besides the request that the block is built from.
struct CameraInputs {
    FrameFlags flags;
    float covered_distance = 0.0f;
    float smoothed_distance = 0.0f;  // fog end after smoothing
    float fog_target = 0.0f;
    std::uint32_t surface_width = 1;
    std::uint32_t surface_height = 1;
    double seconds_since_start = 0.0;  // the renderer's age
    std::optional<float> wetness;
    Vec4 cloud_shadow{};
    Vec4 cloud_origin{};
    Vec4 cloud_frame{};
    // The cloud position the placements were cached at, 32 fractional bits.
    core::i128 cloud_anchor_x = 0;
    core::i128 cloud_anchor_z = 0;
};

// The water ripples' phase offsets at the eye's cell, measured from the
// world's origin: the shaders add them to positions relative to that cell,
// so the pattern stays put in the world as the eye moves from cell to cell.
Vec4 terrain_wave_rate(const world::Position& eye);

CameraUniform build_camera_uniform(const FrameRequest& request, const CameraInputs& inputs);

}  // namespace tovek::render
