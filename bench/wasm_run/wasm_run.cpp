// Runs one export of a binary module with fuel metering on, in slices the
// way the client-mod host pays a tick's budget, and prints the results in
// wabt's wasm-interp form ("run() => i32:5"), so the two interpreters'
// outputs compare line for line.
//
//   wasm_run FILE.wasm [EXPORT] [SLICE]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wasm/instance.hpp"

namespace {

using namespace tovek::wasm;

// Returns the exit status, so main can report and leave in one statement. Errors go to stderr and
// leave stdout to the result line.
int fail(const std::string& text) {
    std::fprintf(stderr, "wasm_run: %s\n", text.c_str());
    return 1;
}

// type must be that of the function that gave the results, as its result types are read by the
// same index. Values print as unsigned integers, floats included: an i32 of -1 shows as 4294967295
// and an f32 of 1.0 as its bits, 1065353216.
std::string format(const FuncType& type, const std::vector<std::uint64_t>& results) {
    std::string out;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!out.empty()) out += ", ";
        const ValType v = type.results[i];
        const bool narrow = v == ValType::I32 || v == ValType::F32;
        out += std::string(val_type_name(v)) + ":" +
               std::to_string(narrow ? static_cast<std::uint32_t>(results[i]) : results[i]);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: wasm_run FILE.wasm [EXPORT] [SLICE]");
    const std::string name = argc > 2 ? argv[2] : "run";
    const std::uint64_t slice = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1'000'000;
    // strtoull yields 0 for text without digits, so such an argument is refused here too.
    if (slice == 0) return fail("a slice holds at least 1 fuel");
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) return fail(std::string("cannot read ") + argv[1]);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto compiled = compile(bytes);
    if (!compiled.ok()) return fail(compiled.error().message());
    auto instance = Instance::instantiate(*compiled, Linker{});
    if (!instance.ok()) return fail(instance.error());
    Instance& inst = **instance;
    const auto index = inst.exported_function_index(name);
    if (!index) return fail("no export " + name);
    inst.set_fuel(slice);
    CallOutcome out = inst.call(*index, {});
    while (const auto* stop = std::get_if<OutOfFuel>(&out)) {
        // A stop may require more than one slice; refilling with the slice alone would then stop
        // at the same place forever. With a slice of 10 and 64 required, 64 is given.
        inst.set_fuel(std::max(slice, stop->required));
        out = inst.resume();
    }
    if (const auto* done = std::get_if<Finished>(&out)) {
        std::printf("%s() => %s\n", name.c_str(), format(inst.function_type(*index), done->results).c_str());
        return 0;
    }
    if (const auto* trap = std::get_if<Trap>(&out)) return fail(name + "() trapped: " + trap->text);
    // Running out of fuel, finishing and trapping are dealt with above, so a host error is what
    // remains.
    return fail(name + "(): " + std::get<HostError>(out).text);
}
