#pragma once
// Other players are drawn a few ticks behind the newest snapshot: each
// player's short ring of received samples is read at one render time,
// continuous values blended between the two samples around it and
// everything discrete taken from the newest sample.

#include <array>
#include <cstdint>
#include <optional>

#include "net/interpolation_players.hpp"
#include "world/position.hpp"

namespace tovek::present {

// One observed player at the render time, from its replicated records:
// stride is the record's motion pair, the action countdown its timed task,
// the jetpack its link (absent: none equipped; the link's flag: firing), the
// lowered arms and the item in hand its two signal bits.
struct PlayerPose {
    std::uint64_t player = 0;
    world::Position position;
    std::array<float, 2> stride{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint32_t stamp = 0;
    std::uint16_t life = 0;
    std::uint16_t action_remaining = 0;
    std::uint16_t action_duration = 0;
    bool jetpack_equipped = false;
    bool jetpack_active = false;
    std::uint8_t jetpack_weapon = 0;
    std::optional<std::uint16_t> loadout;
    std::uint8_t team = 0;
    bool alive = false;
    std::uint8_t held_weapon = 0;
    std::array<std::uint8_t, 3> block_color{};
    bool crouched = false;
    bool arms_lowered = false;
    bool item_in_hand = false;
};

// The pose at a render time on the samples' clock; none for an unused slot,
// an empty oldest or newest sample, a slot count outside 1..8 (only a faulty
// store holds one) or a weight that is not a number.
std::optional<PlayerPose> interpolate_observed_entity(const net::PlayerSampleRing& slot, double render_time) noexcept;

// Whether the slot's pose, at any render time it has one, shows a burning
// jetpack: the pose takes the jetpack from the newest sample alone, so a
// slot without one needs no pose to know it makes no thrust.
bool observed_jetpack_burning(const net::PlayerSampleRing& slot) noexcept;

}  // namespace tovek::present
