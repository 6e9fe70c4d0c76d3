/*
 * Writes a replay to disk and reads one back, turning each failure into a message for the player.
 * Saving creates the parent folder and hands the bytes to the atomic writer. Reading opens the
 * file first and inspects that descriptor, then admits the size with the ledger, reserves the
 * buffer, and reads up to the inspected size. A last probe for one more byte catches a file that
 * grew.
 */
#include "net/replay_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/os/file_io.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_fd.hpp"

namespace tovek::net {

namespace {

core::Error replay_error(std::string message) { return core::other_error(std::move(message)); }

}  // namespace

core::Status<> run_replay_save(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // A bare filename has no parent folder to create.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return core::fail(replay_error("Could not create replay folder: " + ec.message()));
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // With replace_existing off, a taken name comes back as AlreadyExists, so no separate
    // existence test, which another process could outrun, is needed.
    auto written = os::write_file_atomic(path, view, os::WriteOptions{.replace_existing = false});
    if (written.ok()) return core::ok_unit;
    const core::Error& e = written.error();
    if (e.kind() == core::ErrorKind::AlreadyExists) {
        return core::fail(replay_error("Replay file already exists. Choose another filename."));
    }
    // The bytes, their flush or the close failed, rather than the creation.
    const bool incomplete = e.message().starts_with("cannot write") || e.message().starts_with("cannot flush") ||
                            e.message().starts_with("cannot close");
    // The choice depends on how the writer words its errors: one starting with "cannot flush" is
    // reported as an incomplete save, while an unlisted prefix gets the general text. Rewording
    // those errors changes the message shown here.
    return core::fail(replay_error((incomplete ? "Could not save complete replay: " : "Could not save replay: ") +
                                   e.text()));
}

core::Result<ReplayFileBytes> run_replay_read(const std::filesystem::path& path, world::LoadingLedger& ledger) {
    // O_NOFOLLOW guards the last path component; a linked parent folder is still followed.
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // A symbolic link is refused as not being the replay file itself.
        if (errno == ELOOP) return core::fail(replay_error("Choose a regular replay file."));
        return core::fail(replay_error("Could not open replay: " + os::errno_text(errno)));
    }
    struct stat st;
    // Asking the descriptor rather than the path again means the file inspected is the one read
    // below, even if the name is moved to another file meanwhile.
    if (::fstat(fd.get(), &st) != 0) return core::fail(replay_error("Could not inspect replay: " + os::errno_text(errno)));
    // A directory or a pipe can be opened with these flags, so the type is checked here, before
    // any size is trusted.
    if (!S_ISREG(st.st_mode)) return core::fail(replay_error("Choose a regular replay file."));
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max()) {
        return core::fail(replay_error("Replay file is too large for this platform."));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);

    if (auto refreshed = ledger.refresh(); !refreshed.ok()) {
        return core::fail(replay_error("Could not admit replay memory: " + refreshed.error().text()));
    }
    // A local owner, so the early returns below release the admission along with the descriptor
    // and the buffer.
    world::LoadingReservation admission(ledger);
    if (auto grown = admission.grow_to(size); !grown.ok()) {
        return core::fail(replay_error("Not enough available memory for the replay: " + grown.error().text()));
    }
    // Reserved, not resized: zero-filling 64 MiB before the read overwrites
    // it costs a whole extra pass over fresh memory. The file is read in
    // pieces and appended, and never past the admitted size, so the
    // reservation is never outgrown.
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return core::fail(replay_error("Could not allocate replay bytes: " + os::errno_text(ENOMEM)));
    }
    std::uint8_t piece[std::size_t{64} << 10];
    while (bytes.size() < size) {
        // The last piece is cut to what is left: for a size of 65,537 the first request is for
        // 65,536 bytes and, if that is filled, the next for 1. A short read just leads to another
        // round.
        const std::size_t want = std::min<std::size_t>(sizeof piece, static_cast<std::size_t>(size) - bytes.size());
        const ssize_t n = ::read(fd.get(), piece, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return core::fail(replay_error("Could not read complete replay: " + os::errno_text(errno)));
        // The file shrank after its size was taken.
        if (n == 0) return core::fail(replay_error("Could not read complete replay: unexpected end of file"));
        bytes.insert(bytes.end(), piece, piece + n);
    }
    // The loop repeats only for an interrupted read. An empty file skips the loop above and
    // succeeds here with no bytes.
    for (;;) {
        std::uint8_t extra = 0;
        const ssize_t n = ::read(fd.get(), &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return core::fail(replay_error("Could not finish reading replay: " + os::errno_text(errno)));
        if (n > 0) return core::fail(replay_error("Replay file changed while reading."));
        break;
    }
    // The admission leaves with the bytes, so the holder of the result keeps both together.
    return ReplayFileBytes{std::move(bytes), std::move(admission)};
}

}  // namespace tovek::net
