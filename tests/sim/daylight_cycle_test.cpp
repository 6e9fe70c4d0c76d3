/*
 * Checks how a stored weather clock turns into an hour, a sun direction and light levels, and how
 * those tint a weather sample. Each test builds a config with day_config and a state with
 * at_start, then calls daylight_at for the raw daylight or apply_daylight to change a sample in
 * place. The last test goes through sample_weather_state instead, which does both in one call.
 * Most tests pass a cycle of 0 seconds, which freezes the clock at start_hour, so the hour under
 * test is simply the argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/daylight_cycle.hpp"
#include "sim/weather_sample.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

// Black night colours and white twilight make the expected colours readable as plain factors: a
// horizon channel shows the twilight share itself. Light runs from 0.25 at night to 1, so a day
// factor f gives 0.25 + 0.75 f, and visibility gives 0.5 + 0.5 f.
defs::Daylight day_config(float cycle_seconds, float start_hour, float inclination) {
    defs::Daylight d;
    d.cycle_seconds = cycle_seconds;
    d.start_hour = start_hour;
    d.inclination_degrees = inclination;
    d.night_light = 0.25f;
    d.night_visibility = 0.5f;
    d.night_sky = {0, 0, 0};
    d.night_horizon = {0, 0, 0};
    d.twilight = {255, 255, 255};
    return d;
}

// daylight_ticks is the clock reading at tick start; later ticks add their distance from start to
// it.
WeatherState at_start(std::uint32_t start, std::uint32_t daylight_ticks) {
    WeatherState s;
    s.start = start;
    s.daylight_ticks = daylight_ticks;
    return s;
}

TEST(Daylight, HourOfTheCycle) {
    struct Case {
        const char* name;
        float cycle_seconds, start_hour;
        std::uint32_t start, daylight_ticks, tick;
        float fraction;
        float hour;
    };
    // A 24-second day: 60 ticks per hour.
    const Case cases[] = {
        {"at start", 24.0f, 0.0f, 100, 360, 100, 0.0f, 6.0f},
        {"tick before start uses the stored clock", 24.0f, 0.0f, 100, 360, 40, 0.0f, 6.0f},
        {"six hours later", 24.0f, 0.0f, 100, 360, 460, 0.0f, 12.0f},
        {"fraction of a tick", 24.0f, 0.0f, 100, 0, 100, 0.5f, 0.5f / 60.0f},
        {"wraps around the day", 24.0f, 20.0f, 0, 0, 300, 0.0f, 1.0f},
        {"no cycle keeps the start hour", 0.0f, 30.0f, 0, 999, 123456, 0.0f, 6.0f},
        {"cycle rounding to zero ticks", 0.001f, 7.5f, 0, 0, 5000, 0.0f, 7.5f},
    };
    for (const Case& c : cases) {
        // For "six hours later" the clock is 360 + (460 - 100) = 720 ticks, or hour 12 at 60 ticks
        // per hour. Tick 40 lies before start 100, where an unsigned difference would wrap to a
        // huge value. A start hour of 30 folds to 6 even when no cycle runs.
        const DaylightSample d =
            daylight_at(day_config(c.cycle_seconds, c.start_hour, 45.0f), at_start(c.start, c.daylight_ticks), c.tick, c.fraction);
        EXPECT_NEAR(d.hour, c.hour, 1e-5f) << c.name;
    }
}

TEST(Daylight, WholeDaysComeBackExactly) {
    // A 20-minute day is 72000 ticks; after any number of whole days the hour
    // is the start hour again, with no accumulated error.
    const defs::Daylight config = day_config(1200.0f, 7.25f, 45.0f);
    const WeatherState s = at_start(5, 1000);
    const float first = daylight_at(config, s, 5, 0.0f).hour;
    // 29000 days are 2,088,000,000 ticks, which still fits 32 bits but is far beyond the whole
    // numbers a float holds exactly, hence the exact comparison.
    for (std::uint32_t days : {1u, 100u, 29000u}) {
        EXPECT_EQ(daylight_at(config, s, 5 + days * 72000u, 0.0f).hour, first) << days;
    }
}

TEST(Daylight, SunOnTheHorizon) {
    const defs::Daylight config = day_config(0.0f, 6.0f, 40.0f);
    const DaylightSample d = daylight_at(config, at_start(0, 0), 0, 0.0f);
    EXPECT_NEAR(d.sun[0], 1.0f, 1e-7f);
    EXPECT_NEAR(d.sun[1], 0.0f, 1e-7f);
    EXPECT_NEAR(d.sun_fade, 0.104f, 1e-5f);
    EXPECT_NEAR(d.moon_fade, 0.104f, 1e-5f);
    // The share of daylight with the sun at height 0: light is 0.25 + 0.19825 * 0.75 = 0.3987.
    const float day = 0.19825f;
    EXPECT_NEAR(d.light, 0.25f + day * 0.75f, 1e-4f);
    EXPECT_NEAR(d.visibility, 0.5f + day * 0.5f, 1e-4f);

    // Clear sky: the horizon is 65 % twilight; overcast: a fifth of that.
    for (const auto& [clouds, share] : {std::pair{0.0f, 0.65f}, std::pair{1.0f, 0.13f}}) {
        WeatherSample s;
        s.clouds = clouds;
        s.sky = {0.5f, 0.5f, 0.5f};
        s.light = 0.8f;
        apply_daylight(s, config, at_start(0, 0), 0, 0.0f);
        EXPECT_NEAR(s.horizon[0], share, 1e-5f) << clouds;
        // The night sky is black, so just the daylit part of 0.5 remains, about 0.099.
        EXPECT_NEAR(s.sky[1], 0.5f * day, 1e-4f);
        EXPECT_NEAR(s.light, 0.8f * d.light, 1e-6f);
        EXPECT_TRUE(s.daylight_present);
        EXPECT_EQ(s.daylight, d);
    }
}

TEST(Daylight, TwilightFadesWithTheSunsHeight) {
    // A black horizon shows only the twilight share: 0.65 at the horizon,
    // falling linearly with |sun height| to none at 0.24, above or below.
    for (const float start_hour : {12.0f, 0.0f}) {
        for (const float inclination : {7.0f, 20.0f}) {
            const defs::Daylight config = day_config(0.0f, start_hour, inclination);
            // The height comes from the sample under test. At 7 degrees it is about 0.122, leaving
            // a share near 0.32; at 20 degrees it is 0.342, past 0.24, so the share is 0.
            const float y = daylight_at(config, at_start(0, 0), 0, 0.0f).sun[1];
            const double height = std::fabs(static_cast<double>(y));
            WeatherSample s;
            s.horizon = {0.0f, 0.0f, 0.0f};
            apply_daylight(s, config, at_start(0, 0), 0, 0.0f);
            const double share = 0.65 * std::max(0.0, 1.0 - height / 0.24);
            EXPECT_NEAR(s.horizon[0], share, 1e-5) << start_hour << " " << inclination;
        }
    }
}

TEST(Daylight, NoonAndFlatSun) {
    const DaylightSample noon = daylight_at(day_config(0.0f, 12.0f, 60.0f), at_start(0, 0), 0, 0.0f);
    EXPECT_NEAR(noon.sun[1], 0.8660254f, 1e-6f);
    // Exact comparisons: high above or far below the horizon the fades reach their end values and
    // do not merely approach them.
    EXPECT_EQ(noon.light, 1.0f);
    EXPECT_EQ(noon.sun_fade, 1.0f);
    EXPECT_EQ(noon.moon_fade, 0.0f);
    // Without inclination the sun never rises.
    const DaylightSample flat = daylight_at(day_config(0.0f, 12.0f, 0.0f), at_start(0, 0), 0, 0.0f);
    EXPECT_EQ(flat.sun[1], 0.0f);
    EXPECT_NEAR(flat.light, 0.25f + 0.19825f * 0.75f, 1e-4f);
    // Midnight: night light and the moon.
    const DaylightSample night = daylight_at(day_config(0.0f, 0.0f, 60.0f), at_start(0, 0), 0, 0.0f);
    EXPECT_EQ(night.light, 0.25f);
    EXPECT_EQ(night.moon_fade, 1.0f);
    EXPECT_EQ(night.sun_fade, 0.0f);
}

TEST(Daylight, SampleKeepsProfileColoursInItsValues) {
    defs::Weather w = weather_test::two_profiles();
    w.daylight = day_config(0.0f, 0.0f, 60.0f);
    WeatherState s;
    s.from = 0;
    s.to = 0;
    const auto sample = sample_weather_state(w, s, 10, 0.0f, {{0, 0, 0}, {8, 8, 8}});
    // Stops the test before an empty optional is read below.
    ASSERT_TRUE(sample && sample->daylight_present);
    EXPECT_EQ(sample->values.sky, linear_values(w.profiles["calm"].values).sky);
    EXPECT_EQ(sample->sky[0], 0.0f);  // the night sky at midnight
    EXPECT_EQ(sample->light, 0.25f);
}

}  // namespace
}  // namespace tovek::sim
