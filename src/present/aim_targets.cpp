/*
 * Works out what the crosshair rests on: the cell a melee or build tool would act on, and the
 * teammate whose name may be shown. For the teammate, aimed_player() checks the gates and limits
 * the range, pick_entity_along_ray() cuts the ray at the terrain and finds the nearest body, and
 * aim_target_visible() decides whether fog, water and smoke leave the hit point visible. A failed
 * check at any stage ends in no target. Nothing is kept between calls, so results depend on the
 * arguments alone.
 */
#include "present/aim_targets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "present/observed_players.hpp"
#include "sim/fog_ground.hpp"
#include "sim/hit_volumes.hpp"
#include "world/world_water_query.hpp"
#include "world/world_water_walk.hpp"

namespace tovek::present {
namespace {

// Caps the weapon's own range: a range of 4 stays 4, a range of 10 becomes 6.
constexpr float kBlockReach = 6.0f;

// Whether the ray's first `search` of distance stays farther from the body
// than its hit model reaches, with room for the rounding of the box test:
// then pose_hit_model and ray_hit_model would find nothing, and the pair is
// not built. Only for a pose whose angles are numbers (a pose that is not
// is tested as it stands).
bool ray_passes_body(const PickRay& ray, const PlayerPose& pose, float search, double reach) {
    // False is the cautious answer: it only sends the body on to the full hit test, whereas a
    // wrong true would lose a hit.
    if (!std::isfinite(reach) || !std::isfinite(search) || search < 0.0f || !std::isfinite(pose.yaw) || !std::isfinite(pose.pitch)) {
        return false;
    }
    // Measured from the body's own cell, so the subtraction below works on nearby values instead
    // of large world coordinates.
    const auto eye = ray.eye.relative_to(pose.position.cell);
    std::array<double, 3> from{};
    double along = 0.0, length2 = 0.0, size = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = ray.direction[i];
        if (!std::isfinite(eye[i]) || !std::isfinite(d) || !std::isfinite(pose.position.offset[i])) return false;
        from[i] = eye[i] - static_cast<double>(pose.position.offset[i]);
        // Sums the projection of the eye-to-body vector on the direction. Divided by length2 it
        // gives the closest approach, so the direction need not have unit length.
        along -= from[i] * d;
        length2 += d * d;
        size = std::max(size, std::fabs(eye[i]) + std::fabs(d) * search);
    }
    // Stops a zero direction before the division.
    if (!(length2 > 0.0)) return false;
    // The clamp keeps the closest point on the searched stretch; for a body behind the eye that
    // point is the eye itself.
    const double t = std::clamp(along / length2, 0.0, static_cast<double>(search));
    double gap2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double g = from[i] + t * ray.direction[i];
        gap2 += g * g;
    }
    // The slack grows with the coordinates. With reach 2 and size 50, room is 2.006, so a ray
    // passing 5 away is skipped and one passing 2.005 away is still tested in full.
    const double room = reach + 1e-3 + 1e-4 * size;
    return gap2 > room * room;
}

}  // namespace

// Yaw 0 and pitch 0 look along +Z; a yaw of a quarter turn looks along +X. Positive pitch looks up
// the second axis.
std::array<float, 3> aim_direction(float yaw, float pitch) noexcept {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

std::optional<world::Cell3> aimed_block_target(const world::World* world, std::span<const defs::WeaponDef> weapons,
                                               const BlockAim& aim) {
    if (!aim.playing_own || aim.selected_weapon >= weapons.size()) return std::nullopt;
    const defs::WeaponDef& w = weapons[aim.selected_weapon];
    const bool melee = w.mechanism == defs::WeaponMechanism::Melee;
    if (!(melee || w.mechanism == defs::WeaponMechanism::Build) || !aim.alive || world == nullptr) return std::nullopt;
    const float reach = std::min(static_cast<float>(w.range), kBlockReach);
    const world::RayCast cast = world->cast_ray_hit(aim.eye, aim_direction(aim.yaw, aim.pitch), reach);
    if (cast.state == world::RayCast::kNoHit) return std::nullopt;
    // A melee tool accepts any hit, even one whose state is not kKnown; the build tool needs the
    // known surface and its face.
    if (melee) return cast.hit.cell;
    if (cast.state != world::RayCast::kKnown) return std::nullopt;
    const auto& n = cast.hit.face;
    // A zero face names no side the ray came in through, so there is no front cell to test.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return std::nullopt;
    world::Cell3 front{};
    for (int i = 0; i < 3; ++i) {
        // The front cell lies one step out of the face: hit (4, 10, 7) with face (0, 1, 0) gives
        // (4, 11, 7). A step past the 64-bit range gives no target.
        if (__builtin_add_overflow(cast.hit.cell[i], static_cast<std::int64_t>(n[i]), &front[i])) return std::nullopt;
    }
    if (world::water_region_at(*world, front)) return std::nullopt;
    // The front cell is only tested for water; the result is the cell that was hit.
    return cast.hit.cell;
}

bool aim_target_visible(const VisibilityContext& c, const world::Position& eye, const world::Position& point,
                        float range) {
    if (!sim::within_fog_range(eye, point, range, c.fog)) return false;
    float depth = 0.0f;
    if (c.world != nullptr && c.world->region_count != 0) {
        auto walk = c.world->water_regions_along(eye, point);
        // A walk that fails counts as hidden, whereas a successful result holding no walk adds no
        // depth.
        if (!walk) return false;
        if (*walk) {
            int last_f = -1;
            float coefficient = 0.0f;
            // No cell of the segment is skipped: the budget is the walk's largest.
            std::uint64_t cells = std::numeric_limits<std::uint64_t>::max();
            for (;;) {
                auto step = (*walk)->next_within(cells);
                const auto* segment = std::get_if<world::WaterSegment>(&step);
                if (segment == nullptr) break;
                const int f = segment->region.style.opacity;
                // Full opacity would take the logarithm of zero below, so it ends the test here.
                if (f >= 255) return false;
                if (f != last_f) {
                    // Turns the share of light stopped per unit of length into a depth per unit.
                    // Opacity 128 gives about 0.697, so roughly 6.6 units of such water reach the
                    // limit. It is recomputed only when the opacity changes.
                    coefficient = -std::log(1.0f - static_cast<float>(f) / 255.0f);
                    last_f = f;
                }
                depth += (segment->leave - segment->enter) * coefficient;
                if (depth >= kAimOpticalLimit) return false;
            }
        }
    }
    for (const sim::SmokeField& field : c.smoke) {
        if (field.weapon >= c.weapons.size() || !c.weapons[field.weapon].smoke) continue;
        // Smoke adds to the water's depth, so layers count together: two that each pass 5 % have
        // depth 3.0 apiece and hide the point, though neither would alone.
        depth += sim::smoke_optical_depth(field, eye, point, *c.weapons[field.weapon].smoke);
        if (depth >= kAimOpticalLimit) return false;
    }
    return true;
}

std::optional<std::uint64_t> pick_entity_along_ray(const defs::HumanoidDef& humanoid, const PickRay& ray,
                                                   std::span<const net::PlayerSampleRing> players, double render_time,
                                                   const VisibilityContext& visibility) {
    float search = ray.max_distance;
    if (visibility.world != nullptr) {
        const world::RayCast cast = visibility.world->cast_ray_hit(ray.eye, ray.direction, ray.max_distance);
        // Any terrain hit shortens the search, whatever its state, so bodies behind it cannot be
        // picked.
        if (cast.state != world::RayCast::kNoHit) search = std::min(search, cast.hit.distance);
    }
    std::optional<std::uint64_t> nearest;
    bool teammate = false;
    const double reach = sim::hit_model_reach(humanoid);
    for (const net::PlayerSampleRing& slot : players) {
        const auto pose = interpolate_observed_entity(slot, render_time);
        if (!pose || pose->player == ray.viewer || !pose->alive) continue;
        if (ray_passes_body(ray, *pose, search, reach)) continue;
        sim::BodyPose body;
        body.body.position = pose->position;
        body.body.crouched = pose->crouched;
        body.yaw = pose->yaw;
        body.pitch = pose->pitch;
        const sim::HitModel model = sim::pose_hit_model(body, humanoid);
        const sim::PartHit hit = sim::ray_hit_model(ray.eye, ray.direction, model, search);
        if (hit.part == sim::BodyPart::None) continue;
        // Each hit shortens the search for the players still to come, which leaves the nearest
        // body at the end without sorting.
        search = hit.at;
        nearest = pose->player;
        teammate = pose->team == ray.team;
    }
    // Teams are compared only after the nearest body is known. With an enemy at 12 and a teammate
    // at 20 the result is none; skipping enemies in the loop would show the teammate through them.
    if (!nearest || !teammate) return std::nullopt;
    const auto point = ray.eye.translate({static_cast<double>(ray.direction[0]) * search,
                                          static_cast<double>(ray.direction[1]) * search,
                                          static_cast<double>(ray.direction[2]) * search});
    // Visibility is tested once, for the final hit point, because it walks water and smoke.
    if (!point || !aim_target_visible(visibility, ray.eye, *point, ray.max_distance)) return std::nullopt;
    return nearest;
}

std::optional<std::uint64_t> aimed_player(const AimedPlayerGate& gate, const defs::HumanoidDef* humanoid,
                                          std::optional<std::uint64_t> viewer, std::optional<std::uint8_t> team,
                                          const world::Position& eye, const std::array<float, 3>& direction,
                                          float max_distance, std::optional<float> weather_visibility,
                                          float default_visibility, std::span<const net::PlayerSampleRing> players,
                                          double render_time, const VisibilityContext& visibility) {
    if (!gate.playing || !gate.game_screen || !gate.cursor_captured_or_replay || !gate.viewed_body_alive) {
        return std::nullopt;
    }
    if (gate.scoreboard_held || gate.full_map_visible) return std::nullopt;
    const float seen = weather_visibility.value_or(default_visibility);
    // std::fmin keeps the visibility when the maximum is not a number.
    const float range = std::fmin(seen, max_distance);
    // Viewer and team are both required, since the pick excludes the one and compares with the
    // other.
    if (visibility.world == nullptr || humanoid == nullptr || !viewer || !team) return std::nullopt;
    return pick_entity_along_ray(*humanoid, PickRay{eye, direction, range, *viewer, *team}, players, render_time,
                                 visibility);
}

}  // namespace tovek::present
