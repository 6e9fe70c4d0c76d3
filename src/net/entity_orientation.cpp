#include "net/entity_orientation.hpp"

#include <cmath>

namespace tovek::net {

Quaternion shortest_arc_from_z(const std::array<float, 3>& d) noexcept {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inverse = 1.0f / length;
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return kIdentityRotation;
    const float x = d[0] * inverse, y = d[1] * inverse, c = d[2] * inverse;
    if (c > 0.99999976f) return kIdentityRotation;
    if (c < -0.99999976f) return {-0.0f, 1.0f, -0.0f, -4.371139e-8f};
    Quaternion q{-y, x, 0.0f, 1.0f + c};
    const float n = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[3] * q[3]);
    for (float& v : q) v *= n;
    return q;
}

}  // namespace tovek::net
