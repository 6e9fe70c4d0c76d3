#include "transport/identity_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/crypto/secure.hpp"
#include "platform/os/file_io.hpp"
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
    auto written = os::write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
        os::WriteOptions{.owner_only = true, .replace_existing = false});
    file.wipe();
    if (!written.ok()) {
        // Another client made it meanwhile: use theirs.
        if (written.error().kind() == core::ErrorKind::AlreadyExists) return load_identity(path, random);
        return core::fail(std::move(written).error());
    }
    return identity;
}

}  // namespace tovek::transport
