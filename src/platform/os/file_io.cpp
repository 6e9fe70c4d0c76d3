#include "platform/os/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "core/numeric.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_fd.hpp"

namespace tovek::os {
namespace {

// A name no other writer picks: hidden, beside the target, marked by this
// process, a per-process counter and the clock. Creation is exclusive, so a
// clash is retried with the next name rather than overwriting anything.
std::string temporary_name(const std::filesystem::path& file_name) {
    static std::atomic<std::uint64_t> counter{0};
    // Keep the whole name within the 255-byte limit of a file name.
    const std::string base = file_name.string().substr(0, 120);
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%llx.%llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1, std::memory_order_relaxed)),
                  static_cast<unsigned long long>(ticks));
    return "." + base + suffix;
}

core::Status<> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(os_error(errno, "cannot write", path));
        }
        if (n == 0) return core::fail(core::Error(core::ErrorKind::WriteZero, "cannot write " + path.string()));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return core::ok_unit;
}

// Makes the rename durable. File systems that cannot flush a folder say
// EINVAL; the rename is then as durable as they make it.
core::Status<> sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return core::fail(os_error(errno, "cannot open folder", folder));
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return core::fail(os_error(errno, "cannot flush folder", folder));
    return core::ok_unit;
}

// Moves temp to target only when target does not exist yet.
core::Status<> place_new(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return core::ok_unit;
    // File systems without the no-replace rename: a hard link is created only
    // when the name is free, and the temporary name is dropped afterwards.
    if (errno != EINVAL && errno != ENOSYS) return core::fail(os_error(errno, "cannot create", target));
    if (::link(temp.c_str(), target.c_str()) != 0) return core::fail(os_error(errno, "cannot create", target));
    ::unlink(temp.c_str());
    return core::ok_unit;
}

}  // namespace

core::Status<> write_file_atomic(const std::filesystem::path& target, std::string_view bytes, WriteOptions options) {
    if (!target.has_filename())
        return core::fail(core::invalid_input("cannot write " + target.string() + ": not a file name"));
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";

    // A replaced file keeps its permission bits, as it would if it were
    // rewritten in place; an owner-only file is born 0600.
    const mode_t create_mode = options.owner_only ? 0600 : 0666;
    std::optional<mode_t> keep_mode;
    if (struct stat st; !options.owner_only && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        keep_mode = st.st_mode & 0777;

    UniqueFd fd;
    std::filesystem::path temp;
    for (int attempt = 0;; ++attempt) {
        temp = folder / temporary_name(target.filename());
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode));
        if (fd) break;
        if (errno == EEXIST && attempt < 16) continue;
        return core::fail(os_error(errno, "cannot create a temporary file in", folder));
    }

    auto abandon = [&](core::Error error) {
        fd.reset();
        ::unlink(temp.c_str());
        return core::fail(std::move(error));
    };

    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return abandon(os_error(errno, "cannot set permissions of", target));
    if (auto written = write_all(fd.get(), bytes, target); !written) return abandon(std::move(written).error());
    if (::fsync(fd.get()) != 0) return abandon(os_error(errno, "cannot flush", target));
    // Linux closes the descriptor even when close reports EINTR.
    if (const int err = fd.close(); err != 0 && err != EINTR) return abandon(os_error(err, "cannot close", target));
    if (options.replace_existing) {
        if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(os_error(errno, "cannot replace", target));
    } else if (auto placed = place_new(temp, target); !placed) {
        return abandon(std::move(placed).error());
    }
    return sync_folder(folder);
}

core::Result<std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap,
                                           std::string_view too_large_message) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return core::fail(os_error(errno, "cannot open", path));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return core::fail(os_error(errno, "cannot read", path));
    if (S_ISDIR(st.st_mode)) return core::fail(os_error(EISDIR, "cannot read", path));

    auto too_large = [&] {
        std::string message(too_large_message);
        if (message.empty()) message = path.string() + " exceeds " + std::to_string(cap) + " bytes";
        return core::fail(core::invalid_data(std::move(message)));
    };

    // One byte past the cap tells a file at the cap from one above it.
    const std::uint64_t limit = core::saturating_add<std::uint64_t>(cap, 1);
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(st.st_size), cap)) + 1);
    char chunk[65536];
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - out.size()));
        const ssize_t n = ::read(fd.get(), chunk, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(os_error(errno, "cannot read", path));
        }
        if (n == 0) return out;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return too_large();
}

}  // namespace tovek::os
