#pragma once
// An exclusive advisory lock on a lock file (flock), for data that several
// client processes share, such as the server book. The lock file carries no
// data: it is created when missing and never truncated, written or deleted.
// Closing the lock (or the process ending) releases it.

#include <filesystem>

#include "core/result.hpp"
#include "platform/os/unique_fd.hpp"

namespace tovek::os {

class FileLock {
public:
    // Takes the lock without waiting. When another holder has it the error
    // has kind WouldBlock.
    static core::Result<FileLock> try_acquire(const std::filesystem::path& lock_file);

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace tovek::os
