#pragma once
// Free space of the volume that holds a folder, as the current user sees it
// (reserved blocks and quotas excluded), and the volume's allocation unit.

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace tovek::os {

struct DiskSpace {
    std::uint64_t free_bytes;
    std::uint64_t allocation_unit;
    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
};

// statvfs's f_bavail and f_frsize as free bytes and unit. A unit of 0, or a
// product that does not fit 64 bits, is refused with "invalid filesystem
// headroom" (kind InvalidData).
core::Result<DiskSpace> disk_space_from_blocks(std::uint64_t available_blocks, std::uint64_t fragment_size);

// The system's error when the folder cannot be queried (a missing folder
// gives NotFound).
core::Result<DiskSpace> disk_space(const std::filesystem::path& folder);

}  // namespace tovek::os
