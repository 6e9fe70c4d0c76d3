/*
 * Asks statvfs about a folder's volume, retrying when a signal interrupts the call, and turns the
 * block counts into bytes.
 */
#include "platform/os/disk.hpp"

#include <sys/statvfs.h>

#include <cerrno>

#include "core/numeric.hpp"
#include "platform/os/os_error.hpp"

namespace tovek::os {

core::Result<DiskSpace> disk_space_from_blocks(std::uint64_t available_blocks, std::uint64_t fragment_size) {
    // 1000 available blocks of 4096 bytes give 4096000 free bytes; the checked product yields none
    // on overflow instead of wrapping to a small figure.
    const auto free_bytes = core::checked_mul(available_blocks, fragment_size);
    if (fragment_size == 0 || !free_bytes) return core::fail(core::invalid_data("invalid filesystem headroom"));
    return DiskSpace{*free_bytes, fragment_size};
}

core::Result<DiskSpace> disk_space(const std::filesystem::path& folder) {
    struct statvfs vfs;
    int rc;
    do {
        rc = ::statvfs(folder.c_str(), &vfs);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return core::fail(system_error(errno));
    return disk_space_from_blocks(vfs.f_bavail, vfs.f_frsize);
}

}  // namespace tovek::os
