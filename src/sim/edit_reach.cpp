/*
 * Judges a block edit by casting the eye ray and comparing the cell it picks with the requested
 * one, stopping at the first test that fails. Input checks come first, then the ray, then tests on
 * the state of the agreed cell. Removal is accepted ahead of the tests that concern placing alone.
 */
#include "sim/edit_reach.hpp"

#include <cmath>

#include "sim/record_checks.hpp"

namespace tovek::sim {
namespace {

// Just under pi/2, so cos(pitch) stays positive and the yaw still matters to the ray.
constexpr float kPitchBound = 1.54f;
constexpr double kSlack = static_cast<double>(0.0001f);
constexpr double kFar = static_cast<double>(0.9999f);
// Bit 1 of a voxel value's top byte: blocks cannot be removed or placed there.
constexpr std::uint32_t kProtectedBit = std::uint32_t{2} << 24;

}  // namespace

// Works with the cell as the cube from 0 to 1 on each axis. The box reaches a half width either
// way in x and z but only upward in y, so the position is the middle of the feet. A body standing
// on the cell's top has rel[1] = 1, which is not below 0.9999, and does not overlap.
bool cell_overlaps_body(const PlayerBody& body, const world::Cell3& cell) noexcept {
    double rel[3];
    for (int a = 0; a < 3; ++a)
        rel[a] = core::i128_to_double(core::i128{body.position.cell[a]} - cell[a]) +
                 static_cast<double>(body.position.offset[a]);
    const double half = static_cast<double>(kBodyHalfWidth);
    const double height = static_cast<double>(body_height(body.crouched));
    return rel[0] - half < kFar && rel[0] + half > kSlack && rel[1] < kFar && rel[1] + height > kSlack &&
           rel[2] - half < kFar && rel[2] + half > kSlack;
}

std::optional<EditRefusal> edit_reach_check(const world::World& world, const PlayerBody& body, bool placing,
                                            const world::Cell3& cell, float yaw, float pitch, float reach) noexcept {
    if (!body_state_valid(body)) return EditRefusal::InvalidRequest;
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || std::fabs(yaw) > kPi || std::fabs(pitch) > kPitchBound)
        return EditRefusal::InvalidRequest;
    if (!world.contains(cell)) return EditRefusal::InvalidRequest;
    const world::Position eye = player_eye(body);
    // Yaw 0 with pitch 0 looks along +z; a positive pitch looks up.
    const std::array<float, 3> direction{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                         std::cos(yaw) * std::cos(pitch)};
    const world::RayCast cast = world.cast_ray_hit(eye, direction, reach);
    if (cast.state == world::RayCast::kNoHit) return EditRefusal::NothingInReach;
    if (cast.state != world::RayCast::kKnown) return EditRefusal::NotTheTarget;
    world::Cell3 target = cast.hit.cell;
    if (placing) {
        // A zero face names no side to build against, so no neighbouring cell can be derived.
        if (cast.hit.face == std::array<std::int32_t, 3>{0, 0, 0}) return EditRefusal::NotTheTarget;
        for (int a = 0; a < 3; ++a) {
            const auto sum = core::checked_add<std::int64_t>(target[a], cast.hit.face[a]);
            if (!sum) return EditRefusal::NotTheTarget;
            target[a] = *sum;
        }
    }
    if (target != cell) return EditRefusal::NotTheTarget;
    // The lowest layer of the world refuses edits whatever it holds.
    if (target[1] == world.bounds.min[1]) return EditRefusal::Protected;
    const world::VoxelState state = world.voxel_state(target);
    if (state.kind == world::VoxelState::Kind::Known && (state.voxel.value & kProtectedBit) != 0)
        return EditRefusal::Protected;
    if (!placing) return std::nullopt;
    // Unknown terrain is a column still pending: protected, like water.
    if (world.water_blocks_cell(target) || state.kind != world::VoxelState::Kind::Known) return EditRefusal::Protected;
    if (state.voxel.value != 0 || state.voxel.material != 0) return EditRefusal::Occupied;
    if (cell_overlaps_body(body, target)) return EditRefusal::Occupied;
    return std::nullopt;
}

}  // namespace tovek::sim
