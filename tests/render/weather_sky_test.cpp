// Sun, moon, lightning and rain rows: counts, axes and fades worked by hand
// from the rules (energy branches, duration 0.18 + 0.42 E, exp(−5 cover²),
// thickness clamp(d / radius, 1, 4), splash discs).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/weather/weather_visuals.hpp"
#include "weather_test_support.hpp"

namespace tovek::render {
namespace {

using weather_test::at;

struct SkyFixture : ::testing::Test {
    WeatherVisuals v;
    TintedBatches tinted;

    void SetUp() override {
        defs::Weather w;
        w.seed = 5;
        defs::Storm storm;
        storm.height = 40.0f;
        storm.bolt_width = 0.3f;
        storm.flash = 1.0f;
        w.storm = storm;
        defs::Daylight d;
        d.sun_degrees = 10.0f;
        d.moon_degrees = 8.0f;
        w.daylight = d;
        WeatherPresentation p = WeatherPresentation::of(w);
        p.lightning = WeatherModel{7, {}, 1.0f};
        p.celestial = std::pair{WeatherModel{3, {}, 2.0f}, WeatherModel{4, {}, 2.0f}};
        v.reset(std::move(p));
        v.world_bounds = world::WorldBounds{{-32, 0, -32}, {32, 64, 32}};
    }

    void strike(float energy, float age, StrikeKind kind = StrikeKind::Ground) {
        v.strike = LightningStrike{at({0, 4, 0}), 10, 1234, energy, kind, age};
    }
    std::uint64_t bolt_rows(float sub_tick = 0.0f) {
        tinted.begin_frame();
        v.lightning_instances(sub_tick, at({0, 5, 20}), 0.001f, tinted);
        return tinted.row_count();
    }
};

TEST_F(SkyFixture, BoltRowsFollowTheEnergy) {
    // 24 channel segments and four segments per branch, floor(3E) + 1
    // branches; an energy beyond [0, 1] (or NaN) counts as its clamp.
    const struct {
        float energy;
        std::uint64_t rows;
    } cases[] = {{0.3f, 28}, {0.34f, 32}, {0.67f, 36}, {1.0f, 40}, {250.0f, 40}, {-3.0f, 28}, {NAN, 28}};
    for (const auto& c : cases) {
        strike(c.energy, 0.0f);
        EXPECT_EQ(bolt_rows(), c.rows) << c.energy;
    }
}

TEST_F(SkyFixture, BoltLastsItsDurationAndFlashFadesFirst) {
    // Energy 0: the bolt lasts 0.18 s; energy 0.5: 0.39 s.
    strike(0.0f, 0.17f);
    EXPECT_EQ(bolt_rows(), 28u);
    strike(0.0f, 0.19f);
    EXPECT_EQ(bolt_rows(), 0u);
    strike(0.5f, 0.3f);
    EXPECT_GT(bolt_rows(), 0u);
    strike(0.5f, 0.3f);
    EXPECT_EQ(bolt_rows(60.0f * 0.1f), 0u);  // 0.3 s + six ticks' worth of sub-tick

    // Flash: q = 1 − t / 0.35, flash = q² E × storm flash × (1 − 0.85 shelter).
    strike(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(v.lightning_flash(0.0f), 1.0f);
    v.rain_shelter = 1.0f;
    EXPECT_NEAR(v.lightning_flash(0.0f), 0.15f, 1e-6f);
    v.rain_shelter = 0.0f;
    strike(0.8f, 0.175f);
    EXPECT_NEAR(v.lightning_flash(0.0f), 0.25f * 0.8f, 1e-6f);
    strike(1.0f, 0.35f);
    EXPECT_EQ(v.lightning_flash(0.0f), 0.0f);
    strike(1.0f, 0.0f);
    v.reduced_lightning_flashes = true;
    EXPECT_EQ(v.lightning_flash(0.0f), 0.0f);
    ASSERT_EQ(bolt_rows(), 40u);
    for (const auto& row : tinted.batches[0].rows) {
        EXPECT_EQ(row.tint[0], 0.65f);
        EXPECT_EQ(row.tint[3], 1.0f);
    }
}

TEST_F(SkyFixture, BoltSegmentsStayWideEnoughAndCloudStrikesNeedClouds) {
    strike(1.0f, 0.0f);
    ASSERT_EQ(bolt_rows(), 40u);
    const auto& first = tinted.batches[0].rows[0].model;
    // The channel's first segment is 1/24 of the 61-cell rise long (storm
    // height 40 + (64 − 4) − 0.5), and its width 0.3 × 1.25.
    // (The jitter adds at most 0.38 cells sideways at the channel's foot.)
    const float len = std::hypot(first.row_y[0], first.row_y[1], first.row_y[2]);
    EXPECT_NEAR(len, 99.5f / 24.0f, 0.05f);
    const float side = std::hypot(first.row_x[0], first.row_x[1], first.row_x[2]);
    EXPECT_NEAR(side, 0.3f * 1.25f, 1e-4f);
    // A camera far away with a coarse pixel widens the segments instead.
    tinted.begin_frame();
    v.lightning_instances(0.0f, at({0, 5, 20}), 1.0f, tinted);
    const auto& wide = tinted.batches[0].rows[0].model;
    EXPECT_GT(std::hypot(wide.row_x[0], wide.row_x[1], wide.row_x[2]), 20.0f);

    strike(1.0f, 0.0f, StrikeKind::Cloud);
    EXPECT_EQ(bolt_rows(), 0u);
}

TEST_F(SkyFixture, SunOverheadUnderFullCover) {
    sim::WeatherSample s;
    s.daylight_present = true;
    s.daylight.sun = {0.0f, 1.0f, 0.0f};
    s.daylight.sun_fade = 100.0f;  // large, so the 1/255 step keeps the dimming visible
    s.daylight.moon_fade = 0.0f;   // no moon row
    const world::Position eye = at({0, 5, 0}, {0.25f, 0.5f, 0.75f});

    v.daylight_instances(s, eye, tinted);
    ASSERT_EQ(tinted.row_count(), 1u);
    EXPECT_EQ(tinted.batches[0].model_key, 3u);
    EXPECT_EQ(tinted.batches[0].rows[0].tint[3], 1.0f);  // no clouds: undimmed

    // Full cover dims the body to exp(−5) = 0.0067379 of its light.
    defs::Clouds clouds;
    clouds.height = 50.0f;
    clouds.span = 100.0f;
    clouds.size = {8.0f, 4.0f, 8.0f};
    v.presentation->weather.clouds = clouds;
    s.clouds = 1.0f;
    tinted.begin_frame();
    v.daylight_instances(s, eye, tinted);
    ASSERT_EQ(tinted.row_count(), 1u);
    const auto& row = tinted.batches[0].rows[0];
    EXPECT_EQ(row.tint[3], std::round(100.0f * 0.0067379f * 255.0f) / 255.0f);
    // Straight overhead the reference is +z: right = (−1, 0, 0), up = (0, 0, 1).
    const float k = 2.0f * std::tan(10.0f * std::numbers::pi_v<float> / 360.0f) / 2.0f;
    EXPECT_NEAR(row.model.row_x[0], -k, 1e-7f);
    EXPECT_NEAR(row.model.row_z[1], k, 1e-7f);
    EXPECT_NEAR(row.model.row_y[2], k, 1e-7f);
    // The body sits at unit distance along its direction from the eye.
    EXPECT_FLOAT_EQ(row.model.row_x[3], 0.25f);
    EXPECT_FLOAT_EQ(row.model.row_y[3], 1.5f);
    EXPECT_FLOAT_EQ(row.model.row_z[3], 0.75f);
}

struct RainRowsFixture : ::testing::Test {
    WeatherVisuals v;
    WeatherBatches batches;
    os::ManualClock clock = weather_test::standing_clock();
    const world::Position camera = at({0, 5, 0}, {0.0f, 0.0f, 0.0f});

    void SetUp() override {
        v.reset(weather_test::rainy_presentation());
        v.world_bounds = world::WorldBounds{{-64, 0, -64}, {64, 64, 64}};
    }
    void drop(const world::Position& p, const Vec3f& velocity, bool landed = false, float age = 0.0f) {
        RainDrop d;
        d.position = d.previous = p;
        d.velocity = velocity;
        d.landed = landed;
        d.age = age;
        v.drops.push_back(d);
    }
    RainRowCount rows(RainLimits limits = {100, 100}, sim::Duration budget = sim::Duration::from_seconds(1.0),
                      float sub_tick = 0.0f) {
        batches.begin_frame();
        return v.rain_instances(camera, sub_tick, ViewFrustum{} /* zero planes hold every point */, budget, clock, limits, batches);
    }
};

TEST_F(RainRowsFixture, StreaksThickenWithDistanceAndVanishAtTheEye) {
    const Vec3f down{0.0f, -12.0f, 0.0f};
    drop(at({0, 5, 0}, {0.3f, 0.0f, 0.0f}), down);  // 0.3 cells: too close
    drop(at({80, 5, 0}, {0.0f, 0.0f, 0.0f}), down);  // 10 × radius
    drop(at({4, 5, 0}, {0.0f, 0.0f, 0.0f}), down);   // 0.5 × radius
    EXPECT_EQ(rows(), (RainRowCount{3, 2}));
    ASSERT_EQ(batches.batches.size(), 1u);
    const auto& r = batches.batches[0].rows;
    ASSERT_EQ(r.size(), 2u);
    // Falling straight down: x axis −c, y axis +y (back along the motion), z axis −z.
    EXPECT_FLOAT_EQ(r[0].row_x[0], -0.02f * 4.0f);
    EXPECT_FLOAT_EQ(r[0].row_z[2], -0.02f * 4.0f);
    EXPECT_FLOAT_EQ(r[0].row_y[1], 0.5f);
    EXPECT_FLOAT_EQ(r[0].row_x[3], 80.0f);
    EXPECT_FLOAT_EQ(r[1].row_x[0], -0.02f);
    EXPECT_FLOAT_EQ(r[1].row_z[2], -0.02f);

    // A drop moving along z has no side axis: zero-length x and z axes.
    v.drops.clear();
    drop(at({4, 5, 0}), {0.0f, 0.0f, -5.0f});
    EXPECT_EQ(rows(), (RainRowCount{1, 1}));
    const auto& z = batches.batches[0].rows[0];
    for (float c : {z.row_x[0], z.row_x[1], z.row_x[2], z.row_z[0], z.row_z[1], z.row_z[2]}) EXPECT_EQ(c, 0.0f);
}

TEST_F(RainRowsFixture, SplashesLieOnTheirSurfaceAndFade) {
    drop(at({3, 4, 3}), {}, true, 0.0f);
    EXPECT_EQ(rows({100, 100}, sim::Duration::from_seconds(1.0), 1.0f), (RainRowCount{1, 1}));
    const auto& s = batches.batches[0].rows[0];
    EXPECT_EQ(batches.batches[0].model_key, 2u);
    // Axes (s, 0, 0) and (0, 0, s), 0.025 thick along the normal.
    EXPECT_FLOAT_EQ(s.row_x[0], 0.2f);
    EXPECT_EQ(s.row_x[1], 0.0f);
    EXPECT_EQ(s.row_x[2], 0.0f);
    EXPECT_EQ(s.row_z[0], 0.0f);
    EXPECT_EQ(s.row_z[1], 0.0f);
    EXPECT_FLOAT_EQ(s.row_z[2], 0.2f);
    EXPECT_FLOAT_EQ(s.row_y[1], 0.025f);

    // Sub-tick 0 shifts the age back by a tick: splash_seconds + 1/60 is gone.
    v.drops.clear();
    drop(at({3, 4, 3}), {}, true, 0.25f + 1.0f / 60.0f);
    drop(at({3, 4, 3}), {}, true, 0.25f);
    EXPECT_EQ(rows(), (RainRowCount{2, 1}));
}

TEST_F(RainRowsFixture, LimitsAndBudgetBoundTheWork) {
    for (int i = 0; i < 5; ++i) drop(at({4 + i, 5, 0}), {0.0f, -12.0f, 0.0f});
    EXPECT_EQ(rows({100, 0}), (RainRowCount{5, 5}));
    EXPECT_EQ(batches.row_count(), 0u);
    EXPECT_EQ(rows({3, 2}), (RainRowCount{3, 3}));
    EXPECT_EQ(batches.row_count(), 2u);
    EXPECT_EQ(rows({100, 100}, sim::Duration{}), (RainRowCount{0, 0}));
    EXPECT_EQ(rows({0, 100}), (RainRowCount{0, 0}));
}

}  // namespace
}  // namespace tovek::render
