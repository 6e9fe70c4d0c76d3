#pragma once
// What a client that is not playing its own body observes: nothing, a team,
// or one player, usually with that player's state at one tick.

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

struct ObservedSubject {
    enum class Kind : std::uint8_t { Nobody, Player, Team };
    Kind kind = Kind::Nobody;
    std::uint8_t team = 0;  // with Team: 0..253; ignored otherwise
    friend bool operator==(const ObservedSubject& a, const ObservedSubject& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::Team || a.team == b.team);
    }
};

struct ObservedPlayer {
    std::uint64_t id = 0;  // nonzero, not the session id
    std::optional<std::uint16_t> loadout;
    std::optional<PlayerLink> link;
    PlayerBody body;
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint8_t team = 0;  // 0..253
    std::uint16_t life = 1;  // nonzero
    std::uint8_t weapon = 0;  // not 255
    std::uint32_t stamp = 0;
    std::array<std::uint8_t, 3> block_color{};
    bool alive = false;
    std::array<bool, 5> flags{};  // [3] needs alive, [4] needs [3]
    std::uint16_t task_remaining = 0;
    std::uint16_t task_total = 0;
    friend bool operator==(const ObservedPlayer&, const ObservedPlayer&) = default;
};

bool observed_player_valid(const ObservedPlayer& p) noexcept;

struct ObserverView {
    static constexpr MessageKind kind = MessageKind::ObserverView;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t tick = 0;
    ObservedSubject subject;
    std::optional<ObservedPlayer> sample;  // only with a Player subject
    friend bool operator==(const ObserverView&, const ObserverView&) = default;
};

DecodeStatus read_payload(ReadCursor& in, ObserverView& m);
EncodeStatus write_payload(ByteWriter& out, const ObserverView& m);

}  // namespace tovek::protocol
