/*
 * Computes the camera's basis, its view and projection matrices, and the split water clock, as
 * functions without shared state. view_matrix takes the basis that view_basis builds.
 */
#include "render/camera_view.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace tovek::render {

ViewBasis view_basis(const glm::vec3& forward, float roll) {
    // Rotating (0, 1, 0) about the forward axis by the roll angle.
    const glm::vec3 world_up(0.0f, 1.0f, 0.0f);
    const float c = std::cos(roll);
    const float s = std::sin(roll);
    const glm::vec3 rolled =
        world_up * c + glm::cross(forward, world_up) * s + forward * (glm::dot(forward, world_up) * (1.0f - c));
    // Without roll, a vertical forward makes this cross product zero, which cannot be normalized.
    const glm::vec3 right = glm::normalize(glm::cross(rolled, forward));
    return {forward, right, glm::cross(forward, right)};
}

glm::mat4 view_matrix(const ViewBasis& b, const glm::vec3& o) {
    glm::mat4 m(1.0f);
    // Column-major: element [column][row].
    for (int i = 0; i < 3; ++i) {
        m[i][0] = b.right[i];
        m[i][1] = b.up[i];
        m[i][2] = b.forward[i];
    }
    m[3][0] = -glm::dot(b.right, o);
    m[3][1] = -glm::dot(b.up, o);
    m[3][2] = -glm::dot(b.forward, o);
    return m;
}

float far_distance(float near, float draw_distance, float covered_distance) {
    return std::fmax(std::fmin(draw_distance, covered_distance), near + 0.01f);
}

glm::mat4 reversed_projection(float fov_degrees, float aspect, float near, float far) {
    const float t = fov_degrees * 0.017453292f * 0.5f;
    const float c = std::cos(t) / std::sin(t);
    const float k = 1.0f / (near - far);
    glm::mat4 m(0.0f);
    m[0][0] = c / aspect;
    m[1][1] = c;
    // With near 1 and far 3, k is -0.5 and clip z is 1.5 - 0.5d, with w = d: distance 1 gives 1/1
    // and distance 3 gives 0/3.
    m[2][2] = near * k;
    m[2][3] = 1.0f;
    m[3][2] = -far * near * k;
    return m;
}

std::array<float, 2> water_time(double seconds) {
    const double coarse = std::floor(seconds / 1024.0) * 1024.0;
    // Subtracting in double before narrowing keeps the fraction: 2500.25 becomes 2048 and 452.25.
    return {float(coarse), float(seconds - coarse)};
}

}  // namespace tovek::render
