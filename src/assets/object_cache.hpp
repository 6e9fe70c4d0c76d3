#pragma once
// The object cache: verified content objects on the local disk, one file per
// object named by the 64 lower-case hex digits of its SHA-256, so that
// joining a server again does not download them again. Every operation here
// runs on the cache worker thread (cache_worker.hpp).
//
// Files in the folder that are not cache entries (other names, folders,
// symbolic links, leftover ".{pid}-{n}.tmp" files) are never counted and
// never deleted. Old entries are deleted only inside a write that does not
// fit the volume's free space.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/environment.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

using ContentHash = crypto::Sha256Digest;

inline constexpr std::string_view kCacheNeedsVerifiedBytes = "cache requires verified bytes";
inline constexpr std::string_view kCacheAccountingPoisoned = "cache accounting poisoned";
inline constexpr std::string_view kInvalidFilesystemHeadroom = "invalid filesystem headroom";
inline constexpr std::string_view kCacheAccountingOverflow = "cache accounting overflow";
inline constexpr std::string_view kCacheStorageBusy = "cache storage is busy";

struct CacheAccounting {
    std::uint64_t unit = 0;  // allocation unit the total was computed with
    std::uint64_t used = 0;  // charged bytes of all cache entries
    friend bool operator==(const CacheAccounting&, const CacheAccounting&) = default;
};

inline constexpr std::size_t kAgeBuckets = 65;

struct CacheUsage {
    std::uint64_t used = 0;
    // Charged bytes by age class: bucket 0 holds age 0, bucket k holds ages
    // 2^(k-1) to 2^k - 1 seconds. The object being written is in none.
    std::array<std::uint64_t, kAgeBuckets> age_buckets{};
};

// What the cache asks of the system, replaceable for tests: the volume's free
// space and allocation unit, and the wall clock that ages entries.
struct CacheServices {
    std::function<core::Result<world::DiskHeadroom>(const std::filesystem::path&)> headroom =
        world::loading_disk_headroom;
    const os::Clock* clock = &os::system_clock();
};

class ObjectCache {
public:
    // The folder need not exist yet; the accounting starts empty.
    explicit ObjectCache(std::filesystem::path root, CacheServices services = {});

    const std::filesystem::path& root() const noexcept { return root_; }
    const CacheServices& services() const noexcept;

    // The running total, when one is held (tests and diagnostics).
    std::optional<CacheAccounting> accounting() const;

private:
    friend core::Status<> write_verified_object(const ObjectCache&, const ContentHash&, std::span<const std::uint8_t>);
    struct Shared;
    std::filesystem::path root_;
    std::shared_ptr<Shared> shared_;  // copies share one accounting and its lock
};

// "{LOCALAPPDATA}/tovek/objects", with the Linux stand-ins of the local
// application-data folder; none when no variable names that folder.
std::optional<std::filesystem::path> default_cache_dir(const os::Environment& env = os::process_environment());

// The 64 lower-case hex digits of the hash.
std::string object_file_name(const ContentHash& hash);

// True for exactly 64 bytes of 0-9 and a-f.
bool is_object_file_name(std::string_view name) noexcept;

// ceil(max(size, 1) / unit) × unit; "invalid filesystem headroom" for a unit
// of 0 or a product beyond 64 bits.
core::Result<std::uint64_t> charged_size(std::uint64_t size, std::uint64_t unit);

// Whole seconds from `last_write` to `now`, 0 when in the future.
std::uint64_t entry_age_seconds(os::WallTime last_write, os::WallTime now) noexcept;
// The number of significant bits of the age.
std::size_t age_bucket(std::uint64_t age_seconds) noexcept;

struct CachedObject {
    SharedBytes bytes;
    world::LoadingReservation reservation;  // covers the bytes
};

// Reads the object back, its length and SHA-256 checked, in 8 KiB pieces
// under a ledger reservation, stopping early when `cancelled` is set. Every
// failure is a miss (none).
std::optional<CachedObject> read_cached_object(const std::filesystem::path& root, const ContentHash& hash,
                                               std::uint64_t length, const std::atomic<bool>& cancelled,
                                               world::LoadingLedger& ledger = world::loading_ledger());

// Stores bytes that hash to `hash`: admission (which may delete old
// entries), then a temporary file written whole, flushed and moved into
// place.
core::Status<> write_verified_object(const ObjectCache& cache, const ContentHash& hash,
                                     std::span<const std::uint8_t> bytes);

// The space admission of a write, called with the accounting lock held:
// takes the accounting out of `slot` and gives the one that holds once the
// object is in place.
core::Result<CacheAccounting> admit_cache_write(const std::filesystem::path& root, std::string_view name,
                                                std::uint64_t length, std::optional<CacheAccounting>& slot,
                                                const CacheServices& services);

core::Result<CacheUsage> scan_cache_dir(const std::filesystem::path& root, std::string_view writing,
                                        std::uint64_t unit, os::WallTime now);

// The age from which whole age classes, oldest first, free at least `need`
// bytes; "cache storage is busy" when all of them together do not.
core::Result<std::uint64_t> eviction_age_threshold(const CacheUsage& usage, std::uint64_t need);

}  // namespace tovek::assets
