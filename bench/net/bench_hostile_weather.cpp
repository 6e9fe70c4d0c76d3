// The weather a hostile server may choose, at its caps: 65,535 weather and
// 65,535 tornado profiles with every state, tornado and debris piece naming
// the last one, and tornado ids that collide in a hash. Each figure is one
// operation of the client as it meets that weather: one wind query, one
// tick of the tracked objects, the debris and tornado checks of one state.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "defs/weather.hpp"
#include "defs/weather_index.hpp"
#include "net/entity_step.hpp"
#include "sim/object_records.hpp"
#include "sim/wind_at.hpp"
#include "world/world.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace hostile_weather {
namespace {

using namespace tovek;

constexpr std::size_t kProfiles = 65535;
constexpr std::uint16_t kLast = 65534;
const world::WorldBounds kBounds{{-64, 0, -64}, {64, 64, 64}};

world::Position at(const world::Cell3& c, const world::Offset3& o = {0.5f, 0.5f, 0.5f}) {
    return *world::Position::create(c, o);
}

defs::TornadoProfile funnel() {
    defs::TornadoProfile t;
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
    t.speed = 60.0f;
    t.grow_seconds = 60;
    t.decay_seconds = 60;
    t.debris = defs::Debris{0.1f, 10.0f, 50.0f, 0.3f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f};
    return t;
}

// Names in key order are numeric order: "p00000" is index 0.
std::string numbered(char prefix, std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%05zu", prefix, i);
    return name;
}

const defs::IndexedWeather& capped_weather() {
    static const defs::IndexedWeather weather = [] {
        defs::Weather w;
        w.seed = 99;
        defs::Values v;
        v.fog_start = 10.0f;
        v.fog_end = 200.0f;
        v.wind = {2.0f, 0.5f};
        v.gust = 0.3f;
        v.light = 1.0f;
        for (std::size_t i = 0; i < kProfiles; ++i) {
            w.profiles[numbered('p', i)].values = v;
            w.tornadoes[numbered('t', i)] = funnel();
        }
        w.regional = defs::Regional{80.0f, 0.5f, 0.7f};
        return w;
    }();
    return weather;
}

const world::World& floor_world() {
    static const world::World w = tovek::test::flat_floored_world(kBounds, 4);
    return w;
}

std::vector<sim::TornadoRecord> last_profile_tornadoes(std::size_t n) {
    std::vector<sim::TornadoRecord> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i].id = static_cast<std::uint32_t>(i);
        out[i].start = at({static_cast<std::int64_t>(i % 16) * 6 - 48, 4, -40}, {0.5f, 0.0f, 0.5f});
        out[i].target = at({static_cast<std::int64_t>(i % 16) * 6 - 48, 4, 40}, {0.5f, 0.0f, 0.5f});
        out[i].birth_tick = 1500;
        out[i].travel_ticks = 6000;
        out[i].seed = static_cast<std::uint32_t>(i);
        out[i].profile = kLast;
    }
    return out;
}

std::optional<sim::WeatherState> last_profile_state() {
    sim::WeatherState s;
    s.from = kLast;
    s.to = kLast;
    return s;
}

// One wind query against the capped weather with T tornadoes.
void BM_CappedWeatherWindAt(benchmark::State& st) {
    const defs::IndexedWeather& w = capped_weather();
    const auto state = last_profile_state();
    const auto tornadoes = last_profile_tornadoes(static_cast<std::size_t>(st.range(0)));
    const auto p = at({3, 6, -2});
    std::uint32_t tick = 2000;
    for (auto _ : st) benchmark::DoNotOptimize(sim::wind_at(&w, state, tornadoes, floor_world(), tick++, p));
}
BENCHMARK(BM_CappedWeatherWindAt)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

defs::ProjectileMotion motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 10.0f;
    m.terminal_speed = 50.0f;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.water_drag = 1.0f;
    m.water_buoyancy = 1.0f;
    m.air_drag = 0.1f;
    m.air_shelter = 1.0f;
    return m;
}

// One tick of E falling recon stations (the caller the session steps per
// tick), every one meeting the wind of the capped weather.
void BM_CappedWeatherObjectTick(benchmark::State& st) {
    const auto objects = static_cast<std::size_t>(st.range(0));
    const defs::IndexedWeather& w = capped_weather();
    const auto state = last_profile_state();
    const auto tornadoes = last_profile_tornadoes(4);
    const net::StepContext context{&w, state, tornadoes, floor_world()};
    net::EquipmentTracks fresh;
    for (std::size_t i = 0; i < objects; ++i) {
        sim::PlacedEquipment e;
        e.id = static_cast<std::uint32_t>(i);
        e.position = at({static_cast<std::int64_t>(i % 100) - 50, 30, static_cast<std::int64_t>(i / 100) - 50});
        fresh.tracks.emplace(e.id, net::EquipmentTrack{e, e, net::TrackTiming{motion(), 3000, 0, 0}});
    }
    for (auto _ : st) {
        st.PauseTiming();
        net::EquipmentTracks store = fresh;
        st.ResumeTiming();
        net::step_equipment(store, context);
        benchmark::DoNotOptimize(store);
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(objects));
}
BENCHMARK(BM_CappedWeatherObjectTick)->Arg(1000)->Unit(benchmark::kMillisecond);

// The debris check of one state: N pieces of the last tornado profile.
void BM_CappedWeatherDebrisCheck(benchmark::State& st) {
    const auto pieces = static_cast<std::size_t>(st.range(0));
    const defs::IndexedWeather& w = capped_weather();
    std::vector<sim::DebrisPiece> list(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        list[i].id = static_cast<std::uint32_t>(i);
        list[i].kind = kLast;
        list[i].voxel = 1;
        list[i].position = at({static_cast<std::int64_t>(i % 100) - 50, 30, 0});
    }
    for (auto _ : st) {
        bool all = true;
        for (const auto& d : list) all = sim::debris_admissible(d, floor_world(), w) && all;
        benchmark::DoNotOptimize(all);
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(pieces));
}
BENCHMARK(BM_CappedWeatherDebrisCheck)->Arg(256)->Arg(69905)->Unit(benchmark::kMillisecond);

// The tornado check of one state of n tornadoes whose ids are multiples of
// `step`: each track valid and expired exactly 120 ticks ago, so the whole
// list is walked and the check answers true.
void tornado_ids(benchmark::State& st, std::uint32_t step) {
    const auto n = static_cast<std::size_t>(st.range(0));
    defs::Weather w;
    w.profiles["p"].values.light = 1.0f;
    w.tornadoes["t"] = funnel();
    constexpr std::int32_t kNow = 100000;
    std::vector<sim::TornadoRecord> list(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& r = list[i];
        r.id = static_cast<std::uint32_t>(i) * step;
        r.start = at({0, 0, static_cast<std::int64_t>(i % 64) - 32}, {0.5f, 0.0f, 0.5f});
        r.target = at({10, 0, static_cast<std::int64_t>(i % 64) - 32}, {0.5f, 0.0f, 0.5f});
        r.travel_ticks = 10;
        r.birth_tick = kNow - (10 + 60 + 60 + 120);
    }
    if (!w.accepts_tornadoes(list, kBounds, kNow)) st.SkipWithError("the list is not accepted");
    for (auto _ : st) benchmark::DoNotOptimize(w.accepts_tornadoes(list, kBounds, kNow));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(n));
}
void BM_TornadoIdsInOneBucket(benchmark::State& st) { tornado_ids(st, 85229); }
void BM_TornadoIdsSpread(benchmark::State& st) { tornado_ids(st, 1); }
BENCHMARK(BM_TornadoIdsInOneBucket)->Arg(46091)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TornadoIdsSpread)->Arg(46091)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hostile_weather
