#pragma once
// The jetpack a held weapon may carry: while its action is held and the body
// may use it, it ignites for a few ticks, then burns one tick of fuel per
// tick and pushes the body up to a rise speed; once released and a recovery
// delay has run down, fuel recharges exactly while the body stands on the
// ground.

#include <cstdint>

#include "defs/weapon_body.hpp"
#include "sim/player_body.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct JetpackState {
    std::uint32_t fuel = 0;
    std::uint32_t ignition = 0;
    std::uint32_t recovery = 0;
    std::uint32_t recharge_remainder = 0;
    std::uint8_t weapon = 0;
    bool active = false;

    friend bool operator==(const JetpackState&, const JetpackState&) = default;
};

// What the body step is given: the definition, the state it changes, and
// whether the jetpack's action is held this tick.
struct JetpackRef {
    const defs::JetpackDef* definition = nullptr;
    JetpackState* state = nullptr;
    bool engaged = false;
};

bool jetpack_state_valid(const JetpackState& s, const defs::JetpackDef& d) noexcept;
// One tick; usable is false while the body swims or touches water at all.
void jetpack_step(const JetpackRef& jetpack, PlayerBody& body, bool usable, const world::World& world) noexcept;

}  // namespace tovek::sim
