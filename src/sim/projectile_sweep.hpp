#pragma once
// One tick of a small cube-shaped object (tornado debris, thrown and placed
// equipment, grenades): freed from any overlap, pushed by air and water,
// moved through the voxel world with continuous collision against whole
// cells, bounced off the faces it meets. The server steps the same objects
// with the same arithmetic; the client predicts them between states.
//
// Four members share one body and differ in the space above the world's
// top, a resting anchor, and the kinds of contact.

#include <array>
#include <cstdint>
#include <optional>

#include "defs/weapon_body.hpp"
#include "sim/record_checks.hpp"
#include "sim/wind_exposure.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct SweepReport {
    // The first point where the cube's bottom crossed a water surface downward.
    std::optional<world::Position> water_entry;
    bool touched = false;
    bool stuck = false;
    friend bool operator==(const SweepReport&, const SweepReport&) = default;
};

// Restitution scale in the low half, friction scale in the high half, each
// in 1/256.
inline constexpr std::uint32_t kNeutralSurface = 0x01000100u;

// The box that covers one tick of travel; none when a corner does not form.
std::optional<std::pair<world::Position, world::Position>> projectile_sweep_bounds(const world::Position& p,
                                                                                   const Vec3f& displacement,
                                                                                   const Vec3f& half,
                                                                                   const Vec3f& margin,
                                                                                   const Vec3f& drift) noexcept;
// v pulled towards a: a + (v - a) / (1 + dt (k |v - a|)).
Vec3f drag_toward(const Vec3f& v, const Vec3f& a, float k, float dt) noexcept;
std::uint32_t surface_response(const world::World& world, const world::Cell3& cell) noexcept;
Vec3f bounce_velocity(const Vec3f& v, const Vec3f& n, float restitution, float friction, float rest_speed,
                      std::uint32_t pair) noexcept;

// The pieces every member shares, and the contact-fused grenade step with
// them.
// Motion valid, wind finite and within its bound, position and velocity
// representable.
bool projectile_inputs_valid(const world::Position& p, const Vec3f& v, const defs::ProjectileMotion& m,
                             const Vec3f& wind) noexcept;
enum class CubeFreeing { Clear, Freed, Stuck };
// A cube overlapping blocked cells is pushed out along the first free axis
// offset of up to 2.0001 cells, losing its velocity towards the blocked
// side; one that cannot be freed stops (velocity zero).
CubeFreeing free_embedded_cube(world::Position& p, Vec3f& v, float r, const world::World& world,
                               bool open_sky) noexcept;
struct ProjectileTickPlan {
    world::Position low, high;  // the box of the whole tick
    world::WaterSample water;   // in that box
    std::uint32_t substeps = 1;
    float substep_seconds = 0.016666668f;
};
// The tick's box, water and substeps; none when the box cannot be formed.
std::optional<ProjectileTickPlan> plan_projectile_tick(const world::Position& p, const Vec3f& v, const Vec3f& air,
                                                       const defs::ProjectileMotion& m, const world::World& world);
// One substep's air drag, gravity, buoyancy and water drag on v; false when
// the submersion box cannot be formed.
bool apply_substep_forces(const world::Position& p, Vec3f& v, float dt, const Vec3f& air,
                          const ProjectileTickPlan& plan, const defs::ProjectileMotion& m, const world::World& world);

// The space above the world's top is open (debris).
SweepReport sweep_projectile(world::Position& position, Vec3f& velocity, const world::World& world,
                             const defs::ProjectileMotion& motion, const Vec3f& wind);
// Every cell outside the bounds blocks (supplies).
SweepReport sweep_projectile_in_bounds(world::Position& position, Vec3f& velocity, const world::World& world,
                                       const defs::ProjectileMotion& motion, const Vec3f& wind);
// An object that may rest on a cell (stations, mines, emplacements, grenades).
SweepReport sweep_anchored_projectile(world::Position& position, Vec3f& velocity, std::optional<Anchor>& anchor,
                                      const world::World& world, const defs::ProjectileMotion& motion,
                                      const Vec3f& wind);
// A grenade that sticks to the voxel faces it hits.
SweepReport sweep_adhesive_projectile(std::optional<Anchor>& anchor, world::Position& position, Vec3f& velocity,
                                      const world::World& world, const defs::ProjectileMotion& motion,
                                      const Vec3f& wind);

}  // namespace tovek::sim
