// The camera block's sources: which sky the frame shows, the haze distances
// that follow the covered world, the rise limiter and the members that come
// straight from the request.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "render/frame_camera.hpp"

namespace tovek::render {
namespace {

using namespace std::chrono_literals;

const world::World& any_world() {
    static const world::World w = *world::World::create(world::WorldBounds{{0, 0, 0}, {16, 16, 16}});
    return w;
}

FrameRequest scene() {
    FrameRequest q;
    q.world = &any_world();
    q.near = 0.1f;
    q.draw_distance = 200.0f;
    q.distance_limit = 150.0f;
    return q;
}

float srgb(std::uint8_t b) { return std::pow((b / 255.0f + 0.055f) / 1.055f, 2.4f); }

TEST(FrameCamera, FlagsFollowWorldCoverageWeatherAndOverview) {
    FrameRequest q = scene();
    EXPECT_TRUE(frame_flags(q, 0.11f).scene_visible);
    EXPECT_FALSE(frame_flags(q, 0.1f).scene_visible);  // below near + 0.01
    EXPECT_TRUE(frame_flags(q, 50.0f).sky_off);          // no weather
    q.weather = FrameWeather{};
    EXPECT_FALSE(frame_flags(q, 50.0f).sky_off);
    q.overview = true;
    EXPECT_TRUE(frame_flags(q, 50.0f).sky_off);
    q.overview = false;
    q.world = nullptr;
    EXPECT_FALSE(frame_flags(q, 50.0f).scene_visible);
}

TEST(FrameCamera, SkyFromWeatherOrEnvironment) {
    FrameRequest q = scene();
    // Nothing at all: black sky and horizon at full light.
    FrameFlags flags = frame_flags(q, 50.0f);
    SkyColours s = frame_sky(q, flags);
    EXPECT_EQ(s.sky, (Vec3{0, 0, 0}));
    EXPECT_EQ(s.horizon, (Vec3{0, 0, 0}));
    EXPECT_EQ(s.light, 1.0f);

    // The environment, decoded and scaled by its light.
    q.environment = FrameEnvironment{{255, 128, 0}, {10, 200, 255}, 0.5f, 1, 2};
    s = frame_sky(q, flags);
    EXPECT_NEAR(s.sky[0], 0.5f, 1e-6f);
    EXPECT_NEAR(s.sky[1], srgb(128) * 0.5f, 1e-6f);
    EXPECT_NEAR(s.horizon[1], srgb(200) * 0.5f, 1e-6f);
    // An invisible scene clears black but keeps the horizon for the haze.
    s = frame_sky(q, frame_flags(q, 0.0f));
    EXPECT_EQ(s.sky, (Vec3{0, 0, 0}));
    EXPECT_NEAR(s.horizon[2], 0.5f, 1e-6f);

    // Weather over a visible scene takes over, its second value passed on.
    FrameWeather w;
    w.sky = {0.2f, 0.4f, 0.6f};
    w.horizon = {0.1f, 0.1f, 0.1f};
    w.light = 0.5f;
    w.second = 7.0f;
    q.weather = w;
    s = frame_sky(q, frame_flags(q, 50.0f));
    EXPECT_EQ(s.sky, (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(s.second, 7.0f);
}

TEST(FrameCamera, HazeEndsAtTheNearestLimit) {
    FrameRequest q = scene();
    struct Case {
        const char* name;
        float covered;
        float want;
    };
    // No environment: min(10001, limit 150, covered).
    for (const Case c : {Case{"covered", 80.0f, 80.0f}, Case{"limit", 400.0f, 150.0f}, Case{"floor", 0.0f, 0.11f},
                         Case{"nan covered", std::nanf(""), 150.0f}}) {
        EXPECT_FLOAT_EQ(fog_target(q, frame_flags(q, c.covered), c.covered), c.want) << c.name;
    }
    q.environment = FrameEnvironment{};
    q.environment->fog_end = 90.0f;
    EXPECT_FLOAT_EQ(fog_target(q, frame_flags(q, 120.0f), 120.0f), 90.0f);
    q.weather = FrameWeather{};
    q.weather->fog_end = 60.0f;
    EXPECT_FLOAT_EQ(fog_target(q, frame_flags(q, 120.0f), 120.0f), 60.0f);
    q.overview = true;
    q.overview_far = 300.0f;
    EXPECT_FLOAT_EQ(fog_target(q, frame_flags(q, 120.0f), 120.0f), 120.0f);
    EXPECT_FLOAT_EQ(fog_target(q, frame_flags(q, 1000.0f), 1000.0f), 301.0f);
}

TEST(FrameCamera, HazeStartMovesInWhileTheDistanceGrowsBack) {
    FrameRequest q = scene();
    q.environment = FrameEnvironment{};
    q.environment->fog_start = 100.0f;
    const FrameFlags flags = frame_flags(q, 120.0f);
    // min(100, 0.75 × min(150, 120)) = 90, scaled by smoothed / target.
    EXPECT_FLOAT_EQ(fog_start(q, flags, 120.0f, 120.0f, 120.0f), 90.0f);
    EXPECT_FLOAT_EQ(fog_start(q, flags, 120.0f, 60.0f, 120.0f), 45.0f);
    EXPECT_FLOAT_EQ(fog_start(q, flags, 120.0f, 200.0f, 120.0f), 90.0f);
}

TEST(FrameCamera, RisesCloseHalfTheGapEveryQuarterSecond) {
    RiseLimiter l;
    const os::MonotonicTime t0{1s};
    EXPECT_EQ(smooth_rise(l, t0, 100.0f), 100.0f);
    EXPECT_EQ(smooth_rise(l, t0 + 10ms, 40.0f), 40.0f);  // a drop at once
    EXPECT_NEAR(smooth_rise(l, t0 + 260ms, 80.0f), 60.0f, 1e-3f);
    EXPECT_NEAR(smooth_rise(l, t0 + 510ms, 80.0f), 70.0f, 1e-3f);
    EXPECT_NEAR(smooth_rise(l, t0 + 1010ms, 80.0f), 77.5f, 1e-3f);
    l.reset();
    EXPECT_EQ(smooth_rise(l, t0 + 2s, 500.0f), 500.0f);
}

TEST(FrameCamera, MembersFromTheRequest) {
    FrameRequest q = scene();
    q.eye = world::Position{{1000000, 5, -7}, {0.25f, 0.5f, 0.75f}};
    q.fov_degrees = 90.0f;
    FrameWeather w;
    w.flash = 0.25f;
    w.light = 0.5f;
    w.wind = {1, 2, 3, 0};
    w.cloud_x = core::i128(3) << 32;
    w.cloud_z = -(core::i128(1) << 31);
    q.weather = w;
    CameraInputs in;
    in.flags = frame_flags(q, 100.0f);
    in.covered_distance = 100.0f;
    in.smoothed_distance = 100.0f;
    in.fog_target = 100.0f;
    in.surface_width = 200;
    in.surface_height = 100;
    in.seconds_since_start = 3 * 86400.0 + 61.5;
    in.cloud_anchor_x = core::i128(1) << 32;
    const CameraUniform c = build_camera_uniform(q, in);
    EXPECT_EQ(c.eye, (Vec4{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(c.screen[0], 200.0f);
    EXPECT_EQ(c.weather, (Vec4{0.75f, 0.0f, 0.25f, 1.5f}));
    EXPECT_EQ(c.wind, (Vec4{1, 2, 3, 0}));
    EXPECT_EQ(c.cloud_drift, (Vec4{2.0f, 0.0f, -0.5f, 0.0f}));
    EXPECT_EQ(c.water_tint, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(std::fmod(double(c.water_time[0]), 1024.0), 0.0);
    EXPECT_NEAR(double(c.water_time[0]) + c.water_time[1], in.seconds_since_start, 1e-3);
    // The ray axes at 90°: tan 45° = 1, right scaled by the aspect 2.
    EXPECT_NEAR(std::hypot(c.right[0], c.right[1], c.right[2]), 2.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(c.up[0], c.up[1], c.up[2]), 1.0f, 1e-5f);
    EXPECT_EQ(c.ground_fog, (Vec4{0.0f, 1.0f, 0.0f, 0.0f}));  // no fog bands

    // Overview: no flash, drift or wind.
    q.overview = true;
    in.flags = frame_flags(q, 100.0f);
    const CameraUniform o = build_camera_uniform(q, in);
    EXPECT_EQ(o.weather[2], 0.0f);
    EXPECT_EQ(o.cloud_drift, (Vec4{}));
    EXPECT_EQ(o.wind, (Vec4{}));
}

// The ripples' phase at the eye's cell: a step along x moves the first
// phase by 1.7 rad and a step along z the second by 1.3 rad (modulo a full
// turn), however far out; a step up changes neither, and the eye's offset
// inside its cell plays no part.
TEST(FrameCamera, WaterPhaseFollowsTheEyesCellInTheWorld) {
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    auto phase_at = [](const world::Cell3& cell, float offset) {
        FrameRequest q = scene();
        q.eye = world::Position{cell, {offset, offset, offset}};
        CameraInputs in;
        in.flags = frame_flags(q, 100.0f);
        in.covered_distance = in.smoothed_distance = in.fog_target = 100.0f;
        return build_camera_uniform(q, in).water_phase;
    };
    auto step = [&](double from, double to) {
        double d = std::fmod(double(to) - double(from), kTurn);
        return d < 0.0 ? d + kTurn : d;
    };
    EXPECT_EQ(phase_at({0, 0, 0}, 0.5f), (Vec4{}));
    for (const world::Cell3 base : {world::Cell3{3, 5, -7}, world::Cell3{-40000000000, 12, 900000000001}}) {
        SCOPED_TRACE(base[0]);
        const Vec4 p = phase_at(base, 0.25f);
        const Vec4 x = phase_at({base[0] + 1, base[1], base[2]}, 0.75f);
        const Vec4 z = phase_at({base[0], base[1], base[2] + 1}, 0.0f);
        const Vec4 y = phase_at({base[0], base[1] + 1, base[2]}, 0.5f);
        EXPECT_NEAR(step(p[0], x[0]), 1.7, 1e-5);
        EXPECT_FLOAT_EQ(x[1], p[1]);
        EXPECT_NEAR(step(p[1], z[1]), 1.3, 1e-5);
        EXPECT_FLOAT_EQ(z[0], p[0]);
        EXPECT_EQ(y, p);
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.0f);
    }
}

}  // namespace
}  // namespace tovek::render
