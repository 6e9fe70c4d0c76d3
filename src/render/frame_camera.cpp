/*
 * Turns one frame request and the state around it into the camera block. frame_flags comes first,
 * because its result decides whether colours, haze and lighting are read from the weather, the
 * environment or plain defaults. The caller smooths the distance from fog_target and hands both
 * values back in CameraInputs, where fog_start compares them. Nothing is kept here between frames.
 */
#include "render/frame_camera.hpp"

#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "mesh/compact_terrain.hpp"
#include "render/camera_view.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::render {

namespace {

// Each byte is made linear before the light level is applied, so the scale acts on intensity and
// not on the sRGB curve.
Vec3 decoded(const std::array<std::uint8_t, 3>& c, float scale) {
    return {sim::srgb_to_linear(c[0]) * scale, sim::srgb_to_linear(c[1]) * scale, sim::srgb_to_linear(c[2]) * scale};
}

Vec3 scaled(const Vec3& c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }

// a − b in cells of 2^-32, saturating: the positions come from the server.
double fixed_difference(core::i128 a, core::i128 b) {
    core::i128 d;
    // The subtraction can overflow only when the signs differ, so a < b tells which end was
    // passed.
    if (__builtin_sub_overflow(a, b, &d)) d = a < b ? core::int_limits<core::i128>::min() : core::int_limits<core::i128>::max();
    // Converting after the integer subtraction keeps small differences exact at huge positions: a
    // difference of 2^31 gives 0.5 cells.
    return core::i128_to_double(d) / 4294967296.0;
}

Vec4 with_w(const glm::vec3& v, float w) { return {v.x, v.y, v.z, w}; }

// The least distance that counts as a visible scene and the floor of the haze target. With near at
// 0.05 it is 0.06, which keeps the division by the target in fog_start away from zero.
float min_near(float near) { return near + 0.01f; }

}  // namespace

FrameFlags frame_flags(const FrameRequest& request, float covered_distance) {
    FrameFlags f;
    f.scene_visible = request.world != nullptr && covered_distance >= min_near(request.near);
    f.weather_on = request.weather.has_value();
    f.overview = request.overview;
    // When sky_off is false the weather is known to be present. build_camera_uniform relies on
    // this and dereferences request.weather without another test.
    f.sky_off = !f.scene_visible || !f.weather_on || f.overview;
    return f;
}

SkyColours frame_sky(const FrameRequest& request, const FrameFlags& flags) {
    SkyColours out;
    if (flags.weather_on && !flags.sky_off) {
        const FrameWeather& w = *request.weather;
        out.sky = scaled(w.sky, w.light);
        out.horizon = scaled(w.horizon, w.light);
        out.light = w.light;
        out.second = w.second;
    } else if (request.environment) {
        // Also reached with weather present, in the overview or without a scene. Without a scene
        // the sky turns black while the horizon keeps its colour; with no environment either, the
        // defaults of SkyColours stand.
        const FrameEnvironment& e = *request.environment;
        out.sky = flags.scene_visible ? decoded(e.sky, e.light) : Vec3{};
        out.horizon = decoded(e.horizon, e.light);
        out.light = e.light;
    }
    return out;
}

// fmin/fmax take the other operand when one is NaN, as the haze rules want.
float fog_target(const FrameRequest& request, const FrameFlags& flags, float covered) {
    float target;
    if (flags.overview) {
        target = std::fmin(request.overview_far + 1.0f, covered);
    } else {
        float d = request.environment ? request.environment->fog_end : 10001.0f;
        if (flags.weather_on && flags.scene_visible) d = request.weather->fog_end;
        // The nearest of the three limits wins: a fog end of 300, a limit of 10001 and 200 covered
        // give 200.
        target = std::fmin(d, std::fmin(request.distance_limit, covered));
    }
    return std::fmax(target, min_near(request.near));
}

float fog_start(const FrameRequest& request, const FrameFlags& flags, float covered, float smoothed, float target) {
    float s;
    float reach;
    if (flags.overview) {
        s = request.overview_far;
        reach = covered;
    } else {
        s = request.environment ? request.environment->fog_start : 10000.0f;
        if (flags.weather_on && flags.scene_visible) s = request.weather->fog_start;
        reach = std::fmin(request.distance_limit, covered);
    }
    // The start stays within three quarters of the reach, then shrinks with the smoothing. For a
    // start of 180, a reach and target of 200 and a smoothed distance of 100, it is min(180, 150)
    // · 0.5 = 75.
    return std::fmin(s, 0.75f * reach) * std::fmin(smoothed / target, 1.0f);
}

Vec4 terrain_wave_rate(const world::Position& eye) {
    const std::array<float, 2> phases = mesh::terrain_wave_phases(eye.cell, world::Position{});
    return {phases[0], phases[1], 0.0f, 0.0f};
}

// The surface height must not be 0, as the aspect divides by it. The eye enters only as its offset
// within its cell, so the matrix is relative to that cell and large world coordinates never reach
// a float.
CameraUniform build_camera_uniform(const FrameRequest& request, const CameraInputs& in) {
    const FrameFlags& flags = in.flags;
    CameraUniform c;
    const glm::vec3 f(request.forward[0], request.forward[1], request.forward[2]);
    const ViewBasis basis = view_basis(f, request.roll);
    const glm::vec3 o(request.eye.offset[0], request.eye.offset[1], request.eye.offset[2]);
    const float aspect = float(in.surface_width) / float(in.surface_height);
    const float far = far_distance(request.near, request.draw_distance, in.covered_distance);
    const glm::mat4 vp = reversed_projection(request.fov_degrees, aspect, request.near, far) * view_matrix(basis, o);
    std::memcpy(c.view_projection.data(), &vp[0][0], sizeof(float) * 16);

    const SkyColours sky = frame_sky(request, flags);
    // With flags from frame_flags this equals !sky_off.
    const bool weather_shown = flags.weather_on && !flags.overview && flags.scene_visible;
    const float flash = weather_shown ? request.weather->flash : 0.0f;
    // Degrees to radians, then half the angle. At 90° the result is 1, so up keeps its length and
    // right is stretched by the aspect alone.
    const float tan_half = std::tan(request.fov_degrees * 0.017453292f * 0.5f);

    c.eye = {o.x, o.y, o.z, 1.0f};
    c.screen = {float(in.surface_width), float(in.surface_height),
                fog_start(request, flags, in.covered_distance, in.smoothed_distance, in.fog_target), 0.0f};
    c.fog = {sky.horizon[0], sky.horizon[1], sky.horizon[2], in.smoothed_distance};
    c.sky = {sky.sky[0], sky.sky[1], sky.sky[2], flags.weather_on ? request.weather->haze_height : 1.0f};
    c.forward = with_w(basis.forward, 0.0f);
    c.right = with_w(basis.right * (tan_half * aspect), 0.0f);
    c.up = with_w(basis.up * tan_half, 0.0f);
    // The time wraps every 60 s so that the float keeps its fine steps however long the renderer
    // runs.
    c.weather = {sky.light + flash, sky.second, flash, float(std::fmod(in.seconds_since_start, 60.0))};
    if (!flags.sky_off) c.wind = request.weather->wind;
    if (!flags.sky_off && request.weather->fog_bands) {
        c.ground_fog = request.weather->ground_fog;
        c.fog_waves = request.weather->fog_waves;
    } else {
        c.ground_fog = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    c.wetness = {in.wetness.value_or(0.0f), 0.0f, 0.0f, 0.0f};
    c.cloud_shadow = in.cloud_shadow;
    c.cloud_origin = in.cloud_origin;
    c.cloud_frame = in.cloud_frame;
    if (!flags.sky_off) {
        // Only the movement since the anchor is narrowed to float; the full cloud positions stay
        // in fixed point.
        c.cloud_drift = {float(fixed_difference(request.weather->cloud_x, in.cloud_anchor_x)), 0.0f,
                         float(fixed_difference(request.weather->cloud_z, in.cloud_anchor_z)), 0.0f};
    }
    c.water_tint = {1.0f, 1.0f, 1.0f, 1.0f};
    const auto wt = water_time(in.seconds_since_start);
    c.water_time = {wt[0], wt[1], 0.0f, 0.0f};
    c.water_phase = terrain_wave_rate(request.eye);
    c.light = compute_lighting(flags.sky_off ? SkyLightInput{} : request.weather->sky_light);
    if (weather_shown) {
        c.cloud_glow_origin = request.weather->cloud_glow_origin;
        c.cloud_glow_radius = request.weather->cloud_glow_radius;
    }
    return c;
}

}  // namespace tovek::render
