// The weather visuals' own costs against what they cannot avoid: stepping
// 16,384 rain drops against the bare world queries a step makes (both also
// as the time of one drop, per_drop); stamping a shadow disc sixteen texels
// at a time against the rule texel by texel on a 1024 × 1024 mask; baking
// three 40-layer funnels of a 500-vertex puff against appending the same
// puffs directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "platform/os/clock.hpp"
#include "render/weather/cloud_shadows.hpp"
#include "render/weather/tornado_geometry.hpp"
#include "render/weather/weather_visuals.hpp"
#include "world/world.hpp"
#include "world/world_ray_query.hpp"
#include "world/world_water_query.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace tovek::render {
namespace {

// Pairs each weather routine with a plainer loop over the same input, so that the difference is
// the routine's own overhead. Helpers build fixed inputs without randomness: a bumpy floor and a
// cloud of drops, a uniform mask, and a scene of three funnels. Both sides of a pair take their
// input from the same helper and report the same item unit, so a change to a helper moves both
// figures together. State that a run alters, such as drops, disc cursor or geometry, is renewed in
// every iteration.
constexpr int kDrops = 16384;

const world::World& rain_world() {
    // Ground values run from 4 to 11. The mask with 7 stays in 0 to 7 for negative coordinates
    // too, where a remainder would go negative: x = -1, z = 0 gives -7 & 7 = 1, so 5.
    static const world::World w = tovek::test::floored_world(
        {{-64, 0, -64}, {64, 64, 64}}, [](std::int64_t x, std::int64_t z) { return 4 + ((x * 7 + z * 3) & 7); },
        world::kSolidBit | 0x405060u);
    return w;
}

std::vector<RainDrop> falling_drops() {
    std::vector<RainDrop> drops;
    for (int i = 0; i < kDrops; ++i) {
        RainDrop d;
        // The cells cover -60 to 59 in x and z and 20 to 59 in y, so every drop starts inside the
        // world's bounds and above the highest ground. Setting previous to the same place gives a
        // drop no earlier movement.
        d.position = d.previous = *world::Position::create({(i * 37) % 120 - 60, 20 + (i % 40), (i * 91) % 120 - 60},
                                                           {0.25f, 0.5f, 0.75f});
        d.velocity = {0.0f, -12.0f, 0.0f};
        drops.push_back(d);
    }
    return drops;
}

WeatherPresentation bench_presentation() {
    defs::Weather w;
    w.seed = 1;
    defs::WeatherRain r;
    r.radius = 8.0f;
    r.height = 12.0f;
    r.speed = 12.0f;
    // No new drops are asked for, so the step works on the 16,384 placed by hand, a number well
    // under max_particles.
    r.drops_per_second = 0.0f;
    r.max_particles = 65535;
    r.size = {0.02f, 0.5f, 0.02f};
    r.splash_size = 0.2f;
    r.splash_seconds = 0.25f;
    w.rain = r;
    return WeatherPresentation::of(w);
}

void BM_RainStep16k(benchmark::State& state) {
    const world::World& world = rain_world();
    const std::vector<RainDrop> start = falling_drops();
    WeatherVisuals v;
    v.reset(bench_presentation());
    sim::WeatherSample sample;
    sample.fog_end = 1000.0f;
    const world::Position eye = *world::Position::create({0, 30, 0}, {});
    for (auto _ : state) {
        // Copying the drops back is kept out of the timing. Without the copy, later iterations
        // would step drops that had already fallen.
        state.PauseTiming();
        v.drops = start;
        v.step_cost = {};
        // The cost estimate is put back to one tiny observation, so what one iteration measured
        // cannot influence how many drops the next one steps. The 100-second allowance given to
        // update is likewise far more than a step needs.
        v.step_cost.observe(1e-9);
        state.ResumeTiming();
        v.update(world, eye, {0.0f, 0.0f, 1.0f}, sample, 1, sim::Duration::from_seconds(100.0), os::system_clock());
        benchmark::DoNotOptimize(v.drops.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrops);
    // The time one drop's step takes: what the weather's budget buys a drop
    // at, and so how many drops a tick's offered time can keep falling.
    state.counters["per_drop"] =
        benchmark::Counter(kDrops, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RainStep16k)->Unit(benchmark::kMillisecond);

void BM_RainBareQueries16k(benchmark::State& state) {
    const world::World& world = rain_world();
    const std::vector<RainDrop> start = falling_drops();
    // The move is 0.2 straight down, the same length as the ray cast below, so the ray and the
    // water query cover one path.
    const world::Vec3d m{0.0, -0.2, 0.0};
    for (auto _ : state) {
        // Summing the results of all four queries, and handing the sum to DoNotOptimize, keeps the
        // compiler from dropping any of them.
        std::uint64_t hits = 0;
        for (const RainDrop& d : start) {
            hits += world.closed_cell(d.position.cell);
            hits += world.submerging_region(d.position).has_value();
            const auto target = d.position.translate(m);
            // A new context for each drop means that no ray query starts from what an earlier one
            // left behind.
            world::RayQueryContext context(world);
            hits += world.query_clipped_region(d.position, {0.0f, -1.0f, 0.0f}, 0.2f, world.bounds, context).has_value();
            hits += world::canonical_water_surface(world, d.position, *target).has_value();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kDrops);
    state.counters["per_drop"] =
        benchmark::Counter(kDrops, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RainBareQueries16k)->Unit(benchmark::kMillisecond);

CloudShadows big_mask() {
    CloudShadows m;
    m.width = m.height = 1024;
    m.texel_x = m.texel_z = 1.0;
    m.bytes.assign(std::size_t(1024) * 1024, 40);
    return m;
}

// The rule one texel at a time: the baseline of the sixteen-wide stamp.
std::uint64_t stamp_per_texel(CloudShadows& mask, ShadowDisc& disc, std::uint64_t budget) {
    if (budget == 0 || disc.row >= disc.row_end) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(disc.column_end - disc.column, budget);
    std::uint8_t* row = mask.bytes.data() + std::size_t(disc.row) * mask.width;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t col = disc.column + static_cast<std::uint32_t>(i);
        // The texel's present value goes into the rule, so stamping the same row twice is not the
        // same as stamping it once.
        row[col] = shadow_texel(mask, disc, col, disc.row, row[col]);
    }
    disc.column += static_cast<std::uint32_t>(n);
    if (disc.column >= disc.column_end) {
        disc.column = disc.first_column;
        disc.row += 1;
    }
    return n;
}

// The stamp is a template argument, so each benchmark gets its own loop with the callee known at
// compile time.
template <std::uint64_t (*Stamp)(CloudShadows&, ShadowDisc&, std::uint64_t)>
void stamp_whole(benchmark::State& state) {
    CloudShadows mask = big_mask();
    for (auto _ : state) {
        // Stamping uses up the disc's cursor, so each iteration places a new one. The mask is not
        // renewed: later iterations stamp onto the result of earlier ones.
        auto disc = place_disc(mask, 512.0, 512.0, 600.0f, 600.0f, 0.7f);
        while (disc->row < disc->row_end) Stamp(mask, *disc, 1u << 20);
        benchmark::DoNotOptimize(mask.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
void BM_StampDiscSixteenWide(benchmark::State& state) { stamp_whole<stamp_disc>(state); }
void BM_StampDiscPerTexel(benchmark::State& state) { stamp_whole<stamp_per_texel>(state); }
BENCHMARK(BM_StampDiscSixteenWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampDiscPerTexel)->Unit(benchmark::kMillisecond);

mesh::ChunkMesh puff_model() {
    mesh::ChunkMesh m;
    // Vertices fill an 8 × 8 grid layer by layer, 64 to a layer. Vertex 499 falls at column 3, row
    // 6 of layer 7, so the last layer is only partly filled.
    for (int i = 0; i < 500; ++i)
        m.vertices.push_back({{float(i % 8) * 0.1f, float(i / 8 % 8) * 0.1f, float(i / 64) * 0.1f}, {180, 170, 160, 255}});
    // Each run of four vertices becomes two triangles sharing the diagonal from 0 to 2, giving 125
    // quads.
    for (std::uint32_t q = 0; q + 3 < 500; q += 4)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(q + k);
    return m;
}

struct FunnelScene {
    WeatherVisuals v;
    std::vector<mesh::ChunkMesh> models{puff_model(), puff_model()};
    sim::WeatherSample sample;
    FunnelScene() {
        defs::Weather w;
        defs::TornadoProfile p;
        p.ceiling = 60.0f;
        p.particle_size = 1.5f;  // 40 layers
        p.core_radius = 2.0f;
        p.cloud_darkness = 0.3f;
        w.tornadoes["a"] = p;
        WeatherPresentation pres = WeatherPresentation::of(w);
        pres.tornado_models = {{0, 1, 0}};
        v.reset(std::move(pres));
        // Three funnels 50 cells apart, alike except for position and seed, are placed directly in
        // the visuals without an update. The ground colours assigned afterwards have one entry for
        // each.
        for (int i = 0; i < 3; ++i) {
            sim::TornadoSample t;
            t.base = *world::Position::create({i * 50, 4, 0}, {0.5f, 0.0f, 0.5f});
            t.strength = 0.8f;
            t.core_radius = 2.0f;
            t.top_radius = 12.0f;
            t.height = 60.0f;
            t.taper = 1.2f;
            t.sway = 2.0f;
            t.tangential = 10.0f;
            t.seed = 5 + i;
            t.age_seconds = 3.0f;
            v.tornadoes.push_back(t);
        }
        v.tornado_ground_colours.assign(3, {false, {}});
        sample.cloud_tint = {0.6f, 0.6f, 0.6f};
    }
};

void BM_BuildTornadoGeometry(benchmark::State& state) {
    FunnelScene scene;
    TornadoGeometry g;
    for (auto _ : state) {
        g.vertices.clear();
        g.indices.clear();
        benchmark::DoNotOptimize(build_tornado_geometry(scene.v, g, scene.models, scene.sample, {0, 0, 0}, 1.0));
    }
    // The size is that of the last iteration alone. Multiplying it by the iterations is right
    // because each one clears the geometry and builds the same scene again.
    state.SetItemsProcessed(state.iterations() * std::int64_t(g.vertices.size()));
}
BENCHMARK(BM_BuildTornadoGeometry)->Unit(benchmark::kMicrosecond);

void BM_AppendPuffsBare(benchmark::State& state) {
    FunnelScene scene;
    // The count comes from the same scene and the same final argument as the full build, so both
    // benchmarks append equally many puffs. One fixed basis serves them all, which leaves out the
    // work of orienting each puff.
    const std::uint64_t puffs = tornado_geometry_size(scene.v, scene.models, 1.0).puffs;
    TornadoGeometry g;
    g.vertices.reserve(puffs * 500);
    g.indices.reserve(puffs * 744);
    const Basis basis{1.3f, 0.0f, -0.2f, 0.0f, 2.0f, 0.0f, 0.2f, 0.0f, 1.3f};
    for (auto _ : state) {
        g.vertices.clear();
        g.indices.clear();
        for (std::uint64_t i = 0; i < puffs; ++i)
            append_model_geometry(scene.models[0], basis, {float(i), 1.0f, 2.0f}, {0.5f, 0.5f, 0.5f}, 0.3f, g);
        benchmark::DoNotOptimize(g.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(g.vertices.size()));
}
BENCHMARK(BM_AppendPuffsBare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::render
