/*
 * Builds unit quaternions from directions, and multiplies and rescales quaternions, in plain float
 * arithmetic without shared state.
 */
#include "net/entity_orientation.hpp"

#include <cmath>

namespace tovek::net {

std::optional<Quaternion> arc_from_z(const std::array<float, 3>& d) noexcept {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inverse = 1.0f / length;
    // A zero length gives an infinite inverse and an overflowed one gives zero; both are refused
    // here, as is NaN.
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return std::nullopt;
    const float x = d[0] * inverse, y = d[1] * inverse, c = d[2] * inverse;
    if (c > 0.99999976f) return kIdentityRotation;
    // Opposite to +Z the formula below would divide by a length near zero, so a half turn about +Y
    // is returned.
    if (c < -0.99999976f) return Quaternion{-0.0f, 1.0f, -0.0f, -4.371139e-8f};
    // Cross product of +Z and d, with 1 + cosine as w: d = (1, 0, 0) gives (0, 1, 0, 1),
    // normalised to 90 degrees about +Y.
    Quaternion q{-y, x, 0.0f, 1.0f + c};
    const float n = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[3] * q[3]);
    for (float& v : q) v *= n;
    return q;
}

Quaternion shortest_arc_from_z(const std::array<float, 3>& d) noexcept {
    return arc_from_z(d).value_or(kIdentityRotation);
}

Quaternion compose_rotations(const Quaternion& a, const Quaternion& b) noexcept {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion normalised_rotation(const Quaternion& q) noexcept {
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(n > 0.0f) || !std::isfinite(n)) return q;
    return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

}  // namespace tovek::net
