#pragma once
// The combat state of the recipient's player and the record of each visible
// player, as the replicated state carries them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/object_records.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

// The combat state is the one the simulation steps. On the wire a loadout
// item and the jetpack's weapon are never 255, there are at most 255
// magazines and each reserve is at most 4095; combat_state_valid holds
// all of it.
using LoadoutChoice = sim::LoadoutChoice;
using JetpackState = sim::JetpackState;
using CombatState = sim::CombatState;
using sim::combat_state_valid;

DecodeResult<CombatState> read_combat_state(ReadCursor& in);
EncodeStatus write_combat_state(ByteWriter& out, const CombatState& c);

struct ReplicatedPlayer {
    std::uint64_t id = 0;  // nonzero, unique in the list
    world::Position position;
    std::array<float, 2> motion{};  // each within +-1
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint8_t team = 0;
    std::uint16_t life = 0;
    std::uint8_t alive = 1;  // 0 or 1, judged by the record check
    std::uint8_t weapon = 0;
    std::uint32_t stamp = 0;
    bool crouched = false;
    bool signal_low = false;
    bool signal_high = false;
    std::array<std::uint8_t, 3> block_color{};
    std::uint16_t task_remaining = 0;
    std::uint16_t task_total = 0;
    std::optional<std::uint16_t> loadout;
    std::optional<PlayerLink> link;
    friend bool operator==(const ReplicatedPlayer&, const ReplicatedPlayer&) = default;
};

bool player_record_valid(const ReplicatedPlayer& p) noexcept;
// Every record valid and no id repeated.
bool players_valid(std::span<const ReplicatedPlayer> players);
DecodeResult<ReplicatedPlayer> read_replicated_player(ReadCursor& in);
EncodeStatus write_replicated_player(ByteWriter& out, const ReplicatedPlayer& p);

}  // namespace tovek::protocol
