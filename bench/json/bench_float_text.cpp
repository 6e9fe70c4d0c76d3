// Float text both ways on random bit patterns and on short decimals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/json/number.hpp"

namespace {

using namespace tovek::json;

// format_f32 writes into a stack buffer, so the text is copied into a string that outlives the
// call.
std::string f32_text(float value) {
    char buf[kFloatTextMax];
    return std::string(buf, format_f32(value, buf));
}
std::string f64_text(double value) {
    char buf[kFloatTextMax];
    return std::string(buf, format_f64(value, buf));
}

template <class F>
std::vector<F> sample(bool short_decimals) {
    // Every call starts from the same seed, so the format and parse runs of one type and argument
    // work on the same values.
    std::vector<F> out;
    std::mt19937_64 rng(5);
    while (out.size() < 4096) {
        F v;
        if (short_decimals) {
            // Draws 0 to 1999999 become 0 to 1999.999 with at most three decimals: 1234567 gives
            // 1234.567.
            v = static_cast<F>(static_cast<double>(rng() % 2000000) / 1000.0);
        } else if constexpr (sizeof(F) == 4) {
            const std::uint32_t bits = static_cast<std::uint32_t>(rng());
            // Copying the bytes turns the bits into a float without breaking the aliasing rules.
            std::memcpy(&v, &bits, sizeof v);
        } else {
            const std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        }
        // Random bits can spell a NaN or an infinity. Those are dropped and drawn again, so the
        // result has exactly 4096 values, which the & 4095 index below relies on.
        if (std::isfinite(v)) out.push_back(v);
    }
    return out;
}

template <class F>
void BM_FormatFloat(benchmark::State& state) {
    const auto values = sample<F>(state.range(0) != 0);
    char buf[kFloatTextMax];
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index, 4096 & 4095 being 0, and works only while the sample size is
        // that power of two.
        const F v = values[i++ & 4095];
        if constexpr (sizeof(F) == 4) {
            benchmark::DoNotOptimize(format_f32(v, buf));
        } else {
            benchmark::DoNotOptimize(format_f64(v, buf));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void BM_ParseFloat(benchmark::State& state) {
    std::vector<std::string> texts;
    // The texts are made ahead of the timed loop. Both arms of the plain conditional must compile
    // for either type, hence the casts.
    for (F v : sample<F>(state.range(0) != 0)) texts.push_back(sizeof(F) == 4 ? f32_text(static_cast<float>(v)) : f64_text(static_cast<double>(v)));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& t = texts[i++ & 4095];
        if constexpr (sizeof(F) == 4) {
            benchmark::DoNotOptimize(parse_f32(t));
        } else {
            benchmark::DoNotOptimize(parse_f64(t));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Argument: 0 = random bit patterns, 1 = short decimals.
BENCHMARK(BM_FormatFloat<float>)->Arg(0)->Arg(1);
BENCHMARK(BM_FormatFloat<double>)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseFloat<float>)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseFloat<double>)->Arg(0)->Arg(1);

}  // namespace
