/*
 * Works out the aiming geometry of a held firearm from the body, the view angles and the zoom.
 * rest_factor builds on sight_point and then probes the world with two rays. Its result is the
 * kind of value weapon_sway_offset takes as rest, to scale the sway. Nothing is stored between
 * calls.
 */
#include "sim/aim_rest.hpp"

#include <cmath>

#include "sim/record_checks.hpp"

namespace tovek::sim {
namespace {

float clamp01(float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

std::optional<world::Position> sight_point(const PlayerBody& body, float yaw, float pitch, float zoom,
                                           const Vec3f& muzzle, const Vec3f& aimed_muzzle) noexcept {
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(zoom)) return std::nullopt;
    // A body too near the edge of the representable world has no eye to
    // measure from; answer none rather than stop.
    if (!body_box_representable(body.position)) return std::nullopt;
    const float t = clamp01(zoom);
    Vec3f o;
    // Linear blend: at zoom 0.25 the point is a quarter of the way from muzzle to aimed_muzzle.
    for (int i = 0; i < 3; ++i) o[i] = aimed_muzzle[i] * t + muzzle[i] * (1.0f - t);
    const world::Position eye = player_eye(body);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    // The view's right, up and forward axes; at zero yaw and pitch they are +x, +y and +z.
    const Vec3f ax{cy, 0.0f, -sy};
    const Vec3f ay{-sy * sp, cp, -cy * sp};
    const Vec3f az{sy * cp, sp, cy * cp};
    world::Vec3d d;
    for (int i = 0; i < 3; ++i) d[i] = static_cast<double>(o[0] * ax[i] + o[1] * ay[i] + o[2] * az[i]);
    return eye.translate(d);
}

float rest_factor(const world::World& world, const PlayerBody& body, float yaw, float pitch, float zoom,
                  const defs::FirearmDef& firearm) noexcept {
    // These cases give 0 whatever the surroundings, so they leave before any ray is cast.
    if (!body.grounded || body.sprinting || zoom == 0.0f || firearm.support_depth == 0.0f) return 0.0f;
    const auto sight = sight_point(body, yaw, pitch, zoom, firearm.muzzle, firearm.aimed_muzzle);
    if (!sight) return 0.0f;
    const world::Position eye = player_eye(body);
    const world::Vec3d diff = sight->difference(eye);
    const Vec3f v{static_cast<float>(diff[0]), static_cast<float>(diff[1]), static_cast<float>(diff[2])};
    const float length = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    // The sight behind a wall cannot rest on anything.
    if (world.cast_ray_hit(eye, v, length).state != world::RayCast::kNoHit) return 0.0f;
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const Vec3f look{sy * cp, sp, cy * cp};
    // The downward ray starts a little behind the sight, against the look direction.
    const auto below = sight->translate({static_cast<double>(-kSightStepBack * look[0]),
                                         static_cast<double>(-kSightStepBack * look[1]),
                                         static_cast<double>(-kSightStepBack * look[2])});
    if (!below) return 0.0f;
    const world::RayCast floor = world.cast_ray_hit(*below, {0.0f, -1.0f, 0.0f}, firearm.support_depth);
    // Only an upward face counts, and a hit at almost no distance is refused. The negated
    // comparison also turns away a NaN distance.
    if (floor.state == world::RayCast::kNoHit || floor.hit.face[1] != 1 ||
        !(floor.hit.distance > kMinimumFloorDistance))
        return 0.0f;
    const float vx = body.velocity[0], vz = body.velocity[2];
    // Horizontal speed 0.25 halves the result, and 0.5 or more brings it to 0.
    return zoom * clamp01(1.0f - kRestSpeedFactor * std::sqrt(vx * vx + vz * vz));
}

std::pair<float, float> weapon_sway_offset(const PlayerBody& body, float zoom, float rest,
                                           const defs::SwayDef& sway) noexcept {
    const float phi = body.idle_phase;
    // Falls from 1 to 0 as steady_time reaches recovery_seconds: 1 s steady out of 4 gives 0.75,
    // and an exertion_scale of 2 then multiplies the sway by 1.75.
    const float c = clamp01(1.0f - body.steady_time / sway.recovery_seconds);
    const float k = body.grounded && body.crouched ? sway.crouched_scale : 1.0f;
    // A full rest multiplies by rested_scale, no rest by 1; zoom 0 removes the sway altogether.
    const float m = (rest * (sway.rested_scale - 1.0f) + 1.0f) * (zoom * ((sway.exertion_scale - 1.0f) * c + 1.0f) * k);
    return {std::sin(phi + phi) * sway.angle[0] * m, std::sin(phi) * sway.angle[1] * m};
}

}  // namespace tovek::sim
