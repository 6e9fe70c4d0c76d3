// Sound queries the audio engine asks per audible source each frame, and
// the view and model placements the renderer asks per drawn model part.

#include <benchmark/benchmark.h>

#include "sim/aim_rest.hpp"
#include "sim/sound_paths.hpp"
#include "sim/view_pose.hpp"
#include "world/world.hpp"

namespace tovek::sim {
namespace {

constexpr std::uint32_t kRock = 0x01336699u;

// 128 x 64 x 128 cells, floor below y = 4, a wall 3 cells thick at x in
// [4, 7) with a door, and a closed cave of rock around x in [-40, -20).
world::World sound_world() {
    auto w = world::World::create({{-64, 0, -64}, {64, 64, 64}});
    for (std::int64_t z = -64; z < 64; ++z)
        for (std::int64_t x = -64; x < 64; ++x) {
            for (std::int64_t y = 0; y < 4; ++y) w->set_voxel({x, y, z}, kRock);
            for (std::int64_t y = 4; y < 30; ++y) {
                // The door is a 3 x 3 opening through the whole thickness, with its sill five
                // cells above the floor: (5, 10, 0) stays open, while (5, 8, 0) below it is rock.
                const bool wall = x >= 4 && x < 7 && !(y >= 9 && y < 12 && z >= -1 && z < 2);
                // Every cell of this 20 x 26 x 20 block is filled, so a source at (-30, 15, 0) has
                // rock on all sides.
                const bool cave = x >= -40 && x < -20 && z >= -10 && z < 10;
                if (wall || cave) w->set_voxel({x, y, z}, kRock);
            }
        }
    return std::move(*w);
}

// Built on the first call and then shared. The benchmarks call this before their timed loops, so
// the voxel filling is never measured, and const keeps one benchmark from altering the world of
// the next.
const world::World& shared_world() {
    static const world::World w = sound_world();
    return w;
}

world::Position at(std::int64_t x, std::int64_t y, std::int64_t z) {
    return *world::Position::create({x, y, z}, {0.5f, 0.5f, 0.5f});
}

void BM_SoundObstructionThroughAWall(benchmark::State& state) {
    const world::World& w = shared_world();
    // The straight line meets the wall between x = 4 and x = 7 at a height of about 15 and z of
    // about 5, well clear of the door, so it crosses three cells of rock.
    const world::Position listener = at(-5, 15, 6), source = at(20, 14, 3);
    for (auto _ : state) benchmark::DoNotOptimize(sound_obstruction(w, listener, source, true));
}
BENCHMARK(BM_SoundObstructionThroughAWall);

// The worst case: a source buried in rock, 27 candidates, five marches that
// each run to the 8-cell cap.
void BM_SoundObstructionBuriedSource(benchmark::State& state) {
    const world::World& w = shared_world();
    // The source's centre is at x = -29.5 and the rock face at x = -20, so 9.5 cells of rock lie
    // on the direct line, more than the 8-cell cap.
    const world::Position listener = at(-5, 15, 0), source = at(-30, 15, 0);
    for (auto _ : state) benchmark::DoNotOptimize(sound_obstruction(w, listener, source, true));
}
BENCHMARK(BM_SoundObstructionBuriedSource);

void BM_FindSoundReflections(benchmark::State& state) {
    const world::World& w = shared_world();
    // Both points are in the open space between the cave block and the wall, about 8.8 cells
    // apart.
    const world::Position listener = at(0, 10, 0), source = at(-3, 12, 8);
    for (auto _ : state) benchmark::DoNotOptimize(find_sound_reflections(w, listener, source, 40.0f));
}
BENCHMARK(BM_FindSoundReflections);

void BM_ListenerEnclosure(benchmark::State& state) {
    const world::World& w = shared_world();
    // Level with the door and in line with it: straight along +x the way is open, while directions
    // slightly to the side meet the wall.
    const world::Position listener = at(0, 10, 0);
    for (auto _ : state) benchmark::DoNotOptimize(listener_enclosure(w, listener, 40.0f));
}
BENCHMARK(BM_ListenerEnclosure);

void BM_ViewPoseAndHeldMount(benchmark::State& state) {
    defs::HeldDef held;
    held.offset = {0.3f, -0.4f, 0.6f};
    held.pivot = {0.0f, 0.1f, -0.1f};
    held.scale = 1.0f;
    float yaw = 0.3f;
    for (auto _ : state) {
        // Makes the compiler treat yaw as changed in each pass; otherwise it could work out the
        // pose once and leave the loop nearly empty.
        benchmark::DoNotOptimize(yaw);
        const PoseFrame view = view_pose({0.5f, 0.0f, 0.5f}, yaw, -0.2f, false, true);
        benchmark::DoNotOptimize(mount_pose(view, held));
    }
}
BENCHMARK(BM_ViewPoseAndHeldMount);

void BM_PivotPose(benchmark::State& state) {
    defs::ViewPart part;
    part.offset = {0.1f, -0.2f, 0.3f};
    part.angles = {0.2f, 0.4f, -0.1f};
    part.pivot = {0.0f, 0.05f, 0.1f};
    Vec3f extra{0.01f, 0.02f, 0.03f};
    for (auto _ : state) {
        // Serves the same purpose as the yaw barrier in BM_ViewPoseAndHeldMount.
        benchmark::DoNotOptimize(extra);
        benchmark::DoNotOptimize(pivot_pose(part, {}, extra));
    }
}
BENCHMARK(BM_PivotPose);

void BM_RestFactor(benchmark::State& state) {
    const world::World& w = shared_world();
    PlayerBody body;
    // Stands at x = 1.5, so the wall face is 2.5 cells away along +x. The door is in this column
    // too, but it opens only from y = 9, so the wall is solid at the body's height.
    body.position = *world::Position::create({1, 4, 0}, {0.5f, 0.0f, 0.5f});
    body.grounded = true;
    defs::FirearmDef rifle;
    // Both muzzle points are equal, so the choice between them cannot change the measured case.
    rifle.muzzle = rifle.aimed_muzzle = {0.0f, -0.2f, 0.8f};
    rifle.support_depth = 1.0f;
    for (auto _ : state) benchmark::DoNotOptimize(rest_factor(w, body, 1.5707964f, 0.0f, 1.0f, rifle));
}
BENCHMARK(BM_RestFactor);

}  // namespace
}  // namespace tovek::sim
