#pragma once
// The resource limiter of a client mod's WebAssembly store: fixed limits on
// memories and tables, and a charge to the loading ledger for everything the
// store holds, so client mods compete for memory under the same rules as
// every other loader.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::world {

enum class GrowthAdmission { Allowed, Refused };

// Why the interpreter could not carry out a growth that had been allowed.
struct WasmGrowthFailure {
    bool out_of_fuel;
    core::Error error;
};

struct WasmStorageLimits {
    std::optional<std::uint64_t> memory_bytes;    // largest size of any memory
    std::optional<std::uint64_t> table_elements;  // largest size of any table
    std::uint64_t instances = 1;
    std::uint64_t tables = 1;
    std::uint64_t memories = 1;
    bool trap_on_grow_failure = true;
};

// One reservation covers the whole store: memory bytes plus 4 bytes per
// table element, as they stand after every admitted growth. It is kept
// across growths, so a growth of the other kind, a growth of zero, a refusal
// or a failed growth never drops the charge of memory the store still holds.
class WasmStorageLimiter {
public:
    static constexpr std::uint64_t kTableElementBytes = 4;

    explicit WasmStorageLimiter(const WasmStorageLimits& limits, LoadingLedger& ledger = loading_ledger());

    // The interpreter's limiter interface, in the order of its table.
    core::Result<GrowthAdmission> admit_memory_growth(std::uint64_t current, std::uint64_t desired,
                                                      std::optional<std::uint64_t> maximum);
    core::Result<GrowthAdmission> admit_table_growth(std::uint64_t current, std::uint64_t desired,
                                                     std::optional<std::uint64_t> maximum);
    core::Status<> memory_growth_failed(const WasmGrowthFailure& failure);
    core::Status<> table_growth_failed(const WasmGrowthFailure& failure);
    std::uint64_t instance_limit() const noexcept { return limits_.instances; }
    std::uint64_t table_limit() const noexcept { return limits_.tables; }
    std::uint64_t memory_limit() const noexcept { return limits_.memories; }

    // The pending admission text, cleared once taken.
    std::optional<std::string> take_failure() noexcept { return std::exchange(last_failure_, std::nullopt); }
    // Bytes charged to the ledger now.
    std::uint64_t charged_bytes() const noexcept { return reservation_ ? reservation_->reserved() : 0; }

private:
    friend void wasm_store_release(WasmStorageLimiter& limiter) noexcept;

    enum class Storage { Memory, Table };
    core::Result<GrowthAdmission> admit(Storage storage, std::uint64_t current, std::uint64_t desired,
                                        std::optional<std::uint64_t> maximum, std::optional<std::uint64_t> limit);
    core::Status<> charge(std::uint64_t memory_bytes, std::uint64_t table_elements);
    core::Status<> growth_failed(Storage storage, const WasmGrowthFailure& failure);

    WasmStorageLimits limits_;
    LoadingLedger* ledger_;
    std::optional<std::string> last_failure_;
    std::optional<LoadingReservation> reservation_;
    // What the store holds after its admitted growths. The charge always
    // covers memory_bytes_ + 4 * table_elements_.
    std::uint64_t memory_bytes_ = 0;
    std::uint64_t table_elements_ = 0;
    // The size before the last admitted growth, restored if the interpreter
    // then fails that growth.
    std::optional<std::pair<Storage, std::uint64_t>> undo_;
};

// Gives the store's charge back to the ledger (a stopped or discarded mod).
void wasm_store_release(WasmStorageLimiter& limiter) noexcept;

// A duration as seconds and nanoseconds.
struct FuelDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
// Folds one callback's fuel per nanosecond into the running estimate
// (0.25 new, 0.75 old). The duration is the measured one, capped by a
// non-zero cap; a zero duration or zero fuel leaves the estimate alone.
void record_fuel_rate(std::optional<double>& estimate, std::uint64_t fuel, FuelDuration cap, FuelDuration measured);

}  // namespace tovek::world
