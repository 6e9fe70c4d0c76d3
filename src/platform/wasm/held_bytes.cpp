/*
 * Adds up the memory a compiled module owns by walking its nested containers. held_bytes starts
 * from the size of the object itself, then adds the module, the per-function validation data and
 * the lookup tables. A vector's buffer already pays for the headers of its elements, so the loops
 * add only what those elements hold themselves.
 */
#include "platform/wasm/held_bytes.hpp"

#include <string>
#include <vector>

#include "platform/wasm/instance.hpp"

namespace tovek::wasm {
namespace {

template <class T>
std::uint64_t buffer(const std::vector<T>& v) noexcept {
    return std::uint64_t{v.capacity()} * sizeof(T);
}

// A string within its inline buffer holds nothing on the heap.
std::uint64_t buffer(const std::string& s) noexcept {
    // The extra byte is the terminating null, which capacity() leaves out.
    return s.capacity() > std::string().capacity() ? std::uint64_t{s.capacity()} + 1 : 0;
}

std::uint64_t module_bytes(const Module& m) noexcept {
    std::uint64_t n = buffer(m.bytes) + buffer(m.types) + buffer(m.imports) + buffer(m.functions) +
                      buffer(m.tables) + buffer(m.memories) + buffer(m.globals) + buffer(m.exports) +
                      buffer(m.elements) + buffer(m.data);
    // A container added to one of these element types needs its own term here, or the total falls
    // short without any error.
    for (const FuncType& t : m.types) n += buffer(t.params) + buffer(t.results);
    for (const Import& i : m.imports) n += buffer(i.module) + buffer(i.name);
    for (const Function& f : m.functions) n += buffer(f.local_runs);
    for (const Global& g : m.globals) n += buffer(g.init);
    for (const Export& e : m.exports) n += buffer(e.name);
    for (const ElementSegment& e : m.elements) {
        n += buffer(e.offset) + e.items.capacity_bytes();
    }
    for (const DataSegment& d : m.data) n += buffer(d.offset);
    return n;
}

std::uint64_t info_bytes(const ModuleInfo& info) noexcept {
    std::uint64_t n = buffer(info.functions);
    for (const FunctionInfo& f : info.functions) {
        n += buffer(f.blocks) + buffer(f.branch_tables) + buffer(f.branch_labels);
    }
    return n;
}

}  // namespace

std::uint64_t held_bytes(const CompiledModule& compiled) noexcept {
    return sizeof(CompiledModule) + module_bytes(compiled.module) + info_bytes(compiled.info) +
           buffer(compiled.code) + buffer(compiled.func_types) + buffer(compiled.canonical_types) +
           buffer(compiled.calls);
}

}  // namespace tovek::wasm
