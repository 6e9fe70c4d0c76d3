// One physics step of an effect particle in a small world: a bounce worked
// by hand, coming to rest on the floor and falling again when it goes, and
// the wind it feels in the open and under water.
#include <gtest/gtest.h>

#include <cmath>

#include "render/particle_effects.hpp"
#include "weather_test_support.hpp"

namespace tovek::render {
namespace {

EffectParticle particle_at(const world::Cell3& cell, const world::Offset3& offset) {
    EffectParticle p;
    p.position = p.previous_position = world::Position{cell, offset};
    p.size = 0.2f;
    p.lifetime = 10.0f;
    return p;
}

double height(const EffectParticle& p) { return p.position.relative_to({0, 0, 0})[1]; }

TEST(ParticleStep, ABounceOffTheFloorWorkedByHand) {
    const world::World w = weather_test::small_world();  // floor top at y 4
    WindCells cells;
    EffectParticle p = particle_at({0, 4, 10}, {0.5f, 0.3f, 0.5f});
    p.velocity = {3.0f, -30.0f, 0.0f};
    p.angular_velocity = {1.0f, 2.0f, 3.0f};
    p.bounce = 0.5f;
    p.step = 7;
    EXPECT_EQ(step_effect_particle(p, w, {}, cells, 16.0f), 1u);
    // The box's bottom (0.1 below the centre) meets y 4 after 0.4 of the
    // step's (0.05, -0.5); then v = (3, 0, 0) 0.65 + (0, 30, 0) 0.5 carries
    // it the remaining 0.6 of a step: (0.0195, 0.15).
    const world::Vec3d at = p.position.relative_to({0, 0, 10});
    EXPECT_NEAR(at[0], 0.5 + 0.02 + 0.0195, 1e-5);
    EXPECT_NEAR(at[1], 4.1 + 0.15, 1e-5);
    EXPECT_NEAR(at[2], 0.5, 1e-6);
    EXPECT_NEAR(p.velocity[0], 1.95f, 1e-5);
    EXPECT_NEAR(p.velocity[1], 15.0f, 1e-4);
    EXPECT_EQ(p.velocity[2], 0.0f);
    EXPECT_NEAR(p.angular_velocity[1], 1.1f, 1e-6);
    EXPECT_NEAR(p.rotation[2], 1.65f / 60.0f, 1e-6);
    EXPECT_EQ(p.step, 8u);
    EXPECT_NEAR(p.age, 1.0f / 60.0f, 1e-7);
    EXPECT_EQ(p.previous_position, (world::Position{{0, 4, 10}, {0.5f, 0.3f, 0.5f}}));
}

TEST(ParticleStep, ASettlingParticleRestsOnTheFloorUntilTheCellBelowGoes) {
    world::World w = weather_test::small_world();
    WindCells cells;
    EffectParticle p = particle_at({2, 6, 12}, {0.5f, 0.0f, 0.5f});
    p.gravity = 20.0f;
    p.bounce = 0.2f;
    p.settle = 1;
    p.angular_velocity = {4.0f, 0.0f, 0.0f};
    std::uint32_t contacts = 0;
    for (int i = 0; i < 200 && p.state == 0; ++i) contacts += step_effect_particle(p, w, {}, cells, 16.0f);
    ASSERT_EQ(p.state, 1u);
    EXPECT_GE(contacts, 1u);
    EXPECT_NEAR(height(p), 4.1, 1e-5);  // half its size above the floor
    EXPECT_EQ(p.velocity, (std::array<float, 3>{}));
    EXPECT_EQ(p.angular_velocity, (std::array<float, 3>{}));

    const world::Position rested = p.position;
    const auto turned = p.rotation;
    EXPECT_EQ(step_effect_particle(p, w, {}, cells, 16.0f), 0u);
    EXPECT_EQ(p.position, rested);
    EXPECT_EQ(p.rotation, turned);

    // The floor under it dug away: it falls again.
    for (std::int64_t y = 0; y < 4; ++y) ASSERT_TRUE(w.set_voxel({2, y, 12}, 0));
    (void)step_effect_particle(p, w, {}, cells, 16.0f);
    EXPECT_EQ(p.state, 0u);
    EXPECT_LT(height(p), 4.1);
}

TEST(ParticleStep, TheWindReachesItInTheOpenAndNotUnderWater) {
    const world::World w = weather_test::small_world();  // water up to 6.5 over x -4..0, z 4..8
    const std::array<float, 3> wind{10.0f, 0.0f, 0.0f};
    struct Row {
        const char* name;
        world::Cell3 cell;
        bool moves;
    };
    const Row rows[] = {{"open", {2, 6, 12}, true}, {"under water", {-2, 5, 6}, false}};
    for (const Row& r : rows) {
        WindCells cells;
        EffectParticle p = particle_at(r.cell, {0.5f, 0.5f, 0.5f});
        p.drag = 60.0f;  // v = (v - wind felt) / 2 + wind felt
        EXPECT_EQ(step_effect_particle(p, w, wind, cells, 16.0f), 0u) << r.name;
        // At most half the wind after one step; none without exposure.
        if (r.moves) {
            EXPECT_GT(p.velocity[0], 0.0f) << r.name;
            EXPECT_LE(p.velocity[0], 5.0f) << r.name;
            EXPECT_EQ(cells.size(), 1u) << r.name;
        } else {
            EXPECT_EQ(p.velocity[0], 0.0f) << r.name;
            EXPECT_TRUE(cells.empty()) << r.name;
        }
        EXPECT_EQ(p.variant, 5u) << r.name;  // sampled now, again after five steps
        // The next steps use the exposure kept by the particle.
        const float exposure = p.wind_exposure;
        cells.clear();
        (void)step_effect_particle(p, w, wind, cells, 16.0f);
        EXPECT_EQ(p.variant, 4u) << r.name;
        EXPECT_TRUE(cells.empty()) << r.name;
        EXPECT_EQ(p.wind_exposure, exposure) << r.name;
    }
}

TEST(ParticleStep, TheUpdateStepsWithTheParticlesOwnPhysics) {
    os::ManualClock clock;
    ParticleEffects e(clock);
    e.view_radius = 16.0f;
    const world::World w = weather_test::small_world();
    EffectParticle p = particle_at({2, 8, 12}, {0.5f, 0.5f, 0.5f});
    p.gravity = 60.0f;
    e.particles = {p};
    e.step = 1;
    e.budget.item_cost.observe(1e-6);
    e.update(w, {}, sim::Duration::from_seconds(1.0), sim::Duration::from_seconds(1.0 / 60.0));
    ASSERT_EQ(e.particles.size(), 1u);
    EXPECT_EQ(e.particles[0].step, 1u);
    EXPECT_NEAR(e.particles[0].velocity[1], -1.0f, 1e-6);
    EXPECT_NEAR(height(e.particles[0]), 8.5 - 1.0 / 60.0, 1e-5);
}

}  // namespace
}  // namespace tovek::render
