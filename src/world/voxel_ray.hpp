#pragma once
// The voxel walker shared by every ray the client casts through the world:
// it clips a ray to a box of cells, steps it from cell to cell, and jumps in
// one move across a box known to be empty.
//
// Cells in a large world lie far beyond what a float can hold, so every
// parameter is measured from an anchor position (`origin`) with the integer
// part of each difference exact. After a skip the walker re-anchors at the
// point where it left the box, so the rounding of one division replaces the
// rounding accumulated over every step across the box.

#include <array>
#include <cstdint>
#include <optional>

#include "world/position.hpp"

namespace tovek::world {

using Face3 = std::array<std::int32_t, 3>;
using Step3 = std::array<std::int64_t, 3>;

struct VoxelRay {
    // Parameters are measured from here: the start at set-up, the exit point
    // of the last skip afterwards.
    Position origin;
    Cell3 cell{};
    // The box the ray walks in: minimum cell and exclusive maximum cell.
    Cell3 lower{};
    Cell3 upper{};
    // Unit direction, normalised in 32-bit floats and widened.
    Vec3d direction{};
    // -1, 0 or +1 per axis: the sign of the direction.
    Step3 step_sign{};
    // Per axis, the parameter at which the ray crosses the next cell
    // boundary of that axis; +inf for a zero direction component.
    Vec3d next_boundary{};
    // Per axis, the parameter between two boundaries; +inf for a zero component.
    Vec3d increment{};
    // Distance from the start to the origin.
    double offset = 0.0;
    // Current parameter, measured from the origin.
    double parameter = 0.0;
    // Largest parameter the ray may reach, measured from the origin.
    double limit = 0.0;
    // Normal of the face through which the ray entered the current cell;
    // zero while it is still in the cell where it started.
    Face3 face{};

    // A ray from start along direction (any length), at most max_distance
    // long, clipped to the box [lower, upper). None for a non-finite or zero
    // direction, a negative or non-finite maximum distance, or a ray that
    // does not meet the box within that distance.
    static std::optional<VoxelRay> create(const Position& start, const std::array<float, 3>& direction,
                                          float max_distance, const Cell3& lower, const Cell3& upper) noexcept;

    // Moves to the next cell; several axes at once when the ray passes
    // exactly through an edge or corner (the face then names the first of
    // them in x, y, z order). A cell overflow ends the walk.
    void step() noexcept;

    // Moves to the first cell beyond the box [min, max), which must hold the
    // current cell and be empty. Ends the walk (parameter +inf) when the exit
    // lies beyond the limit or cannot be placed.
    void skip_box(const Cell3& min, const Cell3& max) noexcept;

    // Whether the current cell lies inside the ray's box.
    bool inside_box() const noexcept;
    // Whether the walk goes on: inside the box and within the limit.
    bool walking() const noexcept { return inside_box() && parameter <= limit; }
    // Distance of the current point from the start.
    double distance() const noexcept { return offset + parameter; }
};

}  // namespace tovek::world
