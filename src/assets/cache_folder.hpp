#pragma once
// The cache folder's listing: entry names in the order the system gives,
// and the metadata of one entry without following links.

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "platform/os/clock.hpp"

namespace tovek::assets {

struct CacheEntry {
    std::uint64_t charged;
    os::WallTime last_write;
};

class CacheFolderListing {
public:
    static core::Result<CacheFolderListing> open(const std::filesystem::path& root);
    CacheFolderListing(CacheFolderListing&& other) noexcept;
    CacheFolderListing& operator=(CacheFolderListing&&) = delete;
    ~CacheFolderListing();

    // The next name ("." and ".." left out), none at the end.
    core::Result<std::optional<std::string_view>> next();

    // None when the entry is not a cache entry (its name fails the entry
    // rule, or it is a folder or a symbolic link); else its charged size and
    // last-write time.
    core::Result<std::optional<CacheEntry>> scan_cache_entry(std::string_view name, std::uint64_t unit) const;

    // Deletes a temporary file that a write interrupted by its process's end
    // left behind: named as a write names it, a regular file, its process
    // gone and last written more than a day before `now`. The age covers a
    // writer in another process namespace sharing the folder, whose id this
    // process cannot see. Whether it was deleted; every failure is ignored.
    bool remove_abandoned_temporary(std::string_view name, os::WallTime now) const;

    // Deletes an entry of this folder.
    core::Status<> remove(std::string_view name) const;

private:
    CacheFolderListing(DIR* dir, std::filesystem::path root) : dir_(dir), root_(std::move(root)) {}
    DIR* dir_;
    std::filesystem::path root_;
};

}  // namespace tovek::assets
