// The client-mod host's costs: one `tick` import called from a WebAssembly
// loop (less the empty loop) against a direct C++ call of the same host
// function, with an in-module call beside it; and one dispatch of eight
// mods that write two lines each, against the tick's 4,166,666 ns budget.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "modhost/client_imports.hpp"
#include "modhost/client_mod_host.hpp"
#include "modhost/mod_fixture.hpp"
#include "platform/wasm/instance.hpp"
#include "platform/wasm/support/wat.hpp"

namespace {

using namespace tovek;

// Measures the cost of calls between WebAssembly and the host, and of a whole dispatch to eight
// mods. loop_module compiles a small module around a given body, run_loop calls its export for
// kCalls passes, and BM_TickDirect calls the linked function from C++ the same number of times, so
// their per-item times compare directly. BM_DispatchEightMods instead loads a ClientModHost from a
// session and sends it one event per iteration.
constexpr std::uint64_t kCalls = 100'000;

// The instance is given the address of record, so a Loop lives on the heap and is handed about by
// pointer, which keeps that address fixed. Members are destroyed in reverse order, so instance
// goes before record.
struct Loop {
    modhost::ModRecord record;
    std::unique_ptr<wasm::Instance> instance;
    std::uint32_t run = 0;
};

// The body is spliced in as WebAssembly text and runs before the counter is decremented and
// tested, so the count must be at least 1: 0 would wrap to 2^32 - 1 and keep looping. Returns null
// when assembling, compiling or instantiating fails.
std::unique_ptr<Loop> loop_module(const char* body) {
    const std::string text = std::string(R"((module
      (import "tovek_client_v1" "tick" (func $tick (result i64)))
      (func $local (result i64) (i64.const 7))
      (func (export "run") (param $n i32) (result i64) (local $sum i64)
        (loop $l
          )") + body + R"(
          (local.set $n (i32.sub (local.get $n) (i32.const 1)))
          (br_if $l (local.get $n)))
        (local.get $sum))))";
    auto bytes = wasm::test::wat(text);
    if (!bytes) return nullptr;
    auto compiled = wasm::compile(*bytes);
    if (!compiled.ok()) return nullptr;
    auto loop = std::make_unique<Loop>();
    loop->record.snapshot = std::make_shared<const modhost::PublicSnapshot>(modhost::PublicSnapshot{{}, 42, 0});
    wasm::Linker linker;
    modhost::link_client_imports(linker);
    auto instance = wasm::Instance::instantiate(*compiled, linker, nullptr, &loop->record);
    if (!instance.ok()) return nullptr;
    loop->instance = std::move(instance).value();
    loop->run = loop->instance->exported_function_index("run").value();
    return loop;
}

void run_loop(benchmark::State& state, const char* body) {
    auto loop = loop_module(body);
    if (!loop) {
        state.SkipWithError("wat2wasm not available");
        return;
    }
    const std::uint64_t n = kCalls;
    for (auto _ : state) {
        // Refilled to 2^63 - 1 before each call, so fuel spent in one iteration does not carry
        // into the next.
        loop->instance->set_fuel(~std::uint64_t{0} >> 1);
        auto out = loop->instance->call(loop->run, std::span<const std::uint64_t>(&n, 1));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}

// With an empty body $sum stays 0 and only the counter and branch run; this per-item time is what
// to take off the two loops below.
void BM_EmptyLoop(benchmark::State& state) { run_loop(state, ""); }
void BM_TickImportLoop(benchmark::State& state) {
    run_loop(state, "(local.set $sum (i64.add (local.get $sum) (call $tick)))");
}
void BM_InModuleCallLoop(benchmark::State& state) {
    run_loop(state, "(local.set $sum (i64.add (local.get $sum) (call $local)))");
}

// The same host function called from C++ through the linker's definition.
void BM_TickDirect(benchmark::State& state) {
    // Needed only for its instance, which the Caller is built on; the exported loop is not run
    // here.
    auto loop = loop_module("");
    if (!loop) {
        state.SkipWithError("wat2wasm not available");
        return;
    }
    wasm::Linker linker;
    modhost::link_client_imports(linker);
    const auto* tick = linker.find("tovek_client_v1", "tick");
    wasm::Caller caller(*loop->instance);
    std::uint64_t result = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < kCalls; ++i) {
            auto r = tick->fn(caller, {}, std::span<std::uint64_t>(&result, 1));
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}

// Eight mods, two lines each, on the real clocks.
void BM_DispatchEightMods(benchmark::State& state) {
    modhost::test::Session s;
    for (int i = 0; i < 8; ++i) {
        // The index keeps the ids distinct, from example.m0/1 to example.m7/1.
        auto m = modhost::test::metadata("example.m" + std::to_string(i) + "/1");
        m.slots = {defs::PanelSlot::UpperCenter, defs::PanelSlot::LowerCenter};
        auto mod = modhost::test::make_mod(m, R"(
          (drop (call $panel (i32.const 0) (i32.const 100) (i32.const 16) (i32.const 0xFFFFFF)))
          (drop (call $panel (i32.const 1) (i32.const 100) (i32.const 16) (i32.const 0xFFFFFF)))
          (i32.const 0))",
                                            R"((data (i32.const 100) "Score 12 : 9 ...."))");
        if (!mod) {
            state.SkipWithError("wat2wasm not available");
            return;
        }
        s.add(std::move(*mod));
    }
    auto host = modhost::ClientModHost::load(s.plan, s.grants, s.map);
    if (!host.ok()) {
        state.SkipWithError(host.error().text().c_str());
        return;
    }
    std::int64_t tick = 0;
    for (auto _ : state) {
        // The tick goes up before each dispatch, so the first is 1 and none repeats.
        auto r = (*host)->dispatch_client_event({{"Red", {255, 0, 0}, 12}, {"Blue", {0, 0, 255}, 9}}, ++tick, 1);
        // Eight mods times two panel calls make 16 lines; any other count marks the benchmark as
        // failed.
        if (!r.ok() || (*host)->lines().size() != 16) state.SkipWithError("dispatch failed");
    }
}

BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_TickImportLoop);
BENCHMARK(BM_InModuleCallLoop);
BENCHMARK(BM_TickDirect);
BENCHMARK(BM_DispatchEightMods);

}  // namespace
