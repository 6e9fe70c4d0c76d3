#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "sim/fog_ground.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

GroundFogSample banded_fog(float contrast) {
    GroundFogSample f;
    f.origin = {0, 0, 0};
    f.height = 10.0f;
    f.falloff = 4.0f;
    f.density = 0.8f;
    f.contrast = contrast;
    f.waves[0] = {0.05f, 0.02f, 1.0f, 0.0f};
    f.waves[1] = {-0.03f, 0.04f, 2.5f, 0.0f};
    return f;
}

// The same mean by sampling the layer point by point.
double quadrature(const GroundFogSample& f, const Point3f& s, const Point3f& e) {
    const int n = 20000;
    double profile_sum = 0.0, banded_sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        const double x = s[0] + t * (e[0] - s[0]), y = s[1] + t * (e[1] - s[1]), z = s[2] + t * (e[2] - s[2]);
        const double p = std::clamp((f.height - y) / f.falloff, 0.0, 1.0);
        double waves = 0.0;
        for (const FogWave& w : f.waves) waves += std::cos(w.kx * x + w.kz * z + w.phase);
        profile_sum += p;
        banded_sum += p * waves;
    }
    const double o = f.density * profile_sum / n;
    if (o == 0.0 || f.contrast == 0.0f) return o;
    const double d = o * (1.0 - f.contrast * 0.5) + f.density * f.contrast * 0.25 * banded_sum / n;
    return std::clamp(d, o * (1.0 - f.contrast), o);
}

TEST(FogMeanDensity, MatchesQuadrature) {
    const std::pair<Point3f, Point3f> segments[] = {
        {{0.0f, 2.0f, 0.0f}, {40.0f, 14.0f, 25.0f}},   // rises through the layer
        {{30.0f, 13.0f, -5.0f}, {-10.0f, 3.0f, 12.0f}},  // falls through it
        {{0.0f, 8.0f, 0.0f}, {60.0f, 8.0f, -30.0f}},     // level inside the fading band
        {{5.0f, 0.0f, 5.0f}, {5.0f, 20.0f, 5.0f}},       // vertical: no wave frequency
        {{0.0f, 7.0f, 0.0f}, {0.5f, 9.0f, 0.2f}},        // short and steep
        {{0.0f, 1.0f, 0.0f}, {90.0f, 5.0f, 40.0f}},      // wholly below the band
    };
    for (float contrast : {0.0f, 0.5f, 1.0f}) {
        const GroundFogSample f = banded_fog(contrast);
        for (const auto& [s, e] : segments) {
            EXPECT_NEAR(fog_mean_density(f, s, e), quadrature(f, s, e), 2e-4)
                << contrast << " from " << s[0] << "," << s[1] << " to " << e[0] << "," << e[1];
        }
    }
}

TEST(FogMeanDensity, EdgeCases) {
    const GroundFogSample plain = banded_fog(0.0f);
    EXPECT_EQ(fog_mean_density(plain, {0.0f, 1.0f, 0.0f}, {50.0f, 6.0f, 3.0f}), 0.8f);  // below the band
    EXPECT_EQ(fog_mean_density(plain, {0.0f, 10.0f, 0.0f}, {50.0f, 30.0f, 3.0f}), 0.0f);  // above the layer
    EXPECT_NEAR(fog_mean_density(plain, {0.0f, 8.0f, 0.0f}, {50.0f, 8.0f, 3.0f}), 0.4f, 1e-6f);
    GroundFogSample none = banded_fog(0.7f);
    none.density = 0.0f;
    EXPECT_EQ(fog_mean_density(none, {0.0f, 1.0f, 0.0f}, {50.0f, 6.0f, 3.0f}), 0.0f);
}

TEST(FogRebase, KeepsTheFieldInPlace) {
    const GroundFogSample f = banded_fog(0.5f);
    EXPECT_EQ(rebase_ground_fog(f, {0, 0, 0}), f);
    const auto down = rebase_ground_fog(f, {0, -10, 0});
    ASSERT_TRUE(down);
    EXPECT_EQ(down->height, 20.0f);
    EXPECT_EQ(down->origin, (world::Cell3{0, -10, 0}));
    const world::Cell3 far{1'000'000'007, 3, -999'999'937};
    const auto moved = rebase_ground_fog(f, far);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->height, 7.0f);
    // A wave's value at a point near the new origin is the same from either origin.
    for (int i = 0; i < 2; ++i) {
        const FogWave& a = f.waves[static_cast<std::size_t>(i)];
        const FogWave& b = moved->waves[static_cast<std::size_t>(i)];
        EXPECT_GE(b.phase, 0.0f);
        EXPECT_LT(b.phase, 6.2831855f);
        const long double x = far[0] + 3.25L, z = far[2] + 0.5L;
        const long double old_angle = a.kx * x + a.kz * z + a.phase;
        const double expected = std::cos(static_cast<double>(std::fmod(old_angle, 6.283185307179586476925L)));
        EXPECT_NEAR(std::cos(b.kx * 3.25 + b.kz * 0.5 + b.phase), expected, 2e-3) << i;
    }
}

TEST(FogRange, PathThroughTheFog) {
    GroundFogSample f = banded_fog(0.0f);
    f.density = 1.0f;
    const auto a = at({2, 1, 2});
    EXPECT_TRUE(within_fog_range(a, a, 0.001f, f));
    EXPECT_FALSE(within_fog_range(a, a, 0.0f, f));
    const auto b = at({12, 1, 2});
    // Ten cells wholly inside dense fog add ten cells.
    ASSERT_TRUE(fog_path_length(f, a, b));
    EXPECT_FLOAT_EQ(*fog_path_length(f, a, b), 10.0f);
    EXPECT_TRUE(within_fog_range(a, b, 20.001f, f));
    EXPECT_FALSE(within_fog_range(a, b, 20.0f, f));
    EXPECT_TRUE(within_fog_range(a, b, 10.001f, std::nullopt));
    // Far away from the fog's origin the same layer gives the same length.
    const auto fa = at({4'000'000'000'000, 1, -4'000'000'000'000});
    const auto fb = at({4'000'000'000'010, 1, -4'000'000'000'000});
    EXPECT_FLOAT_EQ(*fog_path_length(f, fa, fb), 10.0f);
    // A band without a finite phase leaves the layer's own length in place.
    GroundFogSample broken = f;
    broken.contrast = 0.5f;
    broken.waves[0].kx = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(fog_path_length(broken, a, b));
    EXPECT_TRUE(within_fog_range(a, b, 20.001f, broken));
    EXPECT_FALSE(within_fog_range(a, b, 20.0f, broken));
}

// Level segments take the constant-height branch: the profile is the same
// all along, so the banding is the profile times the exact mean of each
// wave. On the short segments the waves sum to nearly -2 (-0.4 near the
// top), so the density stays inside its clamp and a band mean off by 1 %
// moves it by more than 0.0005.
TEST(FogMeanDensity, LevelSegmentsMatchTheExactWaveMean) {
    GroundFogSample f;
    f.height = 10.0f;
    f.falloff = 4.0f;
    f.density = 1.0f;
    f.contrast = 0.5f;
    f.waves[0] = {0.3f, 0.1f, 3.0f, 0.0f};
    f.waves[1] = {-0.2f, 0.25f, 2.8f, 0.0f};
    const std::pair<Point3f, Point3f> segments[] = {
        {{0.0f, 2.0f, 0.0f}, {1.0f, 2.0f, 0.5f}},     // below the band: profile 1, one wave on each branch
        {{0.0f, 8.0f, 0.0f}, {30.0f, 8.0f, -20.0f}},  // halfway up the band, many periods
        {{2.0f, 9.0f, 3.0f}, {2.5f, 9.0f, 3.2f}},     // near the top, short
    };
    for (const auto& [s, e] : segments) {
        EXPECT_NEAR(fog_mean_density(f, s, e), quadrature(f, s, e), 1e-5)
            << "at " << s[1] << " from " << s[0] << "," << s[2] << " to " << e[0] << "," << e[2];
    }
    EXPECT_NEAR(quadrature(f, segments[0].first, segments[0].second), 0.5096, 1e-4);
}

}  // namespace
}  // namespace tovek::sim
