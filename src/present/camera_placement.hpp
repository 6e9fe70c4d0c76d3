#pragma once
// Camera placement: the eye is moved from a point known to be reachable (the
// viewed body's eye, the anchor) toward the eye the view wants, as a small
// cube that must not touch a solid voxel or leave the world, so the near
// clipping rectangle never cuts into terrain. Long moves run piecewise under
// a per-frame time budget: a broad phase jumps through open regions of the
// terrain tree, a fine phase sweeps half a cell at a time; a cache keeps the
// probe between frames so an interrupted sweep resumes where it stopped.
// Unknown terrain counts as solid, like the outside of the world.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/duration.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::present {

struct CameraProbeCache {
    bool valid = false;
    std::uint64_t world_instance = 0;
    world::Position anchor;
    world::Position probe;  // where the last call stopped (meaningless unless valid)
    float radius = 0.0f;

    // A terrain change at this cell: forgets the probe when the cell lies
    // within the radius of the box spanned by the anchor and the probe.
    void invalidate_for_cell(const world::Cell3& cell) noexcept;
};

// The near clipping distance and the cube's half-size that covers the near
// rectangle's corners with 0.003 to spare, for a vertical field of view in
// degrees (zoom already applied) and a width / height aspect ratio.
struct CameraClearance {
    float near = 0.0f;
    float radius = 0.0f;
};
CameraClearance camera_clearance(float fov_degrees, float aspect) noexcept;

// The camera eye for this frame, or none when no clear position exists (the
// anchor's cube is not clear, or the sweep ends in a cube that is not).
// Always rewrites the cache. The budget bounds the sweep while more than 2.7
// cells remain; the last piece is swept whole.
std::optional<world::Position> place_camera(CameraProbeCache& cache, const world::World& world,
                                            std::uint64_t world_instance, const world::Position& anchor,
                                            const world::Position& desired, float radius, sim::Duration budget);

// Whether the cube of half-size `radius` around `centre` lies inside the
// world and overlaps no voxel. The cells looked at run from floor(offset −
// radius) to floor(offset + radius) on each axis, so a high face lying on a
// cell boundary counts the cell beyond it and a low face does not.
bool box_clear_of_solids(const world::World& world, const world::Position& centre, float radius);

// The position of a cell's corner moved by a small local displacement.
world::Position offset_world_position(const world::Cell3& cell, const std::array<float, 3>& displacement);

}  // namespace tovek::present
