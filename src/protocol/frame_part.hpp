#pragma once
// One piece of a message too large for a datagram.

#include <cstdint>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

// Bytes of the whole message each part carries; only the last is shorter.
inline constexpr std::uint32_t FRAME_PART_SIZE = 1024;
inline constexpr std::uint8_t FRAME_CLASS_COUNT = 4;

struct FramePart {
    static constexpr MessageKind kind = MessageKind::FramePart;
    std::uint64_t session = 0;  // nonzero
    std::uint32_t epoch = 0;
    std::uint8_t frame_class = 0;  // at most 3
    std::uint32_t sequence = 0;
    std::uint32_t total = 0;   // length of the whole message, 1154..4 MiB
    std::uint32_t offset = 0;  // a multiple of 1024 below `total`
    std::vector<std::uint8_t> data;  // min(total - offset, 1024) bytes
    friend bool operator==(const FramePart&, const FramePart&) = default;
};

bool frame_part_valid(const FramePart& part) noexcept;

DecodeStatus read_payload(ReadCursor& in, FramePart& m);
EncodeStatus write_payload(ByteWriter& out, const FramePart& m);

}  // namespace tovek::protocol
