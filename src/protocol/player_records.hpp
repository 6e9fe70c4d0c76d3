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
#include "world/position.hpp"

namespace tovek::protocol {

struct LoadoutChoice {
    std::uint16_t index = 0;
    std::uint8_t item = 0;  // never 255
    friend bool operator==(const LoadoutChoice&, const LoadoutChoice&) = default;
};

// The held jetpack's state.
struct JetpackState {
    std::uint8_t weapon = 0;  // never 255
    std::uint32_t fuel = 0;
    std::uint32_t ignition = 0;
    std::uint32_t recovery = 0;
    std::uint32_t recharge_remainder = 0;
    bool active = false;
    friend bool operator==(const JetpackState&, const JetpackState&) = default;
};

struct CombatState {
    std::uint8_t team = 0;
    std::uint16_t life = 0;
    float angle = 0.0f;
    std::uint8_t health = 0;
    float fraction = 0.0f;
    std::uint8_t weapon = 0;
    std::vector<std::uint8_t> magazine;  // one per weapon definition, at most 255
    std::vector<std::uint16_t> reserve;  // as many as magazine, each at most 4095
    std::uint16_t reload_ticks = 0;
    std::uint16_t place_cooldown = 0;
    std::uint8_t blocks = 0;
    std::uint32_t cargo = 0;
    std::uint16_t respawn_ticks = 0;
    std::uint16_t kills = 0;
    std::uint16_t deaths = 0;
    std::uint32_t aux = 0;
    std::array<std::uint8_t, 3> block_color{};
    std::uint8_t max_health = 0;
    std::uint16_t task_remaining = 0;
    std::uint16_t task_total = 0;
    std::optional<LoadoutChoice> loadout;
    std::optional<LoadoutChoice> next_loadout;
    std::optional<std::uint8_t> next_team;
    std::optional<JetpackState> action;
    friend bool operator==(const CombatState&, const CombatState&) = default;
};

bool combat_state_valid(const CombatState& c) noexcept;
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
