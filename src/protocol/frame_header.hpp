#pragma once
// The values by which a message that may span datagrams is known, repeated
// by each of its frame parts.

#include <cstdint>

namespace tovek::protocol {

struct FrameHeader {
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;     // the social epoch for the roster
    std::uint32_t sequence = 0;  // the message's sequence number (a tick or revision)
    std::uint8_t frame_class = 0;
    friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

// The frame classes, one per spanning message.
inline constexpr std::uint8_t FRAME_CLASS_REPLICATED_STATE = 0;
inline constexpr std::uint8_t FRAME_CLASS_NAVIGATION = 1;
inline constexpr std::uint8_t FRAME_CLASS_ROSTER = 2;
inline constexpr std::uint8_t FRAME_CLASS_OBJECTIVES = 3;

}  // namespace tovek::protocol
