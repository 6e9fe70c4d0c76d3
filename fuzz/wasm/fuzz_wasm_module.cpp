// Arbitrary bytes as a module: decode and validate; a module that passes is
// instantiated (with a small storage limiter for odd input sizes and for
// memories that may grow large, with none otherwise) with every
// function import answered by a stub, and each exported function is called
// with zero arguments in small fuel slices, resumed a bounded number of
// times, so that the interpreter itself is exercised.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wasm/instance.hpp"
#include "platform/wasm/limits.hpp"

using namespace tovek::wasm;

namespace {

// Admits memories up to 16 pages and tables up to 4,096 elements; beyond
// that it refuses, or errs for odd sizes, so both paths are exercised.
class SmallLimiter : public StorageLimiter {
public:
    tovek::core::Result<Admission> admit_memory_growth(std::uint64_t, std::uint64_t desired,
                                                       std::optional<std::uint64_t>) override {
        return admit(desired, 16 * 65536);
    }
    tovek::core::Result<Admission> admit_table_growth(std::uint64_t, std::uint64_t desired,
                                                      std::optional<std::uint64_t>) override {
        return admit(desired, 4096);
    }
    tovek::core::Status<> memory_growth_failed(const GrowthFailure&) override { return tovek::core::ok_unit; }
    tovek::core::Status<> table_growth_failed(const GrowthFailure&) override { return tovek::core::ok_unit; }
    std::uint64_t instance_limit() const override { return 1; }
    std::uint64_t table_limit() const override { return 4; }
    std::uint64_t memory_limit() const override { return 1; }

private:
    static tovek::core::Result<Admission> admit(std::uint64_t desired, std::uint64_t limit) {
        if (desired <= limit) return Admission::Allow;
        if (desired & 1) return tovek::core::fail(tovek::core::other_error("refused"));
        return Admission::Refuse;
    }
};

}  // namespace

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
    // Without a limiter a memory may grow to the engine's 4 GiB, and every
    // export may fill another part of it: a module whose memory may grow
    // past the 256 pages above runs with the limiter only, so no input can
    // touch more than the fuzzer's memory limit.
    const bool may_grow_large =
        !m.memories.empty() && m.memories[0].limits.max.value_or(kMaxMemoryPages) > 256;
    SmallLimiter limiter;
    auto inst = Instance::instantiate(*cm, linker, (size & 1) || may_grow_large ? &limiter : nullptr);
    if (!inst.ok()) return 0;
    Instance& in = **inst;
    for (const Export& e : m.exports) {
        if (e.kind != ExternKind::Func) continue;
        const FuncType& t = in.function_type(e.index);
        std::vector<std::uint64_t> args(t.params.size(), 0);
        // Small slices, so that calls stop and resume at many points.
        const std::uint64_t slice = 1 + size % 97;
        in.set_fuel(slice);
        CallOutcome out = in.call(e.index, args);
        for (int i = 0; i < 200 && std::holds_alternative<OutOfFuel>(out); ++i) {
            in.set_fuel(std::max<std::uint64_t>(std::get<OutOfFuel>(out).required, slice));
            out = in.resume();
        }
        in.abandon();
    }
    return 0;
}
