#pragma once
// The four ways a received game message can be refused, and the ways an
// outgoing one can be refused before it is sent.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace tovek::protocol {

// The wire values matter: the frame assembler reports them as its rejection
// code.
enum class DecodeError : std::uint8_t {
    Length = 0,   // too long for the limit, cut short, trailing bytes, or a length rule
    Magic = 1,    // not a game message at all
    Version = 2,  // a game message of another protocol version
    Invalid = 3,  // unknown kind or a field that breaks its rule
};

// The name that texts quoting the error show ("invalid server status:
// Size"); the length variant is shown as "Size".
std::string_view decode_error_name(DecodeError error) noexcept;

// A message of another protocol version ends the session with this text;
// the other three errors only drop the datagram.
inline constexpr std::string_view incompatible_version_text = "incompatible protocol version";
constexpr bool ends_session(DecodeError error) noexcept { return error == DecodeError::Version; }

// Why an outgoing message was refused. The sender turns either into its
// own "invalid outgoing packet" error; the split only helps diagnostics.
enum class EncodeError : std::uint8_t {
    Invalid,   // a field breaks the rule its decoder applies
    TooLong,   // the encoding exceeds the limit
};

template <class T>
using DecodeResult = core::Result<T, DecodeError>;
using DecodeStatus = core::Status<DecodeError>;
using EncodeStatus = core::Status<EncodeError>;

}  // namespace tovek::protocol
