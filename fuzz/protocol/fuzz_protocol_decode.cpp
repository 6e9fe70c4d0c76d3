// Arbitrary bytes either fail with a decode error or decode to a message
// that encodes to bytes which decode to an equal message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/codec.hpp"

using namespace tovek::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    // Reassembled buffers are decoded with the bulk limit, so it covers every
    // input a caller can pass.
    auto decoded = decode_message(input, BULK_LIMIT);
    if (!decoded.ok()) {
        const auto e = decoded.error();
        if (e != DecodeError::Length && e != DecodeError::Magic && e != DecodeError::Version &&
            e != DecodeError::Invalid) {
            std::abort();
        }
        return 0;
    }
    const GameMessage& message = *decoded;
    if (message.index() != data[6]) std::abort();

    std::vector<std::uint8_t> encoded;
    if (!encode_message(message, encoded, BULK_LIMIT).ok()) std::abort();
    // What arrived within a datagram must also be sendable as one.
    if (size <= DATAGRAM_LIMIT && !encode_within_limit(message, encoded).ok()) std::abort();

    auto again = decode_message(encoded, BULK_LIMIT);
    if (!again.ok() || !(*again == message)) std::abort();
    return 0;
}
