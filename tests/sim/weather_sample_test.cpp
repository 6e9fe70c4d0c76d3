/*
 * Checks how a weather state, a blend from one profile to another that began at some tick, is
 * evaluated at a later tick and then at a position. sample_weather_state gives the flat values,
 * gusty wind, cloud offset, fog phases and front; local_conditions_at spreads that front over the
 * world along the cloud wind. Most tests take two_profiles(), adjust a value, build the state with
 * blend() and compare the sample with numbers worked out here. The helpers under them, the polar
 * wind blend, its integral and the fog waves, are also tested directly. An empty result stands for
 * a state that cannot be shown, such as a bad profile index or an excessive drift.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim::weather_sample_test {
namespace {

using weather_test::two_profiles;

const world::WorldBounds kBounds{{-100, 0, -100}, {100, 64, 100}};

// Profile 0 is the calm one and 1 the storm. A duration of 0 means no blend: the target holds from
// the start.
WeatherState blend(std::uint32_t start, std::uint32_t duration) {
    WeatherState s;
    s.from = 0;
    s.to = 1;
    s.start = start;
    s.duration = duration;
    return s;
}

TEST(WeatherHash, KnownValues) {
    // Zero passes through the xor, shift and multiply steps unchanged, so its hash is exactly 0.
    EXPECT_EQ(hash_unit(0), 0.0f);
    EXPECT_NEAR(hash_unit(1), 0.408349037f, 1e-9f);
    for (std::uint32_t x : {1u, 77u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_GE(hash_unit(x), 0.0f);
        // The upper bound is strict: a large hash must not round up to 1.0 when it becomes a
        // float.
        EXPECT_LT(hash_unit(x), 1.0f);
    }
}

TEST(WeatherSample, ProfileIndexPastTheEndGivesNoSample) {
    const defs::Weather w = two_profiles();
    WeatherState s = blend(0, 0);
    s.to = 2;
    EXPECT_FALSE(sample_weather_state(w, s, 10, 0.0f, kBounds));
    s.to = 1;
    // The source index is checked even though the duration is 0 and the source's values would not
    // show.
    s.from = 7;
    EXPECT_FALSE(sample_weather_state(w, s, 10, 0.0f, kBounds));
}

TEST(WeatherSample, NoBlendTakesTheTargetAndDriftsForTheWholeElapsedTime) {
    defs::Weather w = two_profiles();
    const WeatherState s = blend(100, 0);
    const auto sample = sample_weather_state(w, s, 160, 0.0f, kBounds);
    ASSERT_TRUE(sample);
    const LinearValues target = linear_values(w.profiles["storm"].values);
    EXPECT_EQ(sample->values, target);
    EXPECT_FALSE(sample->front_present);
    EXPECT_FALSE(sample->ground_fog_present);
    // 60 ticks at (0, 6) cells/s: 6 cells along z.
    EXPECT_EQ(sample->cloud_offset[0], 0);
    // Offsets count 2^-32 cells, so 6 cells are 6 shifted left by 32. The comparison is exact.
    EXPECT_EQ(sample->cloud_offset[1], core::i128{6} << 32);
}

// A drift past the range cloud offsets may take comes only from weather a
// server sent: the client shows no weather rather than stopping.
TEST(WeatherSample, ADriftBeyondTheOffsetRangeGivesNoSample) {
    defs::Weather w = two_profiles();
    // One second at this speed is 1e30 cells, or about 4.3e39 units of 2^-32 cells, more than the
    // 1.7e38 a signed 128-bit integer can hold.
    w.profiles["storm"].values.cloud_wind = defs::Pair{0.0f, 1e30f};
    const WeatherState s = blend(100, 0);
    EXPECT_FALSE(sample_weather_state(w, s, 160, 0.0f, kBounds).has_value());
    w.profiles["storm"].values.cloud_wind = defs::Pair{0.0f, 6.0f};
    EXPECT_TRUE(sample_weather_state(w, s, 160, 0.0f, kBounds).has_value());
}

TEST(WeatherSample, TickBeforeStartShowsTheSourceAndTheStoredState) {
    defs::Weather w = two_profiles();
    w.fog_banks = defs::FogBanks{300.0f, 0.5f, 0.7f};
    WeatherState s = blend(1000, 600);
    s.cloud_offset = {core::i128{-5} << 40, core::i128{3} << 33};
    s.fog_phases = {1.25f, 4.5f};
    // Tick 990 lies before the start at 1000, so the elapsed time must be held at zero. Plain
    // unsigned subtraction would wrap to over four billion ticks and show the finished blend.
    const auto sample = sample_weather_state(w, s, 990, 0.5f, kBounds);
    ASSERT_TRUE(sample);
    const LinearValues source = linear_values(w.profiles["calm"].values);
    EXPECT_EQ(sample->values.sky, source.sky);
    EXPECT_EQ(sample->values.wind, source.wind);
    EXPECT_EQ(sample->rain, source.rain);
    // No time has passed, so the stored offset and phases come back unchanged, not merely close.
    EXPECT_EQ(sample->cloud_offset, s.cloud_offset);
    EXPECT_EQ(sample->fog_phases, s.fog_phases);
    ASSERT_TRUE(sample->front_present);
    EXPECT_EQ(sample->front.progress, 0.0f);
    // The storm is the heavier profile, so the front counts as rising from its first moment.
    EXPECT_EQ(sample->front.rising, 1.0f);
}

TEST(WeatherSample, PolarBlend) {
    struct Case {
        const char* name;
        Wind2 a, b;
        float f;
        Wind2 expected;
    };
    // Length and direction are blended separately. Half way from (2, 0) to (0, 4) the wind has
    // length 3 at 45 degrees; mixing the components would give (1, 2), which is weaker and points
    // elsewhere. Near zero length the direction means little, hence the straight mix there.
    const Case cases[] = {
        // (1, 0) to (-1, 0): the difference wraps to -pi, so the wind turns through -z.
        {"half turn goes negative", {1.0f, 0.0f}, {-1.0f, 0.0f}, 0.5f, {0.0f, -1.0f}},
        // Below 0.0001 on either side the vectors are mixed straight.
        {"calm source mixes linearly", {0.0f, 0.00009f}, {5.0f, 0.0f}, 0.5f, {2.5f, 0.000045f}},
        {"quarter turn", {2.0f, 0.0f}, {0.0f, 4.0f}, 0.5f, {3.0f * 0.70710678f, 3.0f * 0.70710678f}},
        // Just short of half a turn the wind takes the shorter way round:
        // half way through a turn of +-3.1 it points at +-1.55.
        {"almost half a turn through +z", {1.0f, 0.0f}, {-0.99913515f, 0.04158066f}, 0.5f, {0.02079483f, 0.99978376f}},
        {"almost half a turn through -z", {1.0f, 0.0f}, {-0.99913515f, -0.04158066f}, 0.5f, {0.02079483f, -0.99978376f}},
        // A turn of 3.1415 from +x: still the positive way, half of it 1.57075.
        {"a ten-thousandth short of half a turn", {0.0f, 2.0f}, {-2.0f * 0.00009265f, -2.0f}, 0.5f,
         {-2.0f * 0.99999999f, 2.0f * 0.0000463f}},
        {"factor 0 is the source", {1.0f, 2.0f}, {-3.0f, 0.5f}, 0.0f, {1.0f, 2.0f}},
        {"factor 1 is the target", {1.0f, 2.0f}, {-3.0f, 0.5f}, 1.0f, {-3.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        const Wind2 v = polar_wind_blend(c.a, c.b, c.f);
        EXPECT_NEAR(v[0], c.expected[0], 1e-5f) << c.name;
        EXPECT_NEAR(v[1], c.expected[1], 1e-5f) << c.name;
    }
}

// The integral's upper end is a fraction of the blend, from 0 to 1, and the wind inside it follows
// the eased factor. With equal winds the result is simply that fraction of the wind.
TEST(WeatherSample, DriftIntegralMatchesFineIntegrationAndIsExactForEqualWinds) {
    const Wind2 same{3.25f, -1.5f};
    for (float e : {0.0f, 0.3f, 1.0f}) {
        const Wind2 v = wind_drift_integral(same, same, e);
        EXPECT_EQ(v[0], e * same[0]);
        EXPECT_EQ(v[1], e * same[1]);
    }
    // The pairs cover a half turn, an ordinary change of both length and direction, and a source
    // below the length at which the blend turns linear.
    const Wind2 pairs[][2] = {{{1.0f, 0.0f}, {-1.0f, 0.0f}}, {{4.0f, 1.0f}, {0.5f, 7.0f}}, {{0.0f, 0.00005f}, {6.0f, -2.0f}}};
    for (const auto& p : pairs) {
        for (float e : {0.25f, 0.7f, 1.0f}) {
            const int n = 20000;
            double sx = 0.0, sz = 0.0;
            for (int i = 0; i <= n; ++i) {
                const double s = e * static_cast<double>(i) / n;
                // The easing belongs inside the integral: the wind at time s is blended by 3s^2 -
                // 2s^3, not by s itself.
                const float f = static_cast<float>((3.0 - 2.0 * s) * s * s);
                const Wind2 v = polar_wind_blend(p[0], p[1], f);
                // Trapezoid rule: the two end samples count half.
                const double weight = (i == 0 || i == n) ? 0.5 : 1.0;
                sx += weight * v[0];
                sz += weight * v[1];
            }
            sx *= e / n;
            sz *= e / n;
            const Wind2 g = wind_drift_integral(p[0], p[1], e);
            EXPECT_NEAR(g[0], sx, 2e-4) << e;
            EXPECT_NEAR(g[1], sz, 2e-4) << e;
        }
    }
}

TEST(WeatherSample, GustsAreContinuousAcrossTheWindowBoundary) {
    defs::Weather w = two_profiles();
    w.profiles["storm"].values.gust = 0.8f;
    const WeatherState s = blend(0, 0);
    // The gust noise changes windows every 240 ticks. One tick before the boundary plus a full
    // partial tick is the same instant as the boundary itself, so both windows must agree there.
    for (std::uint32_t boundary : {240u, 480u, 240000u}) {
        const auto before = sample_weather_state(w, s, boundary - 1, 1.0f, kBounds);
        const auto after = sample_weather_state(w, s, boundary, 0.0f, kBounds);
        ASSERT_TRUE(before && after);
        // The sampled wind has three components with z at index 2, while the blended values keep a
        // pair with z at index 1.
        EXPECT_NEAR(before->wind[2], after->wind[2], 1e-5f);
        EXPECT_EQ(after->wind[1], 0.0f);
    }
    // Gusts scale the flat wind only; the blended values keep it unscaled.
    const auto mid = sample_weather_state(w, s, 100, 0.0f, kBounds);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->values.wind[1], 6.0f);
    EXPECT_NE(mid->wind[2], 6.0f);
}

TEST(WeatherSample, GroundFogOnOneSideRampsItsDensity) {
    defs::Weather w = two_profiles();
    w.profiles["storm"].values.ground_fog = defs::GroundFog{12.0f, 4.0f, 0.6f};
    const WeatherState s = blend(0, 100);
    const auto start = sample_weather_state(w, s, 0, 0.0f, kBounds);
    const auto half = sample_weather_state(w, s, 50, 0.0f, kBounds);
    ASSERT_TRUE(start && half);
    // The layer is already present at the first tick with density 0, so it can thicken without a
    // jump.
    ASSERT_TRUE(start->ground_fog_present);
    EXPECT_EQ(start->ground_fog.density, 0.0f);
    // Height and falloff come whole from the side that has the layer. Blending them toward zero
    // would make the fog sink or change shape as it fades in.
    EXPECT_EQ(half->ground_fog.height, 12.0f);
    EXPECT_EQ(half->ground_fog.falloff, 4.0f);
    // Half way through the blend the eased factor is 0.5, and 0.5 * 0.6 = 0.3.
    EXPECT_NEAR(half->ground_fog.density, 0.3f, 1e-6f);
    EXPECT_EQ(half->ground_fog.origin, kBounds.min);
    // With no layer in either profile there is nothing to ramp, and the flag stays off.
    EXPECT_FALSE(sample_weather_state(two_profiles(), s, 50, 0.0f, kBounds)->ground_fog_present);
}

TEST(WeatherSample, FogPhasesStayInRangeAndMoveWithTheWind) {
    defs::Weather w = two_profiles();
    w.fog_banks = defs::FogBanks{250.0f, 0.4f, 0.9f};
    WeatherState s = blend(0, 300);
    // The phases start near the two ends of the range, so that drift in either direction soon has
    // to wrap.
    s.fog_phases = {6.0f, 0.1f};
    std::array<float, 2> previous = s.fog_phases;
    bool moved = false;
    for (std::uint32_t tick = 0; tick < 200000; tick += 997) {
        const auto sample = sample_weather_state(w, s, tick, 0.25f, kBounds);
        ASSERT_TRUE(sample);
        for (float p : sample->fog_phases) {
            EXPECT_GE(p, 0.0f);
            // The upper bound is inclusive because a phase just under a full turn can round to the
            // float nearest 2 pi.
            EXPECT_LE(p, 6.2831855f);
        }
        // Changes are collected over the whole run, since two neighbouring samples could happen to
        // agree.
        moved |= sample->fog_phases != previous;
        previous = sample->fog_phases;
    }
    EXPECT_TRUE(moved);
}

// The finaliser written out once more, apart from the library's.
std::uint32_t finalise(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
double unit_of(std::uint32_t x) { return static_cast<double>(finalise(x) >> 8) / 16777216.0; }

TEST(WeatherSample, FogBankWavesTakeTheirDirectionsAndPhasesFromTheSeed) {
    const defs::FogBanks banks{40.0f, 0.5f, 1.0f};
    const defs::GroundFog layer{12.0f, 4.0f, 0.6f};
    const std::array<float, 2> phases{0.25f, 1.5f};
    for (const std::uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
        const GroundFogSample g = ground_fog_sample(kBounds, layer, banks, seed, phases);
        const double two_pi = 6.283185307179586;
        const double theta1 = two_pi * unit_of(seed ^ 0x49F2819Bu);
        // The second wave is turned 1.113 to 1.313 radians from the first, so the two can never
        // run parallel and the banks stay broken up in both directions.
        const double theta2 = theta1 + 1.113 + 0.2 * unit_of(seed ^ 0x1098DCAFu);
        // The second wavelength is 0.73 of the first, here 29.2 cells against 40.
        const double k1 = two_pi / 40.0, k2 = two_pi / (0.73 * 40.0);
        EXPECT_NEAR(g.waves[0].kx, k1 * std::cos(theta1), 1e-6) << seed;
        EXPECT_NEAR(g.waves[0].kz, k1 * std::sin(theta1), 1e-6) << seed;
        // The seeded phase and the stored one are added without wrapping, so the sum can pass 2
        // pi.
        EXPECT_NEAR(g.waves[0].phase, two_pi * unit_of(seed ^ 0xF872AB41u) + 0.25, 1e-5) << seed;
        EXPECT_NEAR(g.waves[1].kx, k2 * std::cos(theta2), 1e-6) << seed;
        EXPECT_NEAR(g.waves[1].kz, k2 * std::sin(theta2), 1e-6) << seed;
        EXPECT_NEAR(g.waves[1].phase, two_pi * unit_of(seed ^ 0x981749BCu) + 1.5, 1e-5) << seed;
        EXPECT_EQ(g.contrast, 0.5f);
        // A drift of (1, 2) cells moves each phase back by
        // drift x k x (cos, sin) . (dx, dz).
        const auto moved = advance_fog_phases(banks, seed, phases, 1.0f, 2.0f);
        // The inner fmod may leave a negative value above -2 pi; adding a full turn and reducing
        // again brings it into [0, 2 pi).
        auto wrap = [&](double p) { return std::fmod(std::fmod(p, two_pi) + two_pi, two_pi); };
        // The phase goes back as the banks move forward. If the first wave pointed along +x, the
        // drift of one cell would take 2 pi / 40, about 0.157, off 0.25 and leave 0.093.
        EXPECT_NEAR(moved[0], wrap(0.25 - k1 * (std::cos(theta1) + 2.0 * std::sin(theta1))), 1e-5) << seed;
        EXPECT_NEAR(moved[1], wrap(1.5 - k2 * (std::cos(theta2) + 2.0 * std::sin(theta2))), 1e-5) << seed;
    }
}

TEST(WeatherSample, CloudOffsetStaysExactOverLongRuns) {
    defs::Weather w = two_profiles();
    w.profiles["storm"].values.cloud_wind = defs::Pair{1.0f, -0.5f};
    WeatherState s = blend(7, 0);
    // The offsets start 2^58 cells out, where doubles are 64 cells apart. The second-by-second
    // change survives only if the sum is made in integers.
    s.cloud_offset = {core::i128{1} << 90, -(core::i128{1} << 90)};
    // 60 ticks per second at (1, -0.5) cells per second: whole cells and
    // half cells, exactly, however long the session runs.
    for (std::uint32_t seconds : {1u, 1000u, 35000000u}) {
        const auto sample = sample_weather_state(w, s, 7 + seconds * 60, 0.0f, kBounds);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->cloud_offset[0], s.cloud_offset[0] + (core::i128{seconds} << 32)) << seconds;
        // Half a cell per second is seconds shifted by 31 instead of 32.
        EXPECT_EQ(sample->cloud_offset[1], s.cloud_offset[1] - (core::i128{seconds} << 31)) << seconds;
    }
}

TEST(WeatherSample, SamplingIsDeterministic) {
    // The optional features are switched on together, so that the comparison covers their code
    // paths too.
    defs::Weather w = two_profiles();
    w.fog_banks = defs::FogBanks{250.0f, 0.4f, 0.9f};
    w.regional = defs::Regional{80.0f, 0.5f, 0.7f};
    w.daylight = defs::Daylight{};
    w.daylight->cycle_seconds = 1200.0f;
    w.daylight->start_hour = 5.0f;
    w.daylight->inclination_degrees = 60.0f;
    w.profiles["storm"].values.ground_fog = defs::GroundFog{12.0f, 4.0f, 0.6f};
    w.profiles["storm"].values.gust = 0.3f;
    WeatherState s = blend(500, 900);
    s.transition = WeatherTransition{linear_values(w.profiles["calm"].values), {}};
    s.transition->front.progress = 0.4f;
    // The blend runs from 500 to 1400, so the ticks fall before it, inside it, on its last tick
    // and after it.
    for (std::uint32_t tick : {0u, 600u, 1000u, 1399u, 5000u}) {
        const auto a = sample_weather_state(w, s, tick, 0.3f, kBounds);
        const auto b = sample_weather_state(w, s, tick, 0.3f, kBounds);
        ASSERT_TRUE(a && b);
        // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&a->wind, &b->wind, sizeof a->wind), 0);
        EXPECT_TRUE(*a == *b) << tick;
    }
}

TEST(WeatherSample, InterruptedBlendContinuesItsFront) {
    defs::Weather w = two_profiles();
    WeatherState s = blend(0, 100);
    // The state of a blend that was cut short when a new one began: its values at that moment and
    // its front, 0.6 of the way across.
    WeatherTransition t;
    t.values = linear_values(w.profiles["calm"].values);
    t.front.from = {0.5f, {0.2f, 0.2f, 0.2f}, 0.9f, 0.9f};
    t.front.to = {0.1f, {0.1f, 0.1f, 0.1f}, 0.0f, 0.0f};
    t.front.progress = 0.6f;
    t.front.rising = 0.0f;
    s.transition = t;
    const auto first = sample_weather_state(w, s, 0, 0.0f, kBounds);
    ASSERT_TRUE(first && first->front_present);
    // At the first tick the front must be the stored one exactly, or the weather would jump when
    // the new blend starts.
    EXPECT_EQ(first->front.from, t.front.from);
    EXPECT_EQ(first->front.to, t.front.to);
    EXPECT_EQ(first->front.progress, 0.6f);
    EXPECT_EQ(first->front.rising, 0.0f);
    const auto mid = sample_weather_state(w, s, 50, 0.0f, kBounds);
    ASSERT_TRUE(mid && mid->front_present);
    // The remaining way is covered as the new blend runs: 0.6 + 0.5 * (1 - 0.6) = 0.8.
    EXPECT_NEAR(mid->front.progress, 0.8f, 1e-6f);
    // The front heads for the storm: from 0.5 clouds to 0.9 is heavier.
    EXPECT_NEAR(mid->front.rising, 0.5f, 1e-6f);
    // The front's target moves from the old one to the storm: 0.1 + 0.5 * (0.9 - 0.1) = 0.5.
    EXPECT_NEAR(mid->front.to.clouds, 0.5f, 1e-6f);
    // The duration is 100 ticks, so at tick 100 the blend is over and its front is gone.
    EXPECT_FALSE(sample_weather_state(w, s, 100, 0.0f, kBounds)->front_present);
}

// Gusts scale the flat wind by (2 noise - 1) * gust + 1, the noise eased
// between the hashes of its 240-tick window and the next with 3s^2 - 2s^3.
TEST(WeatherSample, GustsScaleTheWindByTheEasedWindowNoise) {
    defs::Weather w = two_profiles();
    w.profiles["storm"].values.gust = 0.8f;
    const WeatherState s = blend(0, 0);  // the storm, wind (0, 6), held
    for (const std::uint32_t tick : {0u, 100u, 300u, 1000u}) {
        const auto sample = sample_weather_state(w, s, tick, 0.0f, kBounds);
        ASSERT_TRUE(sample);
        const std::uint32_t window = tick / 240;
        const double g0 = hash_unit(w.seed ^ window);
        const double g1 = hash_unit(w.seed ^ (window + 1));
        // Tick 300 is in window 1 at t = 0.25, where the easing gives 0.15625. With a gust of 0.8
        // the factor stays between 0.2 and 1.8, so the wind stays between 1.2 and 10.8.
        const double t = (tick % 240) / 240.0;
        const double noise = g0 + (3 * t * t - 2 * t * t * t) * (g1 - g0);
        EXPECT_NEAR(sample->wind[2], 6.0 * ((2 * noise - 1) * 0.8 + 1), 1e-5) << tick;
        EXPECT_EQ(sample->wind[0], 0.0f) << tick;
    }
}

// The fog banks drift with the wind: 600 ticks of the storm's (0, 6) cells a
// second move them 60 cells along z, of the calm's (1, 0) 10 cells along x.
TEST(WeatherSample, FogBanksDriftWithTheWindSinceTheStart) {
    struct Row {
        std::uint16_t profile;
        float x, z;
    };
    for (const Row row : {Row{1, 0.0f, 60.0f}, Row{0, 10.0f, 0.0f}}) {
        defs::Weather w = two_profiles();
        w.fog_banks = defs::FogBanks{40.0f, 0.5f, 1.0f};
        WeatherState s = blend(100, 0);
        // With the same profile on both sides the wind is constant, and the total drift is speed
        // times the 10 seconds since the start.
        s.from = s.to = row.profile;
        s.fog_phases = {1.0f, 2.0f};
        const auto sample = sample_weather_state(w, s, 700, 0.0f, kBounds);
        ASSERT_TRUE(sample);
        // One step over the whole displacement must match the sample, so the phases depend on the
        // time since the start and not on how often they are sampled.
        const auto expected = advance_fog_phases(w.fog_banks, w.seed, s.fog_phases, row.x, row.z);
        EXPECT_NEAR(sample->fog_phases[0], expected[0], 1e-5f) << row.profile;
        EXPECT_NEAR(sample->fog_phases[1], expected[1], 1e-5f) << row.profile;
        // Guards against a pass in which neither side moved.
        EXPECT_NE(expected, s.fog_phases);
    }
}

// A blend between profiles equally heavy in clouds, rain and storm is not
// rising.
TEST(WeatherSample, AFrontBetweenEquallyHeavyProfilesIsNotRising) {
    defs::Weather w = two_profiles();
    auto& storm = w.profiles["storm"].values;
    const auto& calm = w.profiles["calm"].values;
    // Clouds, rain and storm are made equal; the profiles' other values may still differ, and the
    // front is still present.
    storm.clouds = calm.clouds;
    storm.rain = calm.rain;
    storm.storm = calm.storm;
    const auto sample = sample_weather_state(w, blend(0, 100), 50, 0.0f, kBounds);
    ASSERT_TRUE(sample && sample->front_present);
    EXPECT_EQ(sample->front.rising, 0.0f);
}

// The front's lag at a position: its distance along the cloud wind from the
// world's centre over the world's width along the wind (plus the margin),
// shifted to [0, 1] and scaled by 0.65; the local weights follow the front's
// progress * 1.65 minus that lag. Hand-set front from 0 to 1 in every value.
TEST(LocalConditions, TheLagFollowsThePositionAlongTheCloudWind) {
    const world::WorldBounds bounds{{-50, 0, -100}, {50, 64, 100}};  // 100 by 200
    // The ramps below pass arguments outside [0, 1], which the clamp turns into not begun or
    // complete.
    const auto ss = [](double x) {
        x = std::clamp(x, 0.0, 1.0);
        return x * x * (3 - 2 * x);
    };
    struct Row {
        float progress, rising;
        world::Cell3 cell;
    };
    for (const Row row : {Row{0.6f, 0.0f, {20, 10, 40}}, Row{0.45f, 1.0f, {-30, 10, 10}}, Row{0.5f, 0.5f, {0, 10, -70}}}) {
        WeatherSample sample;
        sample.front_present = true;
        sample.values.cloud_wind = {3.0f, 4.0f};
        // Because the front runs from 0 to 1 in each value, the local conditions equal the weights
        // themselves.
        sample.front.from = {0.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
        sample.front.to = {1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, 1.0f};
        sample.front.progress = row.progress;
        sample.front.rising = row.rising;
        const auto here = local_conditions_at(sample, weather_test::at(row.cell), bounds, true, 10.0f);

        // The wind (3, 4) has direction (0.6, 0.8), so half the width along it is 0.6 * 55 + 0.8 *
        // 105 = 117.
        const double half = 0.6 * (100 + 10) / 2 + 0.8 * (200 + 10) / 2;
        const double cx = row.cell[0] + 50 - 50.0, cz = row.cell[2] + 100 - 100.0;
        const double lag = std::clamp((0.6 * cx + 0.8 * cz) / (2 * half) + 0.5, 0.0, 1.0) * 0.65;
        // For the first row the lag is (44 / 234 + 0.5) * 0.65 = 0.447 and q = 0.99 - 0.447 =
        // 0.543. The factor 1.65 is 1 plus the largest lag, so at progress 1 the far edge is
        // complete as well.
        const double q = std::clamp(row.progress * 1.65 - lag, 0.0, 1.0);
        const double r = row.rising;
        // rising mixes two ramps. At 1 the clouds fill over q from 0 to 0.55 and the rain follows
        // from 0.5 to 1; at 0 the rain changes first, by 0.45, and the clouds after that.
        const double cover = ss((q - 0.45) / 0.55) + r * (ss(q / 0.55) - ss((q - 0.45) / 0.55));
        const double tint = ss((q - 0.2) / 0.55) + r * (ss((q - 0.25) / 0.55) - ss((q - 0.2) / 0.55));
        const double rain = ss(q / 0.45) + r * (ss(2 * (q - 0.5)) - ss(q / 0.45));
        const double storm = ss(q / 0.3) + r * (ss((q - 0.65) / 0.35) - ss(q / 0.3));
        EXPECT_NEAR(here.clouds, cover, 1e-5) << row.progress;
        EXPECT_NEAR(here.cloud_tint[1], tint, 1e-5) << row.progress;
        EXPECT_NEAR(here.rain, rain, 1e-5) << row.progress;
        EXPECT_NEAR(here.storm, storm, 1e-5) << row.progress;
    }
}

TEST(LocalConditions, FrontReachesTheUpwindSideFirst) {
    defs::Weather w = two_profiles();
    const WeatherState s = blend(0, 600);
    const auto sample = sample_weather_state(w, s, 400, 0.0f, kBounds);
    ASSERT_TRUE(sample && sample->front_present);
    const Wind2 cw = sample->values.cloud_wind;
    const float len = std::sqrt(cw[0] * cw[0] + cw[1] * cw[1]);
    const auto along = [&](float d) {
        return weather_test::at({static_cast<std::int64_t>(std::lround(d * cw[0] / len)), 10,
                                 static_cast<std::int64_t>(std::lround(d * cw[1] / len))});
    };
    // 95 cells either way along the wind stays inside the map, which reaches 100 cells from its
    // centre.
    const auto upwind = local_conditions_at(*sample, along(-95.0f), kBounds, true, 0.0f);
    const auto centre = local_conditions_at(*sample, along(0.0f), kBounds, true, 0.0f);
    const auto downwind = local_conditions_at(*sample, along(95.0f), kBounds, true, 0.0f);
    EXPECT_GT(upwind.rain, centre.rain);
    EXPECT_GT(centre.rain, downwind.rain);
    // Equality is allowed because both can be complete: at progress 2/3 the centre has q = 1.1 -
    // 0.325 = 0.775, past the 0.55 at which rising clouds are full.
    EXPECT_GE(upwind.clouds, centre.clouds);
    EXPECT_GT(centre.clouds, downwind.clouds);
    // Heavier weather brings its clouds before its rain.
    const float cloud_share = (centre.clouds - sample->front.from.clouds) / (sample->front.to.clouds - sample->front.from.clouds);
    const float rain_share = (centre.rain - sample->front.from.rain) / (sample->front.to.rain - sample->front.from.rain);
    EXPECT_GT(cloud_share, rain_share);
    // Fronts off: the flat values.
    const auto flat = local_conditions_at(*sample, along(-95.0f), kBounds, false, 0.0f);
    EXPECT_EQ(flat.clouds, sample->clouds);
    EXPECT_EQ(flat.rain, sample->rain);
}

TEST(LocalConditions, WorldWithoutExtentAlongTheWindUsesOneLag) {
    defs::Weather w = two_profiles();
    // This puts the calm wind along z too, the axis on which the thin world has no size.
    w.profiles["calm"].values.wind = {0.0f, 1.0f};
    const WeatherState s = blend(0, 600);
    const world::WorldBounds thin{{-100, 0, 5}, {100, 64, 5}};
    const auto sample = sample_weather_state(w, s, 200, 0.0f, thin);
    ASSERT_TRUE(sample);
    const auto a = local_conditions_at(*sample, weather_test::at({-90, 1, 5}), thin, true, 0.0f);
    const auto b = local_conditions_at(*sample, weather_test::at({90, 1, 5}), thin, true, 0.0f);
    // The width along the wind is zero, so dividing by it would not give a usable lag. The middle
    // value 0.5 * 0.65 = 0.325 stands for the whole world.
    EXPECT_EQ(a, b);
    // lag 0.325 at progress 1/3: q = 0.55 - 0.325.
    const float q = clamp01(sample->front.progress * 1.65f - 0.325f);
    // With rising at 1 the sum reduces to the late rain ramp, which stays at 0 until q passes 0.5.
    // Here q is 0.225, so the rain is still that of the source.
    const float rain_weight = smoothstep01(q / 0.45f) + (smoothstep01(2.0f * (q - 0.5f)) - smoothstep01(q / 0.45f));
    EXPECT_NEAR(a.rain, sample->front.from.rain + rain_weight * (sample->front.to.rain - sample->front.from.rain), 1e-6f);
}

}  // namespace
}  // namespace tovek::sim::weather_sample_test
