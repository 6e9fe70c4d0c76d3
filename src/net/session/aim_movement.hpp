#pragma once
// The movement the own simulation step uses while the player aims.

#include <optional>

#include "defs/body.hpp"
#include "defs/weapon_view.hpp"
#include "sim/tick_input.hpp"

namespace tovek::net {

// While the secondary input is held, no reload runs and the held weapon has
// an aim record: walking and swimming scale by the aim's move speed scale,
// crouching is no faster than the new walking speed, and without auto-step
// no step can be climbed. A sprinting player (sprint held, crouch not held,
// a forward or strafe axis) aims only where sprinting is not faster than
// walking.
defs::Movement aim_adjusted_movement(const defs::Movement& movement, const sim::TickInput& input,
                                     const std::optional<defs::AimDef>& aim, bool busy) noexcept;

}  // namespace tovek::net
