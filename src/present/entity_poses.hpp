#pragma once
// Where the view shows the net session's moving objects within a tick: a
// projectile between its record before the last step and its current one,
// a placed object between its last two positions; an attached or resting
// object stays where it is.

#include <optional>

#include "net/entity_tracks.hpp"
#include "present/view_utils.hpp"
#include "world/position.hpp"

namespace tovek::present {

// The projectile as projectile_view_pose reads it, keyed by its id and weapon.
ProjectileRecord projectile_record(const net::GrenadeTrack& track);

// A resting object at its current position; otherwise between the two at
// the fraction clamped to [0, 1]; none when that position is not
// representable.
std::optional<world::Position> placed_position(bool resting, const world::Position& previous,
                                               const world::Position& current, float fraction);

}  // namespace tovek::present
