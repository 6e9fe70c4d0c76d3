#pragma once
// The process-wide memory budget for loading. Every loader (world pages, map
// decoding and export, the content cache, artifacts, replays, assets, client
// mod stores) grows a LoadingReservation before it holds memory; a request
// that does not fit fails at once, it never waits.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/numeric.hpp"
#include "core/result.hpp"
#include "platform/os/memory.hpp"
#include "world/poisonable_mutex.hpp"

namespace tovek::world {

class LoadingLedger {
public:
    // Where the ledger measures the machine's memory; tests inject a fixed
    // picture, the process ledger asks the operating system.
    using MemorySource = std::function<core::Result<os::MemoryStatus>()>;

    // Measures with the operating system.
    LoadingLedger();
    explicit LoadingLedger(MemorySource source);
    LoadingLedger(const LoadingLedger&) = delete;
    LoadingLedger& operator=(const LoadingLedger&) = delete;

    // Measures memory and sets the capacity to half of the least of available
    // physical, page-file and virtual memory, less the bytes released while
    // (and since) measuring. Returns the headroom: capacity - reserved, or 0.
    core::Result<std::uint64_t> refresh();

    struct State {
        core::u128 released_total;
        std::uint64_t capacity;
        std::uint64_t reserved;
        bool poisoned;
    };
    State state();

private:
    friend class LoadingReservation;
    friend struct LoadingLedgerProbe;  // tests poison the lock through this

    MemorySource source_;
    PoisonableMutex mutex_;
    core::u128 released_total_ = 0;  // guarded by mutex_; only grows
    std::uint64_t capacity_ = 0;     // guarded by mutex_; 0 until the first refresh
    std::uint64_t reserved_ = 0;     // guarded by mutex_
};

// The one ledger of the process.
LoadingLedger& loading_ledger();

// One owner's share of the ledger; gives its bytes back when dropped.
class LoadingReservation {
public:
    static constexpr std::uint64_t kNoAllowanceLimit = ~std::uint64_t{0};

    explicit LoadingReservation(std::uint64_t allowance = kNoAllowanceLimit);
    LoadingReservation(LoadingLedger& ledger, std::uint64_t allowance = kNoAllowanceLimit);
    LoadingReservation(LoadingReservation&& other) noexcept;
    LoadingReservation& operator=(LoadingReservation&& other) noexcept;
    LoadingReservation(const LoadingReservation&) = delete;
    LoadingReservation& operator=(const LoadingReservation&) = delete;
    ~LoadingReservation();

    // Grows the reservation to n bytes; never shrinks. Fails with "loading
    // exceeds owner allowance" (out of memory) above the allowance, without
    // consulting the ledger; with "loading memory is busy" (would block) when
    // the ledger's total would pass its capacity; with "loading ledger
    // poisoned" (other). A failure changes nothing.
    core::Status<> grow_to(std::uint64_t n);
    // Gives every byte back now; the reservation then holds nothing.
    void release() noexcept;

    std::uint64_t reserved() const noexcept { return reserved_; }
    std::uint64_t allowance() const noexcept { return allowance_; }

private:
    LoadingLedger* ledger_;
    std::uint64_t allowance_;
    std::uint64_t reserved_ = 0;
};

struct DiskHeadroom {
    std::uint64_t free_bytes;    // available to the calling user
    std::uint64_t cluster_size;  // the volume's allocation unit
};
// Free space of the volume holding an existing file or folder.
core::Result<DiskHeadroom> loading_disk_headroom(const std::filesystem::path& path);

}  // namespace tovek::world
