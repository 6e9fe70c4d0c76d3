#include "transport/identity_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/crypto/secure.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_fd.hpp"
#include "transport/errors.hpp"

namespace tovek::transport {

namespace {

constexpr std::array<std::uint8_t, 4> identity_magic = {'T', 'K', 'I', 'D'};

using FileBytes = crypto::SecretBytes<identity_file_size>;

core::Error invalid_file() { return transport_error(TransportError::InvalidIdentityFile); }

// Reads until the buffer is full or the file ends; returns the count or an
// errno value (negative).
ssize_t read_full(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

core::Status<> write_full(int fd, const std::uint8_t* data, std::size_t size, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return core::fail(os::os_error(errno, "cannot write", path));
        }
        done += static_cast<std::size_t>(put);
    }
    return core::ok_unit;
}

core::Status<> sync_folder(const std::filesystem::path& folder) {
    os::UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return core::fail(os::os_error(errno, "cannot open folder", folder));
    if (::fsync(dir.get()) != 0) return core::fail(os::os_error(errno, "cannot flush folder", folder));
    return core::ok_unit;
}

// Puts tmp in place as target only when target does not exist: true when
// moved, false when target exists (tmp is left for the caller to remove).
core::Result<bool> move_into_place_if_absent(const std::filesystem::path& tmp, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return core::fail(os::os_error(errno, "cannot create", target));
    // File systems without no-replace renames: a hard link is created only
    // when the name is free, too.
    if (::link(tmp.c_str(), target.c_str()) == 0) {
        ::unlink(tmp.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    return core::fail(os::os_error(errno, "cannot create", target));
}

}  // namespace

std::optional<crypto::Ed25519Seed> identity_file_seed(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() != identity_file_size) return std::nullopt;
    if (!std::equal(identity_magic.begin(), identity_magic.end(), bytes.begin()) || bytes[4] != identity_file_version)
        return std::nullopt;
    return crypto::Ed25519Seed(bytes.subspan<5, 32>());
}

core::Result<std::shared_ptr<const LocalIdentity>> load_identity(const std::filesystem::path& path,
                                                                 crypto::RandomSource& random) {
    // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO from blocking the
    // open (it is then refused as not a regular file).
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ELOOP) return core::fail(invalid_file());
        return core::fail(os::os_error(errno, "cannot open", path));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return core::fail(os::os_error(errno, "cannot inspect", path));
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(identity_file_size)) return core::fail(invalid_file());

    // One byte more than the file may hold: a file that grew since the size
    // check is refused rather than read in part.
    crypto::SecretBytes<identity_file_size + 1> bytes;
    const ssize_t got = read_full(fd.get(), bytes.data(), bytes.size());
    if (got < 0) return core::fail(os::os_error(static_cast<int>(-got), "cannot read", path));
    if (static_cast<std::size_t>(got) < identity_file_size)
        return core::fail(core::Error(core::ErrorKind::UnexpectedEof, "unexpected end of file"));
    auto seed = identity_file_seed(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
    if (!seed) return core::fail(invalid_file());
    auto identity = build_noise(*seed, random);
    seed->wipe();
    return identity;
}

core::Result<std::shared_ptr<const LocalIdentity>> load_or_create_identity(const std::filesystem::path& path,
                                                                           crypto::RandomSource& random) {
    auto loaded = load_identity(path, random);
    if (loaded.ok() || loaded.error().kind() != core::ErrorKind::NotFound) return loaded;

    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return core::fail(os::os_error(ec.value(), "cannot create folder", folder));
    }

    crypto::Ed25519Seed seed;
    TOVEK_TRY_STATUS(random.fill(seed.span()));
    TOVEK_TRY(auto identity, build_noise(seed, random));

    FileBytes file;
    std::copy(identity_magic.begin(), identity_magic.end(), file.bytes.begin());
    file.bytes[4] = identity_file_version;
    std::copy(seed.bytes.begin(), seed.bytes.end(), file.bytes.begin() + 5);
    seed.wipe();

    // Written whole under a temporary name in the same folder, owner-only
    // from creation, flushed, then moved into place only if the name is
    // still free: a crash never leaves a partial identity file, and of two
    // clients starting at once exactly one writes it.
    std::array<std::uint8_t, 8> tag{};
    TOVEK_TRY_STATUS(random.fill(tag));
    std::string tmp_name = "." + std::string(identity_file_name) + ".";
    for (std::uint8_t b : tag) tmp_name += "0123456789abcdef"[b & 15];
    tmp_name += ".tmp";
    const std::filesystem::path tmp = folder / tmp_name;

    os::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return core::fail(os::os_error(errno, "cannot create", tmp));
    auto written = write_full(fd.get(), file.data(), file.size(), tmp);
    if (written.ok() && ::fsync(fd.get()) != 0) written = core::fail(os::os_error(errno, "cannot flush", tmp));
    if (written.ok()) {
        const int close_err = fd.close();
        if (close_err != 0) written = core::fail(os::os_error(close_err, "cannot close", tmp));
    }
    file.wipe();
    if (!written.ok()) {
        ::unlink(tmp.c_str());
        return core::fail(std::move(written).error());
    }

    auto moved = move_into_place_if_absent(tmp, path);
    if (!moved.ok() || !*moved) ::unlink(tmp.c_str());
    if (!moved.ok()) return core::fail(std::move(moved).error());
    if (!*moved) return load_identity(path, random);  // another client made it meanwhile
    TOVEK_TRY_STATUS(sync_folder(folder));
    return identity;
}

}  // namespace tovek::transport
