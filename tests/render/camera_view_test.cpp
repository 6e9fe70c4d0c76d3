// The frame camera's view and projection: reversed depth between the near
// and far planes, the screen-ray axes against the projection, whole-cell
// moves, and the split water clock.

#include "render/camera_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

namespace tovek::render {
namespace {

glm::vec4 clip_of(const glm::mat4& vp, glm::vec3 p) { return vp * glm::vec4(p, 1.0f); }

TEST(CameraView, NearMapsToDepthOneAndFarToZero) {
    const ViewBasis b = view_basis(glm::normalize(glm::vec3(0.3f, -0.2f, -1.0f)), 0.0f);
    const glm::vec3 eye(0.25f, 0.5f, 0.75f);
    const float near = 0.1f, far = 300.0f;
    const glm::mat4 vp = reversed_projection(70.0f, 16.0f / 9.0f, near, far) * view_matrix(b, eye);
    for (const auto& [distance, depth] : {std::pair{near, 1.0f}, std::pair{far, 0.0f}}) {
        const glm::vec4 c = clip_of(vp, eye + b.forward * distance);
        EXPECT_NEAR(c.z / c.w, depth, 1e-5f) << distance;
        EXPECT_NEAR(c.x / c.w, 0.0f, 1e-5f);
    }
    // Nearer is greater.
    const glm::vec4 a = clip_of(vp, eye + b.forward * 5.0f), z = clip_of(vp, eye + b.forward * 50.0f);
    EXPECT_GT(a.z / a.w, z.z / z.w);
    EXPECT_FLOAT_EQ(far_distance(near, 500.0f, 0.0f), near + 0.01f);
    EXPECT_FLOAT_EQ(far_distance(near, 500.0f, 120.0f), 120.0f);
    EXPECT_FLOAT_EQ(far_distance(near, 80.0f, 120.0f), 80.0f);
}

TEST(CameraView, ScreenRayAxesReachTheFrustumEdges) {
    // forward + right (scaled by tan(fov/2)·aspect) lands on the right edge
    // of the screen, forward + up on the top edge.
    const float fov = 60.0f, aspect = 2.0f;
    const ViewBasis b = view_basis(glm::normalize(glm::vec3(1.0f, 0.1f, 0.4f)), 0.3f);
    const glm::mat4 vp = reversed_projection(fov, aspect, 0.1f, 100.0f) * view_matrix(b, glm::vec3(0.0f));
    const float tan_half = std::tan(fov * 3.14159265f / 180.0f * 0.5f);
    const glm::vec4 right = clip_of(vp, b.forward + b.right * (tan_half * aspect));
    const glm::vec4 up = clip_of(vp, b.forward + b.up * tan_half);
    EXPECT_NEAR(right.x / right.w, 1.0f, 1e-5f);
    EXPECT_NEAR(right.y / right.w, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y / up.w, 1.0f, 1e-5f);
    EXPECT_NEAR(up.x / up.w, 0.0f, 1e-5f);
    // The basis is orthonormal; without roll up leans towards world up.
    EXPECT_NEAR(glm::dot(b.right, b.up), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(b.right), 1.0f, 1e-6f);
    const ViewBasis level = view_basis(glm::vec3(0.0f, 0.0f, -1.0f), 0.0f);
    EXPECT_NEAR(level.up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(level.right.x, -1.0f, 1e-6f) << "right = up × forward";
    // A quarter roll turns up into ±right of the unrolled view.
    const ViewBasis rolled = view_basis(glm::vec3(0.0f, 0.0f, -1.0f), 1.5707964f);
    EXPECT_NEAR(std::abs(rolled.up.x), 1.0f, 1e-6f);
}

TEST(CameraView, WholeCellMovesKeepTheView) {
    // The frame's origin is the eye's cell: two eyes with the same offset in
    // different cells see their own cells identically.
    const ViewBasis b = view_basis(glm::normalize(glm::vec3(0.2f, 0.0f, 1.0f)), 0.0f);
    const double eyes[][3] = {{5.25, 70.5, -3.75}, {100005.25, 170.5, -90003.75}};
    glm::mat4 views[2];
    for (int i = 0; i < 2; ++i) {
        const glm::vec3 offset(float(eyes[i][0] - std::floor(eyes[i][0])), float(eyes[i][1] - std::floor(eyes[i][1])),
                               float(eyes[i][2] - std::floor(eyes[i][2])));
        views[i] = view_matrix(b, offset);
    }
    EXPECT_EQ(views[0], views[1]);
    // The eye is the view's origin, a unit ahead is (0, 0, 1).
    const glm::vec3 o(0.25f, 0.5f, 0.25f);
    const glm::vec4 at_eye = view_matrix(b, o) * glm::vec4(o, 1.0f);
    const glm::vec4 ahead = view_matrix(b, o) * glm::vec4(o + b.forward, 1.0f);
    EXPECT_NEAR(glm::length(glm::vec3(at_eye)), 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.z, 1.0f, 1e-6f);
}

TEST(CameraView, WaterTimeKeepsMillisecondsAfterDays) {
    for (double t : {0.0, 1023.999, 1024.0, 3.0 * 86400.0 + 0.001, 40.0 * 86400.0 + 0.5}) {
        const auto [coarse, fine] = water_time(t);
        EXPECT_EQ(std::fmod(double(coarse), 1024.0), 0.0) << t;
        EXPECT_GE(fine, 0.0f);
        EXPECT_LT(fine, 1024.0f);
        EXPECT_NEAR(double(fine), t - double(coarse), 1e-4) << t;
    }
    EXPECT_EQ(water_time(1024.0)[1], 0.0f);
}

}  // namespace
}  // namespace tovek::render
