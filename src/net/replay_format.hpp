#pragma once
// The layout of a replay file: an 84-byte header, the object table
// (hash, length, bytes), then the event stream (time, length, operation
// per event) cut into raw blocks of 65,536 bytes, each stored LZ4-compressed
// behind its compressed and raw lengths. Little-endian, no padding.

#include <array>
#include <cstdint>
#include <cstring>

namespace tovek::net {

inline constexpr std::array<std::uint8_t, 8> REPLAY_MAGIC = {'T', 'R', 'E', 'P', 'L', 'A', 'Y', '1'};
inline constexpr std::uint8_t REPLAY_FORMAT = 2;
inline constexpr std::uint8_t REPLAY_PROTOCOL = 91;
inline constexpr std::uint64_t REPLAY_HEADER_SIZE = 84;
inline constexpr std::uint64_t REPLAY_OBJECT_HEADER_SIZE = 40;
inline constexpr std::uint64_t REPLAY_EVENT_HEADER_SIZE = 12;
inline constexpr std::uint64_t REPLAY_BLOCK_HEADER_SIZE = 8;
inline constexpr std::uint64_t REPLAY_BLOCK_SIZE = 65'536;
// Largest stored form of a block of n raw bytes.
constexpr std::uint64_t replay_compressed_max(std::uint64_t raw) noexcept { return raw * 110 / 100 + 20; }
inline constexpr std::uint64_t REPLAY_COMPRESSED_BLOCK_MAX = replay_compressed_max(REPLAY_BLOCK_SIZE);  // 72,109
// Block, compression output and the compressor's own table.
inline constexpr std::uint64_t REPLAY_ENCODER_SCRATCH = REPLAY_BLOCK_SIZE + REPLAY_COMPRESSED_BLOCK_MAX + 16'384;
inline constexpr std::uint64_t REPLAY_EVENT_MIN = REPLAY_EVENT_HEADER_SIZE + 1;
inline constexpr std::uint64_t REPLAY_EVENT_MAX = REPLAY_EVENT_HEADER_SIZE + 1186;

// Header offsets.
inline constexpr std::size_t REPLAY_AT_RESERVED = 8;
inline constexpr std::size_t REPLAY_AT_PROTOCOL = 9;
inline constexpr std::size_t REPLAY_AT_FLAGS = 10;
inline constexpr std::size_t REPLAY_AT_FORMAT = 11;
inline constexpr std::size_t REPLAY_AT_SESSION = 12;
inline constexpr std::size_t REPLAY_AT_START_TICK = 20;
inline constexpr std::size_t REPLAY_AT_IDENTITY = 28;
inline constexpr std::size_t REPLAY_AT_OBJECT_COUNT = 60;
inline constexpr std::size_t REPLAY_AT_EVENT_COUNT = 68;
inline constexpr std::size_t REPLAY_AT_RAW_LENGTH = 76;

template <class T>
inline void put_le(std::uint8_t* at, T value) noexcept {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <class T>
inline T get_le(const std::uint8_t* at) noexcept {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return static_cast<T>(v);
}

}  // namespace tovek::net
