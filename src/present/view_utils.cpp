/*
 * Holds the geometry and colour arithmetic used while drawing a frame. Frustum culls at two
 * levels: intersects_box places one model's box and passes it to box_outside_plane, while
 * excludes_reach rejects a whole group around a centre, using a reach that includes model_reach.
 * The group test has to stay the more cautious of the two, so changing the tolerance or the box
 * arithmetic affects both. Projectile posing and the palette search are independent of this.
 */
#include "present/view_utils.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"

namespace tovek::present {
namespace {

// 2^-19: how far outside a plane, relative to the coordinates' magnitude, a
// box may lie and still count as touching it.
constexpr float kPlaneTolerance = 1.9073486e-6f;

float dot(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3f abs3(const Vec3f& a) { return {std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])}; }

// basis (columns) times v, optionally with every entry's magnitude; chosen
// when compiled, as every culled row pays for three of these.
template <bool magnitude>
inline Vec3f apply(const std::array<Vec3f, 3>& basis, const Vec3f& v) {
    Vec3f out{};
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            // With magnitudes, the product is the half extent of the axis-aligned box around the
            // rotated one: half extents of 1 and 1 turned by 45 degrees give 0.707 + 0.707 =
            // 1.414.
            const float m = magnitude ? std::fabs(basis[col][row]) : basis[col][row];
            out[row] += m * v[col];
        }
    }
    return out;
}

Quat slerp_short(Quat a, Quat b, float t) {
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negation are the same rotation, so flipping b picks the shorter arc.
    if (d < 0.0f) {
        for (float& c : b) c = -c;
        d = -d;
    }
    Quat out{};
    // Near-equal rotations would divide by a sine close to zero below, and rounding can push d
    // above 1, where acos gives NaN. A normalised linear blend covers both.
    if (d > 0.9999999f) {
        float len = 0.0f;
        for (int i = 0; i < 4; ++i) {
            out[i] = a[i] + (b[i] - a[i]) * t;
            len += out[i] * out[i];
        }
        len = std::sqrt(len);
        if (len > 0.0f) {
            for (float& c : out) c /= len;
        }
        return out;
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    for (int i = 0; i < 4; ++i) out[i] = a[i] * wa + b[i] * wb;
    return out;
}

ProjectilePose copy_fields(const ProjectileRecord& r, const world::Position& p, const Quat& q) {
    return {p, q, r.owner, r.sequence, r.kind, r.has_selected ? r.selected : std::uint8_t{0}};
}

}  // namespace

bool Frustum::intersects_box(std::size_t model, const Vec3f& translation, const std::array<Vec3f, 3>& basis) const {
    TOVEK_ASSERT(model < bounds.size(), "frustum model index");
    const ModelLocalBounds& b = bounds[model];
    const Vec3f rotated = apply<false>(basis, b.centre);
    const Vec3f c{rotated[0] + translation[0], rotated[1] + translation[1], rotated[2] + translation[2]};
    const Vec3f e = apply<true>(basis, b.half_extent);
    const Vec3f centre_size = apply<true>(basis, abs3(b.centre));
    const Vec3f t = abs3(translation);
    // Sums magnitudes instead of taking |c|, because large terms can cancel: 1000 - 999 leaves 1
    // but carries the rounding error of 1000.
    const Vec3f m{centre_size[0] + t[0] + e[0], centre_size[1] + t[1] + e[1], centre_size[2] + t[2] + e[2]};
    // Despite its name, the callee returns true for a box to keep, so the result passes through
    // unchanged.
    return box_outside_plane(c, e, m);
}

bool Frustum::box_outside_plane(const Vec3f& c, const Vec3f& e, const Vec3f& m) const {
    for (const FrustumPlane& p : planes) {
        const Vec3f n = abs3(p.normal);
        // Adding |n| . e gives the corner farthest inside the plane. For normal (1, 0, 0), offset
        // 0 and centre x -3, a half extent of 2 gives -1 and culls, while 3 gives 0 and keeps.
        const float distance = dot(p.normal, c) + p.offset + dot(n, e);
        if (distance < -kPlaneTolerance * (std::fabs(p.offset) + dot(n, m))) return false;
    }
    return true;
}

bool Frustum::excludes_reach(const Vec3f& centre, double reach) const {
    // False is the cautious answer: the group is not skipped and its parts are tested singly.
    if (!std::isfinite(reach) || reach < 0.0) return false;
    double largest = 0.0;
    for (const float c : centre) {
        if (!std::isfinite(c)) return false;
        largest = std::max(largest, std::fabs(static_cast<double>(c)));
    }
    // Bounds every coordinate a part's test scales its tolerance by.
    const double magnitude = largest + 2.0 * reach;
    for (const FrustumPlane& p : planes) {
        const double nx = p.normal[0], ny = p.normal[1], nz = p.normal[2];
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const double taxicab = std::fabs(nx) + std::fabs(ny) + std::fabs(nz);
        const double distance = nx * centre[0] + ny * centre[1] + nz * centre[2] + static_cast<double>(p.offset);
        // Eight times the parts' own tolerance: it and the rounding of their
        // 32-bit arithmetic both stay within it.
        const double slack = 8.0 * static_cast<double>(kPlaneTolerance) *
                             (std::fabs(static_cast<double>(p.offset)) + taxicab * magnitude);
        // Normals need not be unit vectors, so the reach is scaled by their length. With normal
        // (1, 0, 0), offset 0, centre x -10 and reach 4, the sum is -6, far below the slack, and
        // the group is skipped.
        if (distance + length * reach < -slack) return true;
    }
    return false;
}

double Frustum::model_reach(std::size_t model, double scale) const {
    TOVEK_ASSERT(model < bounds.size(), "frustum model index");
    const ModelLocalBounds& b = bounds[model];
    const auto length = [](const Vec3f& v) {
        const double x = v[0], y = v[1], z = v[2];
        return std::sqrt(x * x + y * y + z * z);
    };
    // For a centre at 0, half extents (1, 1, 1) and scale 2, this is 2 * (0 + 1.732 * 1.732) = 6.
    return std::fabs(scale) * (length(b.centre) + std::sqrt(3.0) * length(b.half_extent));
}

std::optional<ProjectilePose> projectile_view_pose(float time, const ProjectileRecord& r) {
    // Tested before resting, so an ended projectile disappears even if it rests; it also keeps a
    // zero end time out of the division below.
    if (r.ended) {
        if (!std::isfinite(r.end_time) || r.end_time <= 0.0f) return std::nullopt;
        if (time >= r.end_time) return std::nullopt;
    }
    if (r.resting) return copy_fields(r, r.position, r.rotation);
    // An ended projectile covers its whole segment by end_time: with an end at 0.5, time 0.25 is
    // halfway.
    const float t = r.ended ? time / r.end_time : time;
    const auto p = world::Position::lerp(r.start, r.position, static_cast<double>(t));
    TOVEK_ASSERT(p.has_value(), "finite segment weight");
    return copy_fields(r, *p, slerp_short(r.start_rotation, r.rotation, t));
}

std::size_t nearest_palette_colour(std::span<const std::array<std::uint8_t, 3>> palette,
                                   std::array<std::uint8_t, 3> colour, std::size_t seed) {
    std::optional<std::uint32_t> best;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::uint32_t d = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = int{palette[i][c]} - int{colour[c]};
            d += static_cast<std::uint32_t>(diff * diff);
        }
        // Strictly less keeps the earliest entry on a tie. The largest sum, 3 * 255 * 255 =
        // 195075, fits easily.
        if (!best || d < *best) {
            best = d;
            seed = i;
        }
    }
    return seed;
}

}  // namespace tovek::present
