/*
 * Translates errno values into the program's own errors, each holding a kind that code can branch
 * on and a text for people. Both os_error forms put the failed action before the system's text,
 * and the one with a path only extends the action and hands over to the other. The error number
 * arrives as an argument, so library calls made while building the message cannot change which
 * error is reported.
 */
#include "platform/os/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tovek::os {

core::ErrorKind error_kind_from_errno(int err) noexcept {
    using core::ErrorKind;
    switch (err) {
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist there and it counts
    // as missing too.
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::PermissionDenied;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::AlreadyExists;
    case EAGAIN:  // also EWOULDBLOCK
        return ErrorKind::WouldBlock;
    case EINTR: return ErrorKind::Interrupted;
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR:
    case ELOOP:
    case EBADF: return ErrorKind::InvalidInput;
    case ENOMEM: return ErrorKind::OutOfMemory;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case ENOSYS:
    case ENOTSUP: return ErrorKind::Unsupported;
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    case ECONNRESET: return ErrorKind::ConnectionReset;
    case ECONNABORTED: return ErrorKind::ConnectionAborted;
    case ENOTCONN: return ErrorKind::NotConnected;
    case EHOSTUNREACH: return ErrorKind::HostUnreachable;
    case ENETUNREACH: return ErrorKind::NetworkUnreachable;
    case ENETDOWN: return ErrorKind::NetworkDown;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EADDRINUSE: return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
    // An unlisted number loses only its kind; the message still carries the system's text.
    default: return ErrorKind::Other;
    }
}

std::string errno_text(int err) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // The text is copied into a string because buffer ends with this function.
    return text ? std::string(text) : "error " + std::to_string(err);
}

core::Error system_error(int err) { return core::Error(error_kind_from_errno(err), errno_text(err)); }

core::Error os_error(int err, std::string_view action) {
    std::string message(action);
    message += ": ";
    message += errno_text(err);
    return core::Error(error_kind_from_errno(err), std::move(message));
}

// For ENOENT, the action "cannot open" and the path /a/b give "cannot open /a/b: " followed by the
// system's text.
core::Error os_error(int err, std::string_view action, const std::filesystem::path& path) {
    std::string message(action);
    message += ' ';
    message += path.string();
    return os_error(err, message);
}

}  // namespace tovek::os
