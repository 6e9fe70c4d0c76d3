// Reading an object back and writing one into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "assets/object_cache.hpp"
#include "assets/object_cache_shared.hpp"
#include "core/numeric.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_fd.hpp"

namespace tovek::assets {

namespace {

constexpr std::size_t kPieceBytes = 8192;

// Raised once for every write that names a temporary file.
std::atomic<std::uint64_t> g_temporary_counter{0};

std::string temporary_file_name() {
    char name[64];
    std::snprintf(name, sizeof name, ".%ld-%llu.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(g_temporary_counter.fetch_add(1, std::memory_order_relaxed)));
    return name;
}

// A regular file of exactly `length` bytes. Anything else (a folder, a
// device, a pipe that would block the worker) is a miss.
bool is_expected_file(const struct stat& st, std::uint64_t length) {
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == length;
}

core::Status<> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(os::system_error(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return core::ok_unit;
}

// Writes the temporary file whole and flushed, then moves it over the
// object's name; on any failure the temporary file is removed.
core::Status<> place_object(const std::filesystem::path& root, const std::string& name,
                            std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temp = root / temporary_file_name();
    os::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return core::fail(os::system_error(errno));
    const auto abandon = [&](core::Error e) {
        fd.reset();
        ::unlink(temp.c_str());
        return core::fail(std::move(e));
    };
    if (auto w = write_all(fd.get(), bytes); !w.ok()) return abandon(std::move(w).error());
    if (::fsync(fd.get()) != 0) return abandon(os::system_error(errno));
    if (const int err = fd.close(); err != 0) return abandon(os::system_error(err));
    const std::filesystem::path target = root / name;
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(os::system_error(errno));
    return core::ok_unit;
}

}  // namespace

std::optional<CachedObject> read_cached_object(const std::filesystem::path& root, const ContentHash& hash,
                                               std::uint64_t length, const std::atomic<bool>& cancelled,
                                               world::LoadingLedger& ledger) {
    const auto is_cancelled = [&] { return cancelled.load(std::memory_order_acquire); };
    if (is_cancelled()) return std::nullopt;

    const std::filesystem::path path = root / object_file_name(hash);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !is_expected_file(st, length)) return std::nullopt;
    // Not blocking on open: a pipe put under an object's name must not stall
    // the worker; it is refused by the check that follows. A link is no
    // cache entry and is not followed.
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !is_expected_file(st, length)) return std::nullopt;

    const auto with_piece = core::checked_add<std::uint64_t>(length, kPieceBytes);
    if (!with_piece) return std::nullopt;
    if (!ledger.refresh().ok()) return std::nullopt;
    world::LoadingReservation reservation(ledger, *with_piece);
    if (!reservation.grow_to(*with_piece).ok()) return std::nullopt;

    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    try {
        bytes->reserve(static_cast<std::size_t>(length));
    } catch (const std::exception&) {
        return std::nullopt;
    }

    crypto::Sha256 hasher;
    std::uint8_t piece[kPieceBytes];
    while (bytes->size() < length) {
        if (is_cancelled()) return std::nullopt;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - bytes->size(), kPieceBytes));
        const ssize_t n = ::read(fd.get(), piece, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        const std::span<const std::uint8_t> got(piece, static_cast<std::size_t>(n));
        bytes->insert(bytes->end(), got.begin(), got.end());
        hasher.update(got);
    }
    if (is_cancelled()) return std::nullopt;
    for (;;) {
        const ssize_t n = ::read(fd.get(), piece, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 0) return std::nullopt;  // an error, or longer than announced
        break;
    }
    if (hasher.finish() != hash) return std::nullopt;
    return CachedObject{std::move(bytes), std::move(reservation)};
}

core::Status<> write_verified_object(const ObjectCache& cache, const ContentHash& hash,
                                     std::span<const std::uint8_t> bytes) {
    if (crypto::sha256(bytes) != hash) return core::fail(core::invalid_data(std::string(kCacheNeedsVerifiedBytes)));
    std::error_code ec;
    std::filesystem::create_directories(cache.root(), ec);
    if (ec) return core::fail(os::system_error(ec.value()));

    ObjectCache::Shared& shared = *cache.shared_;
    auto guard = shared.mutex.lock();
    if (guard.poisoned()) return core::fail(core::other_error(std::string(kCacheAccountingPoisoned)));
    const std::string name = object_file_name(hash);
    TOVEK_TRY(const CacheAccounting after,
              admit_cache_write(cache.root(), name, bytes.size(), shared.accounting, shared.services));
    TOVEK_TRY_STATUS(place_object(cache.root(), name, bytes));
    shared.accounting = after;
    return core::ok_unit;
}

}  // namespace tovek::assets
