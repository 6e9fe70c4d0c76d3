// One body step in the common situations: standing on flat ground, walking
// along it, walking into a wall, and falling at terminal speed.

#include <benchmark/benchmark.h>

#include "../../tests/sim/sim_definitions.hpp"
#include "sim/body_step.hpp"
#include "world/world.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace tovek::sim {
namespace {

using test::walking;

// The 4 is the floor height, so grounded bodies start at y = 4 and the wall in
// BM_BodyStepAgainstAWall is built up from there. Changing it means changing those figures too.
world::World flat_world() { return tovek::test::flat_floored_world({{-64, 0, -64}, {64, 64, 64}}, 4); }

// Centred on the cell in x and z, with a y offset of 0, so a body at y = 4 rests exactly on the
// floor. The result of create is dereferenced unchecked, so y has to be a height it accepts.
PlayerBody body_at(std::int64_t y, bool grounded) {
    PlayerBody b;
    b.position = *world::Position::create({0, y, 0}, {0.5f, 0.0f, 0.5f});
    b.grounded = grounded;
    return b;
}

void run(benchmark::State& state, const world::World& w, const PlayerBody& start, const TickInput& input,
         const defs::Movement& m, const Vec3f& wind = {}) {
    PlayerBody b = start;
    for (auto _ : state) {
        // Each iteration steps a fresh copy, so a walker never gets further along and a faller
        // never lands, and every pass times the same situation. The copy itself is part of the
        // measured time.
        PlayerBody step = b;
        benchmark::DoNotOptimize(resolve_body_collision(step, input, w, m, wind, std::nullopt));
        benchmark::DoNotOptimize(step);
    }
}

void BM_BodyStepStandingOnFlatGround(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the world is built only once.
    static const world::World w = flat_world();
    run(state, w, body_at(4, true), TickInput{}, walking());
}
BENCHMARK(BM_BodyStepStandingOnFlatGround);

void BM_BodyStepWalkingOnFlatGround(benchmark::State& state) {
    static const world::World w = flat_world();
    PlayerBody b = body_at(4, true);
    b.velocity = {0.0f, 0.0f, 4.0f};
    TickInput in;
    in.forward = 1;
    run(state, w, b, in, walking());
}
BENCHMARK(BM_BodyStepWalkingOnFlatGround);

void BM_BodyStepAgainstAWall(benchmark::State& state) {
    static const world::World w = [] {
        world::World world = flat_world();
        for (std::int64_t z = -64; z < 64; ++z)
            for (std::int64_t y = 4; y < 8; ++y) world.set_voxel({1, y, z}, 0x01336699u);
        return world;
    }();
    PlayerBody b = body_at(4, true);
    // x = 0.55 leaves 0.45 cells between the body's position and the wall face at x = 1.
    b.position = *world::Position::create({0, 4, 0}, {0.55f, 0.0f, 0.5f});
    b.velocity = {4.0f, 0.0f, 0.0f};
    TickInput in;
    in.forward = 1;
    // A quarter turn in radians, to go with the velocity along +x. The walking case keeps the
    // default yaw and moves along +z.
    in.yaw = 1.5707964f;
    run(state, w, b, in, walking());
}
BENCHMARK(BM_BodyStepAgainstAWall);

void BM_BodyStepTerminalFall(benchmark::State& state) {
    static const world::World w = flat_world();
    // 36 cells above the floor and not grounded, so the step starts in open air.
    PlayerBody b = body_at(40, false);
    b.velocity = {0.0f, -30.0f, 0.0f};
    run(state, w, b, TickInput{}, walking());
}
BENCHMARK(BM_BodyStepTerminalFall);

void BM_BodyStepWithWindDrag(benchmark::State& state) {
    static const world::World w = flat_world();
    // A changed copy of the shared movement values. Drag goes together with the wind passed below,
    // which the other cases leave at its default.
    defs::Movement m = walking();
    m.air_drag = 1.0f;
    run(state, w, body_at(4, true), TickInput{}, m, {5.0f, 0.0f, 2.0f});
}
BENCHMARK(BM_BodyStepWithWindDrag);

}  // namespace
}  // namespace tovek::sim

#include "sim/projectile_sweep.hpp"

namespace tovek::sim {
namespace {

using test::grenade;

void BM_ProjectileSweepInFlight(benchmark::State& state) {
    static const world::World w = flat_world();
    const world::Position start = *world::Position::create({0, 20, 0}, {0.5f, 0.5f, 0.5f});
    for (auto _ : state) {
        // Position and velocity are both set anew in each pass, so no sweep starts from the result
        // of the one before.
        world::Position p = start;
        Vec3f v{8.0f, 3.0f, 2.0f};
        benchmark::DoNotOptimize(sweep_projectile(p, v, w, grenade(), {}));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ProjectileSweepInFlight);

void BM_ProjectileSweepBouncingOnTheFloor(benchmark::State& state) {
    static const world::World w = flat_world();
    // Only 0.15 cells above the floor. At the downward speed of 10 used below, that distance lasts
    // 0.015 s, so contact comes early in the sweep.
    const world::Position start = *world::Position::create({0, 4, 0}, {0.5f, 0.15f, 0.5f});
    for (auto _ : state) {
        world::Position p = start;
        Vec3f v{8.0f, -10.0f, 2.0f};
        benchmark::DoNotOptimize(sweep_projectile(p, v, w, grenade(), {}));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ProjectileSweepBouncingOnTheFloor);

}  // namespace
}  // namespace tovek::sim
