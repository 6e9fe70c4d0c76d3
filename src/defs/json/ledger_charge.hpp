#pragma once
// The loading ledger as the charge of an outside document's read: every
// byte the read holds (buffered values while they live, the parsed form for
// good) is reserved from one LoadingReservation before it is taken, and a
// refused reservation ends the read with the ledger's own text. The
// reservation never shrinks, so it holds the high-water mark of the read;
// the caller keeps it beside the parsed form for as long as that lives.

#include <cstddef>
#include <cstdint>

#include "platform/json/charge.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::defs {

class LedgerCharge final : public json::BufferCharge {
public:
    explicit LedgerCharge(world::LoadingLedger& ledger,
                          std::uint64_t allowance = world::LoadingReservation::kNoAllowanceLimit);

    json::JsonStatus reserve(std::size_t bytes) override;
    void release(std::size_t bytes) noexcept override;

    std::uint64_t held() const noexcept { return held_; }
    world::LoadingReservation take() && { return std::move(reservation_); }

private:
    world::LoadingLedger* ledger_;
    world::LoadingReservation reservation_;
    std::uint64_t held_ = 0;
    bool refreshed_ = false;
};

}  // namespace tovek::defs
