/*
 * Opens the lock file, takes a non-blocking exclusive flock on it and moves the descriptor into
 * the returned FileLock.
 */
#include "platform/os/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/os/os_error.hpp"

namespace tovek::os {

core::Result<FileLock> FileLock::try_acquire(const std::filesystem::path& lock_file) {
    // O_CLOEXEC keeps an exec'd program from inheriting the descriptor, which would hold the lock
    // after this process closed its own.
    UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return core::fail(os_error(errno, "cannot open lock file", lock_file));
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            return core::fail(core::Error(core::ErrorKind::WouldBlock, lock_file.string() + " is locked by another process"));
        return core::fail(os_error(errno, "cannot lock", lock_file));
    }
    return FileLock(std::move(fd));
}

}  // namespace tovek::os
