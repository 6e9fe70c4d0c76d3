#pragma once
// One tick of a player's input as the client samples and sends it: movement
// axes, buttons, held mod actions and the view angles.

#include <array>
#include <cstdint>

namespace tovek::sim {

struct TickInput {
    std::int8_t forward = 0;  // -1, 0 or +1
    std::int8_t strafe = 0;   // -1, 0 or +1
    bool jump = false;
    bool crouch = false;
    bool sprint = false;
    bool primary = false;
    bool secondary = false;
    std::array<std::uint8_t, 3> reserved{};  // carried unchanged
    std::uint32_t actions = 0;               // held mod actions, one bit each
    float yaw = 0.0f;                        // radians, |yaw| <= pi
    float pitch = 0.0f;                      // radians, |pitch| <= 1.54

    friend bool operator==(const TickInput&, const TickInput&) = default;
};

}  // namespace tovek::sim
