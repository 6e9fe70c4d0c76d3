#pragma once
// The local check before a block edit request: the aimed cell must be the
// first the eye ray reaches within the tool's reach, must not be protected,
// and a placed block must go into an empty, dry cell outside the player's
// own body.

#include <cstdint>
#include <optional>

#include "sim/player_body.hpp"
#include "world/world.hpp"

namespace tovek::sim {

enum class EditRefusal : std::uint8_t {
    NothingInReach = 1,
    NotTheTarget = 2,
    Protected = 3,
    Occupied = 4,
    InvalidRequest = 6,
};

// None when the edit is accepted.
std::optional<EditRefusal> edit_reach_check(const world::World& world, const PlayerBody& body, bool placing,
                                            const world::Cell3& cell, float yaw, float pitch, float reach) noexcept;
// The body box and the cell's unit cube overlap by more than a small slack
// on every axis.
bool cell_overlaps_body(const PlayerBody& body, const world::Cell3& cell) noexcept;

}  // namespace tovek::sim
