#pragma once
// One part of a water update: a slice of the payload that carries the water
// state from one water revision to a later one.

#include <cstdint>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

inline constexpr std::uint32_t WATER_PART_SIZE = 1024;
// Bounds of a water payload: the form byte plus an 8-byte body at least.
inline constexpr std::uint32_t WATER_PAYLOAD_MIN = 9;
inline constexpr std::uint32_t WATER_PAYLOAD_MAX = 4'194'304;

// The part fields that the message and the assembly check alike.
struct WaterPartHeader {
    std::uint32_t update = 0;
    std::uint64_t from_revision = 0;
    std::uint64_t to_revision = 0;
    std::uint32_t total_length = 0;
    std::uint32_t part = 0;
};

// Number of parts of a payload of `total_length` bytes.
std::uint32_t water_part_count(std::uint32_t total_length) noexcept;
// Whether the revisions, length, part index and data length agree.
bool water_part_valid(const WaterPartHeader& header, std::size_t data_length) noexcept;

struct WaterUpdate {
    static constexpr MessageKind kind = MessageKind::WaterUpdate;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t update = 0;  // newer by signed 32-bit difference
    std::uint64_t from_revision = 0;
    std::uint64_t to_revision = 0;
    std::uint32_t total_length = 0;
    std::uint32_t part = 0;
    std::vector<std::uint8_t> data;
    friend bool operator==(const WaterUpdate&, const WaterUpdate&) = default;

    WaterPartHeader header() const noexcept { return {update, from_revision, to_revision, total_length, part}; }
};

DecodeStatus read_payload(ReadCursor& in, WaterUpdate& m);
EncodeStatus write_payload(ByteWriter& out, const WaterUpdate& m);

}  // namespace tovek::protocol
