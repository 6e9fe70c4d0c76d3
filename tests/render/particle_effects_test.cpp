// Particle emission, queueing, expiry and the instance rows of the live
// particles, against the budget rules and hand-worked rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "render/particle_effects.hpp"
#include "sim/wave_regional.hpp"

namespace tovek::render::particle_effects_test {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::array<float, 3>, 3> kAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const world::Position kCamera{{100, 10, -50}, {0.5f, 0.5f, 0.5f}};

defs::Burst burst(std::uint16_t count) {
    defs::Burst b;
    b.count = count;
    b.lifetime_ms = 500;
    b.size = {0.1f, 0.2f};
    b.speed = 2.0f;
    return b;
}

world::Position at(double dx) { return *kCamera.translate({dx, 0.0, 0.0}); }

TEST(ParticleEffects, BeyondTheViewRadiusNothingHappens) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    e.view_radius = 10.0f;
    e.budget.remaining = sim::Duration::from_seconds(1.0);
    EXPECT_EQ(e.emit(burst(20), 0, at(10.5), kAxes, {1, 1, 1}, kCamera), 0u);
    EXPECT_EQ(e.dropped, 0u);
    EXPECT_FALSE(e.probe);
    EXPECT_EQ(e.serial, 0u);
}

TEST(ParticleEffects, AColdBurstSpawnsOneProbeAndCountsEveryParticleDropped) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    e.view_radius = 50.0f;
    e.budget.remaining = sim::Duration::from_seconds(1.0);
    EXPECT_EQ(e.emit(burst(20), 4, at(3.0), kAxes, {1, 1, 1}, kCamera), 0u);
    ASSERT_TRUE(e.probe);
    EXPECT_EQ(e.probe->model, 4u);
    EXPECT_EQ(e.dropped, 20u);  // 19 never spawned and the probe
    // A second burst before the probe was timed: nothing, all dropped.
    e.emit(burst(7), 4, at(3.0), kAxes, {1, 1, 1}, kCamera);
    EXPECT_EQ(e.dropped, 27u);
    // Density 0: nothing is requested, nothing queued.
    e.scale = 0.0f;
    e.probe.reset();
    e.emit(burst(7), 4, at(3.0), kAxes, {1, 1, 1}, kCamera);
    EXPECT_FALSE(e.probe);
    EXPECT_EQ(e.dropped, 27u);
    e.queue_event(1, 2, 3);
    EXPECT_TRUE(e.events.empty());
}

TEST(ParticleEffects, AFullListOverwritesAtTheRingCursor) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    e.view_radius = 50.0f;
    e.budget.item_cost.observe(1e-6);
    e.budget.allowed = 3;
    e.budget.remaining = sim::Duration::from_seconds(1.0);
    e.emit(burst(3), 1, at(2.0), kAxes, {1, 1, 1}, kCamera);
    ASSERT_EQ(e.particles.size(), 3u);
    EXPECT_EQ(e.dropped, 0u);
    EXPECT_EQ(e.spawn_count, 3u);
    const std::uint64_t first = e.particles[0].serial;
    e.emit(burst(1), 2, at(2.0), kAxes, {1, 1, 1}, kCamera);
    ASSERT_EQ(e.particles.size(), 3u);
    EXPECT_EQ(e.particles[0].model, 2u);
    EXPECT_NE(e.particles[0].serial, first);
    EXPECT_EQ(e.ring_cursor, 1u);
    EXPECT_EQ(e.dropped, 1u);
    EXPECT_EQ(e.particles[0].variant, 3u);  // the fourth normal spawn
}

TEST(ParticleEffects, TheSameSeedGivesTheSameParticles) {
    os::ManualClock clock;
    auto spawn = [&] {
        ParticleEffects e(clock);
        e.view_radius = 50.0f;
        e.budget.item_cost.observe(1e-6);
        e.budget.allowed = 8;
        e.budget.remaining = sim::Duration::from_seconds(1.0);
        e.emit(burst(5), 0, at(2.0), kAxes, {1, 1, 1}, kCamera);
        return e.particles;
    };
    const auto a = spawn();
    const auto b = spawn();
    ASSERT_EQ(a.size(), 5u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
        EXPECT_GE(a[i].size, 0.1f);
        EXPECT_LE(a[i].size, 0.2f);
    }
}

TEST(ParticleEffects, ExpiryComparesSerialsWithWrapping) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    for (std::uint64_t s : {98u, 99u, 100u, 101u}) {
        EffectParticle p;
        p.serial = s;
        e.particles.push_back(p);
    }
    e.events.push_back({0, 0, 99, 0, 0});
    e.events.push_back({0, 0, 100, 0, 0});
    e.ring_cursor = 3;
    e.expire(100);
    ASSERT_EQ(e.particles.size(), 2u);
    EXPECT_EQ(e.particles[0].serial, 100u);
    EXPECT_EQ(e.dropped, 2u);
    ASSERT_EQ(e.events.size(), 1u);
    EXPECT_EQ(e.events[0].serial, 100u);
    EXPECT_EQ(e.ring_cursor, 1u);
    // 2^64 − 1 precedes 0.
    e.particles.clear();
    EffectParticle last;
    last.serial = ~std::uint64_t{0};
    e.particles.push_back(last);
    e.expire(0);
    EXPECT_TRUE(e.particles.empty());
}

TEST(ParticleEffects, RowsInterpolateShrinkAndTurn) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    e.view_radius = 20.0f;
    e.step = 9;
    EffectParticle p;
    p.step = 9;
    p.model = 6;
    p.size = 2.0f;
    p.lifetime = 1.0f;
    p.age = 0.005f;  // younger than half a step: drawn at age 0, full size
    p.previous_position = at(2.0);
    p.position = at(4.0);
    p.tint = {0.5f, 0.25f, 1.0f};
    e.particles.push_back(p);
    EffectParticle old = p;
    old.age = 0.9f;  // render age 0.9 − 0.5/60, in the last quarter
    e.particles.push_back(old);
    EffectParticle behind = p;
    behind.step = 8;  // not at the current step: not drawn
    e.particles.push_back(behind);

    TintedBatches rows;
    e.push_instances(kCamera, 0.5f, rows);
    ASSERT_EQ(rows.batches.size(), 1u);
    ASSERT_EQ(rows.batches[0].rows.size(), 2u);
    const TintedModelInstance& a = rows.batches[0].rows[0];
    // Half way from 2 to 4 cells east of the camera, camera offset 0.5.
    EXPECT_FLOAT_EQ(a.model.row_x[3], 3.5f);
    EXPECT_FLOAT_EQ(a.model.row_y[3], 0.5f);
    EXPECT_FLOAT_EQ(a.model.row_x[0], 2.0f);  // all angles 0: size × identity
    EXPECT_FLOAT_EQ(a.model.row_y[1], 2.0f);
    EXPECT_FLOAT_EQ(a.model.row_x[1], 0.0f);
    EXPECT_EQ(a.tint, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.0f}));
    const float render_age = 0.9f - 0.5f / 60.0f;
    EXPECT_NEAR(rows.batches[0].rows[1].model.row_x[0], (1.0f - render_age) / 0.25f * 2.0f, 1e-5f);

    // A quarter turn about z alone takes the model's x axis to y.
    e.particles.resize(1);
    e.particles[0].rotation = {0.0f, 0.0f, 1.5707964f};
    e.particles[0].previous_rotation = e.particles[0].rotation;
    rows.begin_frame();
    e.push_instances(kCamera, 1.0f, rows);
    const TintedModelInstance& t = rows.batches[0].rows.at(0);
    EXPECT_NEAR(t.model.row_x[0], 0.0f, 1e-5f);
    EXPECT_NEAR(t.model.row_x[1], 2.0f, 1e-5f);
    EXPECT_NEAR(t.model.row_y[0], -2.0f, 1e-5f);
}

}  // namespace
}  // namespace tovek::render::particle_effects_test

namespace tovek::render::particle_effects_test {
namespace {

// A particle the update decides about, stepped by a stepper that counts.
struct UpdateFixture {
    os::ManualClock clock;
    ParticleEffects e{clock};
    world::World world = *world::World::create({{0, 0, 0}, {16, 16, 16}});
    int steps = 0;
    ParticleStepper stepper = [this](EffectParticle& p, const world::World&, const std::array<float, 3>&) {
        steps += 1;
        p.step += 1;
        p.age += 1.0f / 60.0f;
        return std::uint32_t{0};
    };

    EffectParticle particle(std::uint64_t at_step, float age, std::int64_t y = 8) {
        EffectParticle p;
        p.position = p.previous_position = world::Position{{4, y, 4}, {0.5f, 0.5f, 0.5f}};
        p.step = at_step;
        p.age = age;
        p.lifetime = 0.5f;
        return p;
    }
    void run(sim::Duration offered = sim::Duration::from_seconds(0.01)) {
        e.update(world, {}, offered, sim::Duration::from_seconds(1.0 / 60.0), stepper);
    }
};

TEST(ParticleUpdate, KeepOrDropEachParticleOncePerStep) {
    UpdateFixture f;
    f.e.budget.item_cost.observe(1e-6);
    f.e.budget.load_ratio = 1.0;  // a steady frame: the offered time pays for many
    f.e.step = 10;
    f.e.particles = {
        f.particle(10, 0.1f),      // at the current step: kept as it is
        f.particle(9, 0.1f),       // one behind: stepped and kept
        f.particle(8, 0.1f),       // two behind (a frame of two ticks): stepped twice and kept
        f.particle(9, 0.49f),      // one behind but 0.49 + 1/60 reaches its 0.5 s: gone silently
        f.particle(10, 0.1f, -9),  // more than 8 cells below the world: gone silently
    };
    f.run();
    ASSERT_EQ(f.e.particles.size(), 3u);
    for (const EffectParticle& p : f.e.particles) EXPECT_EQ(p.step, 10u);
    EXPECT_EQ(f.steps, 3);
    EXPECT_EQ(f.e.dropped, 0u);
    EXPECT_EQ(f.e.retained_step, 10u);

    // The same step again decides nothing.
    f.e.particles.push_back(f.particle(7, 0.1f));
    f.run();
    EXPECT_EQ(f.e.particles.size(), 4u);
    EXPECT_EQ(f.e.dropped, 0u);

    // No time offered: a particle behind cannot be stepped and is dropped.
    f.e.step = 11;
    f.run(sim::Duration{});
    EXPECT_EQ(f.e.dropped, 4u);
    EXPECT_TRUE(f.e.particles.empty());
}

// A frame that spans many ticks (a slow machine at a few frames a second)
// catches each particle up on every step it lacks, within the offered time;
// one whose steps the time cannot pay for is dropped and counted, never
// left part-way behind.
TEST(ParticleUpdate, ASlowFrameCatchesParticlesUpWithinItsTime) {
    struct Case {
        const char* what;
        double offered_seconds;  // the step costs 1 ms on the clock
        int kept;
        int steps;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {"time for both particles' twelve steps", 0.030, 2, 24, 0},
        {"time for one particle's twelve steps", 0.0185, 1, 12, 1},
        {"time for fewer steps than one particle lacks", 0.0105, 0, 0, 2},
    };
    for (const Case& c : cases) {
        UpdateFixture f;
        f.stepper = [&f](EffectParticle& p, const world::World&, const std::array<float, 3>&) {
            f.steps += 1;
            f.clock.advance(std::chrono::milliseconds(1));
            p.step += 1;
            p.age += 1.0f / 60.0f;
            return std::uint32_t{0};
        };
        f.e.budget.item_cost.observe(0.001);
        f.e.step = 12;
        f.e.particles = {f.particle(0, 0.0f), f.particle(0, 0.0f)};
        f.run(sim::Duration::from_seconds(c.offered_seconds));
        EXPECT_EQ(f.e.particles.size(), std::size_t(c.kept)) << c.what;
        EXPECT_EQ(f.steps, c.steps) << c.what;
        EXPECT_EQ(f.e.dropped, c.dropped) << c.what;
        for (const EffectParticle& p : f.e.particles) EXPECT_EQ(p.step, 12u) << c.what;
    }
}

// Steps slower than the particles' estimate (3 ms on the clock, 1 ms
// estimated): the pass admits all 24 lacking steps by the estimate, but each
// step checks the time it has left, so the frame overruns its 30 ms by at
// most one step and the particles it cannot finish are dropped, not kept
// after 72 ms of steps.
TEST(ParticleUpdate, StepsSlowerThanTheEstimateStopAtTheOfferedTime) {
    UpdateFixture f;
    f.stepper = [&f](EffectParticle& p, const world::World&, const std::array<float, 3>&) {
        f.steps += 1;
        f.clock.advance(std::chrono::milliseconds(3));
        p.step += 1;
        p.age += 1.0f / 60.0f;
        return std::uint32_t{0};
    };
    f.e.budget.item_cost.observe(0.001);
    f.e.step = 12;
    f.e.particles = {f.particle(0, 0.0f), f.particle(0, 0.0f)};
    const auto before = f.clock.now_monotonic();
    f.run(sim::Duration::from_seconds(0.030));
    EXPECT_LE(f.clock.now_monotonic() - before, std::chrono::milliseconds(33));
    EXPECT_LE(f.steps, 11);
    EXPECT_TRUE(f.e.particles.empty());
    EXPECT_EQ(f.e.dropped, 2u);
}

TEST(ParticleUpdate, DensityZeroClearsEverything) {
    UpdateFixture f;
    f.e.scale = 0.0f;
    f.e.budget.item_cost.observe(1e-6);
    f.e.particles = {f.particle(0, 0.1f), f.particle(0, 0.2f)};
    f.e.probe = f.particle(0, 0.0f);
    f.e.events.push_back({1, 0, 0, 3, 0});
    f.run();
    EXPECT_TRUE(f.e.particles.empty());
    EXPECT_EQ(f.e.dropped, 2u);
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_TRUE(f.e.events.empty());
    EXPECT_EQ(f.steps, 0);
}

TEST(ParticleUpdate, AProbeTeachesTheStepCostAndIsDiscarded) {
    UpdateFixture f;
    f.e.probe = f.particle(0, 0.0f);
    f.e.events.push_back({1, 0, 0, 3, 0});
    f.e.events.push_back({2, 5, 1, 3, 0});  // another step's event
    f.run();
    EXPECT_EQ(f.steps, 2);  // a copy's untimed first step, then the timed one
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_TRUE(f.e.budget.item_cost.present);
    EXPECT_TRUE(f.e.particles.empty());
    ASSERT_EQ(f.e.events.size(), 1u);
    EXPECT_EQ(f.e.events[0].value, 1u);
    // The wind without weather is calm.
    EXPECT_EQ(particle_wind({}, f.world, f.particle(0, 0.0f).position), (std::array<float, 3>{}));
}

// A step's first run is dear (code and cells touched for the first time,
// the frame's wind sample of the cell), later ones cheap: 9 us, then 200 ns
// on the clock. A cold start's probe must learn the cheap cost, or at 10
// frames a second (1.3 ms offered of each 100 ms interval) the budget pays
// for 24 particles (2.17e-4 s / 9 us) and the next 44-particle burst is cut;
// at 200 ns it pays for about a thousand, and the burst is thrown whole.
TEST(ParticleUpdate, TheProbeLearnsAParticlesStepNotTheFirstRunsCost) {
    UpdateFixture f;
    bool first_run = true;
    f.stepper = [&](EffectParticle& p, const world::World&, const std::array<float, 3>&) {
        f.clock.advance(first_run ? std::chrono::nanoseconds(9000) : std::chrono::nanoseconds(200));
        first_run = false;
        p.step += 1;
        p.age += 1.0f / 60.0f;
        return std::uint32_t{0};
    };
    f.e.view_radius = 50.0f;
    const defs::Burst cold = burst(44);
    const world::Position there{{4, 8, 4}, {0.5f, 0.5f, 0.5f}};
    f.e.budget.remaining = sim::Duration::from_nanos(1'300'000);
    EXPECT_EQ(f.e.emit(cold, 0, there, kAxes, {1, 1, 1}, there), 0u);
    ASSERT_TRUE(f.e.probe.has_value());
    const sim::Duration offered = sim::Duration::from_nanos(1'300'000);
    const sim::Duration interval = sim::Duration::from_nanos(100'000'000);
    for (int frame = 0; frame < 40; ++frame) {
        f.e.step += 6;
        f.e.update(f.world, {}, offered, interval, f.stepper);
        f.clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_DOUBLE_EQ(f.e.budget.item_cost.mean, 200e-9);
    EXPECT_GE(f.e.budget.allowed, 1000u);
    const std::uint64_t dropped = f.e.dropped;
    EXPECT_EQ(f.e.emit(cold, 0, there, kAxes, {1, 1, 1}, there), 44u);
    EXPECT_EQ(f.e.dropped, dropped);
}

// The probe waits for time to be offered: none at all leaves it held and
// untimed; slices shorter than the known step cost are saved up until
// together they pay for the step.
TEST(ParticleUpdate, AProbeIsTimedOnlyWhenTheFrameOffersTheTime) {
    UpdateFixture f;
    f.e.probe = f.particle(0, 0.0f);
    f.run(sim::Duration{});
    EXPECT_EQ(f.steps, 0);
    EXPECT_TRUE(f.e.probe.has_value());
    EXPECT_FALSE(f.e.budget.item_cost.present);

    f.e.budget.item_cost.observe(0.003);  // estimate: 3 ms or a little more
    const sim::Duration cost = sim::seconds_to_duration_min1(f.e.budget.item_cost);
    const sim::Duration slice{0, static_cast<std::uint32_t>(cost.total_nanos() / 2 + 1)};
    // Frames within one step, so that no particle pass runs beside the probe.
    f.run(slice);
    EXPECT_EQ(f.steps, 0);
    EXPECT_TRUE(f.e.probe.has_value());
    f.run(slice);  // two slices pay for one step
    EXPECT_EQ(f.steps, 2);  // the untimed first step and the timed one
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_EQ(f.e.carry.carried, sim::Duration{});
}

// At fewer frames a second than the game's ticks every frame finds a new
// step. With no live particle the pass has nothing to pay for, so the
// slices the probe saved stay saved across the steps until they pay for it.
TEST(ParticleUpdate, AProbesSavedSlicesCarryAcrossSteps) {
    UpdateFixture f;
    f.e.budget.item_cost.observe(0.003);
    const sim::Duration cost = sim::seconds_to_duration_min1(f.e.budget.item_cost);
    const sim::Duration slice{0, static_cast<std::uint32_t>(cost.total_nanos() / 3 + 1)};
    f.e.probe = f.particle(0, 0.0f);
    for (int frame = 1; frame <= 2; ++frame) {
        f.e.step += 6;  // a frame at 10 a second: six ticks since the last
        f.run(slice);
        EXPECT_EQ(f.steps, 0) << "frame " << frame;
        EXPECT_TRUE(f.e.probe.has_value()) << "frame " << frame;
    }
    f.e.step += 6;
    f.run(slice);  // three slices pay for one step
    EXPECT_EQ(f.steps, 2);  // the untimed first step and the timed one
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_EQ(f.e.carry.carried, sim::Duration{});
}

// Reset starts the budget over, its saved slices with it, and gives the
// wind cells a new table; what outlives a session stays.
TEST(ParticleUpdate, ResetStartsTheBudgetAndTheWindCellsOver) {
    UpdateFixture f;
    f.run();  // an update behind it
    f.e.budget.item_cost.observe(0.003);
    f.e.budget.spawn_cost.observe(0.001);
    f.e.budget.allowed = 40;
    f.e.budget.load_ratio = 0.5;
    f.e.budget.remaining = sim::Duration::from_nanos(7000);
    f.e.carry.carried = sim::Duration::from_nanos(2'999'000);  // all but paid for a step
    for (std::int64_t x = 0; x < 64; ++x) f.e.wind_cells[{x, 1, 2}] = 0.5f;
    f.e.particles = {f.particle(3, 0.1f)};
    f.e.events.push_back({1, 3, 0, 3, 0});
    f.e.probe = f.particle(3, 0.0f);
    f.e.step = 3;
    f.e.retained_step = 3;
    f.e.ring_cursor = 1;
    f.e.serial = 9;
    f.e.dropped = 4;
    f.e.view_radius = 30.0f;
    f.e.scale = 0.5f;

    f.e.reset();
    EXPECT_EQ(f.e.carry.carried, sim::Duration{});
    EXPECT_TRUE(f.e.wind_cells.empty());
    EXPECT_EQ(f.e.wind_cells.bucket_count(), WindCells{}.bucket_count());
    EXPECT_FALSE(f.e.budget.item_cost.present);
    EXPECT_FALSE(f.e.budget.spawn_cost.present);
    EXPECT_EQ(f.e.budget.allowed, 0u);
    EXPECT_EQ(f.e.budget.load_ratio, 0.0);
    EXPECT_EQ(f.e.budget.remaining, sim::Duration{});
    EXPECT_TRUE(f.e.particles.empty());
    EXPECT_TRUE(f.e.events.empty());
    EXPECT_FALSE(f.e.probe.has_value());
    EXPECT_FALSE(f.e.last_update.has_value());
    EXPECT_EQ(f.e.step, 0u);
    EXPECT_EQ(f.e.retained_step, 0u);
    EXPECT_EQ(f.e.ring_cursor, 0u);
    EXPECT_EQ(f.e.serial, 9u);
    EXPECT_EQ(f.e.view_radius, 30.0f);
    EXPECT_EQ(f.e.scale, 0.5f);

    // A new session's first probe, its step cost learned again, is not paid
    // for by the old session's savings: one short slice leaves it waiting.
    f.e.budget.item_cost.observe(0.003);
    f.e.probe = f.particle(0, 0.0f);
    f.run(sim::Duration::from_nanos(2000));
    EXPECT_TRUE(f.e.probe.has_value());
}

// Particles drift with the wind that the regional wave weakens by its wind
// contrast; the other contrast dims the rain and clouds, never the wind.
TEST(ParticleUpdate, TheRegionalWaveWeakensTheWindByItsWindContrast) {
    UpdateFixture f;
    sim::WeatherSample sample;
    sample.wind = {3.0f, 0.0f, 5.0f};
    sample.regional_present = true;
    sample.seed = 11;
    // A spot where the wave is well below its crest, so either contrast shows.
    std::optional<world::Position> low;
    float r = 1.0f;
    for (std::int64_t x = 0; x < 16 && !low; ++x) {
        for (std::int64_t z = 0; z < 16 && !low; ++z) {
            const world::Position p{{x, 8, z}, {0.5f, 0.5f, 0.5f}};
            const auto w = sim::regional_wave({{40.0f, 0.0f, 0.0f}, sample.seed, 0.0f}, p, f.world.bounds, {});
            if (w && *w < 0.8f) {
                low = p;
                r = *w;
            }
        }
    }
    ASSERT_TRUE(low);
    struct Case {
        float contrast;
        float wind_contrast;
        float factor;
    };
    for (const Case c : {Case{0.0f, 1.0f, r}, Case{1.0f, 0.0f, 1.0f}, Case{0.5f, 0.5f, 1.0f - (1.0f - r) * 0.5f}}) {
        sample.regional = {40.0f, c.contrast, c.wind_contrast};
        const sim::WeatherSample* weather = &sample;
        const auto w = particle_wind({weather, {}}, f.world, *low);
        EXPECT_NEAR(w[0], 3.0f * c.factor, 1e-5f) << c.contrast << " " << c.wind_contrast;
        EXPECT_EQ(w[1], 0.0f);
        EXPECT_NEAR(w[2], 5.0f * c.factor, 1e-5f) << c.contrast << " " << c.wind_contrast;
    }
}

}  // namespace
}  // namespace tovek::render::particle_effects_test
