// The weather update over a small world (floor, roof, overhang, pool) with a
// clock that stands still: budgets, drop lifetimes, landings, shelter,
// spawning and its determinism; and rain heard on each surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/weather/rain_audio.hpp"
#include "render/weather/weather_visuals.hpp"
#include "weather_test_support.hpp"

namespace tovek::render::weather_update_test {
namespace {

using weather_test::at;

struct UpdateFixture : ::testing::Test {
    world::World world = weather_test::small_world();
    WeatherVisuals v;
    os::ManualClock clock = weather_test::standing_clock();
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    const world::Position eye = at({2, 5, 2});
    const Vec3f forward{0.0f, 0.0f, 1.0f};

    void SetUp() override {
        v.reset(weather_test::rainy_presentation());
        // A known (tiny) cost per drop step: every drop is stepped.
        v.step_cost.observe(1e-9);
    }

    void update(sim::Duration budget = sim::Duration::from_seconds(1.0), std::uint32_t tick = 1) {
        v.update(world, eye, forward, sample, tick, budget, clock);
    }
    RainDrop& drop(const world::Position& p, bool landed = false, float age = 0.0f) {
        RainDrop d;
        d.position = d.previous = p;
        d.landed = landed;
        d.age = age;
        v.drops.push_back(d);
        return v.drops.back();
    }
};

TEST_F(UpdateFixture, WithoutPresentationNothingChanges) {
    v.reset(std::nullopt);
    drop(at({0, 20, 0}));
    v.strike = LightningStrike{at({0, 4, 0}), 1, 1, 1.0f, StrikeKind::Ground, 0.3f};
    update();
    EXPECT_FALSE(v.world_bounds.has_value());
    EXPECT_EQ(v.drops.size(), 1u);
    EXPECT_EQ(v.drops[0].age, 0.0f);
    EXPECT_EQ(v.strike->age, 0.3f);
    EXPECT_EQ(v.probe_work, 0u);
    EXPECT_EQ(v.haze_height(), 1.0f);
}

TEST_F(UpdateFixture, BudgetsKeepTheOldestSteppedDrops) {
    for (int i = 0; i < 5; ++i) drop(at({i, 20, 0}), false, 0.1f * float(i));
    // Three steps of a known 1 ms cost fit a 3 ms budget: the three oldest stay.
    v.step_cost = {};
    v.step_cost.observe(0.001);
    update(sim::Duration::from_seconds(0.003));
    ASSERT_EQ(v.drops.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v.drops[i].age, 0.1f * float(i) + 1.0f / 60.0f);
        EXPECT_EQ(v.drops[i].previous.cell[0], i);
        EXPECT_LT(v.drops[i].position, v.drops[i].previous);  // fell
    }
    // No time at all: every drop goes.
    update(sim::Duration{});
    EXPECT_TRUE(v.drops.empty());
}

// A lower effects density sheds the drops beyond the scaled limit at once,
// the newest first; a higher one adds none.
TEST_F(UpdateFixture, AReductionShedsTheNewestDropsBeyondTheScaledLimit) {
    for (int i = 0; i < 1500; ++i) drop(at({i % 4, 20, 0}), false, 0.001f * float(i));
    v.rain_reduction = 0.75f;  // 4000 × 0.25 = 1000 drops
    v.shed_excess_drops();
    ASSERT_EQ(v.drops.size(), 1000u);
    EXPECT_FLOAT_EQ(v.drops.back().age, 0.001f * 999.0f);
    v.rain_reduction = 0.0f;
    v.shed_excess_drops();
    EXPECT_EQ(v.drops.size(), 1000u);
    v.rain_reduction = 1.0f;
    v.shed_excess_drops();
    EXPECT_TRUE(v.drops.empty());
    // Without rain there is no limit to apply.
    WeatherVisuals dry;
    dry.drops.push_back(RainDrop{});
    dry.rain_reduction = 1.0f;
    dry.shed_excess_drops();
    EXPECT_EQ(dry.drops.size(), 1u);
}

TEST_F(UpdateFixture, DropLifetimes) {
    // A splash lives splash_seconds + 1/60, a falling drop 3 s; the strike 0.6 s.
    drop(at({0, 4, 0}, {0.5f, 0.1f, 0.5f}), true, 0.25f - 1.0f / 60.0f);
    drop(at({1, 4, 0}, {0.5f, 0.1f, 0.5f}), true, 0.25f);
    drop(at({2, 20, 0}), false, 2.97f);
    drop(at({3, 20, 0}), false, 2.99f);
    drop(at({4, 20, 0}), false, 0.0f).position.cell[0] = 400;  // beyond every distance kept
    v.strike = LightningStrike{at({0, 4, 0}), 1, 1, 1.0f, StrikeKind::Ground, 0.59f};
    update();
    ASSERT_EQ(v.drops.size(), 2u);
    EXPECT_EQ(v.drops[0].position.cell[0], 0);
    EXPECT_EQ(v.drops[1].position.cell[0], 2);
    EXPECT_FALSE(v.strike.has_value());
}

TEST_F(UpdateFixture, LandingsOnFloorAndWater) {
    // Falling 12 cells a second: 0.2 a step. The pool's surface is at 6.5.
    drop(at({-2, 6, 6}, {0.5f, 0.6f, 0.5f}));
    drop(at({4, 4, 4}, {0.5f, 0.1f, 0.5f}));
    update();
    ASSERT_EQ(v.drops.size(), 2u);
    const RainDrop& on_water = v.drops[0];
    EXPECT_TRUE(on_water.landed);
    EXPECT_EQ(on_water.normal, (Vec3f{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(on_water.position.cell[1], 6);
    EXPECT_NEAR(on_water.position.offset[1], 0.512f, 1e-4f);
    EXPECT_EQ(on_water.age, 0.0f);
    EXPECT_EQ(on_water.previous, on_water.position);
    const RainDrop& on_floor = v.drops[1];
    EXPECT_TRUE(on_floor.landed);
    EXPECT_EQ(on_floor.normal, (Vec3f{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(on_floor.position.cell[1], 4);
    EXPECT_NEAR(on_floor.position.offset[1], 0.012f, 1e-4f);
    EXPECT_EQ(v.landed, 2u);
}

TEST_F(UpdateFixture, ShelterOfTheEye) {
    struct Case {
        const char* name;
        world::Position eye;
        float shelter;
    };
    const Case cases[] = {
        {"open ground", at({2, 5, 2}), 0.0f},
        {"under the roof", at({-4, 5, -4}), 1.0f},
        {"at the roof's east edge", at({5, 5, -4}, {0.8f, 0.5f, 0.5f}), 0.8f},
        {"at the roof's north-east corner", at({5, 5, -1}, {0.8f, 0.5f, 0.8f}), 0.6f},
    };
    for (const Case& c : cases) {
        v.reset(weather_test::rainy_presentation());
        v.update(world, c.eye, forward, sample, 1, sim::Duration::from_seconds(1.0), clock);
        EXPECT_FLOAT_EQ(v.rain_shelter, c.shelter) << c.name;
        EXPECT_TRUE(v.shelter_ready);
    }
    // Tick 0 probes every update; other ticks only every sixth once measured.
    const std::uint64_t before = v.probe_work;
    v.update(world, eye, forward, sample, 0, sim::Duration::from_seconds(1.0), clock);
    v.update(world, eye, forward, sample, 0, sim::Duration::from_seconds(1.0), clock);
    EXPECT_EQ(v.probe_work, before + 10);
    v.update(world, eye, forward, sample, 7, sim::Duration::from_seconds(1.0), clock);
    EXPECT_EQ(v.probe_work, before + 10);
    v.update(world, eye, forward, sample, 12, sim::Duration::from_seconds(1.0), clock);
    EXPECT_EQ(v.probe_work, before + 15);
}

TEST_F(UpdateFixture, SpawningIsBudgetedReducibleAndAlikeEverywhere) {
    sample.rain = 1.0f;
    // The first pass has no cost estimate: exactly one attempt.
    update();
    EXPECT_EQ(v.spawn_counter, 1u);
    EXPECT_NEAR(v.spawn_carry, 0.0f, 1e-5f);  // 600 × 1/60 = 10 drops due, none carried

    // All rain withheld: no capacity, no attempt.
    WeatherVisuals withheld;
    withheld.reset(weather_test::rainy_presentation());
    withheld.rain_reduction = 1.0f;
    withheld.update(world, eye, forward, sample, 1, sim::Duration::from_seconds(1.0), clock);
    EXPECT_EQ(withheld.spawn_counter, 0u);

    // Two clients fed alike spawn alike.
    WeatherVisuals a, b;
    for (WeatherVisuals* x : {&a, &b}) {
        x->reset(weather_test::rainy_presentation());
        x->spawn_cost.observe(1e-9);
        for (std::uint32_t tick = 1; tick <= 20; ++tick)
            x->update(world, eye, forward, sample, tick, sim::Duration::from_seconds(1.0), clock);
    }
    EXPECT_GT(a.spawned, 50u);
    EXPECT_EQ(a.spawned, b.spawned);
    EXPECT_EQ(a.rejected, b.rejected);
    ASSERT_EQ(a.drops.size(), b.drops.size());
    for (std::size_t i = 0; i < a.drops.size(); ++i) EXPECT_EQ(a.drops[i].position, b.drops[i].position);
    // Every drop keeps to the capacity and spawned where rain reaches.
    EXPECT_LE(a.drops.size(), 4000u);
    EXPECT_GT(a.rejected, 0u);  // candidates under the roof and overhang
}

TEST(TornadoGround, ColourOfTheVoxelUnderTheFoot) {
    world::World world = weather_test::small_world();
    auto tornado = [](const world::Position& base) {
        sim::TornadoSample t;
        t.base = base;
        return t;
    };
    const std::vector<sim::TornadoSample> tornadoes{tornado(at({6, 4, 6})), tornado(at({-2, 4, 6})),
                                                    tornado(at({40, 4, 6}))};
    const auto colours = tornado_ground_colours(world, tornadoes);
    ASSERT_EQ(colours.size(), 3u);
    // The floor's stone: bytes 0x99, 0x66, 0x33 in the value's low bits.
    EXPECT_TRUE(colours[0].found);
    EXPECT_EQ(colours[0].colour, (Vec3f{float(0x99) / 255.0f, float(0x66) / 255.0f, float(0x33) / 255.0f}));
    EXPECT_FALSE(colours[1].found);  // under the pool's water
    EXPECT_FALSE(colours[2].found);  // outside the world
}

TEST(RainSurfaceBinding, SoundsAreSharedAndMissingOnesNamed) {
    defs::RainAudio audio;
    audio.materials = {{"grass", "soft"}, {"moss", "soft"}, {"stone", "hard"}};
    audio.water = "hiss";
    const std::map<std::string, std::uint64_t> prepared{{"soft", 11}, {"hard", 12}, {"hiss", 13}};
    const auto bound = bind_rain_surface_audio(audio, prepared);
    ASSERT_TRUE(bound.ok());
    EXPECT_EQ(bound->sounds, (std::vector<std::uint64_t>{11, 12, 13}));
    EXPECT_EQ(bound->materials.at("grass"), 0u);
    EXPECT_EQ(bound->materials.at("moss"), 0u);
    EXPECT_EQ(bound->materials.at("stone"), 1u);
    EXPECT_EQ(bound->water, 2u);

    audio.water = "rattle";
    const auto missing = bind_rain_surface_audio(audio, prepared);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "missing rain surface audio rattle");
    EXPECT_EQ(bind_rain_surface_audio(std::nullopt, prepared).value(), RainSurfaceBinding{});
}

TEST(RainSurfaceLevels, NineRaysAroundTheListener) {
    world::World world = weather_test::small_world();
    RainSurfaceBinding binding;
    binding.materials = {{"stone", 0}};
    binding.water = 1;
    binding.sounds = {21, 22};
    sim::WeatherSample sample = weather_test::rain_sample(1.0f);
    const RainAudioWeather weather{&sample, false, 0.0f};
    std::vector<float> levels(2, 5.0f);
    const std::array<float, 3> down{0.0f, -1.0f, 0.0f};

    // Ground 2 below, radius 4: the centre ray adds 0.75 / 9; the edge rays
    // 1.8 cells out (1 − 7.24/16) / 9 each, the corner rays (1 − 10.48/16) / 9:
    // 0.48 in all.
    const world::Position listener = at({8, 6, -8}, {0.5f, 0.0f, 0.5f});
    EXPECT_EQ(update_rain_audio(binding, world, listener, down, 4.0f, weather, levels), 9u);
    EXPECT_NEAR(levels[0], 0.48f, 1e-5f);
    EXPECT_EQ(levels[1], 0.0f);

    // Open ground 2 below, radius 6: nine rays 2.7 cells apart, no more.
    const world::Position open_ground = at({10, 6, 3}, {0.5f, 0.0f, 0.5f});
    EXPECT_EQ(update_rain_audio(binding, world, open_ground, down, 6.0f, weather, levels), 9u);
    EXPECT_NEAR(levels[0], 0.6188889f, 1e-5f);
    // Ground exactly a radius below: the centre ray adds 0, the others lie
    // farther and add nothing either.
    EXPECT_EQ(update_rain_audio(binding, world, open_ground, down, 2.0f, weather, levels), 9u);
    EXPECT_EQ(levels, (std::vector<float>{0.0f, 0.0f}));

    // Over the pool the rays meet water before its bed.
    const world::Position swimmer = at({-2, 8, 6}, {0.0f, 0.5f, 0.0f});
    update_rain_audio(binding, world, swimmer, down, 3.0f, weather, levels);
    EXPECT_EQ(levels[0], 0.0f);
    EXPECT_GT(levels[1], 0.0f);

    // Rain that hardly falls is not heard.
    EXPECT_EQ(update_rain_audio(binding, world, listener, {1.0f, -0.0005f, 0.0f}, 4.0f, weather, levels), 0u);
    EXPECT_EQ(levels, (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace tovek::render::weather_update_test
