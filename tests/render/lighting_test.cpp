#include "render/lighting.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "render/camera_uniform.hpp"

namespace tovek::render {
namespace {

void expect_vec(const Vec4& got, const Vec4& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST(Lighting, NoSkyStateGivesDefaultsWhateverTheDimming) {
    for (float dimming : {0.0f, 0.5f, 1.0f}) {
        SkyLightInput sky;
        sky.presence = kNoSkyState;
        sky.daylight_present = true;  // ignored without a sky state
        sky.sun_direction = {1.0f, 0.0f, 0.0f};
        sky.dimming = dimming;
        const Lighting l = compute_lighting(sky);
        expect_vec(l.direction, {0, 1, 0, 0.38f});
        expect_vec(l.solar, {1, 1, 1, 0});
        expect_vec(l.lunar, {1, 1, 1, 0});
    }
}

TEST(Lighting, SkyWithoutDaylightOnlyDimsTheDirectionStrength) {
    struct Case {
        float dimming;
        float w;
    };
    for (const Case c : {Case{0.0f, 0.38f}, Case{1.0f, 0.057f}, Case{0.5f, 0.2185f}}) {
        SkyLightInput sky;
        sky.presence = 0;
        sky.daylight_present = false;
        sky.dimming = c.dimming;
        const Lighting l = compute_lighting(sky);
        expect_vec(l.direction, {0, 1, 0, c.w});
        expect_vec(l.solar, {1, 1, 1, 0});
        expect_vec(l.lunar, {1, 1, 1, 0});
    }
}

TEST(Lighting, SunTintGrowsTowardsTheHorizon) {
    struct Case {
        float sun_y;
        Vec3 colour;
        Vec4 solar;
    };
    const Case cases[] = {
        // A black sun at the horizon: 30 % of the light goes, the floor keeps it finite.
        {0.0f, {0, 0, 0}, {0.7f, 0.7f, 0.7f, 0}},
        // Half-way up the tinted band.
        {0.15f, {0, 0, 0}, {0.85f, 0.85f, 0.85f, 0}},
        // Below the plane the tint stays at its largest.
        {-0.5f, {1.0f, 0.5f, 0.0f}, {1.0f, 0.85f, 0.7f, 0}},
        // Hue, not brightness: a dim orange tints as a bright one.
        {0.0f, {0.5f, 0.25f, 0.0f}, {1.0f, 0.85f, 0.7f, 0}},
        // From 0.3 up the sun is white for any colour.
        {0.3f, {1.0f, 0.2f, 0.0f}, {1, 1, 1, 0}},
        {0.9f, {0.0f, 0.0f, 1.0f}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SkyLightInput sky;
        sky.presence = 0;
        sky.daylight_present = true;
        sky.sun_direction = {0.0f, c.sun_y, 0.0f};
        sky.sun_colour = c.colour;
        expect_vec(compute_lighting(sky).solar, c.solar);
    }
}

// The channel is weighted before it is divided by the strongest one; the
// other order rounds some colours one unit lower in the last place.
TEST(Lighting, TintsWeighTheChannelBeforeDividing) {
    struct Case {
        const char* name;
        Vec3 sun;
        Vec3 moon;
        float solar_red;
        float lunar_red;
    };
    const Case cases[] = {
        // (0.7 + 0.3 * 0.01 / 0.07, 0.76 + 0.24 * 0.03 / 0.08) in single precision.
        {"dim red", {0.01f, 0.07f, 0.0f}, {0.03f, 0.08f, 0.0f}, 0.742857158f, 0.850000024f},
        // (0.7 + 0.3 * 0.03 / 0.16, 0.76 + 0.24 * 0.06 / 0.16).
        {"dimmer red", {0.03f, 0.16f, 0.0f}, {0.06f, 0.16f, 0.0f}, 0.756250024f, 0.850000024f},
    };
    for (const Case& c : cases) {
        SkyLightInput sky;
        sky.presence = 0;
        sky.daylight_present = true;
        sky.sun_direction = {0.0f, 0.0f, 1.0f};  // at the horizon: the tint weight is 0.3
        sky.sun_colour = c.sun;
        sky.moon_colour = c.moon;
        const Lighting l = compute_lighting(sky);
        EXPECT_EQ(l.solar[0], c.solar_red) << c.name;
        EXPECT_EQ(l.lunar[0], c.lunar_red) << c.name;
    }
}

TEST(Lighting, SunAndMoonStrengthsFollowDimming) {
    SkyLightInput sky;
    sky.presence = 1;
    sky.daylight_present = true;
    sky.sun_direction = {0.6f, 0.8f, 0.0f};
    sky.sun_strength = 2.0f;
    sky.moon_strength = 0.5f;
    sky.moon_colour = {0.5f, 0.25f, 0.0f};
    sky.dimming = 0.5f;  // keeps 57.5 % of the light
    const Lighting l = compute_lighting(sky);
    expect_vec(l.direction, {0.6f, 0.8f, 0.0f, 2.0f * 0.38f * 0.575f});
    // The moon keeps at least 76 % in every channel.
    expect_vec(l.lunar, {1.0f, 0.88f, 0.76f, 0.22f * 0.5f * 0.575f});
}

TEST(Lighting, TravelsInTheCameraBlockAfterTheWaterPhase) {
    CameraUniform camera;
    camera.light = compute_lighting(SkyLightInput{});
    const auto bytes = camera.bytes();
    float sun_strength = 0.0f;
    float lunar_x = 0.0f;
    std::memcpy(&sun_strength, bytes.data() + 384 + 12, 4);
    std::memcpy(&lunar_x, bytes.data() + 384 + 32, 4);
    EXPECT_FLOAT_EQ(sun_strength, 0.38f);
    EXPECT_FLOAT_EQ(lunar_x, 1.0f);
}

}  // namespace
}  // namespace tovek::render
