#include "assets/cache_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "assets/object_cache.hpp"
#include "platform/os/os_error.hpp"

namespace tovek::assets {

core::Result<CacheFolderListing> CacheFolderListing::open(const std::filesystem::path& root) {
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) return core::fail(os::os_error(errno, "cannot list", root));
    return CacheFolderListing(dir, root);
}

CacheFolderListing::CacheFolderListing(CacheFolderListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), root_(std::move(other.root_)) {}

CacheFolderListing::~CacheFolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
}

core::Result<std::optional<std::string_view>> CacheFolderListing::next() {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0) return core::fail(os::os_error(errno, "cannot list", root_));
            return std::optional<std::string_view>{};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        return std::optional<std::string_view>{name};
    }
}

core::Result<std::optional<CacheEntry>> CacheFolderListing::scan_entry(std::string_view name,
                                                                         std::uint64_t unit) const {
    if (!is_object_file_name(name)) return std::optional<CacheEntry>{};
    const std::string path(name);
    struct stat st {};
    if (::fstatat(::dirfd(dir_), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return core::fail(os::os_error(errno, "cannot query", root_ / path));
    }
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return std::optional<CacheEntry>{};
    TOVEK_TRY(const std::uint64_t charged, charged_size(static_cast<std::uint64_t>(st.st_size), unit));
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::optional<CacheEntry>{
        CacheEntry{charged, os::WallTime(std::chrono::duration_cast<os::WallTime::duration>(since_epoch))}};
}

core::Status<> CacheFolderListing::remove(std::string_view name) const {
    const std::string path(name);
    if (::unlinkat(::dirfd(dir_), path.c_str(), 0) != 0) {
        return core::fail(os::os_error(errno, "cannot delete", root_ / path));
    }
    return core::ok_unit;
}

}  // namespace tovek::assets
