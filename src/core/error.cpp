/*
 * Turns errors into text: a fixed phrase for each kind, and for an Error its own message or,
 * lacking one, that phrase with the code if there is one.
 */
#include "core/error.hpp"

namespace tovek::core {

std::string_view error_kind_name(ErrorKind kind) noexcept {
    // There is no default label, so a compiler can warn when a new kind has no phrase.
    switch (kind) {
    case ErrorKind::NotFound: return "entity not found";
    case ErrorKind::PermissionDenied: return "permission denied";
    case ErrorKind::ConnectionRefused: return "connection refused";
    case ErrorKind::ConnectionReset: return "connection reset";
    case ErrorKind::ConnectionAborted: return "connection aborted";
    case ErrorKind::NotConnected: return "not connected";
    case ErrorKind::HostUnreachable: return "host unreachable";
    case ErrorKind::NetworkUnreachable: return "network unreachable";
    case ErrorKind::NetworkDown: return "network down";
    case ErrorKind::BrokenPipe: return "broken pipe";
    case ErrorKind::AddrInUse: return "address in use";
    case ErrorKind::AddrNotAvailable: return "address not available";
    case ErrorKind::AlreadyExists: return "entity already exists";
    case ErrorKind::WouldBlock: return "operation would block";
    case ErrorKind::InvalidInput: return "invalid input parameter";
    case ErrorKind::InvalidData: return "invalid data";
    case ErrorKind::TimedOut: return "timed out";
    case ErrorKind::WriteZero: return "write zero";
    case ErrorKind::Interrupted: return "operation interrupted";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::UnexpectedEof: return "unexpected end of file";
    case ErrorKind::OutOfMemory: return "out of memory";
    case ErrorKind::Other: return "other error";
    }
    // Reached only by a value that is none of the enumerators.
    return "other error";
}

std::string Error::text() const {
    // A message wins even when a code is set, so the code then does not show in the text.
    if (!message_.empty() || !code_) return message_.empty() ? std::string(error_kind_name(kind_)) : message_;
    // For example, TimedOut with code 7 and no message gives "timed out (code 7)".
    return std::string(error_kind_name(kind_)) + " (code " + std::to_string(*code_) + ")";
}

}  // namespace tovek::core
