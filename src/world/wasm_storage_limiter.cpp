/*
 * Decides whether a store's memory or table may grow and keeps one ledger reservation large enough
 * for the two together. An admission checks the limits, charges the new total, and only then
 * records the new size along with the old one. A later failure report uses that old size to undo
 * the record, so it must follow the admission it belongs to.
 */
#include "world/wasm_storage_limiter.hpp"

#include <utility>

namespace tovek::world {
namespace {

const char* refusal_text(bool memory) {
    return memory ? "memory growth above its limit" : "table growth above its limit";
}

}  // namespace

WasmStorageLimiter::WasmStorageLimiter(const WasmStorageLimits& limits, LoadingLedger& ledger)
    : limits_(limits), ledger_(&ledger) {}

core::Result<GrowthAdmission> WasmStorageLimiter::admit_memory_growth(std::uint64_t current, std::uint64_t desired,
                                                                      std::optional<std::uint64_t> maximum) {
    return admit(Storage::Memory, current, desired, maximum, limits_.memory_bytes);
}

core::Result<GrowthAdmission> WasmStorageLimiter::admit_table_growth(std::uint64_t current, std::uint64_t desired,
                                                                     std::optional<std::uint64_t> maximum) {
    return admit(Storage::Table, current, desired, maximum, limits_.table_elements);
}

core::Result<GrowthAdmission> WasmStorageLimiter::admit(Storage storage, std::uint64_t current,
                                                        std::uint64_t desired,
                                                        std::optional<std::uint64_t> maximum,
                                                        std::optional<std::uint64_t> limit) {
    // Both bounds are inclusive and an absent one does not restrict: with a limit of 100, a
    // desired size of 100 passes and 101 does not.
    if ((maximum && desired > *maximum) || (limit && desired > *limit)) {
        // A plain refusal keeps the charge and the last failure as they are.
        if (limits_.trap_on_grow_failure)
            return core::fail(core::Error(core::ErrorKind::OutOfMemory, refusal_text(storage == Storage::Memory)));
        return GrowthAdmission::Refused;
    }
    // The store keeps what it held before; only a real growth adds to it.
    std::uint64_t memory = memory_bytes_;
    std::uint64_t table = table_elements_;
    std::uint64_t& grown = storage == Storage::Memory ? memory : table;
    const std::uint64_t before = grown;
    if (desired > current) grown = desired;
    // Charged from local copies first, so a failed charge leaves the recorded sizes and the undo
    // entry unchanged.
    TOVEK_TRY_STATUS(charge(memory, table));
    memory_bytes_ = memory;
    table_elements_ = table;
    undo_ = std::pair(storage, before);
    return GrowthAdmission::Allowed;
}

core::Status<> WasmStorageLimiter::charge(std::uint64_t memory_bytes, std::uint64_t table_elements) {
    auto failed = [&](const core::Error& cause) -> core::Status<> {
        // The earlier charge stays: the store still holds what it held.
        last_failure_ = "WASM storage admission failed: " + cause.message();
        return core::fail(core::Error(cause.kind(), *last_failure_));
    };
    const auto table_bytes = core::checked_mul(table_elements, kTableElementBytes);
    // The sum is for the whole store, not the increase: 65536 memory bytes and 10 table elements
    // need 65576 bytes. Overflow in either operation yields no total.
    const auto total = table_bytes ? core::checked_add(memory_bytes, *table_bytes) : std::nullopt;
    if (!total) return failed(core::Error(core::ErrorKind::OutOfMemory, "WASM storage size overflow"));
    // An earlier charge already covers this total, so the ledger is not asked.
    if (*total <= charged_bytes()) return core::ok_unit;

    if (auto headroom = ledger_->refresh(); !headroom.ok()) return failed(headroom.error());
    if (!reservation_) reservation_.emplace(*ledger_);
    if (auto grown = reservation_->grow_to(*total); !grown.ok()) return failed(grown.error());
    return core::ok_unit;
}

core::Status<> WasmStorageLimiter::memory_growth_failed(const WasmGrowthFailure& failure) {
    return growth_failed(Storage::Memory, failure);
}

core::Status<> WasmStorageLimiter::table_growth_failed(const WasmGrowthFailure& failure) {
    return growth_failed(Storage::Table, failure);
}

core::Status<> WasmStorageLimiter::growth_failed(Storage storage, const WasmGrowthFailure& failure) {
    // The storage did not grow: count it at its earlier size. The charge may
    // stay above that (a reservation never shrinks), which errs on the safe side.
    if (undo_ && undo_->first == storage) {
        (storage == Storage::Memory ? memory_bytes_ : table_elements_) = undo_->second;
        // Used up, so that a second report cannot restore the same size again.
        undo_.reset();
    }
    // Lack of fuel does not become an error here, whatever the trap setting.
    if (!failure.out_of_fuel && limits_.trap_on_grow_failure) return core::fail(failure.error);
    return core::ok_unit;
}

// Dropping the reservation brings charged_bytes to zero but keeps the recorded sizes, so a later
// growth would charge the whole store anew.
void wasm_store_release(WasmStorageLimiter& limiter) noexcept { limiter.reservation_.reset(); }

void record_fuel_rate(std::optional<double>& estimate, std::uint64_t fuel, FuelDuration cap, FuelDuration measured) {
    FuelDuration d = measured;
    const bool cap_set = cap.seconds != 0 || cap.nanoseconds != 0;
    if (cap_set && std::pair(cap.seconds, cap.nanoseconds) < std::pair(measured.seconds, measured.nanoseconds)) d = cap;
    if (fuel == 0 || (d.seconds == 0 && d.nanoseconds == 0)) return;
    // Widened before multiplying, since a large count of seconds times 10^9 can exceed 64 bits.
    const core::u128 nanos = static_cast<core::u128>(d.seconds) * 1000000000u + d.nanoseconds;
    const double sample = static_cast<double>(fuel) / core::u128_to_double(nanos);
    // The first sample is taken as it is; after that, an estimate of 2.0 and a sample of 4.0 give
    // 0.25 * 4.0 + 0.75 * 2.0 = 2.5.
    estimate = estimate ? 0.25 * sample + 0.75 * *estimate : sample;
}

}  // namespace tovek::world
