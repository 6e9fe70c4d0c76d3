#pragma once
// Field encodings shared by the records of many messages: the encoded
// position, the box test every carried position must pass, optional team
// indices and yaw quantisation.

#include <cstdint>
#include <optional>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/record_checks.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t POSITION_SIZE = 36;

// Three i64 cells then three f32 offsets, finite and in [0, 1); a negative
// zero offset reads as +0.
DecodeResult<world::Position> read_position(ReadCursor& in);
// Refuses a position whose offsets the reader would refuse.
EncodeStatus write_position(ByteWriter& out, const world::Position& p);
bool position_form_valid(const world::Position& p) noexcept;

// The body's margin box around p (x and z +-0.45, y -0.0001 to +3.7) can be
// formed without leaving the cell range: the guard that keeps every later
// box computation from overflowing. The simulation asks the same question.
using sim::body_box_representable;

// All cells 0 and all offsets 0 (-0.0 counts as 0).
bool position_is_zero(const world::Position& p) noexcept;

// Team index bytes: 0..253 a team, 254 refused, 255 absent.
inline constexpr std::uint8_t TEAM_INDEX_MAX = 253;
inline constexpr std::uint8_t TEAM_ABSENT = 255;
DecodeResult<std::uint8_t> read_team_index(ReadCursor& in);
DecodeResult<std::optional<std::uint8_t>> read_optional_team(ReadCursor& in);
// The wire byte of an optional team; none when the index is above 253.
std::optional<std::uint8_t> optional_team_byte(const std::optional<std::uint8_t>& team) noexcept;

}  // namespace tovek::protocol
