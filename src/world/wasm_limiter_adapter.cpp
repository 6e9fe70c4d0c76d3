/*
 * Passes each growth question and failure report from the interpreter to the limiter and turns the
 * answers into the interpreter's types on the way back. It holds no state beyond the limiter
 * pointer, so any order the calls need is the limiter's own.
 */
#include "world/wasm_limiter_adapter.hpp"

namespace tovek::world {
namespace {

core::Result<wasm::Admission> to_admission(core::Result<GrowthAdmission> admitted) {
    // A failed admission keeps its error; only a successful answer other than Allowed becomes
    // Refuse.
    if (!admitted.ok()) return core::fail(std::move(admitted).error());
    return *admitted == GrowthAdmission::Allowed ? wasm::Admission::Allow : wasm::Admission::Refuse;
}

// The interpreter reports only a text; the limiter passes it on unchanged
// when it turns the failure into a trap.
WasmGrowthFailure to_failure(const wasm::GrowthFailure& failure) {
    // The fuel flag must survive the translation, because the limiter does not trap on a failure
    // caused by lack of fuel.
    return WasmGrowthFailure{failure.out_of_fuel, core::other_error(failure.message)};
}

}  // namespace

core::Result<wasm::Admission> WasmLimiterAdapter::admit_memory_growth(std::uint64_t current, std::uint64_t desired,
                                                                      std::optional<std::uint64_t> maximum) {
    return to_admission(limiter_->admit_memory_growth(current, desired, maximum));
}

core::Result<wasm::Admission> WasmLimiterAdapter::admit_table_growth(std::uint64_t current, std::uint64_t desired,
                                                                     std::optional<std::uint64_t> maximum) {
    return to_admission(limiter_->admit_table_growth(current, desired, maximum));
}

core::Status<> WasmLimiterAdapter::memory_growth_failed(const wasm::GrowthFailure& failure) {
    return limiter_->memory_growth_failed(to_failure(failure));
}

core::Status<> WasmLimiterAdapter::table_growth_failed(const wasm::GrowthFailure& failure) {
    return limiter_->table_growth_failed(to_failure(failure));
}

}  // namespace tovek::world
