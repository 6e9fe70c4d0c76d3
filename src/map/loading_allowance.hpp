#pragma once
// A map operation's share of the loading ledger. Every byte a decoder keeps
// (used) or needs as its largest workspace (scratch) is reserved before it
// is allocated, so a map that does not fit fails with a message instead of
// exhausting memory. Reservations only grow; they go back to the ledger when
// the allowance is dropped.

#include <cstdint>

#include "core/error.hpp"
#include "map/map_error.hpp"
#include "platform/os/memory.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::map {

// Half, rounded down, of the least of the three available memory figures.
std::uint64_t map_loading_budget(const os::MemoryStatus& status) noexcept;

// The map message of a ledger error, by its kind.
MapError map_loading_error_message(const core::Error& ledger_error) noexcept;

class MapLoadingAllowance {
public:
    MapLoadingAllowance(MapLoadingAllowance&&) noexcept = default;
    MapLoadingAllowance& operator=(MapLoadingAllowance&&) noexcept = default;

    // Adds n to used and raises the reservation to used + scratch.
    MapStatus grow(std::uint64_t n);
    // Raises scratch to at least n and the reservation to used + scratch.
    MapStatus reserve_scratch(std::uint64_t n);
    // Bytes that left this load's keeping (a finished page handed to the
    // world's terrain); the ledger reservation stays. False, changing
    // nothing, when n exceeds used.
    bool give_back(std::uint64_t n) noexcept;
    // What may still be taken: limit - used - scratch.
    std::uint64_t free_bytes() const noexcept;

    std::uint64_t limit() const noexcept { return limit_; }
    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t scratch() const noexcept { return scratch_; }
    std::uint64_t reserved() const noexcept { return reservation_.reserved(); }
    void release() noexcept { reservation_.release(); }

private:
    friend MapResult<MapLoadingAllowance> admit_map_loading(world::LoadingLedger& ledger, std::uint64_t budget);
    MapLoadingAllowance(world::LoadingLedger& ledger, std::uint64_t budget) : reservation_(ledger, budget), limit_(budget) {}
    MapStatus raise_reservation();

    world::LoadingReservation reservation_;
    std::uint64_t limit_ = 0;
    std::uint64_t used_ = 0;
    std::uint64_t scratch_ = 0;
};

// Refreshes the ledger and opens an allowance of `budget` bytes on it.
MapResult<MapLoadingAllowance> admit_map_loading(world::LoadingLedger& ledger, std::uint64_t budget);

}  // namespace tovek::map
