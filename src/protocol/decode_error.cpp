/*
 * Maps a decode error to its short display name; a value outside the enum also comes out as
 * "Invalid".
 */
#include "protocol/decode_error.hpp"

namespace tovek::protocol {

std::string_view decode_error_name(DecodeError error) noexcept {
    switch (error) {
    case DecodeError::Length: return "Size";
    case DecodeError::Magic: return "Magic";
    case DecodeError::Version: return "Version";
    case DecodeError::Invalid: return "Invalid";
    }
    return "Invalid";
}

}  // namespace tovek::protocol
