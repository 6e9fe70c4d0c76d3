/*
 * Turns module text into a running instance and turns the outcome of a call into one string that
 * tests can compare. `load` goes through text, bytes, compiled module and instance, and `run` then
 * calls an export and keeps refuelling it until it finishes, traps or fails in the host.
 */
#include "run.hpp"

#include <cstdio>

#include "wat.hpp"

namespace tovek::wasm::test {

// The first step that fails ends the chain with `error` set and `instance` null. On success
// `error` stays empty.
Loaded load(std::string_view wat_text, const Linker& linker, StorageLimiter* limiter, void* host_data) {
    Loaded l;
    auto bytes = wat(wat_text);
    if (!bytes) {
        l.error = "wat2wasm failed";
        return l;
    }
    auto cm = compile(*bytes);
    if (!cm.ok()) {
        l.error = cm.error().message();
        return l;
    }
    auto inst = Instance::instantiate(*cm, linker, limiter, host_data);
    if (!inst.ok()) {
        l.error = inst.error();
        return l;
    }
    l.instance = std::move(inst).value();
    return l;
}

namespace {

std::string format(const FuncType& t, const std::vector<std::uint64_t>& results) {
    std::string out;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!out.empty()) out += ", ";
        char buf[64];
        const ValType v = t.results[i];
        // Values are printed as unsigned integers, floats too, so NaNs and signed zeros compare
        // exactly. An i32 of -1 reads 4294967295.
        if (v == ValType::I32 || v == ValType::F32)
            std::snprintf(buf, sizeof buf, "%s:%u", val_type_name(v), static_cast<unsigned>(results[i]));
        else
            std::snprintf(buf, sizeof buf, "%s:%llu", val_type_name(v), static_cast<unsigned long long>(results[i]));
        out += buf;
    }
    return out;
}

}  // namespace

std::string run(Instance& inst, std::string_view export_name, std::vector<std::uint64_t> args, std::uint64_t slice,
                std::uint64_t* slices_used) {
    const auto index = inst.exported_function_index(export_name);
    if (!index) return "error: no export";
    const FuncType& type = inst.function_type(*index);
    inst.set_fuel(slice);
    CallOutcome out = inst.call(*index, args);
    std::uint64_t used = 1;
    while (auto* f = std::get_if<OutOfFuel>(&out)) {
        // With a slice of 10 and a step that needs 25, refilling 10 would stop at the same step
        // again.
        if (f->required > slice && slice != 0) {
            // A step needs more than a slice: give it exactly what it asks.
            inst.set_fuel(f->required);
        } else {
            inst.set_fuel(slice);
        }
        ++used;
        // Bounds a call that never gets through its step. This exit leaves `slices_used`
        // unwritten.
        if (used > 100'000'000) return "error: no progress";
        // `f` points into `out`, so it must not be read after this assignment.
        out = inst.resume();
    }
    // Counts the first call and each resume, so 1 means that the first slice was enough.
    if (slices_used) *slices_used = used;
    if (auto* d = std::get_if<Finished>(&out)) return format(type, d->results);
    if (auto* t = std::get_if<Trap>(&out)) return "trap: " + t->text;
    return "host: " + std::get<HostError>(out).text;
}

}  // namespace tovek::wasm::test
