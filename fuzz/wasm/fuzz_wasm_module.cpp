// Arbitrary bytes as a module: decode and validate; a module that passes is
// instantiated with every function import answered by a stub, and each
// exported function is called with zero arguments under a small fuel
// budget, resumed a few times, so that the interpreter itself is exercised.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wasm/instance.hpp"

using namespace tovek::wasm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto cm = compile(std::span<const std::uint8_t>(data, size));
    if (!cm.ok()) return 0;
    const Module& m = (*cm)->module;
    // Modules that reserve the whole 4 GiB address range are fine to run,
    // but keep fuzzing fast by skipping very large initial memories.
    if (!m.memories.empty() && m.memories[0].limits.min > 256) return 0;
    Linker linker;
    for (const Import& im : m.imports) {
        if (im.kind != ExternKind::Func) continue;
        const FuncType t = m.types[im.type_index];
        linker.define_func(im.module, im.name, t,
                           [n = t.results.size()](Caller&, std::span<const std::uint64_t>,
                                                  std::span<std::uint64_t> results)
                               -> tovek::core::Result<tovek::core::Unit, std::string> {
                               for (std::size_t i = 0; i < n; ++i) results[i] = i;
                               if (n > 2) return tovek::core::fail(std::string("stub failure"));
                               return tovek::core::ok_unit;
                           });
    }
    auto inst = Instance::instantiate(*cm, linker);
    if (!inst.ok()) return 0;
    Instance& in = **inst;
    for (const Export& e : m.exports) {
        if (e.kind != ExternKind::Func) continue;
        const FuncType& t = in.function_type(e.index);
        std::vector<std::uint64_t> args(t.params.size(), 0);
        in.set_fuel(2'000);
        CallOutcome out = in.call(e.index, args);
        for (int i = 0; i < 4 && std::holds_alternative<OutOfFuel>(out); ++i) {
            in.set_fuel(std::max<std::uint64_t>(std::get<OutOfFuel>(out).required, 2'000));
            out = in.resume();
        }
        in.abandon();
    }
    return 0;
}
