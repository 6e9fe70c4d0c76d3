/*
 * Turns one tick of input into a new body state through stages that each read what the ones before
 * them wrote. Refusals come first, then stance, water and drag, the target velocity, the new
 * velocity, the axis passes, and last the phases and sway. The small helpers hold the water, drag
 * and collision arithmetic, and the state that outlives a tick is in the body and the jetpack
 * reference. Moving a stage changes results even where the formulas stay the same.
 */
#include "sim/body_step.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "sim/cell_reader.hpp"
#include "sim/clock.hpp"
#include "sim/record_checks.hpp"
#include "world/world_water_query.hpp"

namespace tovek::sim {
namespace {

using world::Cell3;
using world::Position;
using world::World;

constexpr float kPitchBound = 1.54f;
constexpr float kWindBound = 181.02034f;
constexpr float kFullWadeDepth = 0.6f;
// The volumes that turn a water sample into a fraction of the body; they have to match the boxes
// body_box_corners gives for each stance.
constexpr float kCrouchedVolume = 1.4579998f;
constexpr float kStandingVolume = 2.1869998f;
// One over the square root of two: equal vertical and horizontal parts at this scale add up to the
// full swim speed.
constexpr float kSwimDiagonal = 0.70710677f;
constexpr float kStepUpPitch = -0.5235988f;
constexpr float kLongestSubStep = 0.2f;
// One turn of the idle phase takes 250 ticks.
constexpr float kIdleAdvance = 0.025132744f;
constexpr float kStrideAdvance = 1.8f;
constexpr float kStrideSpeedDivisor = 5.0f;
constexpr float kStrideAmplitudeCap = 1.3f;
constexpr float kSwayEasing = 0.35f;
constexpr float kSmallestStride = 0.0001f;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }
bool axis_valid(std::int8_t a) noexcept { return a >= -1 && a <= 1; }
float length3(const Vec3f& v) noexcept { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

float box_volume(bool crouched) noexcept { return crouched ? kCrouchedVolume : kStandingVolume; }

// Water volume of the body box at a position as a fraction of the box.
std::optional<world::WaterSample> box_water(const World& world, const Position& p, bool crouched) noexcept {
    const auto box = body_box_corners(p, crouched);
    if (!box) return std::nullopt;
    return world.water_in_box(box->lower, box->upper);
}

float wrap_phase(float phase) noexcept {
    // fmod keeps the sign of its input, so -1 comes back as -1 and is lifted to about 5.28.
    float r = std::fmod(phase, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    return r;
}

std::optional<Position> moved_on(const Position& p, int axis, double d) noexcept {
    world::Vec3d disp{0.0, 0.0, 0.0};
    disp[axis] = d;
    return p.translate(disp);
}

// Pushes the body back along one axis out of every blocked cell its scan box
// covers; true when it met one.
bool push_back(const World& world, Position& position, bool crouched, int axis, float sub_step) noexcept {
    const auto box = scan_box_corners(position, crouched);
    TOVEK_ASSERT(box.has_value(), "validated body");
    const float height = body_height(crouched);
    CellReader reader(world);
    bool met = false;
    // The three loops stop by equality before the increment, so a box ending at the largest cell
    // index does not overflow the counter.
    for (std::int64_t y = box->lower.cell[1];; ++y) {
        for (std::int64_t z = box->lower.cell[2];; ++z) {
            for (std::int64_t x = box->lower.cell[0];; ++x) {
                const Cell3 cell{x, y, z};
                if (reader.blocks_body(cell)) {
                    met = true;
                    // Distance from the body's position to the cell's lower face on this axis. It
                    // is taken again for each cell, since an earlier correction may have moved the
                    // body. The 128-bit subtraction keeps far cell indices from overflowing.
                    const float c = static_cast<float>(
                        core::i128_to_double(core::i128{cell[axis]} - position.cell[axis]) -
                        static_cast<double>(position.offset[axis]));
                    float correction = 0.0f;
                    // The sign of the movement picks the face to retreat to. On y the position is
                    // the feet, so height matters only going up; on x and z it is the box's
                    // centre. Falling with the feet 0.9 up inside a blocked cell gives c = -0.9
                    // and a correction of +0.1, onto the cell's top. The clamp at 0 stops a cell
                    // from pulling the body towards it.
                    if (sub_step > 0.0f) {
                        correction = std::min(axis == 1 ? c - height : c - kBodyHalfWidth, 0.0f);
                    } else if (sub_step < 0.0f) {
                        correction = std::max(axis == 1 ? c + 1.0f : c + 1.0f + kBodyHalfWidth, 0.0f);
                    }
                    if (correction != 0.0f) {
                        const auto corrected = moved_on(position, axis, static_cast<double>(correction));
                        TOVEK_ASSERT(corrected.has_value(), "local collision response");
                        position = *corrected;
                    }
                }
                if (x == box->upper.cell[0]) break;
            }
            if (z == box->upper.cell[2]) break;
        }
        if (y == box->upper.cell[1]) break;
    }
    return met;
}

}  // namespace

Vec3f air_velocity_at(const World& world, const Position& p, const Vec3f& wind, float air_shelter) noexcept {
    if (wind[0] == 0.0f && wind[1] == 0.0f && wind[2] == 0.0f) return {};
    if (world.closed_cell(p.cell)) return {};
    return wind_exposure(wind, air_shelter, world, p);
}

Vec3f apply_air_drag(const Vec3f& v, const Vec3f& air, float k) noexcept {
    if (k == 0.0f) return v;
    const Vec3f r{v[0] - air[0], v[1] - air[1], v[2] - air[2]};
    // Dividing by a factor of at least 1, for k of 0 or more, shrinks the relative velocity
    // without flipping it, however strong the drag. With k = 0.1 and a relative speed of 60 the
    // factor is 1.1, leaving about 54.5.
    const float f = k * length3(r) * kTickSeconds + 1.0f;
    return {air[0] + r[0] / f, air[1] + r[1] / f, air[2] + r[2] / f};
}

void swim_vertical_step(PlayerBody& body, const TickInput& input, float submersion,
                        const defs::Movement& m) noexcept {
    float& vy = body.velocity[1];
    // Neither key, or both, lets the body float. Buoyancy balances gravity where submersion times
    // water_buoyancy is 1, so a buoyancy of 1.25 settles at 0.8 submerged. The divisor damps the
    // motion so that it comes to rest there.
    if (input.jump == input.crouch) {
        vy = ((submersion * m.water_buoyancy - 1.0f) * m.gravity * kTickSeconds + vy) /
             (m.swim_acceleration / m.swim_speed * kTickSeconds + 1.0f);
    } else {
        const float dir = input.jump ? 1.0f : -1.0f;
        const bool moving = input.forward != 0 || input.strafe != 0;
        // Swimming sideways as well shares the speed between both directions; the horizontal
        // target is scaled by the same factor.
        const float goal = dir * m.swim_speed * (moving ? kSwimDiagonal : 1.0f);
        const float most = m.swim_acceleration * kTickSeconds;
        vy += std::clamp(goal - vy, -most, most);
    }
    vy = std::clamp(vy, -m.terminal_speed, m.terminal_speed);
}

float swim_exit_lift(const World& world, const PlayerBody& body, const Position& from,
                     const defs::Movement& m) noexcept {
    if (!(m.jump_speed > 0.0f)) return 0.0f;
    // The eyes must be out of the water and the chest still in it, which is a body at the surface.
    if (point_under_water(world, from, eye_height(body.crouched))) return 0.0f;
    const float chest_height = body.crouched ? kCrouchedSwimProbeHeight : kSwimProbeHeight;
    const auto chest = from.translate({0.0, static_cast<double>(chest_height), 0.0});
    if (!chest) return 0.0f;
    const auto region = world.submerging_region(*chest);
    if (!region) return 0.0f;
    // The surface measured from the bottom of the body's cell.
    const double surface = world::water_surface_above(world, *region, from.cell[1], 0.0f);
    const float offset_y = from.offset[1];
    // Whole cell heights are tried from the feet upwards, and the lowest that fits and has support
    // wins. With offset 0.3, surface 1.5 and step height 0.6, the heights tried are 1 and 2.
    const auto first = core::saturating_cast<std::int64_t>(std::ceil(static_cast<double>(offset_y)));
    const auto last = core::saturating_cast<std::int64_t>(std::floor(surface + static_cast<double>(m.step_height)));
    std::optional<std::int64_t> found;
    for (std::int64_t h = first; h <= last; ++h) {
        const auto feet = from.translate({0.0, static_cast<double>(h) - static_cast<double>(offset_y), 0.0});
        if (feet && !box_blocked_at(world, *feet, body.crouched) && supported_at(world, *feet)) {
            found = h;
            break;
        }
    }
    if (!found) return 0.0f;
    const float rise = static_cast<float>(*found) - offset_y;
    const auto n = std::max<std::uint32_t>(core::saturating_cast<std::uint32_t>(std::ceil(rise / kLongestSubStep)), 1);
    if (clear_along_rise(world, body, from, rise, n)) return 0.0f;
    // The root is the launch speed that just reaches the rise under gravity: gravity 10 and rise
    // 0.8 need 4. The jump speed is the lower limit, the terminal speed the upper.
    return std::min(std::max(m.jump_speed, std::sqrt(2.0f * m.gravity * rise)), m.terminal_speed);
}

float resolve_body_collision(PlayerBody& body, const TickInput& input, const World& world,
                             const defs::Movement& m, const Vec3f& wind,
                             const std::optional<JetpackRef>& jetpack) noexcept {
    // Refusals leave everything as it was.
    if (!axis_valid(input.forward) || !axis_valid(input.strafe)) return 0.0f;
    if (!std::isfinite(input.pitch) || !std::isfinite(input.yaw)) return 0.0f;
    if (std::fabs(input.pitch) > kPitchBound || std::fabs(input.yaw) > kPi) return 0.0f;
    if (!body_state_valid(body)) return 0.0f;
    if (!m.is_valid()) return 0.0f;
    // Finiteness is tested apart from the length because a NaN length would pass the comparison
    // with the bound.
    if (!std::isfinite(wind[0]) || !std::isfinite(wind[1]) || !std::isfinite(wind[2])) return 0.0f;
    if (length3(wind) > kWindBound) return 0.0f;
    if (jetpack && !jetpack_state_valid(*jetpack->state, *jetpack->definition)) return 0.0f;
    // A body stuck in blocked space is not moved, but a jetpack that is no longer engaged must
    // still go out.
    if (!body_inside_open_space(world, body)) {
        if (jetpack && !jetpack->engaged) {
            jetpack->state->active = false;
            jetpack->state->ignition = 0;
        }
        return 0.0f;
    }

    const Position start = body.position;
    const bool was_grounded = body.grounded;
    Vec3f& v = body.velocity;

    // The eye lag after a step eases back.
    if (m.step_smoothing > 0.0f) {
        // step_smoothing is the time to ease away an offset of 1: at 0.5 s each tick removes 1/30,
        // on either side of zero and without crossing it.
        const float rate = kTickSeconds / m.step_smoothing;
        body.step_offset = body.step_offset > 0.0f ? std::max(body.step_offset - rate, 0.0f)
                                                   : std::min(body.step_offset + rate, 0.0f);
    } else {
        body.step_offset = 0.0f;
    }
    // Swimming, then crouching.
    body.swimming = swimming_at(world, body, m);
    const bool swimming = body.swimming;
    // While swimming the crouch key means dive, so it does not crouch the body. Standing up waits
    // until the standing box fits, which can keep a body crouched under a low ceiling after the
    // key is released.
    if (!swimming && input.crouch) {
        body.crouched = true;
    } else if (body.crouched && !box_blocked_at(world, body.position, false)) {
        body.crouched = false;
    }
    const bool crouched = body.crouched;
    const float height = body_height(crouched);
    const float sy = std::sin(input.yaw);
    const float cy = std::cos(input.yaw);
    // Wading and submersion.
    const float wade = std::min(world.water_depth_below(body.position) / kFullWadeDepth, 1.0f);
    float submersion = 0.0f;
    Vec3f flow{};
    if (wade > 0.0f || swimming) {
        const auto sample = box_water(world, body.position, crouched);
        TOVEK_ASSERT(sample.has_value(), "validated body");
        submersion = clamp01(sample->volume / box_volume(crouched));
        flow = sample->flow;
    }
    // Air drag and traction.
    float traction = 1.0f;
    if (m.air_drag > 0.0f && submersion < 1.0f) {
        const Vec3f air = air_velocity_at(world, player_eye(body), wind, m.air_shelter);
        // Drag fades as the body goes under water, and a crouched body catches less of it in
        // proportion to its height.
        const float k = m.air_drag * (1.0f - submersion) * height / kStandingHeight;
        const float old_vy = v[1];
        v = apply_air_drag(v, air, k);
        // Lift from the air takes weight off the feet. A gain of half a tick's gravity gives
        // traction 0.5, a full tick's gives 0, and a downward push is capped at 1.
        traction = clamp01((v[1] - old_vy) / (-kTickSeconds) / m.gravity + 1.0f);
    }
    // Speed factors.
    const float wading = swimming ? 1.0f : wade * (m.wade_speed_scale - 1.0f) + 1.0f;
    const float footing = (body.grounded && !swimming) ? footing_factor(world, body.position) : 1.0f;
    const bool moving = input.forward != 0 || input.strafe != 0;
    body.sprinting = input.sprint && !crouched && !swimming && moving && m.sprint_speed > m.walk_speed;
    // Wish direction.
    const float f = input.forward, s = input.strafe;
    // At yaw 0 forward is +z and strafe is +x. Normalising below keeps a diagonal no faster than a
    // straight walk.
    Vec3f w{sy * f + cy * s, 0.0f, cy * f - sy * s};
    if (moving) {
        const float len = length3(w);
        w = {w[0] / len, w[1] / len, w[2] / len};
    } else {
        w = {};
    }
    // Speed.
    const float speed = swimming ? m.swim_speed
                        : crouched ? m.crouch_speed
                        : body.sprinting ? m.sprint_speed
                                         : m.walk_speed;
    const float diagonal = (swimming && input.jump != input.crouch) ? kSwimDiagonal : 1.0f;
    // Target velocity.
    const float carried = swimming ? 1.0f : submersion * submersion;
    Vec3f target;
    for (int a = 0; a < 3; ++a) target[a] = w[a] * speed * diagonal * wading * footing + flow[a] * carried;
    target[1] = flow[1] * carried;
    const bool target_zero = target[0] == 0.0f && target[1] == 0.0f && target[2] == 0.0f;
    // Acceleration.
    float acceleration;
    if (swimming) {
        acceleration = m.swim_acceleration;
    } else if (body.grounded) {
        acceleration = traction * (target_zero ? m.ground_braking : m.ground_acceleration);
    } else {
        // With no target in the air the limit below becomes 0, so the body keeps its horizontal
        // momentum.
        acceleration = target_zero ? 0.0f : m.air_acceleration;
    }
    // Horizontal velocity.
    {
        float dx = target[0] - v[0], dz = target[2] - v[2];
        const float limit = wading * acceleration * kTickSeconds;
        const float len = length3({dx, target[1], dz});
        if (len > limit) {
            const float scale = limit / len;
            dx *= scale;
            dz *= scale;
        }
        v[0] += dx;
        v[2] += dz;
    }
    // Vertical velocity.
    if (body.grounded && input.jump && !swimming) {
        // The tick's gravity is taken off at launch, as in the falling branch, and the old
        // vertical speed is discarded.
        v[1] = std::max(m.jump_speed - m.gravity * kTickSeconds, -m.terminal_speed);
    } else if (swimming) {
        swim_vertical_step(body, input, submersion, m);
    } else {
        v[1] = std::max(v[1] - m.gravity * kTickSeconds, -m.terminal_speed);
    }
    // Jetpack.
    if (jetpack) jetpack_step(*jetpack, body, !swimming && submersion == 0.0f, world);
    // Looking down by 30 degrees or more turns stepping up off. A swimmer also has to hold jump
    // without crouch.
    bool step_up = !crouched && !body.sprinting && m.step_height > 0.0f && input.pitch > kStepUpPitch;
    if (swimming) step_up = step_up && input.jump && !input.crouch;
    bool snap = was_grounded && !crouched && !swimming && v[1] <= 0.0f && m.step_height > 0.0f;
    // Cleared only after jumping, acceleration and the jetpack have used it; the y pass sets it
    // again on contact with a floor.
    body.grounded = false;
    float landing = 0.0f;
    const double step_height = static_cast<double>(m.step_height);

    // Axis passes: x, z, y.
    for (int axis : {0, 2, 1}) {
        // y goes last so that a climb speed set during the x or z pass is used in the same tick.
        const float d = v[axis] * kTickSeconds;
        if (std::isnan(d)) continue;
        // Short sub-steps keep a fast body from passing through a cell: 30 units a second is 0.5
        // in a tick, so three sub-steps. The minimum of one lets a resting axis be checked too.
        const auto n = std::max<std::uint32_t>(core::saturating_cast<std::uint32_t>(std::ceil(std::fabs(d) / kLongestSubStep)), 1);
        const float nf = static_cast<float>(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (axis == 1 && v[1] < 0.0f && !swimming && m.water_fall_drag > 0.0f) {
                // Water is sampled half a sub-step ahead, at about the middle of the move. As v[1]
                // is negative, the divisor below is at least 1 and the fall slows without turning:
                // -10 fully submerged with drag 1.2 in one sub-step becomes about -8.33.
                const auto probe = body.position.translate({0.0, static_cast<double>(v[1] * kTickSeconds / nf * 0.5f), 0.0});
                float frac = 0.0f;
                if (probe) {
                    if (const auto sample = box_water(world, *probe, crouched))
                        frac = clamp01(sample->volume / box_volume(crouched));
                }
                v[1] = v[1] / (1.0f - frac * m.water_fall_drag * v[1] * kTickSeconds / nf);
            }
            const float sub_step = v[axis] * kTickSeconds / nf;
            const Position before = body.position;
            const auto moved = moved_on(before, axis, static_cast<double>(sub_step));
            // At the edge of the representable world the axis stops at its last good position.
            if (!moved || !body_box_representable(*moved)) {
                v[axis] = 0.0f;
                break;
            }
            body.position = *moved;
            if (axis != 1) {
                const bool blocked = box_blocked_at(world, body.position, crouched);
                if (step_up && blocked) {
                    if (swimming) v[1] = std::max(v[1], swim_exit_lift(world, body, before, m));
                    const auto raised = with_body_margin(body.position.translate({0.0, step_height, 0.0}));
                    // Two boxes must be free: the one straight above the place before this
                    // sub-step, so the body has room to rise, and the raised one over the ledge.
                    if (raised && !box_blocked_at(world, raised->with_axis(axis, before), crouched) &&
                        !box_blocked_at(world, *raised, crouched)) {
                        body.position = *raised;
                        if (m.step_smoothing > 0.0f) body.step_offset = std::min(body.step_offset + m.step_height, 1.0f);
                        // One step up is allowed per tick, shared by the x and z passes; snap is
                        // spent the same way.
                        step_up = false;
                    }
                } else if (snap && !blocked) {
                    const auto lowered = with_body_margin(body.position.translate({0.0, -step_height, 0.0}));
                    // Lowering needs both free space and support, so walking off a high edge
                    // becomes a fall and not a snap. The negative offset lets the eye follow
                    // gradually.
                    if (lowered && !box_blocked_at(world, *lowered, crouched) && supported_at(world, *lowered)) {
                        body.position = *lowered;
                        if (m.step_smoothing > 0.0f) body.step_offset = std::max(body.step_offset - m.step_height, -1.0f);
                        snap = false;
                    }
                }
            }
            if (push_back(world, body.position, crouched, axis, sub_step)) {
                if (axis == 1 && sub_step < 0.0f) {
                    // Read before the speed is zeroed below. Under gravity a standing body is
                    // pressed into the floor and comes through here as well, which renews
                    // grounded.
                    landing = -v[1];
                    body.grounded = true;
                }
                // Only the blocked axis loses its speed, so a body pressed against a wall at an
                // angle slides along it.
                v[axis] = 0.0f;
                break;
            }
        }
    }

    // Idle phase and steady time.
    body.idle_phase = wrap_phase(body.idle_phase + kIdleAdvance);
    // Counts seconds on the ground up to 60; leaving the ground or sprinting starts it over.
    // weapon_sway_offset reads it to fade the sway of exertion.
    const float steady = body.grounded ? std::min(body.steady_time + kTickSeconds, 60.0f) : 0.0f;
    body.steady_time = body.sprinting ? 0.0f : steady;
    // Stride and sway.
    std::array<float, 2> sway_target{0.0f, 0.0f};
    if (body.grounded || swimming) {
        // The stride follows the distance really covered, so pushing against a wall does not
        // advance it. One turn takes about 3.5 units.
        const world::Vec3d moved = body.position.difference(start);
        const float mx = static_cast<float>(moved[0]), mz = static_cast<float>(moved[2]);
        const float len = std::sqrt(mx * mx + mz * mz);
        if (len > kSmallestStride) {
            body.stride_phase = wrap_phase(body.stride_phase + len * kStrideAdvance);
            const float amp =
                std::min(len / kTickSeconds / kStrideSpeedDivisor, kStrideAmplitudeCap) * std::sin(body.stride_phase);
            const float k = swimming ? 0.2f : crouched ? 0.25f : 0.55f;
            // Splits the movement into its parts along the view's right and forward, so the sway
            // leans with the direction walked.
            sway_target = {k * amp * ((mx * cy - mz * sy) / len), k * amp * ((mx * sy + mz * cy) / len)};
        }
    }
    // Closes 35% of the gap each tick, leaving about 12% after five. Off the ground the target is
    // zero unless swimming, so the sway dies away smoothly.
    for (int i = 0; i < 2; ++i) body.sway[i] = body.sway[i] + (sway_target[i] - body.sway[i]) * kSwayEasing;
    return landing;
}

}  // namespace tovek::sim
