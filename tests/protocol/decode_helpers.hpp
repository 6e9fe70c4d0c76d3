#pragma once
// Small checks shared by the per-message tests.

#include <limits>
#include <optional>

#include "protocol/codec.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test {

inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float INF = std::numeric_limits<float>::infinity();

// One row of a decode table: an input and the error it must get, or
// nothing when it must decode.
struct DecodeCase {
    const char* name;
    Bytes input;
    std::optional<DecodeError> expected;
};

// The decode error of an input, or nothing when it decodes.
inline std::optional<DecodeError> decode_error_of(const Bytes& input, std::uint64_t limit = DATAGRAM_LIMIT) {
    auto r = decode_message(input, limit);
    if (r.ok()) return std::nullopt;
    return r.error();
}

// The decode error of reading one record or list with `read` from exactly
// these bytes, or nothing when it reads and consumes them all.
template <class Read>
std::optional<DecodeError> read_error_of(const Bytes& bytes, Read read) {
    ReadCursor in(bytes);
    auto r = read(in);
    if (!r.ok()) return r.error();
    if (!in.at_end()) return DecodeError::Length;
    return std::nullopt;
}

// The encode error of a message, or nothing when it encodes.
inline std::optional<EncodeError> encode_error_of(const GameMessage& message) {
    Bytes buffer;
    auto r = encode_within_limit(message, buffer);
    if (r.ok()) return std::nullopt;
    return r.error();
}

}  // namespace tovek::protocol::test
