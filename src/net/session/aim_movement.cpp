/*
 * Returns the movement unchanged unless aiming applies, and otherwise an adjusted copy.
 */
#include "net/session/aim_movement.hpp"

#include <cmath>

namespace tovek::net {

defs::Movement aim_adjusted_movement(const defs::Movement& movement, const sim::TickInput& input,
                                     const std::optional<defs::AimDef>& aim, bool busy) noexcept {
    if (!input.secondary || busy || !aim) return movement;
    const bool sprinting = input.sprint && !input.crouch && (input.forward != 0 || input.strafe != 0);
    if (sprinting && movement.sprint_speed > movement.walk_speed) return movement;
    defs::Movement out = movement;
    // With walking at 4, crouching at 3 and a scale of 0.5, both end at 2; with a scale of 0.9,
    // crouching stays 3.
    out.walk_speed = movement.walk_speed * aim->move_speed_scale;
    out.swim_speed = movement.swim_speed * aim->move_speed_scale;
    // A NaN minimum keeps the crouching speed.
    const float crouch = std::fmin(movement.crouch_speed, out.walk_speed);
    // fmin ignores a single NaN, so this fails just when both speeds are NaN.
    if (!std::isnan(crouch)) out.crouch_speed = crouch;
    if (!aim->auto_step) out.step_height = 0;
    return out;
}

}  // namespace tovek::net
