// Contact-fused grenades stepped against player bodies, beside the same
// grenades swept through the world alone; and one build-line preview: the
// cells of a 43-cell line, each checked for a placement the server accepts.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/block_placement.hpp"
#include "net/placement_lines.hpp"
#include "net/thrown_projectile.hpp"
#include "sim/projectile_sweep.hpp"
#include "../../tests/support/test_humanoid.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace tovek::net {
namespace {

world::Position at(const world::Cell3& cell, const world::Offset3& offset = {0.5f, 0.5f, 0.5f}) {
    return *world::Position::create(cell, offset);
}

defs::ProjectileMotion motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 20.0f;
    m.terminal_speed = 50.0f;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.air_shelter = 1.0f;
    return m;
}

// A 64-cell arena with a floor below y = 4.
world::World arena() { return tovek::test::flat_floored_world({{-32, 0, -32}, {32, 32, 32}}, 4); }

struct Grenade {
    world::Position position;
    sim::Vec3f velocity;
};

// 20 grenades thrown across the arena at 12 to 30 cells per second.
std::vector<Grenade> thrown() {
    std::vector<Grenade> out;
    for (int i = 0; i < 20; ++i) {
        out.push_back({at({-20 + 2 * i, 6 + i % 4, -20 + (i * 7) % 40}),
                       {6.0f + 0.5f * static_cast<float>(i), 4.0f, 10.0f - static_cast<float>(i % 5)}});
    }
    return out;
}

// 32 players standing about the arena, each with a weapon.
std::vector<ContactVolume> bodies() {
    IndexedDefinitions defs;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    std::vector<protocol::ReplicatedPlayer> players(32);
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i].id = i + 1;
        players[i].alive = true;
        players[i].position = at({-24 + static_cast<std::int64_t>(i % 8) * 6, 4, -24 + static_cast<std::int64_t>(i / 8) * 12},
                                 {0.5f, 0.0f, 0.5f});
    }
    std::vector<ContactVolume> volumes;
    build_contact_volumes(volumes, players, test::test_humanoid(), defs);
    return volumes;
}

void BM_ContactGrenades20x32(benchmark::State& state) {
    const auto world = arena();
    const auto volumes = bodies();
    const auto start = thrown();
    const auto m = motion();
    std::vector<Grenade> g = start;
    int ticks = 0;
    for (auto _ : state) {
        // Each throw flies for a second, then starts over.
        if (++ticks == 60) g = start, ticks = 0;
        for (auto& one : g) {
            benchmark::DoNotOptimize(step_thrown_projectile(one.position, one.velocity, world, m, {0, 0, 0}, volumes, 0));
        }
    }
    state.counters["volumes"] = static_cast<double>(volumes.size());
}
BENCHMARK(BM_ContactGrenades20x32)->Unit(benchmark::kMicrosecond);

void BM_SweptGrenades20(benchmark::State& state) {
    const auto world = arena();
    const auto start = thrown();
    const auto m = motion();
    std::vector<Grenade> g = start;
    std::vector<std::optional<sim::Anchor>> anchors(g.size());
    int ticks = 0;
    for (auto _ : state) {
        if (++ticks == 60) g = start, anchors.assign(g.size(), std::nullopt), ticks = 0;
        for (std::size_t i = 0; i < g.size(); ++i) {
            benchmark::DoNotOptimize(
                sim::sweep_anchored_projectile(g[i].position, g[i].velocity, anchors[i], world, m, {0, 0, 0}));
        }
    }
}
BENCHMARK(BM_SweptGrenades20)->Unit(benchmark::kMicrosecond);

// A player on a dense, uneven surface drags a 43-cell line across it: every
// cell is checked for a placement, pending cells counting as built.
void BM_LinePreview43(benchmark::State& state) {
    auto world = world::World::create({{0, 0, 0}, {64, 64, 64}}).value();
    std::uint32_t seed = 12345;
    for (std::int64_t y = 0; y < 32; ++y) {
        for (std::int64_t z = 0; z < 64; ++z) {
            for (std::int64_t x = 0; x < 64; ++x) {
                seed = seed * 1664525u + 1013904223u;
                (void)world.set_voxel({x, y, z}, 0x01000000u | (seed >> 8) | 1u);
            }
        }
    }
    // Standing on the surface beside the line, which runs along it.
    sim::PlayerBody body;
    body.position = at({21, 32, 24}, {0.5f, 0.0f, 0.5f});
    body.grounded = true;
    std::vector<world::Cell3> pending;
    std::size_t placeable = 0;
    for (auto _ : state) {
        const auto cells = line_cells({0, 32, 20}, {42, 32, 20}, 256);
        pending.clear();
        placeable = 0;
        for (const auto& cell : *cells) {
            if (check_block_placement(world, body, cell, pending, 64.0f)) {
                pending.push_back(cell);
                ++placeable;
            }
        }
        benchmark::DoNotOptimize(pending.data());
    }
    state.counters["cells"] = 43;
    state.counters["placeable"] = static_cast<double>(placeable);
}
BENCHMARK(BM_LinePreview43)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::net
