#pragma once
// The 76-byte wire form of a player's simulated body and the small optional
// fields that player records share.

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/player_body.hpp"
#include "sim/record_checks.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t PLAYER_BODY_SIZE = 76;

// The body travels as the simulation steps it, and is checked by the same
// numeric envelope: representable box, speeds within 341.01935, phases in
// [0, 2 pi), steady time in [0, 60], sway in [-1, 1].
using PlayerBody = sim::PlayerBody;
using sim::body_state_valid;

// Reads the fields in wire order (sway last among the floats), then
// applies body_state_valid.
DecodeResult<PlayerBody> read_body_state(ReadCursor& in);
EncodeStatus write_body_state(ByteWriter& out, const PlayerBody& body);

// A reference to an entry of the session's per-definition site table.
struct PlayerLink {
    std::uint8_t index = 0;  // never 255
    bool flag = false;
    friend bool operator==(const PlayerLink&, const PlayerLink&) = default;
};

DecodeResult<std::optional<std::uint16_t>> read_optional_u16(ReadCursor& in);
void write_optional_u16(ByteWriter& out, const std::optional<std::uint16_t>& value);
DecodeResult<std::optional<PlayerLink>> read_player_link(ReadCursor& in);
// Refuses an index of 255.
EncodeStatus write_player_link(ByteWriter& out, const std::optional<PlayerLink>& link);

DecodeResult<float> read_finite_f32(ReadCursor& in);

}  // namespace tovek::protocol
