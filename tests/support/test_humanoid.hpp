#pragma once

#include "defs/body.hpp"

namespace tovek::test {

// One humanoid for every test that poses bodies: a head, two torso and leg
// frames (standing, crouched) and two arms, sized like a player, so hit boxes,
// aim targets and contact volumes are checked against the same figure.
inline defs::HumanoidDef test_humanoid() {
    defs::HumanoidDef h;
    h.head = {{-0.25f, 0.0f, -0.25f}, {0.25f, 0.5f, 0.25f}};
    h.torso[0] = {{-0.4f, -1.0f, -0.25f}, {0.4f, 0.0f, 0.25f}};
    h.torso[1] = {{-0.4f, -0.6f, -0.3f}, {0.4f, 0.0f, 0.3f}};
    h.arms[0] = {{-0.6f, -0.2f, 0.0f}, {-0.4f, 0.0f, 0.8f}};
    h.arms[1] = {{0.4f, -0.2f, 0.0f}, {0.6f, 0.0f, 0.8f}};
    h.legs[0] = {{-0.15f, -1.15f, -0.15f}, {0.15f, 0.0f, 0.15f}};
    h.legs[1] = {{-0.15f, -0.65f, -0.15f}, {0.15f, 0.0f, 0.15f}};
    h.foot_height = {0.2f, 0.1f};
    return h;
}

}  // namespace tovek::test
