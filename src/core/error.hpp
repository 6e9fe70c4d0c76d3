#pragma once
// The common error value of every fallible operation: a kind plus either a
// message text or a small typed detail (a transport failure code).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovek::core {

enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    HostUnreachable,
    NetworkUnreachable,
    NetworkDown,
    BrokenPipe,
    AddrInUse,
    AddrNotAvailable,
    AlreadyExists,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
};

std::string_view error_kind_name(ErrorKind kind) noexcept;

class Error {
public:
    Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    // A small typed detail (the transport's failure codes), with or without
    // a message beside it.
    static Error with_code(ErrorKind kind, std::uint32_t code, std::string message = {}) {
        Error e(kind, std::move(message));
        e.code_ = code;
        return e;
    }

    ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    std::optional<std::uint32_t> code() const noexcept { return code_; }

    // The text shown or logged: the message, or the kind with its code.
    std::string text() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    ErrorKind kind_;
    std::string message_;
    std::optional<std::uint32_t> code_;
};

inline Error other_error(std::string message) { return Error(ErrorKind::Other, std::move(message)); }
inline Error invalid_data(std::string message) { return Error(ErrorKind::InvalidData, std::move(message)); }
inline Error invalid_input(std::string message) { return Error(ErrorKind::InvalidInput, std::move(message)); }

}  // namespace tovek::core
