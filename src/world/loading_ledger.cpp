/*
 * Shares a memory budget for loading among reservations. A refresh sets the capacity to half of
 * the memory the system reports as available, growing a reservation charges the ledger, and
 * releasing takes the bytes off again. The ledger's counters are read and changed under its mutex,
 * while a reservation's own fields are not covered by it.
 */
#include "world/loading_ledger.hpp"

#include <algorithm>
#include <utility>

#include "platform/os/disk.hpp"
#include "platform/os/os_error.hpp"

namespace tovek::world {
namespace {

core::Error poisoned_error() { return core::Error(core::ErrorKind::Other, "loading ledger poisoned"); }

}  // namespace

LoadingLedger::LoadingLedger() : LoadingLedger(MemorySource(&os::memory_status)) {}

LoadingLedger::LoadingLedger(MemorySource source) : source_(std::move(source)) {}

core::Result<std::uint64_t> LoadingLedger::refresh() {
    core::u128 snapshot;
    {
        auto guard = mutex_.lock();
        if (guard.poisoned()) return core::fail(poisoned_error());
        snapshot = released_total_;
    }
    // The operating-system query runs without the lock.
    TOVEK_TRY(const os::MemoryStatus status, source_());
    const std::uint64_t measured = os::available_memory(status) / 2;

    auto guard = mutex_.lock();
    if (guard.poisoned()) return core::fail(poisoned_error());
    // Bytes released during the query may already be in the measurement, and release has taken
    // them off the old capacity, so they are deducted here too. With 100 measured and 30 released
    // meanwhile the capacity is 70; with 120 released it is 0.
    const core::u128 released_meanwhile = released_total_ - snapshot;
    if (released_meanwhile > measured) {
        capacity_ = 0;
    } else {
        capacity_ = measured - static_cast<std::uint64_t>(released_meanwhile);
    }
    // Capacity can drop below what is already reserved; the room left is then 0 instead of
    // wrapping around.
    return capacity_ > reserved_ ? capacity_ - reserved_ : std::uint64_t{0};
}

LoadingLedger::State LoadingLedger::state() {
    auto guard = mutex_.lock();
    return {released_total_, capacity_, reserved_, guard.poisoned()};
}

LoadingLedger& loading_ledger() {
    static LoadingLedger ledger;
    return ledger;
}

LoadingReservation::LoadingReservation(std::uint64_t allowance) : LoadingReservation(loading_ledger(), allowance) {}

// Nothing is charged until grow_to. The ledger is held by pointer and must outlive the
// reservation.
LoadingReservation::LoadingReservation(LoadingLedger& ledger, std::uint64_t allowance)
    : ledger_(&ledger), allowance_(allowance) {}

// The source is left with 0 reserved, so its destructor returns nothing and the bytes are released
// once.
LoadingReservation::LoadingReservation(LoadingReservation&& other) noexcept
    : ledger_(other.ledger_), allowance_(other.allowance_), reserved_(std::exchange(other.reserved_, 0)) {}

LoadingReservation& LoadingReservation::operator=(LoadingReservation&& other) noexcept {
    if (this != &other) {
        // The old bytes must go back before ledger_ and reserved_ are overwritten, since release
        // reads both.
        release();
        ledger_ = other.ledger_;
        allowance_ = other.allowance_;
        reserved_ = std::exchange(other.reserved_, 0);
    }
    return *this;
}

LoadingReservation::~LoadingReservation() { release(); }

core::Status<> LoadingReservation::grow_to(std::uint64_t n) {
    // The argument is a total, not an increment: from 40 reserved, growing to 100 charges 60, and
    // a later call with 50 changes nothing.
    if (n <= reserved_) return core::ok_unit;
    if (n > allowance_)
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, "loading exceeds owner allowance"));
    auto guard = ledger_->mutex_.lock();
    if (guard.poisoned()) return core::fail(poisoned_error());
    const std::uint64_t delta = n - reserved_;
    const auto total = core::checked_add(ledger_->reserved_, delta);
    // Unlike the allowance failure, this one can pass once a refresh finds more room. Both leave
    // the counters as they were.
    if (!total || *total > ledger_->capacity_)
        return core::fail(core::Error(core::ErrorKind::WouldBlock, "loading memory is busy"));
    ledger_->reserved_ = *total;
    reserved_ = n;
    return core::ok_unit;
}

void LoadingReservation::release() noexcept {
    if (reserved_ == 0) return;
    // Releases go through even on a poisoned ledger so the bytes come back.
    auto guard = ledger_->mutex_.lock();
    ledger_->reserved_ -= reserved_;
    // Capacity falls along with the reserved bytes, so a release opens no room until the next
    // refresh: with capacity 100 and 60 reserved, releasing 20 leaves 80 and 40, still 40 free. It
    // stops at 0 because a refresh may have set it below the amount released.
    ledger_->capacity_ = ledger_->capacity_ > reserved_ ? ledger_->capacity_ - reserved_ : 0;
    ledger_->released_total_ += reserved_;
    reserved_ = 0;
}

core::Result<DiskHeadroom> loading_disk_headroom(const std::filesystem::path& path) {
    std::error_code ec;
    // Resolving needs an existing path and follows symbolic links, so the space is asked for where
    // the path really leads.
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    // The system's own error, unchanged: the cache write that asked prints it as it is.
    if (ec) return core::fail(os::system_error(ec.value()));
    // disk_space refuses an allocation unit of 0 ("invalid filesystem headroom").
    TOVEK_TRY(const os::DiskSpace space, os::disk_space(resolved));
    return DiskHeadroom{space.free_bytes, space.allocation_unit};
}

}  // namespace tovek::world
