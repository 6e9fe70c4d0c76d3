#pragma once
// Small rotation and placement helpers shared by the model instance pass.

#include <array>
#include <cmath>

#include "present/tool_pose.hpp"

namespace tovek::present::detail {

using Basis = std::array<Vec3f, 3>;  // columns

inline Matrix3 identity3() noexcept { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// R_y maps x to (cos, 0, -sin) and z to (sin, 0, cos).
inline Matrix3 rot_y(float t) noexcept {
    const float c = std::cos(t), s = std::sin(t);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
// R_x maps y to (0, cos, sin) and z to (0, -sin, cos).
inline Matrix3 rot_x(float t) noexcept {
    const float c = std::cos(t), s = std::sin(t);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
// R_z maps x to (cos, sin, 0) and y to (-sin, cos, 0).
inline Matrix3 rot_z(float t) noexcept {
    const float c = std::cos(t), s = std::sin(t);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

inline Matrix3 mul(const Matrix3& a, const Matrix3& b) noexcept {
    Matrix3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

// Rows times a vector.
inline Vec3f turn(const Matrix3& m, const Vec3f& v) noexcept {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Columns times a vector.
inline Vec3f along(const Basis& b, const Vec3f& v) noexcept {
    Vec3f out{};
    for (int i = 0; i < 3; ++i) out[i] = b[0][i] * v[0] + b[1][i] * v[1] + b[2][i] * v[2];
    return out;
}

inline Basis columns(const Matrix3& m, float scale = 1.0f) noexcept {
    Basis b{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) b[j][i] = scale * m[i][j];
    return b;
}

inline Basis compose(const Basis& a, const Basis& b) noexcept {
    return {along(a, b[0]), along(a, b[1]), along(a, b[2])};
}

inline Vec3f add(const Vec3f& a, const Vec3f& b) noexcept { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3f sub(const Vec3f& a, const Vec3f& b) noexcept { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3f scale(const Vec3f& a, float k) noexcept { return {a[0] * k, a[1] * k, a[2] * k}; }

}  // namespace tovek::present::detail
