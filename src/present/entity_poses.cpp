/*
 * Prepares tracked objects for drawing between ticks: a projectile's last two states are packed
 * into one record, while other objects are interpolated here.
 */
#include "present/entity_poses.hpp"

#include <algorithm>

namespace tovek::present {

ProjectileRecord projectile_record(const net::GrenadeTrack& track) {
    ProjectileRecord r;
    r.resting = track.current.record.anchor.has_value();
    r.position = track.current.record.position;
    r.rotation = track.current.orientation;
    r.start = track.previous.record.position;
    r.start_rotation = track.previous.orientation;
    r.sequence = track.current.record.id;
    r.kind = track.current.record.weapon;
    return r;
}

std::optional<world::Position> placed_position(bool resting, const world::Position& previous,
                                               const world::Position& current, float fraction) {
    // Returned before the interpolation, so a resting object ignores the previous position and
    // cannot yield none.
    if (resting) return current;
    return world::Position::lerp(previous, current, std::clamp(fraction, 0.0f, 1.0f));
}

}  // namespace tovek::present
