#pragma once
// The two entry points of the game message codec. Pure functions: any thread
// may call them on its own buffers.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/decode_error.hpp"
#include "protocol/game_message.hpp"

namespace tovek::protocol {

// `limit` is the largest input the caller accepts: DATAGRAM_LIMIT for a
// received datagram, BULK_LIMIT for a buffer reassembled from frame parts.
DecodeResult<GameMessage> decode_message(std::span<const std::uint8_t> input, std::uint64_t limit);

// Clears `buffer` and writes the message into it. Refuses a message whose
// fields break a rule its decoder applies, or whose encoding exceeds
// `limit`; the buffer then holds unspecified bytes.
EncodeStatus encode_message(const GameMessage& message, std::vector<std::uint8_t>& buffer, std::uint64_t limit);

// The encoding limit that the message's kind allows: BULK_LIMIT for the bulk
// kinds, DATAGRAM_LIMIT for every other message.
std::uint64_t message_limit(const GameMessage& message) noexcept;

// encode_message with the message's own limit.
EncodeStatus encode_within_limit(const GameMessage& message, std::vector<std::uint8_t>& buffer);

}  // namespace tovek::protocol
