/*
 * Walks a cache folder through one open directory handle, measures the cached objects in it and
 * deletes entries. A caller opens the listing, draws names from next() and hands them to the scan
 * or to one of the two removals. Those resolve names against the open handle and not the root
 * path, so they act on the folder that was opened even if it is renamed meanwhile. The listing
 * owns the handle and closes it when destroyed.
 */
#include "assets/cache_folder.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

#include "assets/object_cache.hpp"
#include "platform/os/os_error.hpp"

namespace tovek::assets {

namespace {

using namespace std::chrono_literals;

// Age alone does not condemn a temporary; its writer must also be gone.
constexpr os::WallTime::duration kAbandonedAge = 24h;

// The process id of a temporary name ".{pid}-{counter}.tmp", none for any
// other name.
std::optional<pid_t> temporary_writer(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
    // Drops the leading dot and the four characters of the ending: ".123-7.tmp" leaves "123-7".
    // For the bare name ".tmp" the length wraps round and "tmp" is left, which fails for want of a
    // dash.
    const std::string_view inner = name.substr(1, name.size() - 5);
    const auto dash = inner.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == inner.size()) return std::nullopt;
    long pid = 0;
    const auto [end, ec] = std::from_chars(inner.data(), inner.data() + dash, pid);
    // The digits must reach right up to the dash. Zero must not get through, since kill() takes it
    // to mean the caller's process group.
    if (ec != std::errc{} || end != inner.data() + dash || pid <= 0) return std::nullopt;
    unsigned long long counter = 0;
    const auto [cend, cec] = std::from_chars(inner.data() + dash + 1, inner.data() + inner.size(), counter);
    if (cec != std::errc{} || cend != inner.data() + inner.size()) return std::nullopt;
    // A number too big for pid_t would change in the cast and name another process.
    if (static_cast<long>(static_cast<pid_t>(pid)) != pid) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A process that may be running: one this process may not signal still
// counts.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

os::WallTime last_write_of(const struct stat& st) {
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return os::WallTime(std::chrono::duration_cast<os::WallTime::duration>(since_epoch));
}

}  // namespace

core::Result<CacheFolderListing> CacheFolderListing::open(const std::filesystem::path& root) {
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) return core::fail(os::system_error(errno));
    return CacheFolderListing(dir, root);
}

// The source gives up its handle, so that just one of the two destructors closes it.
CacheFolderListing::CacheFolderListing(CacheFolderListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), root_(std::move(other.root_)) {}

CacheFolderListing::~CacheFolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
}

core::Result<std::optional<std::string_view>> CacheFolderListing::next() {
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0) return core::fail(os::system_error(errno));
            return std::optional<std::string_view>{};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // The view points into the directory stream's own entry, which the next call may
        // overwrite; copy a name to keep it.
        return std::optional<std::string_view>{name};
    }
}

core::Result<std::optional<CacheEntry>> CacheFolderListing::scan_cache_entry(std::string_view name,
                                                                         std::uint64_t unit) const {
    if (!is_object_file_name(name)) return std::optional<CacheEntry>{};
    const std::string path(name);
    struct stat st {};
    // Links are not followed, so a link is seen as itself and passed over below. An entry that
    // vanished since it was listed comes back as an error.
    if (::fstatat(::dirfd(dir_), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return core::fail(os::system_error(errno));
    }
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return std::optional<CacheEntry>{};
    TOVEK_TRY(const std::uint64_t charged, charged_size(static_cast<std::uint64_t>(st.st_size), unit));
    return std::optional<CacheEntry>{CacheEntry{charged, last_write_of(st)}};
}

bool CacheFolderListing::remove_abandoned_temporary(std::string_view name, os::WallTime now) const {
    const auto writer = temporary_writer(name);
    if (!writer) return false;
    const std::string path(name);
    struct stat st {};
    if (::fstatat(::dirfd(dir_), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    const os::WallTime written = last_write_of(st);
    // A time at or after now, as when the clock was set back, keeps the file, and so does an age
    // of exactly 24 hours.
    if (written >= now || now - written <= kAbandonedAge) return false;
    // If the system has given the id to a new process, the file stays for as long as that one
    // runs.
    if (process_runs(*writer)) return false;
    return ::unlinkat(::dirfd(dir_), path.c_str(), 0) == 0;
}

// Removes whatever non-directory entry bears the name, without the checks made for temporaries; a
// missing entry is an error.
core::Status<> CacheFolderListing::remove(std::string_view name) const {
    const std::string path(name);
    if (::unlinkat(::dirfd(dir_), path.c_str(), 0) != 0) {
        return core::fail(os::system_error(errno));
    }
    return core::ok_unit;
}

}  // namespace tovek::assets
