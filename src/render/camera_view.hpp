#pragma once
// The view and projection of the frame's camera block: a view in the frame
// whose origin is the eye's own cell (so precision never depends on the
// distance from the world origin), a reversed-depth projection with a
// finite far plane, and the water clock split so that shaders subtract
// times without losing precision.

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace tovek::render {

struct ViewBasis {
    glm::vec3 forward;
    glm::vec3 right;
    glm::vec3 up;
};

// The world up axis rolled about the unit forward vector by `roll` radians
// gives up; right = normalize(up × forward), and up is rebuilt as
// forward × right.
ViewBasis view_basis(const glm::vec3& forward, float roll);

// Rows right, up, forward, translated by the eye's offset inside its cell.
glm::mat4 view_matrix(const ViewBasis& basis, const glm::vec3& eye_offset);

// max(min(draw, covered), near + 0.01): a covered distance of 0 never makes
// a degenerate projection.
float far_distance(float near, float draw_distance, float covered_distance);

// Near maps to depth 1 and far to depth 0.
glm::mat4 reversed_projection(float fov_degrees, float aspect, float near, float far);

// (coarse, fine): coarse a multiple of 1024 s, fine the rest.
std::array<float, 2> water_time(double seconds);

}  // namespace tovek::render
