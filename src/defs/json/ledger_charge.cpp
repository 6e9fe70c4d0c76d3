/*
 * Charges a read's bytes to a loading ledger: reserve raises the running total and grows the
 * reservation only past its previous peak, while release lowers the total alone.
 */
#include "defs/json/ledger_charge.hpp"

#include <algorithm>
#include <string>

namespace tovek::defs {

LedgerCharge::LedgerCharge(world::LoadingLedger& ledger, std::uint64_t allowance)
    : ledger_(&ledger), reservation_(ledger, allowance) {}

json::JsonStatus LedgerCharge::reserve(std::size_t bytes) {
    // The machine's memory is measured once per read, at its first charge.
    if (!refreshed_) {
        if (auto headroom = ledger_->refresh(); !headroom.ok()) {
            return core::fail(json::custom_error(headroom.error().text()));
        }
        refreshed_ = true;
    }
    const std::uint64_t wanted = held_ + bytes;
    // After holding 100 and releasing 40, a charge of 30 makes 90 and needs no growth.
    if (wanted > reservation_.reserved()) {
        if (auto grown = reservation_.grow_to(wanted); !grown.ok()) {
            return core::fail(json::custom_error(grown.error().text()));
        }
    }
    // Reached only on success, so a refused charge leaves held_ unchanged.
    held_ = wanted;
    return core::ok_unit;
}

void LedgerCharge::release(std::size_t bytes) noexcept { held_ -= std::min<std::uint64_t>(held_, bytes); }

}  // namespace tovek::defs
