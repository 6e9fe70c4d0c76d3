// The weather side of the simulation: sampling the replicated weather, the
// smoke walk along a line of sight, wind at a position (the per-entity cost,
// with and without tornadoes), and a budgeted cloud walk.

#include <benchmark/benchmark.h>

#include <vector>

#include "sim/cloud_grid.hpp"
#include "sim/fog_ground.hpp"
#include "sim/smoke_field.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"
#include "world/world.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace tovek::sim {
namespace {

world::World floor_world() { return tovek::test::flat_floored_world({{-64, 0, -64}, {64, 64, 64}}, 4); }

// Defaults to the centre of the cell. The result of create is dereferenced unchecked, so callers
// must pass a valid cell and offset.
world::Position at(const world::Cell3& c, const world::Offset3& o = {0.5f, 0.5f, 0.5f}) {
    return *world::Position::create(c, o);
}

// The parameters are what differs between the two profiles; everything set to a constant here is
// equal at both ends of a blend.
defs::Values values(std::uint8_t grey, float wx, float wz, float clouds, float rain) {
    defs::Values v;
    v.sky = {grey, grey, grey};
    v.horizon = {grey, grey, grey};
    v.fog_start = 10.0f;
    v.fog_end = 200.0f;
    // Given to every profile, so the blended sample in BM_FogPathLength has ground fog from both
    // ends.
    v.ground_fog = defs::GroundFog{12.0f, 4.0f, 0.5f};
    v.wind = {wx, wz};
    v.gust = 0.3f;
    v.rain = rain;
    v.clouds = clouds;
    v.light = 1.0f;
    return v;
}

// Fills in fog banks, regional variation, daylight, clouds and a tornado profile together, so the
// benchmarks pay for these features at once and not for a bare profile.
defs::Weather full_weather() {
    defs::Weather w;
    w.seed = 99;
    // Two profiles are the least that blending_state needs, since it blends from index 0 to index
    // 1.
    w.profiles["calm"].values = values(200, 2.0f, 0.5f, 0.2f, 0.0f);
    w.profiles["storm"].values = values(60, -3.0f, 6.0f, 0.9f, 0.8f);
    w.fog_banks = defs::FogBanks{250.0f, 0.4f, 0.9f};
    w.regional = defs::Regional{80.0f, 0.5f, 0.7f};
    // Assigned first because the lines below write through ->, which needs an object to be there.
    // The clouds are handled the same way.
    w.daylight = defs::Daylight{};
    w.daylight->cycle_seconds = 1200.0f;
    w.daylight->start_hour = 5.0f;
    w.daylight->inclination_degrees = 60.0f;
    w.daylight->night_light = 0.3f;
    w.clouds = defs::Clouds{};
    w.clouds->spacing = 16.0f;
    w.clouds->span = 64.0f;
    defs::TornadoProfile& t = w.tornadoes["funnel"];
    t.core_radius = 2.0f;
    t.radius = 10.0f;
    t.ceiling = 60.0f;
    t.top_radius = 4.0f;
    t.taper = 1.0f;
    t.strength = {0.5f, 1.0f};
    t.pulse_seconds = 10.0f;
    t.supercell_height = 20.0f;
    t.tangential = 20.0f;
    t.inflow = 5.0f;
    t.updraft = 10.0f;
    t.grow_seconds = 60;
    t.decay_seconds = 60;
    return w;
}

// The blend runs from tick 1000 to tick 4600. At tick 3000 it is 2000 / 3600, or about 56 %, of
// the way through, so both profiles count.
WeatherState blending_state() {
    WeatherState s;
    s.from = 0;
    s.to = 1;
    s.start = 1000;
    s.duration = 3600;
    // The shifts are done in 128 bits, as 123 << 40 does not fit an int. The minus sign is applied
    // after the shift, so no negative number is shifted.
    s.cloud_offset = {core::i128{123} << 40, -(core::i128{77} << 36)};
    s.fog_phases = {1.0f, 2.0f};
    return s;
}

void BM_SampleWeather(benchmark::State& st) {
    const defs::IndexedWeather w{full_weather()};
    const WeatherState s = blending_state();
    const world::WorldBounds bounds{{-64, 0, -64}, {64, 64, 64}};
    std::uint32_t tick = 2000;
    for (auto _ : st) {
        // The tick moves on in each pass, so no two neighbouring samples have the same input. It
        // starts at 2000 and reaches the end of the blend at 4600 after 2600 passes.
        auto sample = sample_weather_state(w, s, tick++, 0.4f, bounds);
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(BM_SampleWeather);

void BM_SmokeOpticalDepth(benchmark::State& st) {
    const auto radius = static_cast<std::uint16_t>(st.range(0));
    const std::array<std::uint16_t, 3> dims{static_cast<std::uint16_t>(4 * radius), static_cast<std::uint16_t>(4 * radius),
                                            static_cast<std::uint16_t>(4 * radius)};
    // The first factor is widened to size_t so that the product is not computed in int. Density 1
    // everywhere means the walk finds smoke in every cell of the grid.
    std::vector<std::uint8_t> density(std::size_t{dims[0]} * dims[1] * dims[2], 1);
    const auto field = smoke_field_from_parts(1, 0, at({0, 0, 0}), 0, {0, 0, 0}, dims, std::move(density));
    defs::SmokeDef def;
    def.radius = radius;
    def.lifetime_seconds = 60.0f;
    def.fade_seconds = 5.0f;
    def.growth_seconds = 1.0f;
    def.extinction = 0.01f;
    const auto from = at({-1, 1, 1}, {0.3f, 0.1f, 0.7f});
    // The end point scales with the radius: (9, 7, 6) for 4 and (129, 127, 126) for 64. The walk
    // grows with the argument, and the line covers a different distance on each axis.
    const auto to = at({2 * radius + 1, 2 * radius - 1, 2 * radius - 2}, {0.6f, 0.2f, 0.1f});
    for (auto _ : st) benchmark::DoNotOptimize(smoke_optical_depth(*field, from, to, def));
}
// Radius 64 is a 256^3 grid (16 MiB), already four times what one message may carry.
BENCHMARK(BM_SmokeOpticalDepth)->Arg(4)->Arg(32)->Arg(64);

std::vector<TornadoRecord> bench_tornadoes(std::size_t n) {
    std::vector<TornadoRecord> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Sixteen columns, 6 cells apart, from x = -48 to x = 42; after that they repeat, so 64
        // tornadoes stand four to a column. The spacing is less than the profile's radius of 10,
        // so neighbours overlap.
        out[i].start = at({static_cast<std::int64_t>(i % 16) * 6 - 48, 4, -40}, {0.5f, 0.0f, 0.5f});
        out[i].target = at({static_cast<std::int64_t>(i % 16) * 6 - 48, 4, 40}, {0.5f, 0.0f, 0.5f});
        out[i].birth_tick = 1500;
        // Travel lasts from tick 1500 to tick 7500, which covers all the ticks from 2000 to 5999
        // used by the wind benchmarks. At tick 3000 a quarter of it has passed.
        out[i].travel_ticks = 6000;
        // Tornadoes that share a column have the same path and birth tick, so the seed is what
        // tells them apart.
        out[i].seed = static_cast<std::uint32_t>(i);
    }
    return out;
}

void BM_WindAt(benchmark::State& st) {
    const world::World world = floor_world();
    const defs::IndexedWeather w{full_weather()};
    const std::optional<WeatherState> s = blending_state();
    // An argument of 0 gives an empty list, the baseline for what the tornadoes add.
    const auto tornadoes = bench_tornadoes(static_cast<std::size_t>(st.range(0)));
    const auto p = at({3, 6, -2});
    std::uint32_t tick = 2000;
    // Keeps the tick between 2000 and 5999 however long the run is. The first value is 2000 % 4000
    // + 2000 = 4000; after 5999 it goes back to 2000. Some passes therefore fall after the blend
    // has ended at 4600.
    for (auto _ : st) benchmark::DoNotOptimize(wind_at(&w, s, tornadoes, world, tick++ % 4000 + 2000, p));
}
BENCHMARK(BM_WindAt)->Arg(0)->Arg(4)->Arg(64);

// The same with the tick prepared once: per-entity cost, then the cost of
// preparing a tick.
void BM_WindAtPreparedTick(benchmark::State& st) {
    const world::World world = floor_world();
    const defs::IndexedWeather w{full_weather()};
    const auto tornadoes = bench_tornadoes(static_cast<std::size_t>(st.range(0)));
    // Prepared outside the loop, so the gap between this benchmark and BM_WindAt is the price of
    // doing the tick's work again for each query.
    const TickWind prepared = tick_wind(&w, blending_state(), tornadoes, world, 3000);
    const auto p = at({3, 6, -2});
    for (auto _ : st) benchmark::DoNotOptimize(wind_at(prepared, p));
}
BENCHMARK(BM_WindAtPreparedTick)->Arg(0)->Arg(4)->Arg(64);

void BM_PrepareTickWind(benchmark::State& st) {
    const world::World world = floor_world();
    const defs::IndexedWeather w{full_weather()};
    const auto tornadoes = bench_tornadoes(static_cast<std::size_t>(st.range(0)));
    std::uint32_t tick = 2000;
    // Uses the same tick cycle as BM_WindAt. The weather state is built inside the timed line too,
    // which adds a few assignments.
    for (auto _ : st) benchmark::DoNotOptimize(tick_wind(&w, blending_state(), tornadoes, world, tick++ % 4000 + 2000));
}
BENCHMARK(BM_PrepareTickWind)->Arg(64);

void BM_FogPathLength(benchmark::State& st) {
    const defs::IndexedWeather w{full_weather()};
    const auto sample = sample_weather_state(w, blending_state(), 3000, 0.0f, {{-64, 0, -64}, {64, 64, 64}});
    // The line climbs ten cells over fifty in x, so its height above the ground changes along the
    // way.
    const auto a = at({-20, 5, 3}), b = at({30, 15, -12});
    for (auto _ : st) benchmark::DoNotOptimize(fog_path_length(sample->ground_fog, a, b));
}
BENCHMARK(BM_FogPathLength);

void BM_CloudGridWalk(benchmark::State& st) {
    // 8192 cells on a side. At 16 cells a step that is 512 steps each way, or 262,144 in all, far
    // more than the budget of 4096 passed in below.
    const world::WorldBounds bounds{{-4096, 0, -4096}, {4096, 64, 4096}};
    const CloudDeck deck{16.0f, 64.0f, 50.0f};
    for (auto _ : st) {
        // Created anew in each pass because the loop below runs the walk to its end. Set-up is
        // therefore part of the time.
        auto walk = cloud_grid_sample(bounds, deck, {core::i128{5} << 40, 3}, 7, at({-4096, 0, -4096}),
                                      at({4096, 0, 4096}), static_cast<std::uint64_t>(st.range(0)));
        // Counting the covers and handing over the total keeps the walk from being optimised away.
        std::size_t n = 0;
        while (cloud_grid_cover(*walk)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CloudGridWalk)->Arg(4096);

}  // namespace
}  // namespace tovek::sim
