/*
 * Names cache entries, measures what they occupy and decides whether another object may be
 * written. Sizes are charged in whole allocation units, and admission compares the charged total
 * with the volume's free space. It starts from the running total when one is held, scans the
 * folder when there is none or the total does not fit, and then deletes entries from the oldest
 * age classes. Admission empties the accounting slot at the start and returns the new total, which
 * the caller puts back once the write has completed.
 */
#include "assets/object_cache.hpp"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <mutex>

#include "assets/cache_folder.hpp"
#include "core/numeric.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/paths.hpp"
#include "assets/object_cache_shared.hpp"

namespace tovek::assets {

ObjectCache::ObjectCache(std::filesystem::path root, CacheServices services)
    : root_(std::move(root)), shared_(std::make_shared<Shared>(std::move(services))) {}

const CacheServices& ObjectCache::services() const noexcept { return shared_->services; }

std::optional<CacheAccounting> ObjectCache::accounting() const {
    // The guard lives until the copy has been returned, so the unit and the total belong together.
    auto guard = shared_->mutex.lock();
    return shared_->accounting;
}

std::optional<std::filesystem::path> default_cache_dir(const os::Environment& env) {
    auto base = os::local_app_data_dir(env);
    if (!base) return std::nullopt;
    return *base / "tovek" / "objects";
}

std::string object_file_name(const ContentHash& hash) { return crypto::hash_hex(hash); }

bool is_object_file_name(std::string_view name) noexcept {
    if (name.size() != 64) return false;
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

core::Result<std::uint64_t> charged_size(std::uint64_t size, std::uint64_t unit) {
    const auto invalid = [] { return core::fail(core::invalid_data(std::string(kInvalidFilesystemHeadroom))); };
    if (unit == 0) return invalid();
    // An empty file is charged one unit. With a unit of 4,096, sizes 0 and 1 cost 4,096 and size
    // 4,097 costs 8,192.
    const std::uint64_t s = size == 0 ? 1 : size;
    // Rounding up through the remainder avoids adding unit - 1 to the size, which could overflow.
    const std::uint64_t units = s / unit + (s % unit != 0 ? 1 : 0);
    auto charged = core::checked_mul(units, unit);
    if (!charged) return invalid();
    return *charged;
}

std::uint64_t entry_age_seconds(os::WallTime last_write, os::WallTime now) noexcept {
    if (last_write >= now) return 0;
    const auto ns = (now - last_write).count();  // positive
    return static_cast<std::uint64_t>(ns / 1'000'000'000);
}

// Ages 0, 1 and 5 fall in buckets 0, 1 and 3. The largest 64-bit age gives 64, the last index of
// the 65 buckets.
std::size_t age_bucket(std::uint64_t age_seconds) noexcept {
    return static_cast<std::size_t>(std::bit_width(age_seconds));
}

namespace {

core::Error accounting_overflow() { return core::other_error(std::string(kCacheAccountingOverflow)); }
core::Error storage_busy() { return core::Error(core::ErrorKind::WouldBlock, std::string(kCacheStorageBusy)); }

// On overflow the total is left as it was.
core::Status<> add_checked(std::uint64_t& total, std::uint64_t amount) {
    auto sum = core::checked_add(total, amount);
    if (!sum) return core::fail(accounting_overflow());
    total = *sum;
    return core::ok_unit;
}

// Charged size of what already lies under the object's name, links not
// followed: nothing, a folder or a link count 0; any other entry (a pipe or
// a socket too) is charged its own size, as the move replaces it.
core::Result<std::uint64_t> existing_charge(const std::filesystem::path& path, std::uint64_t unit) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::uint64_t{0};
        return core::fail(os::system_error(errno));
    }
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return std::uint64_t{0};
    return charged_size(static_cast<std::uint64_t>(st.st_size), unit);
}

// The need is above 0 exactly when the write does not fit.
struct Fit {
    bool fits;
    core::u128 planned;  // P: what the cache occupies after the write
    core::u128 need;     // N: bytes to free, before capping
};

// After the write the cache must occupy no more than the free space that
// remains, and the object must fit the free space.
Fit fit_test(std::uint64_t used, std::uint64_t existing, std::uint64_t charged, std::uint64_t available) {
    // The old object's charge is taken off because the write replaces it. The subtraction stops at
    // 0, as the total may be smaller than what was found on disk. The 128-bit type holds sums
    // beyond 64 bits.
    const core::u128 planned = core::u128(used > existing ? used - existing : 0) + charged;
    // Deleting entries moves bytes from used to available, so this limit stays put while the
    // planned total falls. With 600 used, 700 free and a new object of 300, 900 is planned against
    // a limit of 650, so 250 must go; afterwards 350 + 300 meets the limit.
    const core::u128 limit = (core::u128(used) + available) / 2;
    const bool fits = planned <= limit && charged <= available;
    const core::u128 over_limit = planned > limit ? planned - limit : 0;
    const core::u128 over_free = charged > available ? core::u128(charged - available) : 0;
    return {fits, planned, over_limit > over_free ? over_limit : over_free};
}

core::Result<world::DiskHeadroom> measure(const CacheServices& services, const std::filesystem::path& root) {
    TOVEK_TRY(world::DiskHeadroom headroom, services.headroom(root));
    if (headroom.cluster_size == 0) return core::fail(core::invalid_data(std::string(kInvalidFilesystemHeadroom)));
    return headroom;
}

}  // namespace

core::Result<CacheUsage> scan_cache_dir(const std::filesystem::path& root, std::string_view writing,
                                        std::uint64_t unit, os::WallTime now) {
    CacheUsage usage;
    TOVEK_TRY(CacheFolderListing listing, CacheFolderListing::open(root));
    for (;;) {
        TOVEK_TRY(auto name, listing.next());
        if (!name) break;
        // What interrupted writes left is cleared as the folder is scanned.
        if (listing.remove_abandoned_temporary(*name, now)) continue;
        TOVEK_TRY(auto entry, listing.scan_cache_entry(*name, unit));
        if (!entry) continue;
        TOVEK_TRY_STATUS(add_checked(usage.used, entry->charged));
        // The object being written counts towards the total but not the age classes, since
        // eviction passes over it and its bytes must not be promised as space to free.
        if (*name == writing) continue;
        const std::size_t bucket = age_bucket(entry_age_seconds(entry->last_write, now));
        TOVEK_TRY_STATUS(add_checked(usage.age_buckets[bucket], entry->charged));
    }
    return usage;
}

core::Result<std::uint64_t> eviction_age_threshold(const CacheUsage& usage, std::uint64_t need) {
    std::uint64_t sum = 0;
    // Adds classes from the oldest down and gives the lower age bound of the one that reaches the
    // need. For a need of 100 with 60 in bucket 5 and 70 in bucket 4, the sum reaches 130 at
    // bucket 4, so entries of 8 seconds or more qualify.
    for (std::size_t k = kAgeBuckets; k-- > 0;) {
        TOVEK_TRY_STATUS(add_checked(sum, usage.age_buckets[k]));
        if (sum >= need) return k == 0 ? std::uint64_t{0} : std::uint64_t{1} << (k - 1);
    }
    return core::fail(storage_busy());
}

core::Result<CacheAccounting> admit_cache_write(const std::filesystem::path& root, std::string_view name,
                                                std::uint64_t length, std::optional<CacheAccounting>& slot,
                                                const CacheServices& services) {
    // Put back only by a write that completes: any failure from here on makes
    // the next write scan the folder.
    const std::optional<CacheAccounting> taken = std::exchange(slot, std::nullopt);

    // The allocation unit comes first, because the charges below are all rounded to it.
    TOVEK_TRY(world::DiskHeadroom headroom, measure(services, root));
    const std::uint64_t unit = headroom.cluster_size;
    TOVEK_TRY(const std::uint64_t charged, charged_size(length, unit));
    TOVEK_TRY(const std::uint64_t existing, existing_charge(root / std::string(name), unit));
    const os::WallTime now = services.clock->now_wall();

    std::optional<CacheUsage> scan;
    std::uint64_t used = 0;
    // A total rounded to another unit cannot be compared with these charges, so it is dropped and
    // the folder scanned.
    if (taken && taken->unit == unit) {
        used = taken->used;
    } else {
        TOVEK_TRY(CacheUsage scanned, scan_cache_dir(root, name, unit, now));
        used = scanned.used;
        scan = scanned;
    }

    Fit fit = fit_test(used, existing, charged, headroom.free_bytes);
    // The planned total is at most the mean of two 64-bit numbers here, so the cast loses nothing.
    if (fit.fits) return CacheAccounting{unit, static_cast<std::uint64_t>(fit.planned)};

    // Eviction needs the age classes, which the running total lacks. A scan already made above is
    // reused.
    if (!scan) {
        TOVEK_TRY(CacheUsage scanned, scan_cache_dir(root, name, unit, now));
        scan = scanned;
    }
    used = scan->used;

    // Free space is measured again, since the scan may have removed abandoned temporary files. If
    // the write now fits, the need is 0 and nothing is evicted.
    TOVEK_TRY(headroom, measure(services, root));
    fit = fit_test(used, existing, charged, headroom.free_bytes);
    const std::uint64_t need = fit.need > core::u128(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(fit.need);
    if (need != 0) {
        TOVEK_TRY(const std::uint64_t threshold, eviction_age_threshold(*scan, need));
        std::uint64_t freed = 0;
        TOVEK_TRY(CacheFolderListing listing, CacheFolderListing::open(root));
        // Entries go in listing order, not strictly oldest first, and the loop stops as soon as
        // enough is freed, so some that are old enough may stay.
        while (freed < need) {
            TOVEK_TRY(auto entry_name, listing.next());
            if (!entry_name) break;
            // The object's own old file is already subtracted in fit_test; deleting it here would
            // count its bytes twice.
            if (*entry_name == name) continue;
            TOVEK_TRY(auto entry, listing.scan_cache_entry(*entry_name, unit));
            // Ages use the same instant as the scan, so an entry whose write time is unchanged
            // falls in the class it was counted in.
            if (!entry || entry_age_seconds(entry->last_write, now) < threshold) continue;
            TOVEK_TRY_STATUS(listing.remove(*entry_name));
            TOVEK_TRY_STATUS(add_checked(freed, entry->charged));
        }
        used = used > freed ? used - freed : 0;
    }

    // The decision rests on free space measured after the deletions, not on the sum of their
    // charges, as other programs may have used the volume meanwhile. If it still does not fit, the
    // write is refused as busy.
    TOVEK_TRY(headroom, measure(services, root));
    fit = fit_test(used, existing, charged, headroom.free_bytes);
    if (!fit.fits) return core::fail(storage_busy());
    return CacheAccounting{unit, static_cast<std::uint64_t>(fit.planned)};
}

}  // namespace tovek::assets
