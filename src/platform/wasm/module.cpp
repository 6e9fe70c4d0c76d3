/*
 * Classifies and names the value types and import or export kinds, and finds a declared local's
 * type by binary search over its runs.
 */
#include "platform/wasm/module.hpp"

#include <algorithm>

namespace tovek::wasm {

bool is_num_type(ValType t) noexcept {
    return t == ValType::I32 || t == ValType::I64 || t == ValType::F32 || t == ValType::F64;
}
bool is_ref_type(ValType t) noexcept { return t == ValType::FuncRef || t == ValType::ExternRef; }

const char* val_type_name(ValType t) noexcept {
    switch (t) {
        case ValType::I32: return "i32";
        case ValType::I64: return "i64";
        case ValType::F32: return "f32";
        case ValType::F64: return "f64";
        case ValType::FuncRef: return "funcref";
        case ValType::ExternRef: return "externref";
        case ValType::Unknown: break;
    }
    return "unknown";
}

ValType Function::local_type(std::uint32_t i) const noexcept {
    // The last run that starts at or before i holds it.
    const auto after = std::upper_bound(local_runs.begin(), local_runs.end(), i,
                                        [](std::uint32_t index, const LocalRun& run) { return index < run.first; });
    // No run starts at or before i, as when the function declares no locals, so there is no entry
    // to step back to.
    if (after == local_runs.begin()) return ValType::Unknown;
    const LocalRun& run = *(after - 1);
    // With runs {first 0, count 3} and {first 3, count 2}, index 4 picks the second run and 4 - 3
    // = 1 is inside it; index 5 gives 2, past its end, and yields Unknown.
    return i - run.first < run.count ? run.type : ValType::Unknown;
}

const char* extern_kind_name(ExternKind k) noexcept {
    switch (k) {
        case ExternKind::Func: return "function";
        case ExternKind::Table: return "table";
        case ExternKind::Memory: return "memory";
        case ExternKind::Global: return "global";
    }
    return "unknown";
}

}  // namespace tovek::wasm
