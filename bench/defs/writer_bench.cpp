/*
 * Times the canonical JSON writer on two kinds of load: a composition of 254 teams and 255
 * weapons, and arrays of 4,096 random floats or doubles. Each pass empties one string, puts a sink
 * over it and a writer over the sink, then writes the whole value. The string outlives the passes,
 * so its length after the loop is the size of one document.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "defs/canonical.hpp"
#include "defs/definition.hpp"

namespace {

using namespace tovek::defs;

// A fully equipped firearm: most sub-records present, so the writer sees
// the widest record.
WeaponDef rich_weapon(int i) {
    // Only the id and the label depend on i, so the weapons differ in nothing but its digits.
    WeaponDef w;
    w.id = "weapon.rifle_" + std::to_string(i);
    w.label = "Rifle " + std::to_string(i);
    w.mechanism = WeaponMechanism::Ballistic;
    w.damage = 34;
    w.interval = 6;
    w.magazine = 30;
    w.reserve = 120;
    w.reload = 150;
    w.pellets = 1;
    w.range = 300;
    w.automatic = true;
    w.loadout = LoadoutSlot::Primary;
    w.primary = WeaponAction::Fire;
    w.view.parts = {ViewPart{"weapon.rifle.barrel", true, false, {0.1f, 0.2f, 0.3f}, {}, {}, ChargeDef{6, {}}, {}}};
    w.view.sight = SightDef{"weapon.rifle.sight", 45.5f, ReticleDef{ReticleShape::Dot, 2, 1, 0, {255, 0, 0, 255}, 0, false},
                            ScopeDef{0.35f}, {}};
    w.aim = AimDef{{0, -0.1f, 0.5f}, {}, 0.6f, 200, 0.7f, true};
    w.secondary_charge = ChargeDef{30, {ToolFrame{0, {}, {}, true}, ToolFrame{1, {0, 0.1f, 0}, {0.3f, 0, 0}, true}}};
    w.ballistics = Ballistics{0.01f, 0.02f, 0.03f, 0.05f, 0.001f, 80, 0.4f, 0};
    w.hit_damage = HitDamage{2.5f, 0.8f, 0.7f, 0.5f};
    w.handling = WeaponHandling{Recoil{1.2f, 0.4f, 0.1f, 120, 1.3f, 1.8f, 0.6f, 0.8f}, Bloom{0.01f, 0.2f, 1.5f, 8}, 0.7f};
    w.firearm = FirearmDef{{0.1f, -0.1f, 0.9f}, {0, -0.05f, 0.9f}, 0.6f, 0.5f, 0.6f,
                           SwayDef{{0.3f, 0.2f}, 1.8f, 2.5f, 0.6f, 0.3f}};
    w.flight = BulletFlight{100, 850, 9.81f, 0.0012f, 0.25f, 1.5f, BulletPenetration{0.4f, 120}};
    w.magazine_reload = MagazineReload{true, 30};
    return w;
}

std::vector<Definition> composition() {
    std::vector<Definition> defs;
    for (int i = 0; i < 254; ++i) {
        defs.push_back(TeamDef{"team." + std::to_string(i), "Team " + std::to_string(i),
                               {static_cast<std::uint8_t>(i), 64, 200}});
    }
    for (int i = 0; i < 255; ++i) defs.push_back(rich_weapon(i));
    return defs;
}

void BM_WriteComposition(benchmark::State& state) {
    const auto defs = composition();
    std::string out;
    for (auto _ : state) {
        // Clearing normally keeps the string's memory, so passes after the first write into space
        // already grown.
        out.clear();
        tovek::json::Sink sink = tovek::json::Sink::into(out);
        Writer w(sink);
        value(w, defs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteComposition);

template <class F>
std::vector<F> random_floats(std::size_t n) {
    // The fixed seed repeats the same numbers from run to run of one build; the standard leaves
    // the distributions' method to the library, so another library may draw others.
    std::mt19937_64 rng(42);
    std::vector<F> v(n);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-8, 20);
    // The exponent is drawn evenly, so small and large magnitudes are equally common: 2.5 with
    // exponent -3 gives 0.0025. The values run from 1e-8 to about 1e21, well inside the range of a
    // float.
    for (auto& x : v) x = static_cast<F>(mantissa(rng) * std::pow(10.0, exponent(rng)));
    return v;
}

template <class F>
void BM_WriteFloats(benchmark::State& state) {
    const auto numbers = random_floats<F>(4096);
    std::string out;
    // 4,096 numbers at 32 characters make 131,072, so the string need not grow while timed unless
    // the numbers with their commas average more than that.
    out.reserve(numbers.size() * 32);
    for (auto _ : state) {
        out.clear();
        tovek::json::Sink sink = tovek::json::Sink::into(out);
        Writer w(sink);
        w.begin_array();
        for (F x : numbers) value(w, x);
        w.end_array();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * numbers.size()));
    // An inverted rate is time divided by count, in seconds: 4,096 numbers in 102.4 microseconds
    // give 2.5e-8, shown as 25n.
    state.counters["ns_per_number"] = benchmark::Counter(
        static_cast<double>(state.iterations() * numbers.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_WriteFloats, float)->Name("BM_WriteFloats/f32");
BENCHMARK_TEMPLATE(BM_WriteFloats, double)->Name("BM_WriteFloats/f64");

}  // namespace
