// The shaders' shared functions, evaluated on the CPU from the same text the
// GPU compiles, against the rules they follow and independent evaluations.

#include "render/shader_mirror.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "water_atlas_fixture.hpp"

namespace tovek::render::mirror {
namespace {

using testing::AtlasChunk;
using testing::AtlasLayer;

ShaderMirror lit_mirror() {
    ShaderMirror m;
    m.camera.weather = vec4(1.0f, 0.0f, 0.0f, 0.0f);
    m.camera.light.direction = vec4(0.0f, 1.0f, 0.0f, 0.38f);
    m.camera.light.solar = vec4(1.0f, 1.0f, 1.0f, 0.0f);
    m.camera.light.lunar = vec4(1.0f, 1.0f, 1.0f, 0.0f);
    return m;
}

uvec3 bytes_of(vec3 c) { return uvec3(glm::round(c * 255.0f)); }

// Simpson's rule, for integrals the shaders take in closed form.
template <class F>
double integrate(F f, double lo, double hi, int steps = 2000) {
    const double h = (hi - lo) / steps;
    double sum = f(lo) + f(hi);
    for (int i = 1; i < steps; ++i) sum += f(lo + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

TEST(ShaderMirror, KeyedTintRoundsAndOrdinaryTintTruncates) {
    ShaderMirror m;
    const vec4 white_key_255(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(bytes_of(m.colored_instance_color(white_key_255, vec4(1.0f, 0.5f, 0.0f, 1.0f))), uvec3(255, 128, 0));
    EXPECT_EQ(bytes_of(m.colored_instance_color(white_key_255, vec4(1.0f, 0.5f, 0.0f, 0.7f))), uvec3(255, 127, 0));
    // Key 0 keeps the authored colour under a keyed tint.
    const vec4 authored(0.2f, 0.4f, 0.6f, 0.0f);
    EXPECT_EQ(m.colored_instance_color(authored, vec4(1.0f, 0.5f, 0.0f, 1.0f)), vec3(authored));
    // The tint's w is the alpha of an ordinary tint.
    EXPECT_EQ(m.model_tint(white_key_255, vec4(1.0f, 1.0f, 1.0f, 0.25f)).w, 0.25f);
}

TEST(ShaderMirror, CloudColourGlowsToWhiteAtTheGlowCentre) {
    ShaderMirror m;
    const vec3 colour(200.0f / 255, 100.0f / 255, 50.0f / 255);
    const vec3 tint(0.5f, 1.0f, 1.0f);
    // Without glow: the truncated tinted bytes (100, 100, 50), decoded.
    const vec3 plain = m.cloud_color(colour, tint, vec3(3.0f), vec4(0.0f), vec4(1.0f));
    EXPECT_EQ(plain, m.linear_rgb(vec3(100.0f, 100.0f, 50.0f) / 255.0f));
    const vec3 glowing = m.cloud_color(colour, tint, vec3(3.0f), vec4(3.0f, 3.0f, 3.0f, 1.0f), vec4(0.1f));
    EXPECT_EQ(glowing, vec3(1.0f));
}

TEST(ShaderMirror, LinearRgbFollowsBothPiecesOfTheCurve) {
    ShaderMirror m;
    const vec3 got = m.linear_rgb(vec3(0.04f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(got.x, 0.04f / 12.92f);
    EXPECT_NEAR(got.y, std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_NEAR(got.z, 1.0f, 1e-6);
}

TEST(ShaderMirror, CloudLightShadowsBelowThePlaneInsideTheMask) {
    ShaderMirror m = lit_mirror();
    m.camera.cloud_shadow = vec4(0.01f, 0.01f, 1.0f, 100.0f);
    m.camera.cloud_origin = vec4(0.5f, 0.5f, 0.0f, 0.0f);
    m.cloud_mask = [](vec2) { return 1.0f; };
    EXPECT_EQ(m.cloud_light(vec3(0.0f, 99.0f, 0.0f)), 0.0f);
    EXPECT_EQ(m.cloud_light(vec3(0.0f, 50.0f, 0.0f)), 0.0f);
    EXPECT_FLOAT_EQ(m.cloud_light(vec3(0.0f, 99.5f, 0.0f)), 0.5f);
    EXPECT_EQ(m.cloud_light(vec3(0.0f, 100.0f, 0.0f)), 1.0f);
    EXPECT_EQ(m.cloud_light(vec3(100.0f, 50.0f, 0.0f)), 1.0f) << "uv 1.5 lies outside the mask";
    // A flash is not dimmed: half the light level is the flash.
    m.camera.weather = vec4(1.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(m.cloud_light(vec3(0.0f, 50.0f, 0.0f)), 0.5f);
    m.camera.cloud_shadow.z = 0.0f;
    EXPECT_EQ(m.cloud_light(vec3(0.0f, 50.0f, 0.0f)), 1.0f);
}

TEST(ShaderMirror, AStrongerMoonCastsTheShadowTheOtherWay) {
    ShaderMirror m = lit_mirror();
    m.camera.cloud_shadow = vec4(0.01f, 0.01f, 1.0f, 100.0f);
    m.camera.cloud_origin = vec4(0.5f, 0.5f, 0.0f, 0.0f);
    m.cloud_mask = [](vec2 uv) { return uv.x < 0.5f ? 1.0f : 0.0f; };  // cloud only on the −x half
    m.camera.light.direction = vec4(0.6f, 0.8f, 0.0f, 0.1f);
    const vec3 point(0.0f, 99.0f, 0.0f);
    m.camera.light.lunar.w = 0.05f;
    EXPECT_EQ(m.cloud_light(point), 1.0f) << "the sun looks up towards +x, where there is no cloud";
    m.camera.light.lunar.w = 0.5f;
    EXPECT_EQ(m.cloud_light(point), 0.0f) << "the moon looks up towards −x, under the cloud";
}

TEST(ShaderMirror, FogWavesEqualTheirIntegrals) {
    ShaderMirror m;
    struct Case {
        float lo, hi, a, b, phase, frequency;
    };
    for (const Case c : {Case{0.1f, 0.9f, 0.2f, 0.3f, 0.4f, 0.05f}, Case{0.1f, 0.9f, 0.2f, 0.3f, 0.4f, 7.0f},
                         Case{0.0f, 1.0f, 0.5f, -0.2f, -3.0f, 40.0f}}) {
        const double want = integrate(
            [&](double s) { return (c.a + c.b * s) * std::cos(c.phase + c.frequency * s); }, c.lo, c.hi);
        EXPECT_NEAR(m.fog_linear_wave(c.lo, c.hi, c.a, c.b, c.phase, c.frequency), want, 2e-5)
            << "frequency " << c.frequency;
    }
    for (const Case c : {Case{0, 1, -0.5f, 2.0f, 0.3f, 5.0f}, Case{0, 1, 1.5f, -2.0f, 1.0f, 0.01f},
                         Case{0, 1, 0.3f, 0.0f, 2.0f, 3.0f}}) {
        const double want = integrate(
            [&](double s) { return std::clamp(c.a + c.b * s, 0.0, 1.0) * std::cos(c.phase + c.frequency * s); }, 0, 1,
            20000);
        EXPECT_NEAR(m.fog_height_wave(c.a, c.b, c.phase, c.frequency), want, 1e-4) << "a " << c.a << " b " << c.b;
    }
}

TEST(ShaderMirror, GroundFogWithoutContrastIsLengthTimesDensityTimesMeanProfile) {
    ShaderMirror m;
    m.camera.eye = vec4(0.0f, 20.0f, 0.0f, 1.0f);
    m.camera.ground_fog = vec4(10.0f, 5.0f, 0.3f, 0.0f);
    // Depth below the top runs from −2 to 2 along the ray: the clamped
    // profile averages (0 + 0.5 + 1) / 4 = 0.375 over it.
    EXPECT_FLOAT_EQ(m.ground_fog_distance(vec3(0.0f, -20.0f, 0.0f)), 20.0f * 0.3f * 0.375f);
    // Entirely above the layer, and entirely inside it.
    EXPECT_EQ(m.ground_fog_distance(vec3(0.0f, 5.0f, 0.0f)), 0.0f);
    m.camera.eye.y = 0.0f;
    EXPECT_FLOAT_EQ(m.ground_fog_distance(vec3(3.0f, 0.0f, 4.0f)), 5.0f * 0.3f);
    // With full contrast the waves thin the layer, never thicken it.
    m.camera.ground_fog.w = 1.0f;
    m.camera.fog_waves[0] = vec4(0.3f, 0.1f, 0.5f, 0.0f);
    m.camera.fog_waves[1] = vec4(-0.05f, 0.2f, 2.0f, 0.0f);
    for (float dx = -40.0f; dx <= 40.0f; dx += 7.5f) {
        const float d = m.ground_fog_distance(vec3(dx, 0.0f, 9.0f));
        const float ordinary = glm::length(vec3(dx, 0.0f, 9.0f)) * 0.3f;
        EXPECT_GE(d, 0.0f);
        EXPECT_LE(d, ordinary * (1.0f + 1e-6f));
    }
    // No ground fog: the haze distance is the distance.
    m.camera.ground_fog = vec4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m.haze_distance(vec3(3.0f, 4.0f, 0.0f)), 5.0f);
}

TEST(ShaderMirror, SkyHazeUsesPlainLengthForFlatRaysAndSkyScaleBelowOneActsAsOne) {
    ShaderMirror m;
    m.camera.ground_fog = vec4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m.sky_haze_distance(vec3(10.0f, 0.0005f, 0.0f)), glm::length(vec3(10.0f, 0.0005f, 0.0f)));
    const vec3 up(0.0f, 30.0f, 40.0f);
    m.camera.sky.w = 0.0f;
    const float at_zero = m.sky_haze_distance(up);
    m.camera.sky.w = 1.0f;
    EXPECT_EQ(at_zero, m.sky_haze_distance(up));
    EXPECT_NEAR(at_zero, 50.0 * (1 - std::exp(-30.0)) / 30.0, 1e-5);
}

TEST(ShaderMirror, WaterChunkOriginsAndGridCells) {
    ShaderMirror m;
    EXPECT_EQ(m.water_chunk_origin(ivec2(-1, -16)), ivec2(-16, -16));
    EXPECT_EQ(m.water_chunk_origin(ivec2(15, 16)), ivec2(0, 16));
    EXPECT_EQ(m.water_chunk_origin(ivec2(-17, 0)), ivec2(-32, 0));
    // On a grid plane the cell is the one the ray enters.
    EXPECT_EQ(m.water_grid_cell(vec3(3.0f, 0.0f, 2.0f), vec3(-1.0f, 0.0f, -1.0f)), ivec2(2, 1));
    EXPECT_EQ(m.water_grid_cell(vec3(3.0f, 0.0f, 2.0f), vec3(1.0f, 0.0f, 1.0f)), ivec2(3, 2));
    EXPECT_EQ(m.water_grid_cell(vec3(3.5f, 0.0f, 2.0f), vec3(-1.0f, 0.0f, 0.0f)), ivec2(3, 2));
}

TEST(ShaderMirror, ClipPositiveAndFresnel) {
    ShaderMirror m;
    EXPECT_EQ(m.water_clip_positive(vec2(0.0f, 10.0f), -2.0f, 1.0f), vec2(2.0f, 10.0f));
    EXPECT_EQ(m.water_clip_positive(vec2(0.0f, 10.0f), 2.0f, -1.0f), vec2(0.0f, 2.0f));
    EXPECT_EQ(m.water_clip_positive(vec2(1.0f, 10.0f), -0.5f, 0.0f), vec2(0.0f, 0.0f));
    EXPECT_EQ(m.water_clip_positive(vec2(1.0f, 10.0f), 0.0f, 0.0f), vec2(1.0f, 10.0f));
    EXPECT_NEAR(m.water_fresnel(1.0f), std::pow(0.333 / 2.333, 2), 1e-7);
    EXPECT_NEAR(m.water_fresnel(1.0f), 0.0204f, 0.0001f);
    EXPECT_EQ(m.water_fresnel(0.0f), 1.0f);
    EXPECT_EQ(m.water_fresnel(-1.0f), m.water_fresnel(1.0f));
    // From the water's side: head on as from the air, everything reflected
    // beyond the critical angle (cos 0.6615 for index 1.333), and rising
    // steeply towards it inside the window.
    EXPECT_NEAR(m.water_fresnel_below(1.0f), m.water_fresnel(1.0f), 1e-7);
    EXPECT_EQ(m.water_fresnel_below(0.661f), 1.0f);
    EXPECT_EQ(m.water_fresnel_below(0.3f), 1.0f);
    EXPECT_EQ(m.water_fresnel_below(-0.3f), 1.0f);
    EXPECT_GT(m.water_fresnel_below(0.67f), 0.4f);
    EXPECT_LT(m.water_fresnel_below(0.9f), 0.05f);
}

TEST(ShaderMirror, AbsorptionByOpacityByte) {
    ShaderMirror m;
    WaterPath path = m.clear_water_path();
    m.water_absorb(path, 0x00ffffffu, 100.0f);
    EXPECT_EQ(path.transmission, 1.0f) << "byte 0 absorbs nothing";
    EXPECT_EQ(path.color, vec3(0.0f));
    m.water_absorb(path, 0xff0000ffu, 0.001f);
    EXPECT_EQ(path.transmission, 0.0f) << "byte 255 is opaque at any positive length";
    EXPECT_EQ(path.color, vec3(1.0f, 0.0f, 0.0f));
    // Byte 128 over three units: (1 − 128/255)³ passes, thin or thick.
    for (float len : {0.001f, 3.0f}) {
        WaterPath p = m.clear_water_path();
        m.water_absorb(p, 0x80ffffffu, len);
        EXPECT_NEAR(p.transmission, std::pow(127.0 / 255.0, double(len)), 1e-6) << len;
    }
}

// Water from y 0 up to 4 (plus the corner offsets) under the whole chunk at
// the origin, green dye of opacity byte 128.
AtlasChunk pond(float c00 = 0, float c01 = 0, float c11 = 0, float c10 = 0, bool flat = false) {
    AtlasChunk chunk;
    chunk.flat = flat;
    AtlasLayer layer{0, 4, 0, 255, 0, 128, {c00, c01, c11, c10}};
    for (auto& column : chunk.columns) column = {layer};
    return chunk;
}

TEST(ShaderMirror, WaterIntegralThroughAPondMatchesTheBeerLambertLaw) {
    for (bool flat : {false, true}) {
        ShaderMirror m;
        testing::install_atlas(m, testing::build_atlas({pond(0, 0, 0, 0, flat)}));
        // Straight down from 6 above the bed: 4 units of water.
        const WaterPath down = m.water_integral(vec3(8.5f, 6.0f, 8.5f), vec3(0.0f, -1.0f, 0.0f), 0.0f, 10.0f);
        const double t4 = std::pow(127.0 / 255.0, 4.0);
        EXPECT_NEAR(down.transmission, t4, 1e-5) << "flat " << flat;
        EXPECT_NEAR(down.color.y, (1.0 - t4), 1e-5);
        // A slanted ray crossing many cells and the diagonals: the same law
        // over its path below y 4 (it stays inside the chunk and above the bed).
        const vec3 ray = glm::normalize(vec3(1.0f, -0.5f, 0.7f));
        const double enter = 2.0 / -double(ray.y);
        const WaterPath slant = m.water_integral(vec3(1.2f, 6.0f, 0.3f), ray, 0.0f, 9.0f);
        EXPECT_NEAR(slant.transmission, std::pow(127.0 / 255.0, 9.0 - enter), 1e-5) << "flat " << flat;
    }
}

TEST(ShaderMirror, WaterIntegralAbsorbsEachRunOfADyeInTurn) {
    // Light from behind passes the later water first: each run of one dye
    // adds its colour weighted by what the earlier runs let through.
    const double green = 127.0 / 255.0, red = 191.0 / 255.0, blue = 55.0 / 255.0;  // per unit
    AtlasChunk bands;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            const bool is_red = x >= 8 && x < 12;
            bands.columns[std::size_t(z * 16 + x)] = {
                is_red ? AtlasLayer{0, 4, 255, 0, 0, 64, {0, 0, 0, 0}} : AtlasLayer{0, 4, 0, 255, 0, 128, {0, 0, 0, 0}}};
        }
    // Two layers of one column, crossed from above: red over blue.
    bands.columns[3 * 16 + 3] = {AtlasLayer{0, 2, 0, 0, 255, 200, {0, 0, 0, 0}}, AtlasLayer{2, 4, 255, 0, 0, 64, {0, 0, 0, 0}}};
    ShaderMirror m;
    testing::install_atlas(m, testing::build_atlas({bands}));

    // Along +x at y 2 from x 2.5 for 11 units: green 5.5, red 4, green 1.5.
    const WaterPath across = m.water_integral(vec3(2.5f, 2.0f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 11.0f);
    const double g1 = std::pow(green, 5.5), r = std::pow(red, 4.0), g2 = std::pow(green, 1.5);
    EXPECT_NEAR(across.transmission, g1 * r * g2, 1e-5);
    EXPECT_NEAR(across.color.x, g1 * (1.0 - r), 1e-5);
    EXPECT_NEAR(across.color.y, (1.0 - g1) + g1 * r * (1.0 - g2), 1e-5);
    EXPECT_NEAR(across.color.z, 0.0, 1e-6);

    // Straight down column (3, 3) from 6 above the bed: 2 units of red, then
    // 2 of blue.
    const WaterPath down = m.water_integral(vec3(3.5f, 6.0f, 3.5f), vec3(0.0f, -1.0f, 0.0f), 0.0f, 10.0f);
    const double r2 = red * red, b2 = blue * blue;
    EXPECT_NEAR(down.transmission, r2 * b2, 1e-5);
    EXPECT_NEAR(down.color.x, 1.0 - r2, 1e-5);
    EXPECT_NEAR(down.color.z, r2 * (1.0 - b2), 1e-5);
}

// A walk may start with the dye it expects to meet first (an immersed eye's
// layer): right or wrong, the light gathered is the very same, bit for bit.
TEST(ShaderMirror, AnExpectedFirstDyeNeverChangesTheWaterIntegral) {
    AtlasChunk bands;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            bands.columns[std::size_t(z * 16 + x)] = {
                x >= 8 && x < 12 ? AtlasLayer{0, 4, 255, 0, 0, 64, {0.1f, 0.3f, 0.2f, 0}}
                                 : AtlasLayer{0, 4, 0, 255, 0, 128, {0, 0.25f, 0.5f, 0.125f}}};
    bands.columns[3 * 16 + 3] = {AtlasLayer{0, 2, 0, 0, 255, 200, {0, 0, 0, 0}}, AtlasLayer{2, 4, 255, 0, 0, 64, {0, 0, 0, 0}}};
    ShaderMirror m;
    testing::install_atlas(m, testing::build_atlas({bands}));
    const std::uint32_t green = testing::packed_colour(AtlasLayer{0, 4, 0, 255, 0, 128, {}});
    const std::uint32_t red = testing::packed_colour(AtlasLayer{0, 4, 255, 0, 0, 64, {}});
    struct Ray {
        vec3 origin, direction;
        float end;
    };
    const Ray rays[] = {{vec3(2.5f, 2.0f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 11.0f},
                        {vec3(3.5f, 6.0f, 3.5f), vec3(0.0f, -1.0f, 0.0f), 10.0f},
                        {vec3(1.2f, 3.0f, 0.3f), glm::normalize(vec3(1.0f, -0.3f, 0.7f)), 14.0f},
                        {vec3(14.7f, 1.5f, 12.2f), glm::normalize(vec3(-1.0f, 0.2f, -0.4f)), 20.0f}};
    for (const Ray& r : rays) {
        const WaterPath plain = m.water_integral(r.origin, r.direction, 0.0f, r.end);
        for (std::uint32_t dye : {green, red, 0x12345678u}) {
            const WaterPath from = m.water_integral_from(r.origin, r.direction, 0.0f, r.end, m.expected_water_run(dye));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(from.transmission), std::bit_cast<std::uint32_t>(plain.transmission))
                << r.origin.x << " dye " << dye;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(from.color[c]), std::bit_cast<std::uint32_t>(plain.color[c]))
                    << r.origin.x << " dye " << dye << " channel " << c;
        }
        EXPECT_LT(plain.transmission, 1.0f) << r.origin.x;
    }
}

// The light a ray gathers through one chunk whose columns all hold the same
// sloped layers, marched in small steps: each layer's top over a cell
// interpolates its corners linearly over the two triangles either side of
// the diagonal from corner x0z1 to x1z0.
WaterPath marched_path(const std::vector<AtlasLayer>& layers, dvec3 origin, dvec3 ray, double end) {
    const int steps = 200000;
    const double dt = end / steps;
    dvec3 colour(0.0);
    double transmission = 1.0;
    for (int k = 0; k < steps; ++k) {
        const dvec3 p = origin + ray * ((k + 0.5) * dt);
        const double u = p.x - std::floor(p.x), v = p.z - std::floor(p.z);
        for (const AtlasLayer& l : layers) {
            const double c[4] = {l.corners[0], l.corners[1], l.corners[2], l.corners[3]};  // x0z0, x0z1, x1z1, x1z0
            const double above = u + v <= 1.0 ? c[0] * (1 - u - v) + c[3] * u + c[1] * v
                                               : c[2] * (u + v - 1) + c[3] * (1 - v) + c[1] * (1 - u);
            if (p.y < l.bottom || p.y >= l.top + above) continue;
            const double passed = std::pow(1.0 - l.opacity / 255.0, dt);
            colour += transmission * (1.0 - passed) * dvec3(l.r, l.g, l.b) / 255.0;
            transmission *= passed;
        }
    }
    WaterPath path;
    path.color = vec3(colour);
    path.transmission = float(transmission);
    return path;
}

TEST(ShaderMirror, WaterIntegralFollowsSlopedTopsAcrossEveryDiagonal) {
    // One green layer under a top that differs at every corner; then green
    // under a gap under red, the green's top sloping down to the gap and the
    // red's up from it. Dyes of full channels, so linear colour is the byte.
    const std::vector<AtlasLayer> one{AtlasLayer{0, 4, 0, 255, 0, 32, {0.0f, 0.9f, -0.5f, 0.4f}}};
    const std::vector<AtlasLayer> two{AtlasLayer{0, 2, 0, 255, 0, 48, {0.0f, -0.5f, -0.25f, -0.75f}},
                                      AtlasLayer{2, 4, 255, 0, 0, 24, {0.9f, 0.0f, 0.8f, 0.1f}}};
    struct Ray {
        dvec3 origin, direction;
        double end;
    };
    // Rising, falling and level rays across many cells and both triangles,
    // one along the diagonals (x + z constant), entering and leaving the tops.
    const Ray rays[] = {{{1.2, 3.0, 0.3}, {1.0, 0.15, 0.7}, 12.0},  {{14.7, 4.6, 1.1}, {-0.8, -0.2, 0.9}, 15.0},
                        {{0.4, 4.2, 8.6}, {1.0, 0.0, 0.05}, 15.0},  {{2.5, 1.0, 13.5}, {1.0, 0.3, -1.0}, 11.0},
                        {{3.3, 5.0, 3.9}, {0.3, -1.0, 0.45}, 5.5},  {{8.05, 2.2, 0.02}, {0.2, 0.02, 1.0}, 15.0}};
    for (const auto* layers : {&one, &two}) {
        AtlasChunk chunk;
        for (auto& column : chunk.columns) column = *layers;
        ShaderMirror m;
        testing::install_atlas(m, testing::build_atlas({chunk}));
        for (const Ray& r : rays) {
            const dvec3 d = glm::normalize(r.direction);
            const WaterPath got = m.water_integral(vec3(r.origin), vec3(d), 0.0f, float(r.end));
            const WaterPath want = marched_path(*layers, r.origin, d, r.end);
            // The rows the atlas's layers lie between only spare the walk work.
            ShaderMirror unbounded = m;
            unbounded.water_optics_view.counts.z = std::uint32_t(std::numeric_limits<std::int32_t>::min());
            unbounded.water_optics_view.counts.w = std::uint32_t(std::numeric_limits<std::int32_t>::max());
            const WaterPath wide = unbounded.water_integral(vec3(r.origin), vec3(d), 0.0f, float(r.end));
            const std::string where = "layers " + std::to_string(layers->size()) + " from " +
                                      std::to_string(r.origin.x) + ", " + std::to_string(r.origin.z);
            EXPECT_NEAR(got.transmission, want.transmission, 2e-3) << where;
            EXPECT_NEAR(got.color.x, want.color.x, 2e-3) << where;
            EXPECT_NEAR(got.color.y, want.color.y, 2e-3) << where;
            EXPECT_LT(want.transmission, 0.999f) << where << ": the ray meets water";
            EXPECT_NEAR(wide.transmission, got.transmission, 1e-6) << where;
            EXPECT_NEAR(wide.color.x, got.color.x, 1e-6) << where;
            EXPECT_NEAR(wide.color.y, got.color.y, 1e-6) << where;
        }
    }
}

TEST(ShaderMirror, WaterIntegralEdgeCases) {
    ShaderMirror m;
    testing::install_atlas(m, testing::build_atlas({pond()}));
    // A ray lying in the flat free surface gathers nothing from it.
    EXPECT_EQ(m.water_integral(vec3(0.5f, 4.0f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 12.0f).transmission, 1.0f);
    // Just below it, the whole horizontal run is water.
    EXPECT_NEAR(m.water_integral(vec3(0.5f, 3.5f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 12.0f).transmission,
                std::pow(127.0 / 255.0, 12.0), 1e-6);
    // A run that leaves the chunk stops gathering at its edge.
    EXPECT_NEAR(m.water_integral(vec3(10.0f, 3.5f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 30.0f).transmission,
                std::pow(127.0 / 255.0, 6.0), 1e-6);
    // A −x ray from a grid plane starts in the lower cell: one unit of water
    // in the first chunk's last column when it is the only wet one.
    AtlasChunk edge;
    edge.columns[8 * 16 + 15] = {AtlasLayer{0, 4, 0, 255, 0, 128, {0, 0, 0, 0}}};
    ShaderMirror e;
    testing::install_atlas(e, testing::build_atlas({edge}));
    EXPECT_NEAR(e.water_integral(vec3(16.0f, 1.0f, 8.5f), vec3(-1.0f, 0.0f, 0.0f), 0.0f, 3.0f).transmission,
                127.0 / 255.0, 1e-6);
    // Rows that hold no water (lowest above highest): nothing to meet.
    ShaderMirror dry = m;
    dry.water_optics_view.counts.z = 5u;
    dry.water_optics_view.counts.w = 4u;
    EXPECT_EQ(dry.water_integral(vec3(0.5f, 3.5f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 12.0f).transmission, 1.0f);
    // Nothing to integrate: no atlas, an empty or reversed span.
    EXPECT_EQ(m.water_integral(vec3(8.5f, 6.0f, 8.5f), vec3(0.0f, -1.0f, 0.0f), 5.0f, 5.0f).transmission, 1.0f);
    m.water_optics_view.counts.y = 0u;
    EXPECT_EQ(m.water_integral(vec3(8.5f, 6.0f, 8.5f), vec3(0.0f, -1.0f, 0.0f), 0.0f, 10.0f).transmission, 1.0f);
}

TEST(ShaderMirror, WaterIntegralEndsOnANanRay) {
    ShaderMirror m;
    testing::install_atlas(m, testing::build_atlas({pond()}));
    const float nan = std::nanf("");
    const WaterPath path = m.water_integral(vec3(8.5f, 3.0f, 8.5f), vec3(nan, 0.0f, nan), 0.0f, 50.0f);
    EXPECT_FALSE(path.transmission > 1.0f);
}

TEST(ShaderMirror, ChunkBlockHoldsTheNineLookupsAroundItsCentre) {
    // Four chunks sorted by x then z; the second is flat. The fixture puts
    // the descriptors first, then 256 column records a chunk in that order.
    const std::vector<ivec2> origins = {ivec2(-16, 0), ivec2(0, -16), ivec2(0, 16), ivec2(16, 0)};
    std::vector<AtlasChunk> chunks;
    for (std::size_t c = 0; c < origins.size(); ++c) {
        AtlasChunk chunk = pond();
        chunk.x = origins[c].x;
        chunk.z = origins[c].y;
        chunk.flat = c == 1;
        chunks.push_back(chunk);
    }
    ShaderMirror m;
    testing::install_atlas(m, testing::build_atlas(chunks));
    auto expected = [&](ivec2 chunk) {
        for (std::size_t c = 0; c < origins.size(); ++c)
            if (origins[c] == chunk) return uvec4(uint(origins.size() + 256 * c), 1u, c == 1 ? 1u : 0u, 1u);
        return uvec4(0u, 0u, 0u, 1u);  // held, and absent from the atlas
    };
    for (ivec2 centre : {ivec2(0, 0), ivec2(16, -16), ivec2(-32, 32)}) {
        const auto block = m.water_chunk_block(centre);
        for (int dz = -16; dz <= 16; dz += 16)
            for (int dx = -16; dx <= 16; dx += 16) {
                const ivec2 chunk = centre + ivec2(dx, dz);
                EXPECT_EQ(m.water_block_lookup(block, chunk), expected(chunk)) << chunk.x << "," << chunk.y;
            }
        for (ivec2 away : {ivec2(32, 0), ivec2(-32, 0), ivec2(0, 32), ivec2(0, -32), ivec2(32, 32)})
            EXPECT_EQ(m.water_block_lookup(block, centre + away), uvec4(0u)) << "not held";
    }
    // A centre at the least chunk: its lower neighbours wrap to the
    // greatest, alike when built and when looked up.
    const int least = std::numeric_limits<int>::min();
    const int greatest = std::numeric_limits<int>::max() & -16;
    const auto edge = m.water_chunk_block(ivec2(least, 0));
    EXPECT_EQ(m.water_block_lookup(edge, ivec2(greatest, -16)), uvec4(0u, 0u, 0u, 1u));
    EXPECT_EQ(m.water_block_lookup(edge, ivec2(least + 16, 0)), uvec4(0u, 0u, 0u, 1u));
    EXPECT_EQ(m.water_block_lookup(edge, ivec2(greatest - 16, 0)), uvec4(0u));
    // The block of zeros that entries without one see holds nothing.
    EXPECT_EQ(m.water_block_lookup(m.water_near_chunks(), ivec2(0, 0)), uvec4(0u));
    EXPECT_EQ(m.water_find_chunk(ivec2(0, 16)), uvec3(expected(ivec2(0, 16))));
}

// Zones of a sloped chunk: the heights where the walk crosses the chunk in
// one step. Each case changes one column of a chunk of the same sloped
// layer (bottom 0, top 4 with corners 0.9 above and 0.5 below).
TEST(ShaderMirror, ZonesOfASlopedChunkBoundItsLayers) {
    const AtlasLayer green{0, 4, 0, 255, 0, 128, {0.0f, 0.9f, -0.5f, 0.4f}};
    const AtlasLayer red{0, 4, 255, 0, 0, 64, {0.0f, 0.0f, 0.0f, 0.0f}};
    const float none = 3.0e38f;
    const float margin = 1.0f / 64;
    const vec4 no_zones(-none, none, -none, none);
    const vec4 no_middle(-margin, none, -none, 4.9f + margin);
    struct Case {
        const char* what;
        std::vector<AtlasLayer> column;  // column 37's layers; the others hold `green`
        vec4 zones;
        bool single_dye;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"every column alike", {green}, vec4(-margin, margin, 3.5f - margin, 4.9f + margin), true},
        {"a deeper bottom and a lower top", {AtlasLayer{-3, 2, 0, 255, 0, 128, {0, 0, 0, 0.25f}}},
         vec4(-3.0f - margin, margin, 2.0f - margin, 4.9f + margin), true},
        {"a dry column", {}, no_middle, false},
        {"another dye", {red}, no_middle, false},
        {"two layers", {AtlasLayer{0, 1, 0, 255, 0, 128, {}}, AtlasLayer{2, 4, 0, 255, 0, 128, {}}}, no_middle, false},
        {"a film thinner than the margins", {AtlasLayer{0, 0, 0, 255, 0, 128, {0.02f, 0.02f, 0.02f, 0.02f}}},
         vec4(-margin, none, -none, 4.9f + margin), false},
        {"nine layers", std::vector<AtlasLayer>(9, AtlasLayer{0, 1, 0, 255, 0, 128, {}}), no_zones, false},
        {"a NaN corner", {AtlasLayer{0, 4, 0, 255, 0, 128, {0, nan, 0, 0}}}, no_zones, false},
        {"a height beyond the margin's reach", {AtlasLayer{0, 5000, 0, 255, 0, 128, {}}}, no_zones, false},
    };
    for (const Case& c : cases) {
        AtlasChunk chunk;
        for (auto& column : chunk.columns) column = {green};
        chunk.columns[37] = c.column;
        AtlasChunk flat = chunk;
        flat.x = 16;
        flat.flat = true;
        ShaderMirror m;
        testing::install_atlas(m, testing::build_atlas({chunk, flat}));
        const auto block = m.water_chunk_block(ivec2(0, 0));
        uint dye = 7u;
        const vec4 zones = m.water_block_zones(block, ivec2(0, 0), dye);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(zones[k], c.zones[k]) << c.what << " bound " << k;
        EXPECT_EQ(dye, c.single_dye ? testing::packed_colour(green) : 0u) << c.what;
        // A flat chunk is crossed in one step anyway, an absent one holds
        // nothing, and a chunk the block does not reach has no zones.
        for (ivec2 other : {ivec2(16, 0), ivec2(0, 16), ivec2(32, 0)}) {
            EXPECT_EQ(m.water_block_zones(block, other, dye), no_zones) << c.what;
            EXPECT_EQ(dye, 0u);
        }
    }
}

// Random rays through sloped atlases: crossing a chunk's zones in one step
// gathers the light the cell walk does, up to the rounding of its sums.
TEST(ShaderMirror, ZonesGatherWhatTheCellWalkGathers) {
    const AtlasLayer sloped{0, 4, 30, 120, 200, 12, {0.0f, 0.5f, 0.25f, 0.6f}};
    const AtlasLayer other{1, 3, 200, 20, 20, 90, {0.3f, -0.4f, 0.1f, 0.0f}};
    struct Scene {
        const char* what;
        std::vector<AtlasChunk> chunks;
    };
    auto chunk_at = [](int x, int z, auto&& layers_of) {
        AtlasChunk c;
        c.x = x;
        c.z = z;
        for (std::size_t i = 0; i < 256; ++i) c.columns[i] = layers_of(i);
        return c;
    };
    const auto pond_columns = [&](std::size_t i) {
        AtlasLayer l = sloped;
        l.corners[3] = float(i % 7) * 0.1f;
        return std::vector<AtlasLayer>{l};
    };
    const auto stacked = [&](std::size_t i) {
        return i % 5 == 0 ? std::vector<AtlasLayer>{} : std::vector<AtlasLayer>{AtlasLayer{-2, 0, 0, 255, 0, 40, {}}, other};
    };
    const Scene scenes[] = {
        {"a pond of four sloped chunks",
         {chunk_at(0, 0, pond_columns), chunk_at(0, 16, pond_columns), chunk_at(16, 0, pond_columns),
          chunk_at(16, 16, pond_columns)}},
        {"two dyes beside each other",
         {chunk_at(0, 0, pond_columns), chunk_at(0, 16, [&](std::size_t) { return std::vector<AtlasLayer>{other}; })}},
        {"stacked layers and dry columns", {chunk_at(0, 0, stacked), chunk_at(16, 0, stacked)}},
    };
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> across(-6.0f, 38.0f), height(-3.0f, 7.0f), unit(-1.0f, 1.0f),
        length(0.0f, 60.0f);
    for (const Scene& scene : scenes) {
        ShaderMirror cells;
        testing::install_atlas(cells, testing::build_atlas(scene.chunks));
        for (int n = 0; n < 4000; ++n) {
            const vec3 origin(across(random), height(random), across(random));
            vec3 ray(unit(random), unit(random) * 0.5f, unit(random));
            if (n % 10 == 0) ray.y = 0.0f;
            if (n % 13 == 0) ray.x = 0.0f;
            if (glm::length(ray) < 0.01f) continue;
            ray = glm::normalize(ray);
            const float end = length(random);
            ShaderMirror zoned = cells;
            zoned.near_chunks = zoned.water_chunk_block(zoned.water_chunk_origin(ivec2(glm::floor(vec2(origin.x, origin.z)))));
            const WaterPath want = cells.water_integral(origin, ray, 0.0f, end);
            const WaterPath got = zoned.water_integral(origin, ray, 0.0f, end);
            const std::string where = std::string(scene.what) + " ray " + std::to_string(n);
            ASSERT_NEAR(got.transmission, want.transmission, 1e-6f) << where;
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(got.color[c], want.color[c], 1e-6f) << where;
        }
    }
    // The walk takes a zone at its word: zones that claim red water over a
    // chunk dry but for a corner colour a ray that crosses it.
    ShaderMirror dry;
    testing::install_atlas(dry, testing::build_atlas({chunk_at(0, 0, [&](std::size_t i) {
                               return i == 255 ? std::vector<AtlasLayer>{sloped} : std::vector<AtlasLayer>{};
                           })}));
    auto claimed = dry.water_chunk_block(ivec2(0, 0));
    claimed.zones[4] = vec4(-1.0f, 0.5f, 3.5f, 4.0f);
    claimed.zone_dyes[1][0] = testing::packed_colour(AtlasLayer{0, 4, 255, 0, 0, 64, {}});
    dry.near_chunks = claimed;
    const WaterPath through = dry.water_integral(vec3(0.5f, 2.0f, 8.5f), vec3(1.0f, 0.0f, 0.0f), 0.0f, 15.0f);
    EXPECT_NEAR(through.transmission, std::pow(191.0 / 255.0, 15.0), 1e-5);
    EXPECT_GT(through.color.x, 0.9f);
}

TEST(ShaderMirror, SlopedTopsAndLayerCountsStayInsideTheAtlas) {
    ShaderMirror m;
    // Tops 0, 1, 1, 0 above the reference 4 (x0z0, x0z1, x1z1, x1z0): the
    // top rises with z, 4.5 at a cell's middle.
    testing::install_atlas(m, testing::build_atlas({pond(0, 1, 1, 0)}));
    EXPECT_TRUE(m.water_inside_local(vec3(3.5f, 4.4f, 3.5f)));
    EXPECT_FALSE(m.water_inside_local(vec3(3.5f, 4.6f, 3.5f)));
    EXPECT_TRUE(m.water_inside_local(vec3(3.5f, 4.85f, 3.9f)));
    EXPECT_FALSE(m.water_inside_local(vec3(3.5f, -0.5f, 3.5f)));
    EXPECT_FALSE(m.water_inside_local(vec3(20.5f, 1.0f, 3.5f))) << "no chunk there";
    EXPECT_EQ(m.water_layer_count(uvec4(0u, 1000u, 0u, 0u)), m.water_layer_capacity() / 2);
    EXPECT_EQ(m.water_layer_count(uvec4(m.water_layer_capacity() + 5, 3u, 0u, 0u)), 0u);
}

}  // namespace
}  // namespace tovek::render::mirror
