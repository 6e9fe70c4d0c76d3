/*
 * Advances a cube-shaped projectile by one tick through air, water and cells. The four public
 * sweeps differ only in the Member and anchor they pass to one shared routine, which checks the
 * input, frees an embedded cube, plans substeps, and then applies forces and resolves contacts in
 * each substep. Position and velocity are updated in place, so an early return leaves them as they
 * stand at that point. An anchor that still holds ends the tick before anything else is computed.
 */
#include "sim/projectile_sweep.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "sim/body_step.hpp"
#include "sim/cell_reader.hpp"
#include "sim/clock.hpp"
#include "sim/cube_cells.hpp"
#include "sim/projectile_contact.hpp"
#include "world/world_water_query.hpp"

namespace tovek::sim {
namespace {

using world::Cell3;
using world::Position;
using world::World;

constexpr float kWindBound = 181.02034f;
constexpr float kSkin = 0.0001f;
// Compared with squared lengths, so a displacement shorter than about 1e-6 cells is not swept.
constexpr float kLeastMove = 1e-12f;
constexpr int kContactsPerSubstep = 8;
constexpr float kFlowReach = 2.1333334f;
constexpr float kTinyMoveSquared = 9.999999e-9f;

// OpenSky ignores cells in open sky. Adhesive waits at boundaries and may create an anchor.
// InBounds and Anchored take the same path through the sweep, apart from the anchor check at its
// start.
enum class Member { OpenSky, InBounds, Anchored, Adhesive };

float length3(const Vec3f& v) noexcept { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }
float dot(const Vec3f& a, const Vec3f& b) noexcept { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
world::Vec3d widen(const Vec3f& v) noexcept { return {v[0], v[1], v[2]}; }
Vec3f scaled(const Vec3f& v, float k) noexcept { return {v[0] * k, v[1] * k, v[2] * k}; }

// Packs restitution in the low 16 bits and friction in the high 16. The duller and rougher values
// win: (restitution 256, friction 128) with (128, 512) gives (128, 512).
std::uint32_t combine(std::uint32_t a, std::uint32_t b) noexcept {
    const std::uint32_t restitution = std::min(a & 0xFFFFu, b & 0xFFFFu);
    const std::uint32_t friction = std::max(a >> 16, b >> 16);
    return (friction << 16) | restitution;
}

// The stored contact of one iteration of the contact loop.
struct Contact {
    bool present = false;
    bool boundary = false;
    float best = 1.0f;
    int axis = -1;
    Vec3f normal{};
    Position plane;
    Cell3 cell{};
    std::uint32_t pair = kNeutralSurface;
};

// The anchor rule of the anchored members: true when the object holds.
bool anchor_holds(std::optional<Anchor>& anchor, const World& world) noexcept {
    // An anchor whose cell is outside the world or has become empty is cleared here, and the sweep
    // then moves the projectile in the same tick. Unknown terrain keeps the anchor, since its
    // voxel cannot be shown to be gone.
    if (!anchor) return false;
    const world::VoxelState s = world.voxel_state(anchor->cell);
    if (s.kind == world::VoxelState::Kind::Outside) {
        anchor.reset();
        return false;
    }
    if (s.kind == world::VoxelState::Kind::Unknown || s.voxel.value != 0 || s.voxel.material != 0) return true;
    anchor.reset();
    return false;
}

// Takes the report by value, so a water entry recorded earlier in the tick survives the stop.
SweepReport stopped(Vec3f& v, SweepReport report) noexcept {
    v = {0.0f, 0.0f, 0.0f};
    report.touched = true;
    return report;
}

SweepReport sweep(Member member, Position& p, Vec3f& v, std::optional<Anchor>* anchor, const World& world,
                  const defs::ProjectileMotion& m, const Vec3f& wind) {
    const bool open_sky = member == Member::OpenSky;
    const bool adhesive = member == Member::Adhesive;
    if (anchor && anchor_holds(*anchor, world)) {
        v = {0.0f, 0.0f, 0.0f};
        return {};
    }
    // Validation.
    if (!projectile_inputs_valid(p, v, m, wind)) return {};
    const float r = m.radius;
    // Around unknown terrain the projectile is left exactly as it was, velocity included, and the
    // report stays empty.
    if (!box_is_admitted(p, r, world)) return {};

    SweepReport report;
    // Freeing.
    switch (free_embedded_cube(p, v, r, world, open_sky)) {
        case CubeFreeing::Clear: break;
        case CubeFreeing::Freed: report.touched = true; break;
        case CubeFreeing::Stuck:
            report.touched = true;
            report.stuck = true;
            return report;
    }
    // Air.
    const Vec3f air = m.air_drag > 0.0f ? air_velocity_at(world, p, wind, m.air_shelter) : Vec3f{};
    // Bounds, water and substeps of the tick.
    const auto plan = plan_projectile_tick(p, v, air, m, world);
    if (!plan) return stopped(v, report);
    const float dt = plan->substep_seconds;
    // Substeps.
    for (std::uint32_t sub = 0; sub < plan->substeps; ++sub) {
        // Kept from before the forces, so that waiting at a boundary can undo this substep as a
        // whole.
        const Position substep_position = p;
        const Vec3f substep_velocity = v;
        // Submersion, air drag, gravity and buoyancy, water drag.
        if (!apply_substep_forces(p, v, dt, air, *plan, m, world)) return stopped(v, report);
        Vec3f d = scaled(v, dt);
        // Only this substep's movement is skipped. The velocity keeps what the forces added, so a
        // projectile starting from rest can still pick up speed in later substeps.
        if (dot(d, d) < kLeastMove) continue;
    // Contact loop.
        float remaining = dt;
        for (int iteration = 0; iteration < kContactsPerSubstep; ++iteration) {
            // The skin widens the search so that a cell whose face the cube already touches is
            // among those tested.
            const float reach = r + kSkin;
            world::Vec3d low, high;
            for (int a = 0; a < 3; ++a) {
                low[a] = static_cast<double>(std::min(d[a], 0.0f) - reach);
                high[a] = static_cast<double>(std::max(d[a], 0.0f) + reach);
            }
            const auto lo = p.translate(low);
            const auto hi = p.translate(high);
            if (!lo || !hi) return stopped(v, report);
            const CellRange cells{lo->cell, hi->cell};
            Contact contact;
            bool plane_failed = false;
            CellReader reader(world);
            any_cell(cells, [&](const Cell3& c) {
                if (open_sky && in_open_sky(world, c)) return false;
                const CellStop stop = cell_stop(reader.state(c));
                if (stop == CellStop::Free) return false;
                const SlabHit s = slab_test(p, d, c, r);
                if (!s.hit) return false;
                float t = s.t;
                bool boundary = false;
                // Only an adhesive projectile treats the world's edge and unresolved cells as
                // boundaries. For the other members they go through the bounce below, like voxels.
                if (adhesive && stop != CellStop::Voxel) {
                    boundary = true;
                    const Vec3f moved = scaled(d, t);
                    if (dot(moved, moved) <= kTinyMoveSquared) t = 0.0f;
                }
                // Equal fractions pass, so a later cell replaces an earlier one at the same t, and
                // a contact at t = 1 is kept. The negated form drops a NaN fraction.
                if (!(t <= contact.best)) return false;
                // For an adhesive projectile a voxel reached at the same moment must not displace
                // a boundary, or the projectile could stick or bounce where it has to wait.
                if (adhesive && contact.present && contact.boundary && t == contact.best && !boundary) return false;
                Vec3f normal{};
                normal[s.axis] = static_cast<float>(s.normal[s.axis]);
                std::uint32_t pair = boundary ? kNeutralSurface : surface_response(world, c);
                // A cube landing across two voxels with the same normal reacts to both surfaces.
                // When the normals differ, the later cell's surface is used alone.
                if (contact.present && t == contact.best && normal == contact.normal) pair = combine(pair, contact.pair);
                world::Vec3d shift{0.0, 0.0, 0.0};
                // Cells are one unit wide, so the resting plane lies at the cell's corner plus 1 +
                // r for a positive normal, or minus r for a negative one.
                shift[s.axis] = s.normal[s.axis] > 0 ? static_cast<double>(1.0f + r) : -static_cast<double>(r);
                const auto corner = Position::create(c, {0.0f, 0.0f, 0.0f});
                const auto plane = corner ? corner->translate(shift) : std::nullopt;
                if (!plane) {
                    plane_failed = true;
                    return true;
                }
                contact = {true, boundary, t, s.axis, normal, *plane, c, pair};
                return false;
            });
            if (plane_failed) return stopped(v, report);
            const float best = contact.best;
            // Bottom point, water entry, move.
            const auto bottom = p.translate({0.0, -static_cast<double>(r), 0.0});
            TOVEK_ASSERT(bottom.has_value(), "admitted sweep bounds");
            const world::Vec3d move = widen(scaled(d, best));
            // Only the first surface crossing of the tick is kept. It is looked for along the path
            // of the cube's bottom point, before the move, and only as far as the contact.
            if (!report.water_entry) {
                if (const auto end = bottom->translate(move)) {
                    if (const auto surface = world::canonical_water_surface(world, *bottom, *end))
                        report.water_entry = surface->position;
                }
            }
            const auto moved = p.translate(move);
            TOVEK_ASSERT(moved.has_value(), "admitted sweep bounds");
            p = *moved;
            // Without a contact, best is still 1 and the whole displacement has been made, which
            // completes the substep.
            if (!contact.present) break;
            // Contact.
            if (contact.boundary) {
                // An edge or unresolved column: wait at its face.
                if (iteration == 0 && best == 0.0f) {
                    p = substep_position;
                    v = substep_velocity;
                }
                // Reached also after the restore above: the position snaps to the face on the
                // contact axis only. Returning here ends the whole tick, and the restored velocity
                // keeps gravity from building up while the projectile waits.
                p = p.with_axis(contact.axis, contact.plane);
                return report;
            }
            p = p.with_axis(contact.axis, contact.plane);
            if (adhesive) {
                Anchor candidate{contact.cell, {}};
                for (int a = 0; a < 3; ++a) candidate.normal[a] = static_cast<std::int32_t>(contact.normal[a]);
                // All three checks must pass before the anchor is written. A failed one lets the
                // projectile bounce like the others instead of fixing it in a bad place.
                if (rest_position_valid(candidate, p) && box_is_admitted(p, r, world) &&
                    !box_blocked(p, r - kSkin, world, false)) {
                    *anchor = candidate;
                    v = {0.0f, 0.0f, 0.0f};
                    report.touched = true;
                    return report;
                }
            }
            const auto nudged = p.translate(widen(scaled(contact.normal, kSkin)));
            // The small step off the face is taken only if the full-size cube is clear there; in a
            // tight gap the cube stays on the plane.
            if (nudged && !box_blocked(*nudged, r, world, open_sky)) p = *nudged;
            // Bounce.
            v = bounce_velocity(v, contact.normal, m.restitution, m.friction, m.rest_speed, contact.pair);
            report.touched = true;
            // The eighth contact in one substep ends the tick, so a cube rattling in a corner
            // cannot loop on; the later substeps are dropped too.
            if (iteration == kContactsPerSubstep - 1) return report;
            // The fraction refers to the time still left, not to the full substep: with 0.01 s
            // left, a hit at 0.25 leaves 0.0075 s, which is spent at the bounced velocity.
            remaining = remaining * (1.0f - best);
            d = scaled(v, remaining);
            if (dot(d, d) < kLeastMove) break;
        }
    }
    return report;
}

}  // namespace

// The box follows the displacement on one side and adds the three margins on both. With D = 2, h =
// 0.25, m = 0 and w = 0.5 on an axis, it runs from p - 0.75 to p + 2.75.
std::optional<std::pair<Position, Position>> projectile_sweep_bounds(const Position& p, const Vec3f& D,
                                                                     const Vec3f& h, const Vec3f& m,
                                                                     const Vec3f& w) noexcept {
    world::Vec3d low, high;
    for (int a = 0; a < 3; ++a) {
        low[a] = static_cast<double>(std::min(D[a], 0.0f) - h[a] - m[a] - w[a]);
        high[a] = static_cast<double>(std::max(D[a], 0.0f) + h[a] + m[a] + w[a]);
    }
    const auto lo = p.translate(low);
    const auto hi = p.translate(high);
    if (!lo || !hi) return std::nullopt;
    return std::pair{*lo, *hi};
}

Vec3f drag_toward(const Vec3f& v, const Vec3f& a, float k, float dt) noexcept {
    if (k == 0.0f || dt == 0.0f) return v;
    const Vec3f rel{v[0] - a[0], v[1] - a[1], v[2] - a[2]};
    // Dividing the relative velocity, rather than subtracting from it, means that a large k or dt
    // cannot carry v past a. With a relative speed of 10, k = 0.1 and dt = 0.5, f is 1.5 and about
    // 6.67 remains.
    const float f = 1.0f + dt * (k * length3(rel));
    return {a[0] + rel[0] / f, a[1] + rel[1] / f, a[2] + rel[2] / f};
}

std::uint32_t surface_response(const World& world, const Cell3& cell) noexcept {
    // Materials are numbered from 1, so number 1 reads entry 0. No voxel, material 0, no table or
    // a number past its end gives the neutral surface.
    const auto voxel = world.voxel_at(cell);
    if (!voxel || voxel->material == 0 || !world.materials || voxel->material - 1u >= world.materials->size())
        return kNeutralSurface;
    const world::Material& entry = (*world.materials)[voxel->material - 1u];
    return (std::uint32_t{entry.friction} << 16) | entry.restitution;
}

// Expects n to be a unit normal pointing away from the surface, so vn is negative on approach.
// Both halves of the pair are in 1/256 steps, so 256 means a factor of 1.
Vec3f bounce_velocity(const Vec3f& v, const Vec3f& n, float restitution, float friction, float rest_speed,
                      std::uint32_t pair) noexcept {
    const float vn = dot(n, v);
    const Vec3f vt{v[0] - vn * n[0], v[1] - vn * n[1], v[2] - vn * n[2]};
    const float low = static_cast<float>(pair & 0xFFFFu) / 256.0f;
    const float high = static_cast<float>(pair >> 16) / 256.0f;
    const float b = rest_speed > -vn ? 0.0f : low * (restitution * -vn);
    const float s2 = dot(vt, vt);
    float k = 0.0f;
    if (s2 > 0.0f) {
        const float s = std::sqrt(s2);
        // Friction takes speed in proportion to the change along the normal and stops at zero, so
        // it never reverses the slide. For v = (3, -4, 0), n = (0, 1, 0), restitution 0.5,
        // friction 0.25, rest speed 1 and both factors 1: b = 2, the change is 6, k = (3 - 1.5) /
        // 3 = 0.5, and the result is (1.5, 2, 0).
        k = std::max(s - (b - vn) * friction * high, 0.0f) / s;
    }
    return {n[0] * b + vt[0] * k, n[1] * b + vt[1] * k, n[2] * b + vt[2] * k};
}

bool projectile_inputs_valid(const Position& p, const Vec3f& v, const defs::ProjectileMotion& m,
                             const Vec3f& wind) noexcept {
    if (!m.is_valid()) return false;
    if (!std::isfinite(wind[0]) || !std::isfinite(wind[1]) || !std::isfinite(wind[2])) return false;
    // Wind is limited by its length, velocity further down by each component. The negated
    // comparison also refuses a length that overflowed.
    if (!(length3(wind) <= kWindBound)) return false;
    if (!body_box_representable(p)) return false;
    for (float c : v)
        if (!std::isfinite(c) || !(std::fabs(c) <= kObjectSpeedBound)) return false;
    return true;
}

CubeFreeing free_embedded_cube(Position& p, Vec3f& v, float r, const World& world, bool open_sky) noexcept {
    if (!box_blocked(p, r - kSkin, world, open_sky)) return CubeFreeing::Clear;
    const Position start = p;
    // Tries distances from 0.1001 to 2.0001 in steps of 0.1, and at each one up, the four sides
    // and finally down. The nearest distance with a clear place therefore wins, with up preferred.
    for (int a = 1; a <= 20; ++a) {
        const float k = static_cast<float>(a) * 0.1f + 0.0001f;
        const Vec3f offsets[6] = {{0, k, 0}, {k, 0, 0}, {0, 0, k}, {-k, 0, 0}, {0, 0, -k}, {0, -k, 0}};
        for (const Vec3f& o : offsets) {
            const auto candidate = start.translate(widen(o));
            if (!candidate || box_blocked(*candidate, r - kSkin, world, open_sky)) continue;
            p = *candidate;
            Vec3f unit{};
            for (int i = 0; i < 3; ++i) unit[i] = o[i] > 0.0f ? 1.0f : o[i] < 0.0f ? -1.0f : 0.0f;
            // Only motion back against the freeing direction is removed: freed upward with v = (1,
            // -5, 0), d is -5 and v becomes (1, 0, 0). A velocity already leading out is
            // unchanged.
            const float d = std::min(dot(v, unit), 0.0f);
            for (int i = 0; i < 3; ++i) v[i] = v[i] - unit[i] * d;
            return CubeFreeing::Freed;
        }
    }
    // The position stays where it was, since p is written only once a clear candidate is found.
    v = {0.0f, 0.0f, 0.0f};
    return CubeFreeing::Stuck;
}

std::optional<ProjectileTickPlan> plan_projectile_tick(const Position& p, const Vec3f& v, const Vec3f& air,
                                                       const defs::ProjectileMotion& m, const World& world) {
    const float r = m.radius;
    // Tick displacement and margins.
    const Vec3f D = scaled(v, kTickSeconds);
    // Bounds the vertical shift that gravity and buoyancy can add in a tick, with both counted at
    // full strength.
    const float G = (1.0f + m.water_buoyancy) * m.gravity * kTickSeconds * kTickSeconds;
    Vec3f M{};
    if (m.air_drag > 0.0f)
        for (int i = 0; i < 3; ++i) M[i] = std::fabs(air[i] - v[i]) * kTickSeconds;
    // Bounds of the tick.
    const auto bounds = projectile_sweep_bounds(p, D, {r, r, r}, {0.0f, G, 0.0f}, M);
    if (!bounds) return std::nullopt;
    // Water in the bounds.
    ProjectileTickPlan plan;
    plan.low = bounds->first;
    plan.high = bounds->second;
    if (m.air_drag > 0.0f || m.water_buoyancy > 0.0f || m.water_drag > 0.0f)
        plan.water = world.water_in_box(bounds->first, bounds->second);
    const world::Vec3d extent = bounds->second.difference(bounds->first);
    // When water fills the bounds completely, air drag has no part in the tick and its margin is
    // left out of the substep count.
    const bool full = static_cast<double>(plan.water.volume) >= extent[0] * extent[1] * extent[2];
    // Flow margin.
    float Q = 0.0f;
    if (m.water_drag > 0.0f && plan.water.max_speed_squared > 0.0f) {
        const double reach = static_cast<double>(kFlowReach);
        // Flow is searched for in a box widened sideways only, and its top speed counts as
        // possible travel, because water can carry along a projectile that is itself slow.
        const auto lo = bounds->first.translate({-reach, 0.0, -reach});
        const auto hi = bounds->second.translate({reach, 0.0, reach});
        if (!lo || !hi) return std::nullopt;
        Q = std::sqrt(world.water_in_box(*lo, *hi).max_speed_squared) * kTickSeconds;
    }
    // Substeps: only water near the path splits the tick, by the distance
    // covered against the radius.
    if (plan.water.volume > 0.0f) {
        const Vec3f mm = full ? Vec3f{} : M;
        const float drift = std::sqrt((mm[0] * mm[0] + (G + mm[1]) * (G + mm[1])) + mm[2] * mm[2]);
        const float travel = length3(D);
        const float most = std::isnan(std::max(travel, Q)) ? travel : std::max(travel, Q);
        // Keeps the expected travel per substep within about one radius: drift 0.125, travel 0.5
        // and r 0.25 give 2.5, so 3 substeps. A NaN count falls back to 1.
        const float count = std::ceil((drift + most) / r);
        plan.substeps = core::saturating_cast<std::uint32_t>(std::isnan(count) ? 1.0f : std::max(1.0f, count));
        plan.substep_seconds = kTickSeconds / static_cast<float>(plan.substeps);
    }
    return plan;
}

bool apply_substep_forces(const Position& p, Vec3f& v, float dt, const Vec3f& air, const ProjectileTickPlan& plan,
                          const defs::ProjectileMotion& m, const World& world) {
    const float r = m.radius;
    // Submersion.
    world::WaterSample W;
    float R = 0.0f;
    if (plan.water.volume > 0.0f) {
        // Water is sampled around the point reached after half the substep at the current
        // velocity. If that cube cannot be formed, the function returns false with v unchanged,
        // and the sweep stops the projectile.
        const auto centre = p.translate(widen(scaled(v, dt / 2.0f)));
        const double h = static_cast<double>(r);
        const auto lo = centre ? centre->translate({-h, -h, -h}) : std::nullopt;
        const auto hi = centre ? centre->translate({h, h, h}) : std::nullopt;
        if (!lo || !hi) return false;
        W = world.water_in_box(*lo, *hi);
        // The share of the cube's volume under water: r = 0.25 gives a cube of 0.125, so a water
        // volume of 0.0625 makes R = 0.5.
        R = std::clamp(W.volume / (8.0f * r * r * r), 0.0f, 1.0f);
    }
    // Air drag, gravity and buoyancy, water drag.
    if (m.air_drag > 0.0f && R < 1.0f) v = drag_toward(v, air, (1.0f - R) * m.air_drag, dt);
    // Weight and lift cancel when buoyancy times R is 1, so a buoyancy of 2 balances at half
    // submersion. This line limits falling speed; rising speed is limited only in water, below.
    v[1] = std::max(v[1] + (m.water_buoyancy * R - 1.0f) * m.gravity * dt, -m.terminal_speed);
    if (R > 0.0f) {
        // Drag acts on the speed relative to the flow, so still water slows the projectile while
        // moving water pulls it along.
        const Vec3f u{v[0] - W.flow[0], v[1] - W.flow[1], v[2] - W.flow[2]};
        const float f = length3(u) * (R * m.water_drag) * dt + 1.0f;
        for (int i = 0; i < 3; ++i) v[i] = W.flow[i] + u[i] / f;
        v[1] = std::min(v[1], m.terminal_speed);
    }
    return true;
}

SweepReport sweep_projectile(Position& position, Vec3f& velocity, const World& world,
                             const defs::ProjectileMotion& motion, const Vec3f& wind) {
    return sweep(Member::OpenSky, position, velocity, nullptr, world, motion, wind);
}

SweepReport sweep_projectile_in_bounds(Position& position, Vec3f& velocity, const World& world,
                                       const defs::ProjectileMotion& motion, const Vec3f& wind) {
    return sweep(Member::InBounds, position, velocity, nullptr, world, motion, wind);
}

// Can release the caller's anchor but never sets one; creating it is left to the adhesive sweep.
SweepReport sweep_anchored_projectile(Position& position, Vec3f& velocity, std::optional<Anchor>& anchor,
                                      const World& world, const defs::ProjectileMotion& motion, const Vec3f& wind) {
    return sweep(Member::Anchored, position, velocity, &anchor, world, motion, wind);
}

SweepReport sweep_adhesive_projectile(std::optional<Anchor>& anchor, Position& position, Vec3f& velocity,
                                      const World& world, const defs::ProjectileMotion& motion, const Vec3f& wind) {
    // The anchor pointer must not be null for this member, because a successful landing writes
    // through it.
    return sweep(Member::Adhesive, position, velocity, &anchor, world, motion, wind);
}

}  // namespace tovek::sim
