/*
 * Computes where the first-person tool is drawn in one frame, as a translation and a scaled basis.
 * first_person_tool_pose settles an offset and three angles, from the view and aim poses or from a
 * track read by sample_tool_track, and returns early with nothing when the tool is hidden. It then
 * rotates the model about its pivot and lays it along axes built from the camera's forward vector.
 * No state is kept between calls.
 */
#include "present/tool_pose.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::present {

std::optional<TrackSample> sample_tool_track(std::span<const defs::ToolFrame> frames, float t) noexcept {
    if (frames.empty()) return std::nullopt;
    std::size_t a = frames.size() - 1;
    // Frame times must ascend, as the search stops at the first frame later than t. With frames at
    // 0, 0.5 and 1 and t = 0.6, a is 2, p is 1 and s is 0.2. Past the end, a stays on the last
    // frame and s clamps to 1.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].at > t) {
            a = i;
            break;
        }
    }
    const std::size_t p = a == 0 ? 0 : a - 1;
    const float span = frames[a].at - frames[p].at;
    float s = span == 0.0f ? 1.0f : (t - frames[p].at) / span;
    s = std::clamp(s, 0.0f, 1.0f);
    // std::clamp passes NaN through, so this is what puts a NaN t on the last frame.
    if (std::isnan(s)) s = 1.0f;
    TrackSample out;
    for (int k = 0; k < 3; ++k) {
        out.offset[k] = (1.0f - s) * frames[p].offset[k] + s * frames[a].offset[k];
        out.angles[k] = (1.0f - s) * frames[p].angles[k] + s * frames[a].angles[k];
    }
    out.visible = t < frames[a].at ? frames[p].visible : frames[a].visible;
    return out;
}

Matrix3 rotation_zyx(const Vec3f& g) noexcept {
    const float cx = std::cos(g[0]), sx = std::sin(g[0]);
    const float cy = std::cos(g[1]), sy = std::sin(g[1]);
    const float cz = std::cos(g[2]), sz = std::sin(g[2]);
    // Rz * Ry * Rx with R_y mapping x to (cos, 0, -sin) and R_x mapping y to
    // (0, cos, sin).
    return {{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
             {-sy, cy * sx, cy * cx}}};
}

AxisFrame offset_frame(const AxisFrame& frame, const Vec3f& a, const Vec3f& b) noexcept {
    const Vec3f o{a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    AxisFrame out;
    for (int i = 0; i < 3; ++i)
        out.origin[i] = frame.origin[i] + o[0] * frame.axes[0][i] + o[1] * frame.axes[1][i] + o[2] * frame.axes[2][i];
    for (int k = 0; k < 3; ++k) {
        const Vec3f& v = frame.axes[k];
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        out.axes[k] = {v[0] / length, v[1] / length, v[2] / length};
    }
    return out;
}

std::optional<ToolPose> first_person_tool_pose(const defs::WeaponDef& w, const HeldToolMotion& m,
                                               bool held_item_available, const Vec3f& camera_offset,
                                               const Vec3f& F) noexcept {
    Vec3f o = w.view.offset;
    Vec3f g = w.view.angles;
    if (w.aim) {
        for (int k = 0; k < 3; ++k) {
            o[k] = m.zoom * w.aim->offset[k] + (1.0f - m.zoom) * o[k];
            g[k] = m.zoom * w.aim->angles[k] + (1.0f - m.zoom) * g[k];
        }
    }
    std::optional<TrackSample> track;
    // Use outranks priming and priming outranks charge; a branch whose animation is absent keeps
    // the blended pose and does not try the next one. Use progress is inverted, so 0.75 samples
    // the track at 0.25.
    if (m.use_progress > 0.0f) {
        if (w.use_animation) track = sample_tool_track(w.use_animation->frames, 1.0f - m.use_progress);
    } else if (m.primed) {
        if (w.prime_animation) track = sample_tool_track(w.prime_animation->frames, m.charge);
    } else if (m.charge > 0.0f) {
        if (w.secondary_charge) track = sample_tool_track(w.secondary_charge->frames, m.charge);
    }
    if (track) {
        if (!track->visible) return std::nullopt;
        o = track->offset;
        g = track->angles;
    }
    if (w.view.sight && w.view.sight->scope && m.zoom >= 0.8f) return std::nullopt;
    if (held_item_stocked(w) && !held_item_available) {
        const bool shown = m.primed && w.mechanism == defs::WeaponMechanism::Projectile && !w.mine && !w.emplacement;
        if (!shown) return std::nullopt;
    }
    const Matrix3 R = rotation_zyx(g);
    const float S = w.view.scale;
    const Vec3f q{S * w.view.pivot[0], S * w.view.pivot[1], S * w.view.pivot[2]};
    Vec3f c{};
    // Rotates about the scaled pivot q, not the model's origin: x goes to R(x - q) + q + o. With q
    // = (0, 1, 0) and a quarter turn about z, R q is (-1, 0, 0), so c is o + (1, 1, 0).
    for (int i = 0; i < 3; ++i) c[i] = o[i] + q[i] - (R[i][0] * q[0] + R[i][1] * q[1] + R[i][2] * q[2]);

    // F must have unit length and must not be vertical, or h has no finite value. For F = (0, 0,
    // 1), X is (1, 0, 0) and Y is (0, 1, 0).
    const float h = 1.0f / std::sqrt(F[0] * F[0] + F[2] * F[2]);
    const Vec3f X{F[2] * h, 0.0f, -F[0] * h};
    const Vec3f Y{-F[0] * F[1] * h, (F[0] * F[0] + F[2] * F[2]) * h, -F[1] * F[2] * h};
    const float wr = m.fov_ratio;
    // Zooming fades the motion offsets and the kick's pitch through k; dip, sway and the kick's
    // backward push enter the sums below without it.
    const float k = 1.0f - m.zoom;
    const float b = (c[0] + k * m.offset_x) * wr;
    const float a = (c[1] + k * m.offset_y - 1.2f * m.dip - 0.18f * m.sway_a - 0.12f * m.sway_b) * wr;
    const float d = c[2] + k * m.offset_z - 1.4f * m.kick;
    ToolPose pose;
    pose.translation = offset_frame({camera_offset, {X, Y, F}}, {b, a, d}, {}).origin;

    // The negative angle tips the forward axis toward Y. It alters the basis only, as the
    // translation is already set.
    const float theta = -2.0f * m.kick * k;
    const float ct = std::cos(theta), st = std::sin(theta);
    Vec3f Xp{}, Yp{}, Fp{};
    for (int i = 0; i < 3; ++i) {
        Xp[i] = wr * X[i];
        Yp[i] = ct * wr * Y[i] + st * F[i];
        Fp[i] = ct * F[i] - st * wr * Y[i];
    }
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) pose.basis[j][i] = S * (R[0][j] * Xp[i] + R[1][j] * Yp[i] + R[2][j] * Fp[i]);
    }
    return pose;
}

}  // namespace tovek::present
