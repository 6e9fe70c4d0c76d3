#pragma once
// The 76-byte wire form of a player's simulated body and the small optional
// fields that player records share.

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t PLAYER_BODY_SIZE = 76;

// The simulated body of a player, as it travels.
struct PlayerBody {
    world::Position position;  // the feet
    std::array<float, 2> sway{};
    std::array<float, 3> velocity{};
    float step_offset = 0.0f;
    float stride_phase = 0.0f;
    float idle_phase = 0.0f;
    float steady_time = 0.0f;
    bool grounded = false;
    bool crouched = false;
    bool sprinting = false;
    bool swimming = false;
    friend bool operator==(const PlayerBody&, const PlayerBody&) = default;
};

// The numeric envelope of a body: representable box, speeds within
// 341.01935, phases in [0, 2 pi), steady time in [0, 60], sway in [-1, 1].
bool body_state_valid(const PlayerBody& body) noexcept;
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
