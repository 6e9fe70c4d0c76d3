// Interpreter throughput: instructions per second on an integer loop, a
// float loop and recursive calls, with fuel as the instruction count (one
// unit per instruction); and the cost of running the same work in
// 1,024-fuel slices.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/wasm/instance.hpp"

namespace tovek::wasm {
namespace {

// Both loops test at the bottom, so the body runs once even for an argument of 0. fib calls itself
// twice without remembering results: fib(25) takes 242,785 calls, which makes call overhead the
// main cost.
const char* kText = R"((module
  (func (export "int_loop") (param i32) (result i32) (local i32 i32)
    (loop $l
      (local.set 1 (i32.add (local.get 1) (i32.xor (local.get 0) (i32.shl (local.get 2) (i32.const 3)))))
      (local.set 2 (i32.add (local.get 2) (i32.const 1)))
      (br_if $l (i32.lt_u (local.get 2) (local.get 0))))
    (local.get 1))
  (func (export "float_loop") (param i32) (result f64) (local i32 f64 f64)
    (local.set 3 (f64.const 1.0))
    (loop $l
      (local.set 2 (f64.add (local.get 2) (f64.div (f64.const 1.0) (local.get 3))))
      (local.set 3 (f64.add (local.get 3) (f64.const 1.0)))
      (local.set 1 (i32.add (local.get 1) (i32.const 1)))
      (br_if $l (i32.lt_u (local.get 1) (local.get 0))))
    (local.get 2))
  (func $fib (export "fib") (param i32) (result i32)
    (if (result i32) (i32.lt_u (local.get 0) (i32.const 2))
      (then (local.get 0))
      (else (i32.add (call $fib (i32.sub (local.get 0) (i32.const 1)))
                     (call $fib (i32.sub (local.get 0) (i32.const 2)))))))))";

// Assembles the text on the first call and hands the same module to every later caller. It needs
// wat2wasm on the path, and any failure ends the program, as no benchmark could run without the
// module.
std::shared_ptr<const CompiledModule> compiled() {
    static std::shared_ptr<const CompiledModule> cm = [] {
        // The process id keeps two runs at the same time from overwriting each other's files.
        const std::string in = "/tmp/tovek_bench_wasm_" + std::to_string(::getpid()) + ".wat";
        const std::string out = in + ".wasm";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before wat2wasm reads it.
        std::ofstream(in) << kText;
        if (std::system(("wat2wasm " + in + " -o " + out).c_str()) != 0) std::abort();
        std::ifstream f(out, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::remove(in.c_str());
        std::remove(out.c_str());
        auto r = compile(bytes);
        if (!r.ok()) std::abort();
        return *r;
    }();
    return cm;
}

// Creates one instance outside the timed loop and calls the export in it once per iteration. The
// name must be exported, since the index is used without a check.
void run_export(benchmark::State& state, const char* name, std::uint64_t arg, std::uint64_t slice) {
    auto inst = std::move(Instance::instantiate(compiled(), Linker{})).value();
    const std::uint32_t f = *inst->exported_function_index(name);
    std::uint64_t instructions = 0;
    for (auto _ : state) {
        std::uint64_t used = 0;
        inst->set_fuel(slice);
        CallOutcome out = inst->call(f, std::vector<std::uint64_t>{arg});
        while (std::holds_alternative<OutOfFuel>(out)) {
            // Adds what this slice really consumed before the refill overwrites the remainder.
            // With a slice of 1,024, a stop with 4 units left adds 1,020.
            used += slice - inst->fuel();
            inst->set_fuel(slice);
            out = inst->resume();
        }
        // The last, usually partial slice; a call that never ran out is counted here alone.
        used += slice - inst->fuel();
        if (!std::holds_alternative<Finished>(out)) state.SkipWithError("call failed");
        instructions += used;
    }
    // kIsRate divides the total by the measured time, so this reads as millions of instructions
    // per second.
    state.counters["Minstr/s"] = benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}

// The slice is 2^63 - 1 units, far more than the call needs, so it runs through without a stop.
void BM_IntLoop(benchmark::State& s) { run_export(s, "int_loop", 1'000'000, ~0ull >> 1); }
void BM_FloatLoop(benchmark::State& s) { run_export(s, "float_loop", 1'000'000, ~0ull >> 1); }
void BM_RecursiveCalls(benchmark::State& s) { run_export(s, "fib", 25, ~0ull >> 1); }
// One pass of the loop is 16 instructions, so the call uses about 16 million units and stops some
// 15,600 times. The gap to BM_IntLoop is the price of stopping and resuming.
void BM_IntLoopSlices1024(benchmark::State& s) { run_export(s, "int_loop", 1'000'000, 1024); }

// Unsigned LEB128: seven bits per byte, lowest first, with the top bit set while more follow.
// 5,000 becomes 88 27, and 0 still gives one byte because the test comes last.
void leb(std::vector<std::uint8_t>& out, std::uint32_t v) {
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? (b | 0x80) : b);
    } while (v);
}

// A generated module of about 1 MiB: 5,000 functions of ~200 bytes of
// straight-line arithmetic.
std::vector<std::uint8_t> generated_module() {
    // Grows by 6 bytes from 1 to 205, and the closing 3 bytes make 208.
    std::vector<std::uint8_t> body = {0x00};  // no locals
    while (body.size() < 200) body.insert(body.end(), {0x41, 0x01, 0x41, 0x02, 0x6A, 0x1A});
    body.insert(body.end(), {0x41, 0x00, 0x0B});
    const std::uint32_t n = 5'000;
    std::vector<std::uint8_t> m = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00,
                                   0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7F};
    std::vector<std::uint8_t> funcs;
    // The same count opens the code section below; the two must agree for the module to be valid.
    leb(funcs, n);
    for (std::uint32_t i = 0; i < n; ++i) funcs.push_back(0);
    m.push_back(0x03);
    leb(m, static_cast<std::uint32_t>(funcs.size()));
    m.insert(m.end(), funcs.begin(), funcs.end());
    // Built apart from m because a section's size precedes its contents. Each function adds 208
    // bytes and a two-byte length, so the section holds 1,050,002 bytes.
    std::vector<std::uint8_t> code;
    leb(code, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        leb(code, static_cast<std::uint32_t>(body.size()));
        code.insert(code.end(), body.begin(), body.end());
    }
    m.push_back(0x0A);
    leb(m, static_cast<std::uint32_t>(code.size()));
    m.insert(m.end(), code.begin(), code.end());
    return m;
}

void BM_Compile1MiB(benchmark::State& state) {
    // Generated once, outside the timed loop, so only compiling is measured.
    const auto bytes = generated_module();
    for (auto _ : state) {
        auto r = compile(bytes);
        if (!r.ok()) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Compile1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntLoopSlices1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::wasm
